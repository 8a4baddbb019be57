/*
 * Tests making folders and saving files below a chosen folder without following or replacing what
 * somebody else put there. Open gives a folder object, MakeFolder gives a child of it, and
 * SaveNewFile hands a descriptor to a writer and returns the name the file finally got. Folder
 * calls report failure through Ok() and ErrorCode(), while SaveNewFile throws EOSError. The tests
 * plant things at the wanted names, swap a folder that is held open, and fill a small disk.
 */
#include "foundation/target_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"
#include "platform/base/temp_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The entries of a folder (links not followed), sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, and callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Turns the returned errno into an exception, which is how a writer tells SaveNewFile that it
// failed; the code stays readable for the test.
void WriteText(int fd, const std::string& text) {
  if (const int error = WriteAllToDescriptor(fd, text.data(), text.size()); error != 0) {
    throw EOSError("write failed", error);
  }
}

// What can stand at a name the recovery needs, put there by somebody else.
enum class TPlanted { kNothing, kLinkToFolder, kDanglingLink, kFile, kFifo, kOwnFolder, kOtherUsersFolder };

// One row of the planting table: the text labels a failure in the trace, the value tells Plant
// what to make.
struct TPlantCase {
  const char* what;
  TPlanted planted;
};

const TPlantCase kPlantCases[] = {
    {"nothing", TPlanted::kNothing},
    {"a link to a folder elsewhere", TPlanted::kLinkToFolder},
    {"a dangling link", TPlanted::kDanglingLink},
    {"a file", TPlanted::kFile},
    {"a FIFO", TPlanted::kFifo},
    {"a folder of this user", TPlanted::kOwnFolder},
    {"a folder of another user", TPlanted::kOtherUsersFolder},
};

// Plants the thing at folder + name; false when it cannot be planted here (another user's
// folder needs root).
bool Plant(TPlanted planted, const std::string& path, const std::string& elsewhere) {
  switch (planted) {
    case TPlanted::kNothing: return true;
    case TPlanted::kLinkToFolder: return symlink(elsewhere.c_str(), path.c_str()) == 0;
    // The elsewhere folder holds no entry of this name, so the link's target is missing.
    case TPlanted::kDanglingLink: return symlink((elsewhere + "none").c_str(), path.c_str()) == 0;
    case TPlanted::kFile: WriteTestFile(path, "somebody's"); return true;
    case TPlanted::kFifo: return mkfifo(path.c_str(), 0600) == 0;
    case TPlanted::kOwnFolder: return mkdir(path.c_str(), 0755) == 0;
    case TPlanted::kOtherUsersFolder:
      if (geteuid() != 0) return false;
      // Root makes the folder and then gives it away, so its owner differs from the user running
      // the test.
      return mkdir(path.c_str(), 0777) == 0 && chown(path.c_str(), 65534, 65534) == 0;
  }
  // Each listed value returns inside the switch; this covers a value outside the enum.
  return false;
}

}  // namespace

// Runs every plantable thing through both modes. Whatever stands at the name, a usable folder must
// come out, either under the asked name or under a numbered one.
TEST(TargetFolder, AFolderIsMadeOrEnteredOnlyWhereNothingForeignStands) {
  for (const TTargetFolder::TExisting existing : {TTargetFolder::TExisting::kEnterOwn, TTargetFolder::TExisting::kMakeNew}) {
    const bool enter_own = existing == TTargetFolder::TExisting::kEnterOwn;
    for (const TPlantCase& c : kPlantCases) {
      SCOPED_TRACE(std::string(c.what) + (enter_own ? ", own folders entered" : ", always new"));
      ScopedTempFolder chosen, elsewhere;
      WriteTestFile(elsewhere.Path() + "keep.txt", "elsewhere");
      // Skips this row alone. A run without root therefore passes without having tried another
      // user's folder.
      if (!Plant(c.planted, chosen.Path() + "iPhone", elsewhere.Path())) continue;
      const TTargetFolder base = TTargetFolder::Open(chosen.Path());
      ASSERT_TRUE(base.Ok());
      const TTargetFolder made = base.MakeFolder("iPhone", existing);
      ASSERT_TRUE(made.Ok());
      // The asked name is used when it was free, or when it is this user's own folder and entering
      // was asked for. Anything else moves on: a FIFO at "iPhone" gives "iPhone (2)" in both
      // modes, an own folder gives it only under kMakeNew.
      const bool used = c.planted == TPlanted::kNothing || (enter_own && c.planted == TPlanted::kOwnFolder);
      const std::string name = used ? "iPhone" : "iPhone (2)";
      EXPECT_EQ(made.Name(), name);
      EXPECT_EQ(made.Path(), chosen.Path() + name + "/");
      // What is written goes into that folder, and nothing reaches the planted link's target.
      EXPECT_EQ(made.SaveNewFile("Notes.html", [](int fd) { WriteText(fd, "notes"); }), "Notes.html");
      EXPECT_EQ(ReadFileToString(chosen.Path() + name + "/Notes.html"), "notes");
      // A planted link leads here, so had it been followed, Notes.html would be listed beside
      // keep.txt.
      EXPECT_EQ(Names(elsewhere.Path()), std::vector<std::string>{"keep.txt"});
      EXPECT_EQ(ReadFileToString(elsewhere.Path() + "keep.txt"), "elsewhere");
    }
  }
}

TEST(TargetFolder, TakenNamesAreCountedOnAndBadNamesRefused) {
  ScopedTempFolder chosen;
  const TTargetFolder base = TTargetFolder::Open(chosen.Path());
  ASSERT_TRUE(base.Ok());
  WriteTestFile(chosen.Path() + "2026-12-13 07.52.01", "x");
  // Writing a file inside it creates the folder "(2)". With the plain name held by a file and the
  // second by a folder, the first free one is "(3)".
  WriteTestFile(chosen.Path() + "2026-12-13 07.52.01 (2)/x", "x");
  const TTargetFolder dated = base.MakeFolder("2026-12-13 07.52.01", TTargetFolder::TExisting::kMakeNew);
  ASSERT_TRUE(dated.Ok());
  EXPECT_EQ(dated.Name(), "2026-12-13 07.52.01 (3)");
  // None of these names a direct child of the folder. They are refused with EINVAL and not altered
  // into something usable.
  for (const char* bad : {"", ".", "..", "a/b"}) {
    SCOPED_TRACE(bad);
    const TTargetFolder refused = base.MakeFolder(bad, TTargetFolder::TExisting::kEnterOwn);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.ErrorCode(), EINVAL);
    EXPECT_THROW(base.SaveNewFile(bad, [](int) {}), EOSError);
  }
  // Not opened: nothing is made, and saving says so.
  const TTargetFolder missing = TTargetFolder::Open(chosen.Path() + "missing");
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.ErrorCode(), ENOENT);
  // Failure carries over to a child, so a chain of calls can be judged by the Ok() of the last
  // folder.
  EXPECT_FALSE(missing.MakeFolder("x", TTargetFolder::TExisting::kMakeNew).Ok());
  EXPECT_THROW(missing.SaveNewFile("x", [](int) {}), EOSError);
  EXPECT_FALSE(TTargetFolder().Ok());
}

TEST(TargetFolder, AFileNeverTakesATakenNameAndAFailedOneLeavesNothing) {
  ScopedTempFolder chosen, elsewhere;
  WriteTestFile(elsewhere.Path() + "Contacts.html", "somebody's contacts");
  WriteTestFile(chosen.Path() + "Contacts.html", "the user's contacts");
  // The link occupies the second name, so the save must count on to "(3)". Writing through it
  // would change the file elsewhere.
  ASSERT_EQ(symlink((elsewhere.Path() + "Contacts.html").c_str(), (chosen.Path() + "Contacts (2).html").c_str()), 0);
  const TTargetFolder folder = TTargetFolder::Open(chosen.Path());
  ASSERT_TRUE(folder.Ok());
  EXPECT_EQ(folder.SaveNewFile("Contacts.html", [](int fd) { WriteText(fd, "new"); }), "Contacts (3).html");
  EXPECT_EQ(ReadFileToString(chosen.Path() + "Contacts.html"), "the user's contacts");
  EXPECT_EQ(ReadFileToString(elsewhere.Path() + "Contacts.html"), "somebody's contacts");
  EXPECT_EQ(ReadFileToString(chosen.Path() + "Contacts (3).html"), "new");
  // A write that fails leaves neither the name nor a partial file.
  try {
    // The writer throws after four bytes have gone out, so there is partial content to be removed.
    folder.SaveNewFile("Notes.html", [](int fd) {
      WriteText(fd, "half");
      throw EOSError("No space left on device", ENOSPC);
    });
    ADD_FAILURE() << "the failed write was not raised";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOSPC);
  }
  // The list has no Notes.html and no leftover under another name. "Contacts (2).html" sorts first
  // because a space comes before a dot.
  EXPECT_EQ(Names(chosen.Path()), (std::vector<std::string>{"Contacts (2).html", "Contacts (3).html", "Contacts.html"}));
}

TEST(TargetFolder, AFolderHeldOpenIsWrittenWhateverIsPlantedAtItsPathLater) {
  ScopedTempFolder chosen, elsewhere;
  const TTargetFolder base = TTargetFolder::Open(chosen.Path());
  const TTargetFolder device = base.MakeFolder("iPhone", TTargetFolder::TExisting::kEnterOwn);
  ASSERT_TRUE(device.Ok());
  // Somebody moves the folder away and puts a link to theirs in its place.
  ASSERT_EQ(rename((chosen.Path() + "iPhone").c_str(), (chosen.Path() + "moved").c_str()), 0);
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(elsewhere.Path()).c_str(), (chosen.Path() + "iPhone").c_str()), 0);
  // The path now leads to the other folder, but device still refers to the one it opened, now
  // called "moved", so "today" must appear there. Going by the stored path would write into
  // somebody else's folder.
  const TTargetFolder dated = device.MakeFolder("today", TTargetFolder::TExisting::kMakeNew);
  ASSERT_TRUE(dated.Ok());
  EXPECT_EQ(dated.SaveNewFile("Notes.html", [](int fd) { WriteText(fd, "notes"); }), "Notes.html");
  EXPECT_EQ(ReadFileToString(chosen.Path() + "moved/today/Notes.html"), "notes");
  EXPECT_TRUE(Names(elsewhere.Path()).empty());
}

TEST(TargetFolder, AFullDiskFailsTheWriteAndLeavesNoPartialFile) {
  ScopedTempFolder mount_point;
  // No answer means that no disk could be mounted, and the test is skipped. Otherwise the text
  // says how the run ended, and "no space" alone passes.
  const std::optional<std::string> answer = RunOnSmallDisk(mount_point.Path(), 256 * 1024, 64, [&]() -> std::string {
    const TTargetFolder folder = TTargetFolder::Open(mount_point.Path());
    // Made before the disk is filled, since a full disk might have no room left for a new folder.
    const TTargetFolder dated = folder.MakeFolder("today", TTargetFolder::TExisting::kMakeNew);
    if (!dated.Ok()) return "the folder was not made";
    // Filling has to end in ENOSPC; after another error there could still be room, and the write
    // below would prove nothing.
    if (FillDisk(mount_point.Path()) != ENOSPC) return "the disk did not fill";
    std::string result;
    try {
      dated.SaveNewFile("Notes.html", [](int fd) { WriteText(fd, std::string(64 * 1024, 'n')); });
      result = "saved";
    } catch (const EOSError& e) {
      result = e.ErrorCode() == ENOSPC ? "no space" : "error " + std::to_string(e.ErrorCode());
    }
    // Each leftover is added to the answer, so a partial file turns "no space" into a longer text
    // and fails the comparison.
    for (const std::string& name : Names(dated.Path())) result += " left " + name;
    return result;
  });
  if (!answer) {
    // No file system can be mounted here: the write's failure is injected with its real errno
    // in AFileNeverTakesATakenNameAndAFailedOneLeavesNothing.
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  EXPECT_EQ(*answer, "no space");
}

// Number 1 stands for the plain name; numbering shows from 2 on. The number goes before the
// extension if that is to be kept, but the dot that begins ".profile" starts no extension. For
// folders the number goes at the end, or "iPhone 5.1" would be split at its dot.
TEST(TargetFolder, NumberedNamesKeepTheExtensionWhereAskedTo) {
  struct Case {
    const char* name;
    int n;
    bool keep_extension;
    const char* numbered;
  } cases[] = {
      {"Contacts.html", 1, true, "Contacts.html"},   {"Contacts.html", 2, true, "Contacts (2).html"},
      {"Call Logs.html", 10, true, "Call Logs (10).html"}, {".profile", 2, true, ".profile (2)"},
      {"iPhone 5.1", 2, false, "iPhone 5.1 (2)"},    {"2026-12-13 07.52.01", 3, false, "2026-12-13 07.52.01 (3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberedName(c.name, c.n, c.keep_extension), c.numbered) << c.name;
}
