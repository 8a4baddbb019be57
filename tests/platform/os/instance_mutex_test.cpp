/*
 * Tests a named mutex between program instances that rests on a lock file in the runtime folder.
 * Create returns the owner object, returns null with the flag set when another owner holds the
 * name, and throws when the name or the file is unacceptable. Destroying the object gives the name
 * free again. The fixture points the runtime folder at a temporary one, so a running program's
 * locks don't interfere.
 */
#include "platform/os/instance_mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/runtime_dir.h"
#include "tests/support/test_support.h"

namespace {

class InstanceMutexTest : public ::testing::Test {
 protected:
  // Declared before env_, whose initialiser uses its path. Destruction runs the other way round,
  // so the variable is restored before the folder goes.
  ScopedTempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

TEST_F(InstanceMutexTest, OneOwnerAtATime) {
  // Starts with the opposite of the expected answer, so the check fails if Create doesn't set it.
  bool exists = true;
  std::unique_ptr<TInstanceMutex> first = TInstanceMutex::Create("tl_mutex", exists);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(exists);
  EXPECT_EQ(first->Path(), RuntimeDir() + "tl_mutex.lock");
  // A second open of the lock file does not get it while the first holds it.
  EXPECT_EQ(TInstanceMutex::Create("tl_mutex", exists), nullptr);
  EXPECT_TRUE(exists);
  // Another name is another mutex.
  EXPECT_NE(TInstanceMutex::Create("tl_other", exists), nullptr);
  first.reset();
  // The object is a temporary that ends with this statement, so the mutex isn't held afterwards.
  EXPECT_NE(TInstanceMutex::Create("tl_mutex", exists), nullptr);
  EXPECT_FALSE(exists);
}

TEST_F(InstanceMutexTest, ALeftOverLockFileIsTakenOver) {
  // The lock on the file decides, not its existence, so a file left by an ended process doesn't
  // block a new owner.
  WriteTestFile(RuntimeDir() + "tl_mutex.lock", "");
  bool exists = true;
  EXPECT_NE(TInstanceMutex::Create("tl_mutex", exists), nullptr);
  EXPECT_FALSE(exists);
}

TEST_F(InstanceMutexTest, ALinkInPlaceOfTheLockFileIsRefused) {
  const ScopedTempFolder elsewhere;
  const std::string target = elsewhere.Path() + "target";
  WriteTestFile(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), (RuntimeDir() + "tl_mutex.lock").c_str()), 0);
  bool exists = false;
  // An exception rather than null, since null means that another owner exists.
  EXPECT_THROW(TInstanceMutex::Create("tl_mutex", exists), EOSError);
  EXPECT_EQ(ReadFileToString(target), "keep");
}

TEST_F(InstanceMutexTest, NamesThatAreNoFileNameAreRefused) {
  bool exists = false;
  // These are empty, mean a folder or contain a separator, so none of them can name a lock file
  // inside the runtime folder.
  for (const char* name : {"", ".", "..", "a/b"}) EXPECT_THROW(TInstanceMutex::Create(name, exists), EOSError) << name;
}

}  // namespace
