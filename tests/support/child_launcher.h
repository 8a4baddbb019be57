#pragma once
// Starting the programs a test needs (an X server, a window manager, the program under test, a
// tool) so that none of them outlives the test program: each is killed (SIGKILL) when the test
// program ends in any way, by its own end, an exception, SIGTERM, SIGINT or a kill by ctest.
// A child dies with the thread that started it: start it from the thread that runs the tests,
// or from a thread that waits for it.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/spawn.h"

// The path of a program found in PATH ("" when there is none); a name with a "/" stands as it is.
std::string ProgramPath(const std::string& name);
bool ProgramInPath(const std::string& name);

// Starts the program (argv[0] a path or a name looked up in PATH) tied to the test program, with
// the environment as it is now. Null when it could not be started.
std::unique_ptr<TChildProcess> StartTestChild(const std::vector<std::string>& argv,
                                              const TChildHandles& handles = {},
                                              const std::string& working_folder = {});

// Starts the program like StartTestChild and waits for its end: its exit status (128 + the
// signal number when a signal ended it), or -1 when it could not be started.
int RunTestChild(const std::vector<std::string>& argv, const TChildHandles& handles = {});

// fork() for a test that runs part of itself in a process of its own: the forked copy is killed
// (SIGKILL) when the thread that forked it ends, and so when the test program ends in any way,
// so a test program stopped while it waits for the copy leaves no copy behind. Answers as fork().
pid_t ForkTiedToTest();

// Ties this program to the process that started it (ctest, a script, a shell): it is killed when
// that one ends, even killed, and so is everything it started through StartTestChild. A stopped
// test run leaves none of its programs behind. main() of every test program calls it first.
void EndWithStarter();

// Asks the child to end (SIGTERM), so that it can clean up after itself, and waits for it; kills
// it when it is still there after kHungAfter.
void EndTestChild(TChildProcess& child);
