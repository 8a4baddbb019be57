// The programs a walk starts (its X server, the window manager and the program) end with the test
// program however that ends: on its own, or stopped by ctest's time limit or by a user (SIGKILL,
// SIGTERM, SIGINT, SIGHUP). None is left running, holding a display, for the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"
#include "tests/support/window_manager.h"
#include "tests/support/xvfb.h"

namespace {

struct TEnding {
  const char* Name;
  int Signal;  // 0: the test program ends on its own
};

// Starts what a walk starts and tells the process ids; holds them until the signal comes unless
// the test program ends on its own (the children are then ended as the walk's objects go).
void StartWalkChildren(int fd, bool hold, bool window_manager) {
  TXvfb server;
  if (!server.Start(320, 240)) _exit(1);
  TWindowManager manager;
  if (window_manager && !manager.Start(server.Display())) _exit(1);
  // The program stands in a process like the walk's program (StartTestChild, as LaunchProgram).
  const std::unique_ptr<TChildProcess> program = StartTestChild({"sleep", "600"});
  if (!program) _exit(1);
  std::string line = std::to_string(server.Pid()) + " " + std::to_string(program->Pid());
  if (window_manager) line += " " + std::to_string(manager.Pid());
  line += "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
  if (!hold) return;
  for (;;) pause();
}

}  // namespace

TEST(WalkChildren, EndWithTheTestProgramHoweverItEnds) {
  if (!ProgramInPath("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  const bool window_manager = WindowManagerAvailable();
  const TEnding endings[] = {{"on its own", 0}, {"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},
                             {"SIGHUP", SIGHUP}};
  for (const TEnding& ending : endings) {
    SCOPED_TRACE(ending.Name);
    const std::vector<pid_t> children = PidsFromEndedParent(
        [&](int fd) { StartWalkChildren(fd, ending.Signal != 0, window_manager); }, ending.Signal);
    ASSERT_EQ(children.size(), window_manager ? 3u : 2u) << "the forked test program did not start its children";
    for (const pid_t child : children) {
      const bool ended = WaitUntilEnded(child, kHungAfterMs);
      EXPECT_TRUE(ended) << "waited " << kHungAfter.count() << " minutes for the child " << child
                         << " to end with the test program";
      if (!ended) kill(child, SIGKILL);
    }
  }
}

TEST(WalkChildren, TestProgramsAndTheirForkedCopiesEndWithWhatStartedThem) {
  // ctest, stopped by SIGTERM or SIGINT, leaves the test program it runs; the program must not
  // run on (its walk keeps its X server and the program under test) once ctest has gone. Nor
  // may a copy of a test that the test forked (a scan to be killed half-way) outlive the test.
  struct TTie {
    const char* Name;
    pid_t (*Fork)();
  };
  const TTie ties[] = {{"a test program and its starter",
                        [] {
                          const pid_t pid = fork();
                          if (pid == 0) EndWithStarter();
                          return pid;
                        }},
                       {"a test and its forked copy", &ForkTiedToTest}};
  for (const TTie& tie : ties) {
    SCOPED_TRACE(tie.Name);
    const std::vector<pid_t> tied = PidsFromEndedParent(
        [&](int fd) {
          const pid_t pid = tie.Fork();
          if (pid == 0) {
            const std::string line = std::to_string(getpid()) + "\n";
            if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
            for (;;) pause();
          }
          if (pid < 0) _exit(1);
        },
        SIGKILL);
    ASSERT_EQ(tied.size(), 1u) << "the tied process did not start";
    const bool ended = WaitUntilEnded(tied.front(), kHungAfterMs);
    EXPECT_TRUE(ended) << "waited " << kHungAfter.count() << " minutes for the process to end with its starter";
    if (!ended) kill(tied.front(), SIGKILL);
  }
}
