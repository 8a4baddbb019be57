/*
 * Produces the output and the exit code of a restore, from the real program or from a script file.
 * Both ways hand raw bytes to the same callback on the calling thread and return a number, so the
 * caller can treat them alike. The program's output is read from a pipe to its end before its
 * status is collected; the script is loaded whole, up to a size limit, and played line by line
 * until it exits or runs out.
 */
#include "platform/tools/restorewrapper/restore_source.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>
#include <cctype>
#include <memory>
#include <optional>

#include "platform/base/child_process.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"

namespace {

constexpr std::size_t kScriptMaxBytes = 256 * 1024;
constexpr int kScriptSleepMax = 5000;

// The whole text has to be a number: "45%", " 45" and a value too large for int all give nothing,
// and the caller puts its default in.
std::optional<int> NumberOf(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A progress bar line as idevicerestore redraws it.
std::string BarLine(int percent) {
  // Each of the 50 columns stands for 2 percent: 45 draws 22 marks and 28 blanks. The percentage
  // must lie within 0 to 100, or one of the two counts turns negative.
  const int filled = percent / 2;
  return "\r[" + std::string(static_cast<std::size_t>(filled), '=') + std::string(static_cast<std::size_t>(50 - filled), ' ') +
         "] " + std::to_string(percent) + ".0%";
}

}  // namespace

std::vector<std::string> IdeviceRestoreArguments(const TRestoreRequest& request) {
  return {kIdeviceRestorePath, "-i", request.ecid, "-C", request.cache_folder, request.firmware};
}

int RunRestoreProgram(const std::vector<std::string>& argv, const TRestoreOutput& output) {
  int fds[2];
  // Close-on-exec keeps stray copies of the write end out of other programs; such a copy would
  // hold back the end of the output.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  TChildHandles handles;
  handles.output = fds[1];
  // idevicerestore must not go on writing to a device that nobody watches any more: it dies
  // with the wrapper (this thread waits for it below, so it outlives the child).
  TChildOptions options;
  options.die_with_parent = true;
  std::unique_ptr<TChildProcess> child = TChildProcess::Start(argv, {}, handles, options);
  // While this process holds the write end, the read loop below never sees the end. Closing it
  // before the check covers a failed start too.
  close(fds[1]);
  if (!child) {
    close(fds[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got > 0) {
      output(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  // Waiting only after the output has ended avoids a deadlock: a child blocked on a full pipe
  // would never exit.
  return child->Wait(-1).value_or(-1);
}

int RunRestoreScript(const std::string& folder, const TRestoreRequest& request, const TRestoreOutput& output) {
  std::string bytes;
  const std::string path = folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/") + kRestoreScriptName;
  if (path.empty() || ReadFileBounded(path, kScriptMaxBytes, bytes) != TFileReadResult::kOk) {
    output("ERROR: No device found with ECID " + request.ecid + "\n");
    return kRestoreNoDevice;
  }
  bool device_found = false;
  bool in_bar = false;  // a bar is drawn and its line not ended
  for (const std::string& raw : SplitTextLines(bytes)) {
    std::string_view line = raw;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (word == "ecid") {
      device_found = SameText(rest, request.ecid);
      if (!device_found) {
        output("ERROR: No device found with ECID " + request.ecid + "\n");
        return kRestoreNoDevice;
      }
      continue;
    }
    // The ecid directive has to come before the others; a script that starts with "out" finds no
    // device.
    if (!device_found) {
      output("ERROR: No device found with ECID " + request.ecid + "\n");
      return kRestoreNoDevice;
    }
    if (word == "out") {
      // A bar leaves its line open. Without the line feed the text would join the bar and its
      // percentage would no longer stand at the end of a line.
      output((in_bar ? "\n" : "") + std::string(rest) + "\n");
      in_bar = false;
    } else if (word == "bar") {
      output(BarLine(std::clamp(NumberOf(rest).value_or(0), 0, 100)));
      in_bar = true;
    } else if (word == "sleep") {
      const int ms = std::clamp(NumberOf(rest).value_or(0), 0, kScriptSleepMax);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (word == "exit") {
      output("\n");
      // A missing or unreadable code counts as 1, a failure; 300 becomes 255.
      return std::clamp(NumberOf(rest).value_or(1), 0, 255);
    } else if (word == "crash") {
      // SIGKILL cannot be caught, so no destructor or final report runs.
      raise(SIGKILL);
    }
  }
  output("\n");
  // A script with only comments or blank lines gets here without a device.
  return device_found ? 0 : kRestoreNoDevice;
}
