/*
 * Takes one restore from its arguments to its outcome and reports it over the repair pipe.
 * RunRestoreWrapper checks the request, calls the environment's restore function and feeds the
 * output to a TRestoreOutputReader, whose reports leave through the environment's send function.
 * The started report has to get through before anything else happens; after it, lost reports do
 * not change the course or the exit code. WaitForGoAhead is not called from here, so a caller that
 * needs the page's permission has to wait first.
 */
#include "platform/tools/restorewrapper/restore_run.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/base/files.h"
#include "platform/mobiledevice/virtual_device.h"
#include "platform/os/pipe_socket.h"
#include "platform/tools/restorewrapper/restore_output.h"

namespace {

// Connecting and sending share this limit and the wait for the close has its own, so one report
// can hold the caller for about 10 seconds.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kDeliveryTimeoutMs = 5000;

bool IsEcid(const std::string& text) {
  // 3 to 18 characters are "0x" and 1 to 16 digits, as many as a 64-bit number needs.
  if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The reason goes first, because the finished message carries only a number and ends the repair
// for the page.
bool Failed(const TRestoreRunEnvironment& environment, const std::string& reason, int code) {
  environment.send(TMsgRecord{kRepairStatus, 1, 0, reason});
  environment.send(TMsgRecord{kRepairFinished, code, 0, {}});
  return false;
}

}  // namespace

bool ParseRestoreArguments(const std::vector<std::string>& args, TRestoreRequest& request) {
  // Filled aside, so that request stays untouched when the arguments are refused.
  TRestoreRequest parsed;
  bool have_ecid = false;
  bool have_cache = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The argument after an option is taken as its value whatever it looks like: "-i -C" makes
    // "-C" the ECID, which IsEcid refuses later. An option without a value and a second firmware
    // path both end in the false below.
    if ((arg == "-i" || arg == "-C") && i + 1 < args.size()) {
      (arg == "-i" ? parsed.ecid : parsed.cache_folder) = args[++i];
      (arg == "-i" ? have_ecid : have_cache) = true;
    } else if (!arg.empty() && arg[0] != '-' && parsed.firmware.empty()) {
      parsed.firmware = arg;
    } else {
      return false;
    }
  }
  if (!have_ecid || !have_cache || !IsEcid(parsed.ecid) || parsed.cache_folder.empty() || parsed.firmware.empty())
    return false;
  request = std::move(parsed);
  return true;
}

bool SendRepairMessage(const TMsgRecord& message) {
  const auto deadline = TPipeClock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  std::unique_ptr<TPipeConnection> connection;
  if (ConnectPipe(kRepairPipeName, deadline, connection) != TPipeConnectResult::Connected) return false;
  const std::vector<std::uint8_t> bytes = EncodeRepairMessage(message);
  if (connection->Send(bytes, deadline) != TPipeIoResult::Ok) return false;
  // The page answers nothing: it closes the connection once it has taken the message.
  std::uint8_t reply[16];
  std::size_t received = 0;
  const auto delivered = TPipeClock::now() + std::chrono::milliseconds(kDeliveryTimeoutMs);
  // Leaving at once could cut the page off before it has read the message. The loop ends at the
  // close, an error or the deadline, and each counts as sent.
  while (connection->Receive(reply, received, delivered) == TPipeIoResult::Ok) {
  }
  return true;
}

TRestoreRunEnvironment DefaultRestoreEnvironment() {
  TRestoreRunEnvironment environment;
  environment.send = SendRepairMessage;
  environment.restore = [](const TRestoreRequest& request, const TRestoreOutput& output) {
    // A variable that is set but empty also selects the script, which then finds no device.
    if (const char* folder = std::getenv(TOVALIN_VIRTUAL_DEVICE_ENV)) return RunRestoreScript(folder, request, output);
    const int status = RunRestoreProgram(IdeviceRestoreArguments(request), output);
    return status < 0 ? kRestoreCannotStart : status;
  };
  return environment;
}

void WaitForGoAhead(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Worked out anew on each turn, so that interrupting signals do not prolong the wait. Rounding
    // up makes a remaining 0.4 ms a wait of 1 ms instead of an early return.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // POLLNVAL means that standard input is not open, so no go-ahead can come through it.
    if (ready <= 0 || (pfd.revents & POLLNVAL) != 0) return;
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return;  // a byte, the end, or an error: go
  }
}

int RunRestoreWrapper(const std::vector<std::string>& args, const TRestoreRunEnvironment& environment) {
  TRestoreRequest request;
  const bool parsed = ParseRestoreArguments(args, request);
  // Sent before the parse result is looked at, so the page hears of a start even when the
  // arguments are bad. If it cannot be reached, the device is left alone.
  if (!environment.send(TMsgRecord{kRepairStarted, 0, 0, {}})) return kRestoreNoPipe;
  if (!parsed) {
    Failed(environment, "The restore was asked for with arguments it cannot use.", kRestoreBadArguments);
    return kRestoreBadArguments;
  }
  if (!FileExists(request.firmware)) {
    Failed(environment, "The firmware file cannot be read.", kRestoreBadArguments);
    return kRestoreBadArguments;
  }
  if (!DirectoryExists(request.cache_folder)) {
    Failed(environment, "The work folder of the restore is missing.", kRestoreBadArguments);
    return kRestoreBadArguments;
  }
  // The reader begins in stage 0 without announcing it, so the page is told here.
  environment.send(TMsgRecord{kRepairProgress, 0, 0, {}});
  TRestoreOutputReader reader([&](const TMsgRecord& message) { environment.send(message); });
  const int code = environment.restore(request, [&](std::string_view bytes) { reader.Feed(bytes); });
  // Has to come before LastError is read: a program that dies may leave its error line unended.
  reader.Finish();
  if (code == 0) {
    // Brings the page to stage 5 at 100 percent, even if the output never named the last stages.
    environment.send(TMsgRecord{kRepairProgress, kRepairStageCount - 1, 100, {}});
    environment.send(TMsgRecord{kRepairFinished, 0, 0, {}});
    return 0;
  }
  // The program's own error text comes first, then the failure to start, then the bare code.
  std::string reason = reader.LastError();
  if (reason.empty() && code == kRestoreCannotStart) reason = std::string("The restore program ") + kIdeviceRestorePath + " cannot be started.";
  if (reason.empty()) reason = "The restore ended with code " + std::to_string(code) + ".";
  Failed(environment, reason, code);
  return code;
}
