/*
 * Keeps one process-wide list of the program's arguments behind a mutex, which the setters replace
 * whole and the readers copy from, each call taking the lock for itself.
 */
#include "platform/base/command_line.h"

#include <mutex>

#include "platform/base/files.h"
#include "platform/base/utf.h"

namespace {

struct TArgs {
  std::mutex lock;
  std::vector<std::string> args;
};

TArgs& Args() {
  static TArgs args;
  return args;
}

}  // namespace

void SetCommandLineArgs(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLineArgs(std::move(args));
}

void SetCommandLineArgs(std::vector<std::string> args) {
  std::lock_guard guard(Args().lock);
  Args().args = std::move(args);
}

int ParamCount() {
  std::lock_guard guard(Args().lock);
  // The program's path is not counted: three stored entries give 2, and an empty list gives 0
  // rather than -1.
  return Args().args.empty() ? 0 : static_cast<int>(Args().args.size()) - 1;
}

std::string ParamStr(int index) {
  if (index == 0) {
    std::string path = GetExecutablePath();
    if (!path.empty()) return path;
  }
  std::lock_guard guard(Args().lock);
  if (index < 0 || index >= static_cast<int>(Args().args.size())) return {};
  return Args().args[index];
}

bool FindCmdLineSwitch(std::string_view name, bool ignore_case) {
  const int count = ParamCount();
  for (int i = 1; i <= count; ++i) {
    const std::string arg = ParamStr(i);
    // A lone "-" or "/" names no switch, and "--x" is compared as "-x".
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const std::string_view rest = std::string_view(arg).substr(1);
    if (ignore_case ? SameText(rest, name) : rest == name) return true;
  }
  return false;
}
