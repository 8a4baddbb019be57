// Saving onto a disk that refuses what a FAT stick refuses (names, renames with flags, links):
// every name is one the disk takes, nothing is ever put over an entry that is there, and a write
// that fails for good is noted with its reason while the others go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/target_folder.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"
#include "platform/base/temp_folder.h"
#include "tests/support/fat_disk/fat_disk.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::function<void(int)> Text(const std::string& text) {
  return [text](int fd) {
    if (const int error = WriteAllToDescriptor(fd, text.data(), text.size()); error != 0)
      throw EOSError("write failed", error);
  };
}

}  // namespace

TEST(TargetFolderOnFat, EveryNameIsOneTheDiskTakesAndNothingThereIsReplaced) {
  const ScopedTempFolder dir;
  const TFatDisk disk(dir.Path(), "unlucky");
  if (!disk.InForce()) {
    // No file system in user space here: the same disk, injected into a copy of this test.
    std::printf("fatdisk not mounted (%s): the refusals are injected\n", disk.Why().c_str());
    ASSERT_EQ(disk.RunTestUnderInjection(), 0);
    return;
  }
  // The disk refuses what it is meant to.
  ASSERT_NE(WriteNewFile(disk.Path() + "a:b", {}), 0);
  WriteTestFile(disk.Path() + "plain", "x");
  EXPECT_EQ(link((disk.Path() + "plain").c_str(), (disk.Path() + "linked").c_str()), -1);
  EXPECT_EQ(renameat2(AT_FDCWD, (disk.Path() + "plain").c_str(), AT_FDCWD, (disk.Path() + "other").c_str(),
                      RENAME_NOREPLACE),
            -1);
  ASSERT_EQ(unlink((disk.Path() + "plain").c_str()), 0);

  const TTargetFolder chosen = TTargetFolder::Open(disk.Path());
  ASSERT_TRUE(chosen.Ok());
  // A device's name with characters FAT refuses names a folder it takes.
  const TTargetFolder device = chosen.MakeFolder("Bob's iPhone: \"work\"?", TTargetFolder::TExisting::kEnterOwn);
  ASSERT_TRUE(device.Ok()) << device.ErrorCode();
  EXPECT_EQ(device.Name(), "Bob's iPhone_ _work__");
  const TTargetFolder dated = device.MakeFolder("2026-12-13 7.52.01", TTargetFolder::TExisting::kMakeNew);
  ASSERT_TRUE(dated.Ok());

  // Names that map to one take numbered names; a file that is there keeps its content.
  WriteTestFile(dated.Path() + "taken.txt", "the user's");
  struct Case {
    const char* asked;
    const char* saved;
  } cases[] = {{"Messages.html", "Messages.html"}, {"a:b.txt", "a_b.txt"},       {"a?b.txt", "a_b (2).txt"},
               {"a|b.txt", "a_b (3).txt"},         {"taken.txt", "taken (2).txt"}, {"report.", "report"},
               {"CON.txt", "CON_.txt"}};
  for (const Case& c : cases) EXPECT_EQ(dated.SaveNewFile(c.asked, Text(c.asked)), c.saved) << c.asked;
  for (const Case& c : cases)
    if (std::string(c.asked) != "taken.txt") EXPECT_EQ(ReadFileToString(dated.Path() + c.saved), c.asked);
  EXPECT_EQ(ReadFileToString(dated.Path() + "taken.txt"), "the user's");

  // A write that fails for good is noted with its reason; those after it are saved.
  try {
    dated.SaveNewFile("unlucky.txt", Text("lost"));
    ADD_FAILURE() << "the failed write was not raised";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), EIO);
  }
  EXPECT_EQ(dated.SaveNewFile("after.txt", Text("after")), "after.txt");
  const std::vector<TNotSaved> not_saved = chosen.NotSaved();
  ASSERT_EQ(not_saved.size(), 1u);
  EXPECT_EQ(not_saved[0].path, dated.Path() + "unlucky.txt");
  EXPECT_EQ(not_saved[0].reason, "the disk reported a write error");
  EXPECT_EQ(dated.NotSaved().size(), 1u);
  EXPECT_TRUE(device.MakeFolder("other", TTargetFolder::TExisting::kMakeNew).NotSaved().empty());

  // No partial file is left, and no empty file holds a name.
  EXPECT_EQ(Names(dated.Path()), (std::vector<std::string>{"CON_.txt", "Messages.html", "a_b (2).txt", "a_b (3).txt",
                                                           "a_b.txt", "after.txt", "report", "taken (2).txt",
                                                           "taken.txt"}));
}

// Without rename flags and links the name is held by an empty file of the writer's own while
// the rename takes it; a name that is there answers EEXIST and stays as it was.
TEST(TargetFolderOnFat, ARenameThatKeepsWhatIsThereWorksWithoutFlagsOrLinks) {
  const ScopedTempFolder dir;
  const TFatDisk disk(dir.Path());
  if (!disk.InForce()) {
    std::printf("fatdisk not mounted (%s): the refusals are injected\n", disk.Why().c_str());
    ASSERT_EQ(disk.RunTestUnderInjection(), 0);
    return;
  }
  WriteTestFile(disk.Path() + "one", "one");
  WriteTestFile(disk.Path() + "two", "two");
  WriteTestFile(disk.Path() + "there", "somebody's");
  EXPECT_EQ(RenameKeepingExisting(AT_FDCWD, (disk.Path() + "one").c_str(), AT_FDCWD, (disk.Path() + "new").c_str()), 0);
  EXPECT_EQ(RenameKeepingExisting(AT_FDCWD, (disk.Path() + "two").c_str(), AT_FDCWD, (disk.Path() + "there").c_str()),
            EEXIST);
  EXPECT_EQ(RenameKeepingExisting(AT_FDCWD, (disk.Path() + "two").c_str(), AT_FDCWD, (disk.Path() + "a:b").c_str()),
            EINVAL);
  EXPECT_EQ(ReadFileToString(disk.Path() + "new"), "one");
  EXPECT_EQ(ReadFileToString(disk.Path() + "there"), "somebody's");
  EXPECT_EQ(Names(disk.Path()), (std::vector<std::string>{"new", "there", "two"}));
}
