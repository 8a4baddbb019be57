#include "platform/base/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& working_folder,
                 const TChildHandles& handles) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (handles.input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, handles.input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (handles.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, handles.output, 1);
    posix_spawn_file_actions_adddup2(&actions, handles.output, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

  pid_t pid = -1;
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ)
                     : posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

namespace {

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

pid_t SpawnDetached(const std::vector<std::string>& argv, const std::string& working_folder) {
  const pid_t pid = SpawnChild(argv, working_folder);
  if (pid > 0) std::thread([pid] { Reap(pid); }).detach();
  return pid;
}

std::optional<int> SpawnAndWait(const std::vector<std::string>& argv, const std::string& working_folder) {
  const pid_t pid = SpawnChild(argv, working_folder);
  if (pid <= 0) return std::nullopt;
  return Reap(pid);
}
