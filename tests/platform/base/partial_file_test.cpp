#include "platform/base/partial_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/files.h"
#include "platform/base/processes.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

// Every entry below the folder, as paths relative to it, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A partial file's name for a process id and start time.
std::string PartialName(pid_t pid, const std::string& start, const char* random = "0123456789abcdef") {
  return ".tovalin-" + std::to_string(pid) + "-" + start + "-" + random + ".part";
}

// The name of a partial file that a process now gone left: this process's id with a start time
// it does not have (a process id given again to a later process).
std::string LeftPartialName(const char* random = "0123456789abcdef") { return PartialName(getpid(), "7", random); }

}  // namespace

TEST(PartialFile, TakesItsNameOnlyWhenCompleteAndNeverOverAFileItMustKeep) {
  struct Case {
    const char* what;
    TPublishMode mode;
    const char* existing;  // content of a file already at the name, nullptr for none
    int result;
    const char* named;     // content under the name afterwards
    bool partial_stays;
  };
  const Case cases[] = {
      {"a free name", TPublishMode::kKeepExisting, nullptr, 0, "new", false},
      {"a taken name kept", TPublishMode::kKeepExisting, "old", EEXIST, "old", true},
      {"a free name replaced", TPublishMode::kReplace, nullptr, 0, "new", false},
      {"a taken name replaced", TPublishMode::kReplace, "old", 0, "new", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder folder;
    const std::string target = folder.Path() + "photo.jpg";
    if (c.existing != nullptr) WriteTestFile(target, c.existing);
    TPartialFile file(folder.Path(), 0644);
    ASSERT_TRUE(file.Ok()) << file.ErrorCode();
    EXPECT_TRUE(IsPartialFileName(ExtractFileName(file.Path())));
    EXPECT_EQ(ExtractFilePath(file.Path()), folder.Path());
    ASSERT_EQ(WriteAllToDescriptor(file.Descriptor(), "new", 3), 0);
    // Until it is published the content has no name a user would open.
    EXPECT_EQ(FileExists(target), c.existing != nullptr);
    const std::string partial = file.Path();
    EXPECT_EQ(file.Publish(target, c.mode), c.result);
    EXPECT_EQ(ReadFileToString(target), c.named);
    EXPECT_EQ(FileExists(partial), c.partial_stays);
    EXPECT_EQ(file.Ok(), c.partial_stays) << "a published file is no longer the object's";
    if (c.partial_stays) {
      // The same content takes another name without being written again.
      EXPECT_EQ(file.Publish(folder.Path() + "photo_0.jpg", c.mode), 0);
      EXPECT_EQ(ReadFileToString(folder.Path() + "photo_0.jpg"), "new");
      EXPECT_EQ(ReadFileToString(target), c.named);
    }
  }
}

TEST(PartialFile, GoesWhenNotPublishedAndNeverFollowsALink) {
  const ScopedTempFolder folder;
  {
    TPartialFile file(folder.Path(), 0644);
    ASSERT_TRUE(file.Ok());
    ASSERT_EQ(WriteAllToDescriptor(file.Descriptor(), "cut", 3), 0);
    EXPECT_EQ(Listing(folder.Path()).size(), 1u);
  }
  EXPECT_TRUE(Listing(folder.Path()).empty()) << "an unpublished partial file is removed";

  // A link at the target name counts as taken and is left as it is.
  ASSERT_EQ(symlink((folder.Path() + "elsewhere").c_str(), (folder.Path() + "link.jpg").c_str()), 0);
  TPartialFile file(folder.Path(), 0644);
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.Publish(folder.Path() + "link.jpg", TPublishMode::kKeepExisting), EEXIST);
  EXPECT_FALSE(PathExists(folder.Path() + "elsewhere"));

  // A folder that is not there: no partial file, and the reason.
  const TPartialFile missing(folder.Path() + "missing/", 0644);
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.ErrorCode(), ENOENT);
}

TEST(PartialFile, AnAtomicWriteThatFailsLeavesNothing) {
  const ScopedTempFolder folder;
  const std::string path = folder.Path() + "Notes.html";
  WriteTestFile(path, "old");
  EXPECT_THROW(WriteFileAtomicWith(path,
                                   [](int fd) {
                                     WriteAllToDescriptor(fd, "half", 4);
                                     throw std::runtime_error("disk full");
                                   }),
               std::runtime_error);
  EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"Notes.html"});
  EXPECT_EQ(ReadFileToString(path), "old");
}

TEST(PartialFile, NamesThatArePartialFiles) {
  struct Case {
    std::string name;
    bool partial;
  };
  const Case cases[] = {
      {".tovalin-123-456-0123456789abcdef.part", true},
      {PartialName(getpid(), ProcessStartTime(getpid())), true},
      {".tovalin-123-456-0123456789abcde.part", false},    // 15 digits
      {".tovalin-123-456-0123456789ABCDEF.part", false},   // upper case
      {".tovalin-123-456-0123456789abcdef.part.jpg", false},
      {"tovalin-123-456-0123456789abcdef.part", false},
      {".tovalin-12x-456-0123456789abcdef.part", false},
      {".tovalin--456-0123456789abcdef.part", false},
      {".tovalin-123--0123456789abcdef.part", false},
      {".tovalin-123-0123456789abcdef.part", false},
      {".tovalin-1234567890-456-0123456789abcdef.part", false},  // no process id is that long
      {".tovalin-123-456-0123456789abcdef-1.part", false},
      {"photo.part", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPartialFileName(c.name), c.partial) << c.name;
  pid_t pid = 0;
  std::string start;
  ASSERT_TRUE(IsPartialFileName(".tovalin-123-456-0123456789abcdef.part", &pid, &start));
  EXPECT_EQ(pid, 123);
  EXPECT_EQ(start, "456");
}

TEST(PartialFile, ALaterStartRemovesOnlyWhatEndedProcessesLeft) {
  const ScopedTempFolder outside;
  WriteTestFile(outside.Path() + "keep.txt", "mine");
  WriteTestFile(outside.Path() + LeftPartialName(), "not under the folder");

  const ScopedTempFolder folder;
  const std::string f = folder.Path();
  // Left by ended processes: in the folder and in folders below it.
  WriteTestFile(f + LeftPartialName(), "cut");
  WriteTestFile(f + "Messages/" + LeftPartialName("00000000000000aa"), "cut");
  WriteTestFile(f + "Messages/deeper/" + LeftPartialName("00000000000000bb"), "cut");
  // What stays: files of the user, names that are only alike, a partial file of this running
  // process, a link and a folder with a partial file's name, a folder that is a link.
  const std::vector<std::string> kept = {
      "IMG_0001.JPG",
      "notes.part",
      ".tovalin-1-2-xyz.part",
      LeftPartialName() + ".jpg",
      "Messages/" + PartialName(getpid(), ProcessStartTime(getpid()), "00000000000000cc"),
  };
  for (const std::string& name : kept) WriteTestFile(f + name, "stays");
  ASSERT_EQ(symlink((outside.Path() + "keep.txt").c_str(), (f + LeftPartialName("00000000000000dd")).c_str()), 0);
  ASSERT_EQ(mkdir((f + LeftPartialName("00000000000000ee")).c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), (f + "linked").c_str()), 0);

  struct Case {
    int depth;
    int removed;
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {0, 1, {LeftPartialName()}},
      {1, 1, {"Messages/" + LeftPartialName("00000000000000aa")}},
      {2, 1, {"Messages/deeper/" + LeftPartialName("00000000000000bb")}},
      {2, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    std::vector<std::string> before = Listing(f);
    const TPartialSweep sweep = RemoveLeftPartialFiles(f, c.depth);
    EXPECT_EQ(sweep.removed, c.removed);
    EXPECT_EQ(sweep.running, c.depth >= 1 ? 1 : 0) << "this process's own partial file stays";
    for (const std::string& gone : c.gone) std::erase(before, gone);
    EXPECT_EQ(Listing(f), before);
  }
  for (const std::string& name : kept) EXPECT_EQ(ReadFileToString(f + name), "stays") << name;
  EXPECT_EQ(ReadFileToString(outside.Path() + "keep.txt"), "mine");
  EXPECT_TRUE(FileExists(outside.Path() + LeftPartialName())) << "a folder that is a link is not entered";
  // A folder that is a link is not swept either when it is the one named.
  EXPECT_EQ(RemoveLeftPartialFiles(f + "linked").removed, 0);
  EXPECT_EQ(RemoveLeftPartialFiles(f + "linked/").removed, 0);
  EXPECT_TRUE(FileExists(outside.Path() + LeftPartialName()));
}
