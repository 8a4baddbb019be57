#pragma once
// Starting other programs: always an argument vector, never a command line through a shell.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Standard handles to give a child: a descriptor of this process, or -1 for /dev/null.
struct TChildHandles {
  int input = -1;   // standard input
  int output = -1;  // standard output and standard error
};

// How a child lives beside this process.
struct TChildOptions {
  // The child is killed (SIGKILL) when the thread that started it ends, and so when this
  // process ends in any way, even killed: start it from a thread that outlives it. Such a
  // child must be named by a path (argv[0] with a "/"); a child whose parent has already gone
  // by the time it runs ends at once.
  bool die_with_parent = false;
};

// Starts argv[0] (a path, or a name looked up in PATH) with the arguments, in the working
// folder when one is given, its standard handles on /dev/null unless handles names others.
// Returns the child's process id, or -1 when it could not be started; the caller reaps the child.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& working_folder = {},
                 const TChildHandles& handles = {}, const TChildOptions& options = {});

// Starts the program like SpawnChild; the child is reaped by a thread of its own.
// Returns the child's process id, or -1 when it could not be started.
pid_t SpawnDetached(const std::vector<std::string>& argv, const std::string& working_folder = {});

// Starts the program like SpawnDetached; the thread that reaps it then calls `ended` with its
// exit status (128 + the signal number when a signal ended it). -1 when it could not be started
// (`ended` is not called then).
pid_t SpawnWatched(const std::vector<std::string>& argv, std::function<void(int status)> ended,
                   const std::string& working_folder = {});

// Starts the program like SpawnDetached and waits, without time-out, until it has ended.
// Returns its exit status (128 + the signal number when a signal ended it), or nullopt when it
// could not be started.
std::optional<int> SpawnAndWait(const std::vector<std::string>& argv, const std::string& working_folder = {});
