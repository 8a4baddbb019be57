/*
 * Runs the built program as a child process in a folder of its own and watches it from outside.
 * The folder object comes first: it places the executables and creates the runtime, state and
 * temporary directories, and a process object then starts the program with its environment
 * pointing there. Several processes can share one folder, so a later start meets what an earlier
 * one left. Progress is polled from the log and other files, while the end is read from the
 * child's exit status.
 */
#include "tests/ui/program_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "tests/support/child_launcher.h"
#include "tests/support/test_support.h"

namespace {

void LinkOrCopy(const std::string& from, const std::string& to) {
  // A hard link cannot cross file systems, so a copy is the fallback; the copy is a newly written
  // file and needs its execute permission set.
  if (link(from.c_str(), to.c_str()) == 0) return;
  WriteStringToFile(to, ReadFileToString(from));
  chmod(to.c_str(), 0755);
}

}  // namespace

TProgramFolder::TProgramFolder() {
  LinkOrCopy(TestBinDir() + "tovalin", Program());
  LinkOrCopy(TestBinDir() + "Vestrok", Dir() + "Vestrok");
  ForceDirectories(RuntimeDir());
  ForceDirectories(StateDir());
  ForceDirectories(TempDir());
}

std::string TProgramFolder::Log() const {
  const std::string path = Dir() + "tovalin.log";
  if (!FileExists(path)) return {};
  std::string bytes = ReadFileToString(path);
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    bytes.erase(0, 2);
  if (bytes.size() % 2 != 0) bytes.pop_back();  // a line being written
  std::u16string wide(bytes.size() / 2, u'\0');
  // The low byte comes first: 41 00 gives 0x0041, the letter A. The unsigned casts keep bytes from
  // 0x80 up from being sign-extended into the high half.
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return Utf16ToUtf8(wide);
}

namespace {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes behind each match, so overlapping matches are not counted; the part must
  // not be empty, or the position would never advance.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Polls the condition every 20 ms until it holds or the time is up.
template <class F>
bool WaitUntil(F condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Testing the condition before the clock gives even a zero timeout one check.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool TProgramFolder::WaitForLog(const std::string& text, int count, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return CountOf(Log(), text) >= count; }, timeout);
}

bool TProgramFolder::WaitForFileText(const std::string& path, const std::string& text,
                                     std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return FileExists(path) && ReadFileToString(path).find(text) != std::string::npos; }, timeout);
}

TProgramProcess::TProgramProcess(const TProgramFolder& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{folder.Program()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child takes the environment as it is at its start.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", ExcludeTrailingPathDelimiter(folder.RuntimeDir()));
  const ScopedEnv state("XDG_STATE_HOME", ExcludeTrailingPathDelimiter(folder.StateDir()));
  const ScopedEnv temp("TMPDIR", ExcludeTrailingPathDelimiter(folder.TempDir()));
  const ScopedEnv headless("TOVALIN_HEADLESS", "1");
  // The program writes beside itself, in the test's program folder.
  const ScopedEnv written(kProgramWriteDirVariable, std::nullopt);
  child_ = StartTestChild(argv);
}

TProgramProcess::~TProgramProcess() {
  // Waiting after the kill, for 30 seconds at most, lets the process end before a folder declared
  // ahead of it is destroyed.
  if (child_ && child_->Kill()) child_->Wait(30000);
}

std::optional<int> TProgramProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (!child_) return std::nullopt;
  return child_->Wait(static_cast<int>(timeout.count()));
}
