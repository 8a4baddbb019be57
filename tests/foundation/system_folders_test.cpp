/*
 * Checks how numbered folder kinds, the user's product folder and the program's write folder are
 * worked out from environment variables. Each test pins the variables it needs, to a temp folder
 * or to unset, so the user's own settings do not decide the result. Most care goes to the
 * difference between a path that is set, one that is cleared and one that is left as it was.
 */
#include <gtest/gtest.h>

#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

TEST(SpecialFolders, KindsMapToXdgFoldersUnderAPinnedHome) {
  const ScopedTempFolder home;
  // The temp folder's path ends in a slash, which is cut so that h + "/Desktop" has just one.
  const std::string h = ExcludeTrailingPathDelimiter(home.Path());
  const ScopedEnv env_home("HOME", h);
  // Left unset, this variable and the cache one fall back to .config and .cache under HOME, while
  // XDG_DATA_HOME is set and wins.
  const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const ScopedEnv data("XDG_DATA_HOME", h + "/data");
  const ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  struct Case {
    int kind;
    std::string expected;
  };
  // Several kinds may share a folder, as 13 and 19 do. Kind 9 overwrites the path with an empty
  // text, unlike 14, 36 and 1000 below, which do not touch it.
  const Case cases[] = {
      {7, h + "/Desktop"},  {11, h},         {12, h + "/.config"}, {13, h + "/data"},
      {19, h + "/data"},    {3, h + "/.cache"}, {27, h + "/Pictures"}, {35, h + "/Documents"},
      {31, "/usr/lib"},     {16, "/usr/lib"},  {30, "/usr/lib"},     {9, ""},
  };
  for (const Case& c : cases) {
    std::string path = "unchanged";
    GetSpecialFolderPath(c.kind, path);
    EXPECT_EQ(path, c.expected) << "kind " << c.kind;
  }
  for (const int untouched : {14, 36, 1000}) {
    std::string path = "unchanged";
    GetSpecialFolderPath(untouched, path);
    EXPECT_EQ(path, "unchanged") << "kind " << untouched;
  }
  std::string temp;
  GetSpecialFolderPath(2, temp);
  EXPECT_EQ(temp, PrivateTempDir());
  EXPECT_EQ(temp.back(), '/');
}

TEST(SpecialFolders, UserDirsFileAndConfigVariable) {
  const ScopedTempFolder home;
  const std::string h = ExcludeTrailingPathDelimiter(home.Path());
  const ScopedEnv env_home("HOME", h);
  const ScopedEnv config("XDG_CONFIG_HOME", h + "/cfg");
  // The file lies in the folder the variable names, not in .config under HOME, and its $HOME has
  // to be expanded.
  WriteTestFile(h + "/cfg/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  std::string desktop, app_data;
  GetSpecialFolderPath(7, desktop);
  GetSpecialFolderPath(12, app_data);
  EXPECT_EQ(desktop, h + "/Schreibtisch");
  EXPECT_EQ(app_data, h + "/cfg");
  EXPECT_EQ(GetUserProductDir(), h + "/cfg/Quenlow/Tovalin/");
  // The folder was made by the GetUserProductDir call above; the test itself put only the
  // user-dirs file into cfg.
  EXPECT_TRUE(DirectoryExists(h + "/cfg/Quenlow/Tovalin"));

  const TAppFrame frame;
  EXPECT_EQ(frame.UserAppData(), h + "/cfg");
  EXPECT_EQ(frame.ProgramFolder(), GetExecutableDir());
}

TEST(SpecialFolders, AppDataFallbackNeedsAnExistingFolder) {
  const ScopedTempFolder home;
  const std::string h = ExcludeTrailingPathDelimiter(home.Path());
  const ScopedEnv env_home("HOME", h);
  const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const TAppFrame frame;
  // Starts non-empty to show that a missing folder clears the path.
  std::string path = "x";
  frame.GetAppDataFallback(false, path);
  EXPECT_EQ(path, "");
  // The same frame is asked again afterwards, so the folder must be looked for at each call and
  // not once at construction.
  ForceDirectories(h + "/.config");
  frame.GetAppDataFallback(false, path);
  EXPECT_EQ(path, h + "/.config");
}

TEST(SpecialFolders, WriteDirIsBesideAWritableProgramUnlessARunNamesOne) {
  {
    // Unset for this block only: the checks at the end of the test need the value the test program
    // runs with.
    const ScopedEnv none(kProgramWriteDirVariable, std::nullopt);
    // The test programs live in the build tree, which is writable.
    EXPECT_EQ(GetProgramWriteDir(), GetExecutableDir());
  }
  const ScopedTempFolder given("written-");
  struct TCase {
    std::string value;
    std::string expected;
  };
  // The first two rows give one result: a folder named without its trailing slash comes back with
  // it.
  const std::vector<TCase> cases = {
      {ExcludeTrailingPathDelimiter(given.Path()), given.Path()},
      {given.Path(), given.Path()},
      {"relative/folder", GetExecutableDir()},                 // no absolute path: not taken
      {given.Path() + "not there", GetExecutableDir()},        // not a folder that is there
      {"", GetExecutableDir()},
  };
  for (const TCase& c : cases) {
    const ScopedEnv env(kProgramWriteDirVariable, c.value);
    EXPECT_EQ(GetProgramWriteDir(), c.expected) << c.value;
  }
  // Test programs keep theirs in a folder of their own, never beside the build's programs.
  EXPECT_NE(GetProgramWriteDir(), GetExecutableDir());
  // Searching backwards from position 0 can match only at the start, so 0 means the record lies
  // under the write folder.
  EXPECT_EQ(GetTempFolderRecord().rfind(GetProgramWriteDir(), 0), 0u);
}
