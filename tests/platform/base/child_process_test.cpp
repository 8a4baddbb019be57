#include "platform/base/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

TEST(ChildProcess, ExitStatusIsKept) {
  const auto ok = TChildProcess::Start({"/bin/true"});
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Wait(-1), 0);
  EXPECT_FALSE(ok->Running());
  EXPECT_EQ(ok->ExitStatus(), 0);
  const auto failed = TChildProcess::Start({"/bin/sh", "-c", "exit 7"});
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->Wait(10000), 7);
}

TEST(ChildProcess, WaitWithALimitAndKill) {
  const auto sleeper = TChildProcess::Start({"/bin/sleep", "30"});
  ASSERT_NE(sleeper, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sleeper->Wait(50), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_TRUE(sleeper->Running());
  EXPECT_TRUE(sleeper->Kill());
  EXPECT_EQ(sleeper->Wait(10000), 128 + SIGKILL);
  EXPECT_FALSE(sleeper->Kill());  // ended already
}

TEST(ChildProcess, OnlyPathsAreStarted) {
  EXPECT_EQ(TChildProcess::Start({"true"}), nullptr);  // no look-up in PATH
  EXPECT_EQ(TChildProcess::Start({}), nullptr);
  EXPECT_EQ(TChildProcess::Start({"/nonexistent/program"}), nullptr);
}
