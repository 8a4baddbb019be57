/*
 * Checks the folder that a device's backup is written into, using real temporary folders. A target
 * is opened for one device name, LocalPath turns the device's paths into local ones, and those are
 * handed to the writing calls. A manifest at the top of the device's folder is written under a
 * held name until Commit gives it its real one or Discard drops it. Larger files go through
 * BeginFile, AppendFile and FinishFile in that order.
 */
#include "platform/tools/backuptool/backup_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

// Gives a view of the string's own bytes without copying. A temporary passed in lives until the
// end of the full expression, which is long enough for a call but not for storing the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(BackupTarget, DevicePathsStayInTheDevicesFolder) {
  ScopedTempFolder root;
  TBackupTarget target(root.Path(), "abc123");
  ASSERT_TRUE(target.Open());
  EXPECT_EQ(target.LocalPath("abc123/Snapshot/1f/1f00"), root.Path() + "abc123/Snapshot/1f/1f00");
  EXPECT_EQ(target.LocalPath("ABC123/Status.plist"), root.Path() + "abc123/Status.plist");  // the UDID's case
  EXPECT_EQ(target.LocalPath("abc123/"), root.Path() + "abc123");
  // Such paths are refused outright and not tidied up: "abc123/x/.." would resolve to the device's
  // own folder and still gives nullopt.
  for (const char* refused : {"other/Status.plist", "abc123/../other", "/abc123/x", "abc123//x", "abc123/./x",
                              "abc123/a\\b", "abc123/a\nb", "", "..", "abc123/x/.."}) {
    EXPECT_EQ(target.LocalPath(refused), std::nullopt) << refused;
  }
  TBackupTarget bad(root.Path(), "../escape");
  EXPECT_FALSE(bad.Open());
}

TEST(BackupTarget, ManifestIsHeldBackUntilCommit) {
  ScopedTempFolder root;
  TBackupTarget target(root.Path(), "dev");
  ASSERT_TRUE(target.Open());
  const auto manifest = target.LocalPath("dev/Manifest.db");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(*manifest, root.Path() + "dev/" + HeldManifestName("Manifest.db"));
  ASSERT_TRUE(target.WriteFile(*manifest, Bytes("database")));
  // A manifest further down is an ordinary file.
  EXPECT_EQ(target.LocalPath("dev/Snapshot/Manifest.db"), root.Path() + "dev/Snapshot/Manifest.db");
  EXPECT_FALSE(FileExists(root.Path() + "dev/Manifest.db"));
  EXPECT_TRUE(target.HoldsManifest());
  ASSERT_TRUE(target.Commit());
  EXPECT_EQ(ReadFileToString(root.Path() + "dev/Manifest.db"), "database");
  EXPECT_FALSE(target.HoldsManifest());
  EXPECT_FALSE(target.Commit());          // nothing held
  EXPECT_TRUE(target.Commit(true));       // unless that is allowed
}

TEST(BackupTarget, DiscardLeavesNoManifest) {
  ScopedTempFolder root;
  TBackupTarget target(root.Path(), "dev");
  ASSERT_TRUE(target.Open());
  ASSERT_TRUE(target.WriteFile(*target.LocalPath("dev/Manifest.mbdb"), Bytes("mbdb")));
  target.Discard();
  EXPECT_FALSE(target.HoldsManifest());
  EXPECT_FALSE(FileExists(root.Path() + "dev/Manifest.mbdb"));
}

TEST(BackupTarget, FileAppearsOnlyWhenFinished) {
  ScopedTempFolder root;
  TBackupTarget target(root.Path(), "dev");
  ASSERT_TRUE(target.Open());
  const std::string path = *target.LocalPath("dev/a/b/file");
  ASSERT_TRUE(target.BeginFile(path));
  ASSERT_TRUE(target.AppendFile(Bytes("part one, ")));
  EXPECT_FALSE(FileExists(path));
  ASSERT_TRUE(target.AppendFile(Bytes("part two")));
  ASSERT_TRUE(target.FinishFile(true));
  EXPECT_EQ(ReadFileToString(path), "part one, part two");
  ASSERT_TRUE(target.BeginFile(path));
  ASSERT_TRUE(target.AppendFile(Bytes("broken")));
  EXPECT_FALSE(target.FinishFile(false));
  EXPECT_EQ(ReadFileToString(path), "part one, part two");  // the old file stays
  EXPECT_FALSE(target.BeginFile(root.Path() + "elsewhere"));
}

TEST(BackupTarget, LinksOnTheWayAreNotFollowed) {
  ScopedTempFolder root;
  ScopedTempFolder outside;
  TBackupTarget target(root.Path(), "dev");
  ASSERT_TRUE(target.Open());
  // The link is planted after Open, so Open cannot be what stops it. LocalPath judges the text of
  // the path and still returns one; it is BeginFile that has to notice the link on disk.
  ASSERT_EQ(symlink(outside.Path().c_str(), (root.Path() + "dev/Snapshot").c_str()), 0);
  EXPECT_FALSE(target.BeginFile(*target.LocalPath("dev/Snapshot/x")));
  EXPECT_FALSE(FileExists(outside.Path() + "x"));
}
