#include "tests/support/child_launcher.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/files.h"
#include "tests/support/hang_limit.h"

std::string ProgramPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::string candidate = JoinPath(folder, name);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return {};
}

bool ProgramInPath(const std::string& name) { return !ProgramPath(name).empty(); }

std::unique_ptr<TChildProcess> StartTestChild(const std::vector<std::string>& argv, const TChildHandles& handles,
                                              const std::string& working_folder) {
  if (argv.empty()) return nullptr;
  std::vector<std::string> resolved = argv;
  resolved[0] = ProgramPath(argv[0]);
  if (resolved[0].empty()) return nullptr;
  TChildOptions options;
  options.die_with_parent = true;
  return TChildProcess::Start(resolved, working_folder, handles, options);
}

int RunTestChild(const std::vector<std::string>& argv, const TChildHandles& handles) {
  const std::unique_ptr<TChildProcess> child = StartTestChild(argv, handles);
  if (!child) return -1;
  return child->Wait(-1).value_or(-1);
}

pid_t ForkTiedToTest() {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A parent that ended before the tie took was missed: end as the tie would have.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) raise(SIGKILL);
  }
  return pid;
}

void EndWithStarter() {
  const pid_t starter = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return;
  // A starter that ended before the tie took was missed: end as the tie would have.
  if (getppid() != starter) raise(SIGKILL);
}

void EndTestChild(TChildProcess& child) {
  // Not reaped before the wait below, so the id is still this child's.
  if (child.Running()) kill(child.Pid(), SIGTERM);
  if (!child.Wait(kHungAfterMs) && child.Kill()) child.Wait(-1);
}
