/*
 * Starts real programs and checks what the parent sees of them: exit status, waits with a limit, a
 * kill, and output through a pipe. The two last tests set die_with_parent, first to show that a
 * tied child behaves like any other, then to show it ending once its parent is killed. Except for
 * the first Wait(-1), a wait for an expected end is bounded by kHungAfterMs, so a hang fails the
 * test.
 */
#include "platform/base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

TEST(ChildProcess, ExitStatusIsKept) {
  const auto ok = TChildProcess::Start({"/bin/true"});
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Wait(-1), 0);
  EXPECT_FALSE(ok->Running());
  EXPECT_EQ(ok->ExitStatus(), 0);
  const auto failed = TChildProcess::Start({"/bin/sh", "-c", "exit 7"});
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->Wait(kHungAfterMs), 7);
}

TEST(ChildProcess, WaitWithALimitAndKill) {
  const auto sleeper = TChildProcess::Start({"/bin/sleep", "30"});
  ASSERT_NE(sleeper, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // A limit that runs out gives nullopt rather than a status, and the child keeps running, so it
  // can still be waited for or killed afterwards.
  EXPECT_EQ(sleeper->Wait(50), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_TRUE(sleeper->Running());
  EXPECT_TRUE(sleeper->Kill());
  // An end by signal is told as 128 plus the signal's number, as shells do: SIGKILL is 9, so 137.
  EXPECT_EQ(sleeper->Wait(kHungAfterMs), 128 + SIGKILL);
  EXPECT_FALSE(sleeper->Kill());  // ended already
}

TEST(ChildProcess, OnlyPathsAreStarted) {
  EXPECT_EQ(TChildProcess::Start({"true"}), nullptr);  // no look-up in PATH
  EXPECT_EQ(TChildProcess::Start({}), nullptr);
  EXPECT_EQ(TChildProcess::Start({"/nonexistent/program"}), nullptr);
}

TEST(ChildProcess, AChildTiedToItsParentRunsLikeAnyOther) {
  TChildOptions tied;
  tied.die_with_parent = true;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  TChildHandles handles;
  handles.output = fds[1];
  // Its output and error arrive, it runs in its working folder and its exit status counts.
  const auto child = TChildProcess::Start({"/bin/sh", "-c", "pwd; echo oops >&2; exit 5"}, "/tmp", handles, tied);
  // The parent's own write end has to go before the read loop: while it is open, read never
  // reports end of file and the loop would hang after the child has ended.
  close(fds[1]);
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  EXPECT_EQ(child->Wait(kHungAfterMs), 5);
  // Handles name an output but no separate error, and "oops" still arrives: both streams end in
  // the one pipe, in the order written.
  EXPECT_EQ(output, "/tmp\noops\n");
  // What cannot start is reported as such.
  EXPECT_EQ(TChildProcess::Start({"/nonexistent/program"}, {}, {}, tied), nullptr);
  EXPECT_EQ(TChildProcess::Start({"/bin/true"}, "/nonexistent/folder", {}, tied), nullptr);
  EXPECT_EQ(SpawnChild({"true"}, {}, {}, tied), -1);  // no look-up in PATH
}

TEST(ChildProcess, AChildTiedToItsParentEndsWhenTheParentIsKilled) {
  // The run with false is the control: it shows that the tie, not the parent's death alone, ends
  // the child.
  for (const bool die_with_parent : {true, false}) {
    SCOPED_TRACE(die_with_parent);
    const pid_t child = PidFromKilledParent([die_with_parent](int fd) {
      TChildOptions options;
      options.die_with_parent = die_with_parent;
      const pid_t pid = SpawnChild({"/bin/sleep", "60"}, {}, {}, options);
      const std::string line = std::to_string(pid) + "\n";
      if (write(fd, line.data(), line.size()) < 0) _exit(1);
    });
    ASSERT_GT(child, 0);
    if (die_with_parent) {
      EXPECT_TRUE(WaitUntilEnded(child, kHungAfterMs));
    } else {
      // Without the tie the child outlives its parent: end it here.
      EXPECT_FALSE(WaitUntilEnded(child, 0));
      kill(child, SIGKILL);
    }
  }
}
