/*
 * Checks where the program puts its runtime and crash report folders and that their mode is 0700.
 * Each test steers the choice through environment variables, which the scoped helpers set, and
 * compares the returned path with the folder found on disk. For the runtime folder the order is
 * XDG_RUNTIME_DIR, then a folder named after the user id in TMPDIR, then the user's cache. Links
 * placed at the expected names show when the functions fall back and when they throw.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/os/runtime_dir.h"
#include "tests/support/test_support.h"

TEST(RuntimeDir, PrivateFolderUnderXdgRuntimeDir) {
  const ScopedTempFolder runtime;
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
  const std::string dir = RuntimeDir();
  EXPECT_EQ(dir, runtime.Path() + "tovalin/");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask leaves the permission bits, as st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeDir, FallsBackToAFolderOfTheUserInTheTemporaryFolder) {
  const ScopedTempFolder temp;
  // With nullopt the variable is unset, whatever the session running the tests has.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  const ScopedEnv tmpdir("TMPDIR", ExcludeTrailingPathDelimiter(temp.Path()));
  const std::string dir = RuntimeDir();
  EXPECT_EQ(dir, temp.Path() + "tovalin-" + std::to_string(geteuid()) + "/");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another account may take the name in the shared temporary folder first (a folder of its
// own, a link, a file): the program still gets a private folder, in the user's cache.
TEST(RuntimeDir, ANameTakenInTheTemporaryFolderFallsBackToTheUsersCache) {
  enum class Squat { File, Link, ForeignFolder };
  for (const Squat squat : {Squat::File, Squat::Link, Squat::ForeignFolder}) {
    if (squat == Squat::ForeignFolder && geteuid() != 0) continue;  // needs to give a folder away
    const ScopedTempFolder temp, cache, elsewhere;
    // No trailing slash here, because this names the entry to be created: a file, a link or a
    // folder.
    const std::string taken = temp.Path() + "tovalin-" + std::to_string(geteuid());
    switch (squat) {
      case Squat::File: WriteTestFile(taken, ""); break;
      // The target is a real folder of the same user, so the link itself is the reason for turning
      // it down.
      case Squat::Link: ASSERT_EQ(symlink(elsewhere.Path().c_str(), taken.c_str()), 0); break;
      case Squat::ForeignFolder:
        ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
        // Changing the owner to another user needs root, which is why other users skip this case.
        ASSERT_EQ(chown(taken.c_str(), 12345, 12345), 0);
        break;
    }
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", ExcludeTrailingPathDelimiter(temp.Path()));
    const ScopedEnv cache_home("XDG_CACHE_HOME", ExcludeTrailingPathDelimiter(cache.Path()));
    const std::string dir = RuntimeDir();
    EXPECT_EQ(dir, cache.Path() + "Tovalin/run/") << static_cast<int>(squat);
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report the folder behind it.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(RuntimeDir, ALinkInItsPlaceIsRefused) {
  const ScopedTempFolder runtime, elsewhere;
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), (runtime.Path() + "tovalin").c_str()), 0);
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
  // Unlike in the temporary folder, a taken name under XDG_RUNTIME_DIR leads to no other place but
  // to an exception.
  EXPECT_ANY_THROW(RuntimeDir());
}

TEST(CrashReportDir, PrivateFolderUnderXdgStateHome) {
  const ScopedTempFolder state;
  const ScopedEnv env("XDG_STATE_HOME", state.Path());
  const std::string dir = CrashReportDir();
  EXPECT_EQ(dir, state.Path() + "Tovalin/CrashReports/");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CrashReportDir, ALinkInItsPlaceIsRefused) {
  const ScopedTempFolder state, elsewhere;
  // Creates the parent alone, so that the last part of the path is free for the link.
  ForceDirectories(state.Path() + "Tovalin");
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), (state.Path() + "Tovalin/CrashReports").c_str()), 0);
  const ScopedEnv env("XDG_STATE_HOME", state.Path());
  EXPECT_ANY_THROW(CrashReportDir());
}
