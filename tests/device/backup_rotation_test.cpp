// An earlier backup moved aside for a fresh one and put back when the fresh one fails.
#include "device/backup_rotation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_helpers.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

// The id becomes a folder name below the backup folder, so path separators, dots that lead
// upwards, blanks and line breaks are refused. The last case has only allowed letters and fails by
// its length of 65 alone.
TEST(BackupFolderName, OnlyPlainDeviceIdsNameAFolder) {
  const struct {
    std::string udid;
    bool accepted;
  } cases[] = {
      {"00008030-0011223344556677889900aabbccddee", true},
      {"0123456789abcdef0123456789abcdef01234567", true},
      {"", false},
      {"..", false},
      {"../evil", false},
      {"a/b", false},
      {"name with blank", false},
      {"x\n", false},
      {std::string(65, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceBackupFolderName(c.udid).has_value(), c.accepted) << c.udid;
}

TEST(AsideBackupName, IsTheNameWithTheCreationTimeAndReadsBack) {
  const std::string aside = AsideBackupName("ABC-1", EncodeDateTime(2024, 3, 9, 7, 5, 4, 0));
  EXPECT_EQ(aside, "ABC-1_20240309-070504");
  EXPECT_EQ(AsideBackupBase(aside), "ABC-1");
  // Each name breaks one part of the pattern: no time at all, 7 and 7 digits instead of 8 and 6,
  // an underscore for the dash, nothing before the time, and a letter o among the digits.
  for (const std::string name : {"ABC-1", "ABC-1_2024030-0705041", "ABC-1_20240309_070504", "_20240309-070504",
                                 "ABC-1_2024o309-070504"}) {
    EXPECT_FALSE(AsideBackupBase(name).has_value()) << name;
  }
}

class BackupRotationTest : public testing::Test {
 protected:
  std::string Dir() const { return dir_.Path(); }
  // The two files get different contents made from one word, one of them in a subfolder, so a test
  // can tell which backup a folder holds and that it came whole.
  void MakeBackup(const std::string& name, const std::string& content) {
    ForceDirectories(Dir() + name + "/ab");
    WriteTestFile(Dir() + name + "/Info.plist", content);
    WriteTestFile(Dir() + name + "/ab/abcdef", content + " file");
  }
  ScopedTempFolder dir_;
};

TEST_F(BackupRotationTest, EarlierBackupComesBackByteForByteAfterAFailedRun) {
  MakeBackup("UDID", "old");
  std::string aside;
  ASSERT_TRUE(MoveBackupAside(Dir(), "UDID", aside));
  ASSERT_FALSE(aside.empty());
  EXPECT_TRUE(AsideBackupBase(ExtractFileName(aside)) == std::optional<std::string>("UDID"));
  EXPECT_FALSE(FileExists(Dir() + "UDID"));
  // The run leaves half a backup behind.
  MakeBackup("UDID", "half");
  // The half backup holds the wanted name and has to be removed before the old one can return to
  // it.
  ASSERT_TRUE(PutBackupBack(Dir(), "UDID", aside));
  EXPECT_EQ(ReadFileToString(Dir() + "UDID/Info.plist"), "old");
  EXPECT_EQ(ReadFileToString(Dir() + "UDID/ab/abcdef"), "old file");
  EXPECT_FALSE(FileExists(aside));
}

TEST_F(BackupRotationTest, NothingToMoveAndNothingLeftIsFine) {
  // The old value must be cleared: an empty name tells the caller that there was no earlier
  // backup. PutBackupBack given that empty name just deletes the half backup, and succeeds again
  // when nothing is left.
  std::string aside = "stale";
  ASSERT_TRUE(MoveBackupAside(Dir(), "UDID", aside));
  EXPECT_EQ(aside, "");
  MakeBackup("UDID", "half");
  EXPECT_TRUE(PutBackupBack(Dir(), "UDID", ""));
  EXPECT_FALSE(FileExists(Dir() + "UDID"));
  EXPECT_TRUE(PutBackupBack(Dir(), "UDID", ""));
}

TEST_F(BackupRotationTest, ATakenAsideNameIsNeverReplaced) {
  MakeBackup("UDID", "old");
  std::string first;
  ASSERT_TRUE(MoveBackupAside(Dir(), "UDID", first));
  // Another backup of the same device within the same second.
  MakeBackup("UDID", "newer");
  std::string second;
  // Names carry the time only to the second, so the plain name may already be taken; the second
  // move must then choose another and leave the first backup whole.
  ASSERT_TRUE(MoveBackupAside(Dir(), "UDID", second));
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFileToString(first + "/Info.plist"), "old");
  EXPECT_EQ(ReadFileToString(second + "/Info.plist"), "newer");
}

TEST_F(BackupRotationTest, SomethingOtherThanAFolderIsNeverMovedAndStopsTheBackup) {
  WriteTestFile(Dir() + "target", "x");
  // The link occupies the backup's name. Unlike a missing folder, which counts as success, this
  // must return false, and the file it leads to stays unchanged.
  ASSERT_EQ(symlink((Dir() + "target").c_str(), (Dir() + "UDID").c_str()), 0);
  std::string aside;
  EXPECT_FALSE(MoveBackupAside(Dir(), "UDID", aside));
  EXPECT_EQ(ReadFileToString(Dir() + "target"), "x");
}

}  // namespace
