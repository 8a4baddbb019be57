#include <csignal>
#include <string>
#include <vector>

#include "platform/tools/restorewrapper/restore_run.h"

namespace {
// How long the wrapper waits for the page to let it go.
constexpr int kGoAheadTimeoutMs = 10000;
}  // namespace

int main(int argc, char** argv) {
  // A page that went away must not end the wrapper in the middle of a write to its pipe.
  std::signal(SIGPIPE, SIG_IGN);
  WaitForGoAhead(kGoAheadTimeoutMs);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunRestoreWrapper(args, DefaultRestoreEnvironment());
}
