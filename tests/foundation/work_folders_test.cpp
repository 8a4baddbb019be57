/*
 * Checks how a drive for temporary work is picked and how the private folder on it is made.
 * Parsing the mount table, filtering mounts and choosing by free space run on literal data, so
 * their results do not depend on the machine. The permission, home and work folder checks use real
 * folders below scoped temporary ones, since mode bits and symbolic links need a file system. The
 * repair folder check looks at the machine's own state and compares it before and after.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>

#include "foundation/work_folders.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

TEST(WorkFolders, MountTableLinesAndEscapes) {
  // Five lines give three entries: the blank one and the one without fields are skipped. The
  // doubled backslash puts \040 in the text, octal for 32, a space, which cannot stand bare where
  // spaces separate the fields.
  const auto entries = ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/anna/MY\\040STICK vfat rw,uid=1000 0 0\n"
      "\n"
      "broken-line\n"
      "proc /proc proc rw 0 0\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].Source, "/dev/sdb1");
  EXPECT_EQ(entries[1].Folder, "/media/anna/MY STICK");
  EXPECT_EQ(entries[1].Type, "vfat");
  EXPECT_EQ(entries[2].Type, "proc");
}

TEST(WorkFolders, OnlyDiskMountsOutsideTheSystemFoldersQualify) {
  // /run/media qualifies while /run/user and /run/snapd do not, so /run cannot be judged by its
  // prefix alone. A network share counts although its source is no device, and a relative folder
  // fails even with a disk's source and type.
  const struct {
    TMountEntry entry;
    bool disk;
  } cases[] = {
      {{"/dev/sdb1", "/media/anna/STICK", "vfat"}, true},
      {{"/dev/sdc1", "/run/media/anna/DISK", "exfat"}, true},
      {{"/dev/sdd1", "/mnt/data", "ext4"}, true},
      {{"server:/share", "/mnt/nfs", "nfs4"}, true},
      {{"/dev/sda1", "/", "ext4"}, false},
      {{"/dev/sda2", "/boot", "ext4"}, false},
      {{"/dev/sda3", "/boot/efi", "vfat"}, false},
      {{"tmpfs", "/tmp", "tmpfs"}, false},
      {{"tmpfs", "/run/user/1000", "tmpfs"}, false},
      {{"/dev/loop0", "/run/snapd/ns", "squashfs"}, false},
      {{"proc", "/proc", "proc"}, false},
      {{"/dev/sde1", "relative", "ext4"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDiskMount(c.entry), c.disk) << c.entry.Folder;
}

TEST(WorkFolders, PrivateWritableFolderTest) {
  const ScopedTempFolder dir;
  const std::string folder = dir.Path() + "drive";
  ASSERT_TRUE(ForceDirectories(folder));
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(IsPrivateWritableFolder(folder));
  chmod(folder.c_str(), 0770);
  EXPECT_FALSE(IsPrivateWritableFolder(folder)) << "the group may write";
  chmod(folder.c_str(), 01777);
  EXPECT_FALSE(IsPrivateWritableFolder(folder)) << "everybody may write, like /tmp";
  WriteTestFile(dir.Path() + "file", "x");
  EXPECT_FALSE(IsPrivateWritableFolder(dir.Path() + "file"));
  EXPECT_FALSE(IsPrivateWritableFolder(dir.Path() + "missing"));
}

TEST(WorkFolders, MostFreeSpaceWinsEarlierOnATie) {
  const std::map<std::string, std::optional<std::uint64_t>> free = {
      {"/home/a/", 100}, {"/media/a/X/", 300}, {"/media/a/Y/", 300}, {"/media/a/broken/", std::nullopt}};
  auto lookup = [&](const std::string& c) -> std::optional<std::uint64_t> {
    // A lookup that throws must count like one without an answer: the second call below passes
    // over both such drives and takes /home/a/ with its 100.
    if (c == "/media/a/throws/") throw std::runtime_error("gone");
    return free.at(c);
  };
  // X and Y both have 300, so a later drive may replace the best one only when it has strictly
  // more.
  EXPECT_EQ(ChooseDriveWithMostFreeSpace({"/home/a/", "/media/a/X/", "/media/a/Y/"}, lookup), "/media/a/X/");
  EXPECT_EQ(ChooseDriveWithMostFreeSpace({"/media/a/throws/", "/media/a/broken/", "/home/a/"}, lookup), "/home/a/");
  EXPECT_EQ(ChooseDriveWithMostFreeSpace({"/media/a/broken/"}, lookup), "");
  EXPECT_EQ(ChooseDriveWithMostFreeSpace({}, lookup), "");
}

TEST(WorkFolders, HomeFolderIsTheFirstCandidate) {
  const ScopedTempFolder home;
  // HOME is set without its trailing slash, yet the first candidate is expected to have one.
  const ScopedEnv env("HOME", ExcludeTrailingPathDelimiter(home.Path()));
  const auto candidates = WorkDriveCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), home.Path());
  for (const std::string& c : candidates) EXPECT_EQ(c.back(), '/');
  EXPECT_TRUE(FreeBytesFor(home.Path()).has_value());
  EXPECT_FALSE(FreeBytesFor(home.Path() + "missing").has_value());
}

TEST(WorkFolders, WorkFolderIsMadePrivate) {
  const ScopedTempFolder drive;
  const std::string folder = GetTempWorkDirOn(drive.Path());
  EXPECT_EQ(folder, drive.Path() + "Tovalin_tmp_Do_not_store_any_files");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // A folder that already exists with looser rights must be brought back to 0700, and a drive
  // given without its slash must lead to the same path.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(GetTempWorkDirOn(ExcludeTrailingPathDelimiter(drive.Path())), folder);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // Something else under the name is refused, never followed.
  const ScopedTempFolder other;
  const ScopedTempFolder target;
  // The link points to a real folder, so following it would succeed; only a check of the link
  // itself makes this throw.
  ASSERT_EQ(symlink(target.Path().c_str(), (other.Path() + "Tovalin_tmp_Do_not_store_any_files").c_str()), 0);
  EXPECT_THROW(GetTempWorkDirOn(other.Path()), EOSError);
  const ScopedTempFolder third;
  WriteTestFile(third.Path() + "Tovalin_tmp_Do_not_store_any_files", "x");
  EXPECT_THROW(GetTempWorkDirOn(third.Path()), EOSError);
}

TEST(WorkFolders, LookingForTheRepairFolderMakesNothing) {
  const std::string path = FixOSDirPath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.ends_with("/Tovalin_tmp_Do_not_store_any_files/FixOS")) << path;
  const std::string work = ExcludeTrailingPathDelimiter(ExtractFilePath(path));
  // Either folder may already exist on this machine, so the test compares with the state before
  // the call instead of expecting none.
  const bool fixos_was = PathExists(path), work_was = PathExists(work);
  EXPECT_EQ(FixOSDirPath(), path);
  EXPECT_EQ(PathExists(path), fixos_was);
  EXPECT_EQ(PathExists(work), work_was);
}
