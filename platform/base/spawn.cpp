#include "platform/base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

// Puts `from` (or /dev/null opened with `flags` when it is -1) on the descriptor `to`. Runs in
// a forked child: async-signal-safe calls only.
bool PlaceHandle(int from, int to, int flags) {
  if (from < 0) {
    from = open("/dev/null", flags);
    if (from < 0) return false;
    if (from == to) return true;
    const bool placed = dup2(from, to) == to;
    close(from);
    return placed;
  }
  return dup2(from, to) == to;
}

// The child's part of a start by fork and exec: async-signal-safe calls only. Tells the parent
// why it could not run the program through `report` (closed by a successful exec).
[[noreturn]] void RunForkedChild(char* const* args, const TChildHandles& handles, const char* folder, pid_t parent,
                                 int report) {
  int error = 0;
  // The kill is tied to the parent from here on; a parent that has gone already was missed.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
  if (error == 0 && getppid() != parent) error = ESRCH;
  if (error == 0 && !PlaceHandle(handles.input, 0, O_RDONLY)) error = errno;
  if (error == 0 && !PlaceHandle(handles.output, 1, O_WRONLY)) error = errno;
  if (error == 0 && !PlaceHandle(handles.output >= 0 ? handles.output : 1, 2, O_WRONLY)) error = errno;
  if (error == 0 && folder != nullptr && chdir(folder) != 0) error = errno;
  if (error == 0) {
    execve(args[0], args, environ);
    error = errno;
  }
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Starts a child that dies with the calling thread: fork, then in the child the parent-death
// signal before exec. -1 when it could not be started (the child is reaped then).
pid_t ForkChildTiedToParent(char* const* args, const TChildHandles& handles, const std::string& working_folder) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  // The report must not sit where the standard handles go.
  for (int& end : report) {
    if (end > 2) continue;
    const int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
    close(end);
    end = moved;
  }
  if (report[0] < 0 || report[1] < 0) {
    for (int end : report) {
      if (end >= 0) close(end);
    }
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) RunForkedChild(args, handles, working_folder.empty() ? nullptr : working_folder.c_str(), parent, report[1]);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return -1;
  }
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == 0) return pid;  // the exec closed the report
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& working_folder,
                 const TChildHandles& handles, const TChildOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (options.die_with_parent) {
    if (argv[0].find('/') == std::string::npos) return -1;
    return ForkChildTiedToParent(args.data(), handles, working_folder);
  }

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

pid_t SpawnWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended,
                   const std::string& working_folder) {
  const pid_t pid = SpawnChild(argv, working_folder);
  if (pid > 0) {
    std::thread([pid, ended = std::move(ended)] {
      const int status = Reap(pid);
      if (ended) ended(status);
    }).detach();
  }
  return pid;
}

std::optional<int> SpawnAndWait(const std::vector<std::string>& argv, const std::string& working_folder) {
  const pid_t pid = SpawnChild(argv, working_folder);
  if (pid <= 0) return std::nullopt;
  return Reap(pid);
}
