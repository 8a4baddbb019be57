// The monitor that keeps iTunes closed while a repair runs.
#include "ui/repair_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/base/child_process.h"
#include "platform/base/temp_folder.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"

namespace {

// The monitor is given a full path, so a harmless long-running program is copied to a path of the
// test's own. The copy is made executable for its owner.
std::string CopyOfSleep(const ScopedTempFolder& folder) {
  const std::string path = folder.Path() + "iTunes.exe";
  std::filesystem::copy_file("/bin/sleep", path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace

TEST(RepairMonitor, EndsTheProgramStartedDuringTheRepair) {
  ScopedTempFolder folder;
  const std::string program = CopyOfSleep(folder);
  std::atomic<bool> running{true};
  TMonitorThread monitor(program, running, 50);
  auto child = StartTestChild({program, "30"});
  ASSERT_NE(child, nullptr);
  // 128 + 9 is the code for an end by SIGKILL. Left alone, sleep would end with 0 after 30
  // seconds.
  EXPECT_EQ(child->Wait(kHungAfterMs), 128 + 9);
}

TEST(RepairMonitor, LeavesItAloneOnceTheRepairHasEnded) {
  ScopedTempFolder folder;
  const std::string program = CopyOfSleep(folder);
  std::atomic<bool> running{false};
  { TMonitorThread monitor(program, running, 50); }
  auto child = StartTestChild({program, "30"});
  ASSERT_NE(child, nullptr);
  {
    std::atomic<bool> still{true};
    TMonitorThread other(folder.Path() + "other.exe", still, 50);
    // No exit code after 300 ms means that the child still runs.
    EXPECT_FALSE(child->Wait(300));  // another path is no concern of the monitor
  }
  // The child is ended and waited for here, so it does not outlive the test or its folder.
  child->Kill();
  child->Wait(kHungAfterMs);
}
