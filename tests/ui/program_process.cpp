#include "tests/ui/program_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

void LinkOrCopy(const std::string& from, const std::string& to) {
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
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return Utf16ToUtf8(wide);
}

namespace {

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Polls the condition every 20 ms until it holds or the time is up.
template <class F>
bool WaitUntil(F condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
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

std::vector<std::string> TProgramFolder::Environment() const {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item = *entry;
    if (item.starts_with("XDG_RUNTIME_DIR=") || item.starts_with("XDG_STATE_HOME=") || item.starts_with("TMPDIR=") ||
        item.starts_with("TOVALIN_HEADLESS="))
      continue;
    env.push_back(item);
  }
  env.push_back("XDG_RUNTIME_DIR=" + ExcludeTrailingPathDelimiter(RuntimeDir()));
  env.push_back("XDG_STATE_HOME=" + ExcludeTrailingPathDelimiter(StateDir()));
  env.push_back("TMPDIR=" + ExcludeTrailingPathDelimiter(TempDir()));
  env.push_back("TOVALIN_HEADLESS=1");
  return env;
}

TProgramProcess::TProgramProcess(const TProgramFolder& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{folder.Program()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::vector<std::string> env = folder.Environment();
  std::vector<char*> argv_pointers, env_pointers;
  for (const std::string& item : argv) argv_pointers.push_back(const_cast<char*>(item.c_str()));
  argv_pointers.push_back(nullptr);
  for (const std::string& item : env) env_pointers.push_back(const_cast<char*>(item.c_str()));
  env_pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, argv_pointers.data(), env_pointers.data()) != 0) return;
  pid_ = pid;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

TProgramProcess::~TProgramProcess() {
  Kill();
  if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> TProgramProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  if (pidfd_ >= 0) {
    pollfd entry{pidfd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  }
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

void TProgramProcess::Kill() {
  if (pid_ <= 0 || exit_code_) return;
  kill(pid_, SIGKILL);
  WaitForExit(std::chrono::seconds(30));
}
