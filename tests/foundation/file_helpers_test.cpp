/*
 * Runs the file helpers against real files in temporary folders: listing, file times, deleting a
 * tree, path endings and starting a program. Symbolic links are planted among the files to show
 * that neither listing nor deleting goes through them. Tests that need files make their own, so
 * they can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/file_helpers.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {
// Cuts the base folder off each path and sorts the rest, so that the comparison does not depend on
// the order of the listing. Every entry must begin with the base, as the cut goes by length alone.
std::vector<std::string> Relative(std::vector<std::string> list, const std::string& base) {
  for (auto& entry : list) entry = entry.substr(base.size());
  std::sort(list.begin(), list.end());
  return list;
}
}  // namespace

TEST(ListFiles, ModesFilterAndSvn) {
  const ScopedTempFolder dir;
  const std::string d = dir.Path();
  WriteTestFile(d + "a.JPG", "");
  WriteTestFile(d + "b.txt", "");
  WriteTestFile(d + "sub/c.jpg", "");
  WriteTestFile(d + "sub/deep/d.png", "");
  WriteTestFile(d + ".svn/e.jpg", "");
  WriteTestFile(d + "sub/.svn/f.jpg", "");
  // If the link were followed, the recursive cases would also list entries such as loop/c.jpg.
  ASSERT_EQ(symlink((d + "sub").c_str(), (d + "loop").c_str()), 0);

  struct Case {
    int mode;
    bool recursive;
    const char* filter;
    std::vector<std::string> expected;
  };
  // Mode 0 lists files, 1 folders, and 3 both, with a slash after each folder. The filter ignores
  // case, so .jpg finds a.JPG, and it applies to files only: mode 3 with .png still lists the
  // folders. Nothing from a .svn folder may appear at any depth.
  const Case cases[] = {
      {0, false, "", {"a.JPG", "b.txt"}},
      {0, true, ".jpg", {"a.JPG", "sub/c.jpg"}},
      {0, true, ".jpg;.png", {"a.JPG", "sub/c.jpg", "sub/deep/d.png"}},
      {1, false, "", {"loop", "sub"}},
      {1, true, "", {"loop", "sub", "sub/deep"}},
      {3, true, ".png", {"loop/", "sub/", "sub/deep/", "sub/deep/d.png"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    ListFiles(d, list, c.mode, c.recursive, c.filter);
    EXPECT_EQ(Relative(list, d), c.expected) << "mode " << c.mode << " filter " << c.filter;
  }
  std::vector<std::string> without_slash;
  ListFiles(ExcludeTrailingPathDelimiter(d), without_slash, 0, false, "");
  EXPECT_EQ(without_slash.size(), 2u);
}

TEST(GetFileDateTime, KindsInLocalTime) {
  // Both times are midnight UTC. Berlin is two hours ahead in July and one in January, so the
  // expected 02:00 and 01:00 cover summer and winter time.
  const ScopedTimeZone zone("Europe/Berlin");
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "f.txt";
  WriteTestFile(file, "x");
  timeval times[2] = {{1704067200, 0}, {1719792000, 500000}};  // access 2024-01-01, write 2024-07-01
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", GetFileDateTime(file, 1)), "2024-07-01 02:00:00.500");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", GetFileDateTime(file, 2)), "2024-01-01 01:00");
  // utimes cannot set the creation time, so only a lower bound can be checked.
  EXPECT_GT(GetFileDateTime(file, 0), EncodeDate(2020, 1, 1));  // creation: now-ish
  EXPECT_NO_THROW(GetFileDateTime(dir.Path(), 1));               // trailing "/" dropped
  try {
    GetFileDateTime(dir.Path() + "missing", 0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(StartsText("Get file datetime failed ", e.Message())) << e.Message();
  }
}

TEST(DeleteFolder, RefusesDangerousPathsAndFollowsNoLinks) {
  // The last two paths lead back to the root through "..", so they must be refused like "/"
  // itself.
  for (const char* refused : {"", "relative/dir", "/", "//", "/tmp/..", "/tmp/../"})
    EXPECT_FALSE(DeleteFolder(refused)) << refused;

  const ScopedTempFolder keep, doomed;
  WriteTestFile(keep.Path() + "precious.txt", "keep");
  WriteTestFile(doomed.Path() + "a/b.txt", "x");
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(keep.Path()).c_str(), (doomed.Path() + "a/link").c_str()), 0);
  const std::string link_to_keep = doomed.Path() + "outer_link";
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(keep.Path()).c_str(), link_to_keep.c_str()), 0);
  // This has to come before the next deletion, because the link lies inside the folder that is
  // deleted there.
  EXPECT_FALSE(DeleteFolder(link_to_keep));  // a link named as the folder is not deleted through
  EXPECT_TRUE(DeleteFolder(doomed.Path()));
  EXPECT_FALSE(DirectoryExists(doomed.Path()));
  EXPECT_EQ(ReadFileToString(keep.Path() + "precious.txt"), "keep");
}

TEST(BackslashHelpers, LeaveResultForEmptyPath) {
  // An empty path leaves the caller's string as it was, so each check after an empty path expects
  // the previous value.
  std::string result = "old";
  IncludeBackslash("", result);
  EXPECT_EQ(result, "old");
  IncludeBackslash("/a", result);
  EXPECT_EQ(result, "/a/");
  ExcludeBackslash("/a/", result);
  EXPECT_EQ(result, "/a");
  ExcludeBackslash("", result);
  EXPECT_EQ(result, "/a");
}

TEST(OpenUrlOrFile, ParametersAndRefusals) {
  // Quotes keep words together and are dropped, and a double space adds no empty parameter. A
  // quoted empty text does count as one.
  EXPECT_EQ(SplitParameters("/Lan \"English (UK)\"  x"), (std::vector<std::string>{"/Lan", "English (UK)", "x"}));
  EXPECT_EQ(SplitParameters("\"\""), (std::vector<std::string>{""}));
  for (const char* refused : {"ftp://example.com", "javascript:alert(1)", "relative.txt", "-option", "/no/such/file",
                              "file:///etc/passwd"})
    EXPECT_FALSE(OpenUrlOrFile(refused, "", "", false)) << refused;
  // A program of ours starts with an argument vector.
  const ScopedTempFolder dir;
  const std::string marker = dir.Path() + "started";
  EXPECT_TRUE(OpenUrlOrFile("/usr/bin/touch", "\"" + marker + "\"", "", false));
  // The call does not wait for the program, so the file is looked for every 10 ms until the time
  // limit.
  for (const auto hung = std::chrono::steady_clock::now() + kHungAfter; !FileExists(marker) && std::chrono::steady_clock::now() < hung;) usleep(10000);
  EXPECT_TRUE(FileExists(marker));
}
