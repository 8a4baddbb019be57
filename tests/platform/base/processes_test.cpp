/*
 * Checks the process list and the spawner against the running system: the test looks for its own
 * pid and path in the list, and runs short shell commands whose exit codes, files and signals show
 * what SpawnAndWait reports.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/processes.h"
#include "platform/base/spawn.h"
#include "platform/base/temp_folder.h"

TEST(Processes, ListsThisProcessWithItsFullPath) {
  const auto list = EnumerateProcesses();
  ASSERT_TRUE(list.has_value());
  bool found = false;
  for (const TProcessEntry& entry : *list) {
    EXPECT_FALSE(entry.path.empty());
    if (entry.pid == getpid()) {
      found = true;
      EXPECT_EQ(entry.path, GetExecutablePath());
    }
  }
  EXPECT_TRUE(found);
}

TEST(Spawn, SpawnAndWaitReturnsTheExitStatusOnlyAfterTheEnd) {
  const ScopedTempFolder dir;
  EXPECT_EQ(SpawnAndWait({"/bin/sh", "-c", "sleep 0.2; echo x > done; exit 3"}, dir.Path()), 3);
  EXPECT_TRUE(FileExists(dir.Path() + "done"));
  // The shell kills itself with SIGTERM (15), and the signal comes back as 128 + 15 = 143. A
  // program that cannot start gives nullopt instead.
  EXPECT_EQ(SpawnAndWait({"/bin/sh", "-c", "kill -TERM $$"}), 128 + 15);
  EXPECT_EQ(SpawnAndWait({dir.Path() + "no-such-program"}), std::nullopt);
  EXPECT_EQ(SpawnAndWait({}), std::nullopt);
}
