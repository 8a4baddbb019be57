// The start-up sweep of moved temporary folders removes a folder only when it proves to be the
// one this program made for this user: reached without a link, the device and inode it had, the
// token written into it, no backup or home folder around it, no more in it than the program
// makes. Everything else the record names stays on the disk and is dropped from the record.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/moved_temp_folders.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/processes.h"

namespace {

namespace fs = std::filesystem;

// A name of a private folder whose process is gone (no process started at time 1).
std::string EndedName(const std::string& six = "abcdef") { return "tovalin-999999-1-" + six; }

// Something of each kind a scan leaves in its folder.
void FillAsAScan(const std::string& folder) {
  // Many rows below name this file in `stays`: if it is still there, the sweep did not begin to
  // empty the folder.
  WriteStringToFile(folder + "/tl_sms_0123", "copy of a database");
  ASSERT_TRUE(ForceDirectories(folder + "/Thumb-abc/deeper"));
  WriteStringToFile(folder + "/Thumb-abc/deeper/2", "slot");
}

// A folder made and marked as the program makes one: the record's line for it.
std::string MakeOwn(const std::string& folder) {
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a string.
  EXPECT_TRUE(ForceDirectories(folder));
  const std::string line = MarkMovedTempFolder(folder);
  FillAsAScan(folder);
  return line;
}

// The line's token, device and inode with another path.
std::string Repointed(const std::string& line, const std::string& path) {
  // Steps past three spaces, to where the path starts. In "T D I /p" the position goes 2, 4, 6,
  // and the first six characters are kept. Spaces inside the path do no harm, as it is the last
  // field.
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) at = line.find(' ', at) + 1;
  return line.substr(0, at) + path;
}

// A guard with one folder of backups and one home folder. A folder counts as a backup here as soon
// as it holds Manifest.db.
TMovedSweepGuard GuardWith(const std::string& backups, const std::string& home) {
  TMovedSweepGuard guard;
  guard.home = home;
  guard.backup_folders = {backups};
  guard.is_backup = [](const std::string& folder) { return FileExists(folder + "/Manifest.db"); };
  return guard;
}

// One row of the sweep's table. The two flags give three outcomes: removed and forgotten; left on
// the disk, dropped from the record and reported; or left on the disk with its line kept, so that
// a later sweep can try again.
struct THostileCase {
  const char* what;
  // Plants what the line names under `base` and answers the record's line(s).
  std::function<std::string(const std::string& base)> plant;
  // What must still be there afterwards (relative to base); empty when the folder goes.
  std::vector<std::string> stays;
  bool removed;
  bool kept_noted;  // the line stays in the record
};

}  // namespace

// Each row gets a fresh folder, plants its entries, writes the record and sweeps once. The first
// row is the counterpart to the others: without it, a sweep that removed nothing at all would pass
// nearly everything here.
TEST(MovedTempFolders, OnlyAFolderThatProvesToBeTheProgramsOwnGoes) {
  const std::vector<THostileCase> cases = {
      {"the program's own folder of an ended process",
       [](const std::string& base) { return MakeOwn(base + EndedName()); }, {}, true, false},
      {"a user's folder of the name pattern, noted as the older record did",
       [](const std::string& base) {
         const std::string folder = base + EndedName();
         MakeOwn(folder);
         WriteStringToFile(folder + "/keep", "the user's");
         // The line is the bare path. The folder does carry a genuine token, but the record has no
         // token, device or inode to hold against it.
         return folder;
       },
       {EndedName() + "/keep"}, false, false},
      {"a user's folder of the name pattern with a made-up token and its own device and inode",
       [](const std::string& base) {
         const std::string folder = base + EndedName();
         const std::string line = MakeOwn(folder);
         // Device and inode in the line still fit the folder, so the missing token file is what
         // has to stop the removal.
         unlink((folder + "/" + kMovedFolderTokenName).c_str());
         WriteStringToFile(folder + "/keep", "the user's");
         return line;
       },
       {EndedName() + "/keep"}, false, false},
      {"a user's folder holding a token file of another token",
       [](const std::string& base) {
         const std::string folder = base + EndedName();
         const std::string line = MakeOwn(folder);
         // A token file of the right name is not enough; its content has to equal the token in the
         // line.
         WriteStringToFile(folder + "/" + kMovedFolderTokenName, std::string(32, 'a') + "\n");
         WriteStringToFile(folder + "/keep", "the user's");
         return line;
       },
       {EndedName() + "/keep"}, false, false},
      {"a token file that is a link to the real token",
       [](const std::string& base) {
         const std::string folder = base + EndedName();
         const std::string line = MakeOwn(folder);
         const std::string token = folder + "/" + kMovedFolderTokenName;
         rename(token.c_str(), (base + "token").c_str());
         // Read through the link, the token would be the right one, so the refusal has to come
         // from the token file being a link.
         symlink((base + "token").c_str(), token.c_str());
         WriteStringToFile(folder + "/keep", "the user's");
         return line;
       },
       {EndedName() + "/keep"}, false, false},
      {"a folder made again at the name, with the token copied into it",
       [](const std::string& base) {
         const std::string folder = base + EndedName();
         const std::string line = MakeOwn(folder);
         // Moving the first folder away instead of deleting it keeps its inode in use, so the new
         // folder is sure to get another. With the token copied over, the inode is what tells the
         // two apart.
         fs::rename(folder, base + "moved-away");
         EXPECT_TRUE(ForceDirectories(folder));
         fs::copy_file(base + "moved-away/" + kMovedFolderTokenName, folder + "/" + kMovedFolderTokenName);
         WriteStringToFile(folder + "/keep", "the user's");
         return line;
       },
       {EndedName() + "/keep", "moved-away/tl_sms_0123"}, false, false},
      {"the program's own folder inside a backup",
       [](const std::string& base) {
         // This is "backup", while the guard lists "Backup", so it is the Manifest.db in the
         // parent folder that protects this one, not the list of backup folders.
         ForceDirectories(base + "backup");
         WriteStringToFile(base + "backup/Info.plist", "<plist/>");
         WriteStringToFile(base + "backup/Manifest.db", "db");
         return MakeOwn(base + "backup/" + EndedName());
       },
       {"backup/" + EndedName() + "/tl_sms_0123", "backup/Manifest.db"}, false, false},
      {"the program's own folder inside the folder of backups",
       [](const std::string& base) { return MakeOwn(base + "Backup/" + EndedName()); },
       {"Backup/" + EndedName() + "/tl_sms_0123"}, false, false},
      {"the program's own folder holding a backup",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + EndedName());
         // Added after the marking, so token, device and inode all fit. The other file has to stay
         // too, which means the contents are looked through before anything is deleted.
         ForceDirectories(base + EndedName() + "/backup");
         WriteStringToFile(base + EndedName() + "/backup/Manifest.db", "db");
         return line;
       },
       {EndedName() + "/backup/Manifest.db", EndedName() + "/tl_sms_0123"}, false, false},
      {"the program's own folder holding folders 12 levels deep",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + EndedName());
         std::string deep = base + EndedName();
         // Puts a file on each of twelve nested levels, where a scan's own folder goes two deep.
         // The row checks levels 1, 9 and 12, so a sweep that deleted down to some depth and then
         // gave up would be caught.
         for (int level = 1; level <= 12; ++level) {
           deep += "/level" + std::to_string(level);
           ForceDirectories(deep);
           WriteStringToFile(deep + "/file", "level " + std::to_string(level));
         }
         return line;
       },
       {EndedName() + "/level1/file", EndedName() + "/level1/level2/level3/level4/level5/level6/level7/level8/level9/file",
        EndedName() + "/level1/level2/level3/level4/level5/level6/level7/level8/level9/level10/level11/level12/file"},
       false, false},
      {"a link of the name pattern to the program's own folder",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + "real/" + EndedName());
         symlink((base + "real/" + EndedName()).c_str(), (base + EndedName("linked")).c_str());
         // Followed through the link, the token, device and inode would all match, as they are
         // those of the real folder.
         return Repointed(line, base + EndedName("linked"));
       },
       {"real/" + EndedName() + "/tl_sms_0123"}, false, false},
      {"the program's own folder reached through a link",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + "real/" + EndedName());
         // Here the link is a parent and the last part of the path is a real folder. Looking at
         // the last part alone would not show it; the folders on the way have to be checked as
         // well.
         symlink((base + "real").c_str(), (base + "through").c_str());
         return Repointed(line, base + "through/" + EndedName());
       },
       {"real/" + EndedName() + "/tl_sms_0123"}, false, false},
      {"a path spelled with \"..\"",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + EndedName());
         // No "x" is made, so the system cannot resolve this path, but tidying the text would turn
         // it into the program's own folder. The line is dropped, whereas a path that is merely
         // absent, as in the last row, is kept.
         return Repointed(line, base + "x/../" + EndedName());
       },
       {EndedName() + "/tl_sms_0123"}, false, false},
      {"a line with a NUL",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + EndedName());
         // Code that took the line for a C string would see its first ten characters only. The NUL
         // is built with a count because the literal "\0" would convert to an empty string.
         return line.substr(0, 10) + std::string(1, '\0') + line.substr(10);
       },
       {EndedName() + "/tl_sms_0123"}, false, false},
      {"a folder whose name holds a line break",
       [](const std::string& base) { return MakeOwn(base + EndedName("ab\ncde")); },
       {EndedName("ab\ncde") + "/tl_sms_0123"}, false, false},
      {"the home folder",
       [](const std::string& base) { return MakeOwn(base + EndedName("home00")); },
       {EndedName("home00") + "/tl_sms_0123"}, false, false},
      {"a folder above the home folder",
       [](const std::string& base) {
         const std::string line = MakeOwn(base + EndedName("above0"));
         // Makes the folder that the loop below passes as home for this row, so removing its
         // parent would take the home folder along.
         ForceDirectories(base + EndedName("above0") + "/me");
         return line;
       },
       {EndedName("above0") + "/tl_sms_0123"}, false, false},
      {"the folder of a process that runs",
       [](const std::string& base) {
         // The name holds this test's own process id and start time, so its owner is still
         // running. The folder may be removed after the process has ended, which is why the line
         // is kept.
         return MakeOwn(base + "tovalin-" + std::to_string(getpid()) + "-" + ProcessStartTime(getpid()) + "-runnin");
       },
       {"tovalin-" + std::to_string(getpid()) + "-" + ProcessStartTime(getpid()) + "-runnin/tl_sms_0123"}, false, true},
      {"a disk that is not plugged in",
       [](const std::string& base) {
         // Nothing is made at "unplugged", so the path looks like one on a disk that is not
         // mounted. The marked folder itself stays because the record no longer names it.
         return Repointed(MakeOwn(base + EndedName()), base + "unplugged/" + EndedName());
       },
       {EndedName() + "/tl_sms_0123"}, false, true},
  };
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder scratch("sweep-");
    const std::string base = scratch.Path();
    const std::string record = base + "TempFolders.txt";
    const std::string line = c.plant(base);
    WriteStringToFile(record, line + "\n");
    // The two rows about the home folder are recognised by their label. If a label is reworded
    // here or in the table alone, its row falls back to base + "home" and no longer tests the home
    // rule.
    const std::string home = std::string(c.what) == "the home folder"            ? base + EndedName("home00")
                             : std::string(c.what) == "a folder above the home folder" ? base + EndedName("above0") + "/me"
                                                                                       : base + "home";
    const TMovedSweepReport report = SweepMovedTempFolders(record, GuardWith(base + "Backup", home));
    EXPECT_EQ(report.removed, c.removed ? 1 : 0);
    for (const std::string& path : c.stays) EXPECT_TRUE(PathExists(base + path)) << path;
    if (c.removed) EXPECT_FALSE(PathExists(base + EndedName()));
    const std::vector<std::string> noted = SplitTextLines(ReadFileToString(record));
    if (c.kept_noted) {
      // The kept line has to come back unchanged, since its token, device and inode are what a
      // later sweep compares.
      EXPECT_EQ(noted, std::vector<std::string>{line});
      EXPECT_TRUE(report.dropped.empty());
    } else {
      EXPECT_TRUE(noted.empty());
      if (!c.removed) EXPECT_FALSE(report.dropped.empty()) << "what is not removed is said";
    }
    // The planted NUL must not be carried into the report, where it could cut a message short.
    for (const std::string& said : report.dropped) EXPECT_EQ(said.find('\0'), std::string::npos);
  }
}

// A record that is no plain file of a bounded size names nothing: nothing goes, the file it
// stood for is not touched, and an empty record takes its place.
TEST(MovedTempFolders, ARecordThatIsNoPlainSmallFileNamesNothing) {
  struct TRecordCase {
    const char* what;
    std::function<void(const std::string& record, const std::string& line, const std::string& base)> plant;
  };
  const std::vector<TRecordCase> cases = {
      {"a record of 10 MB",
       [](const std::string& record, const std::string& line, const std::string&) {
         // Repeats a line that is valid and names a removable folder until the text reaches 10 *
         // 1048576 bytes. A reader that took just the first part of the record would therefore
         // remove the folder.
         std::string text;
         while (text.size() < (10u << 20)) text += line + "\n";
         WriteStringToFile(record, text);
       }},
      {"a FIFO as the record",
       [](const std::string& record, const std::string&, const std::string&) {
         // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
         // a sweep that opened it that way would hang.
         ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
       }},
      {"a link as the record",
       [](const std::string& record, const std::string& line, const std::string& base) {
         // The link leads to a record that would be valid in itself; following it would remove the
         // folder.
         WriteStringToFile(base + "elsewhere.txt", line + "\n");
         ASSERT_EQ(symlink((base + "elsewhere.txt").c_str(), record.c_str()), 0);
       }},
  };
  for (const TRecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder scratch("sweep-");
    const std::string base = scratch.Path();
    const std::string record = base + "TempFolders.txt";
    // The same kind of folder as in the first row of the table above, which does go. That it stays
    // here shows the record was not acted on.
    const std::string line = MakeOwn(base + EndedName());
    c.plant(record, line, base);
    // Waits for nothing: a FIFO is never opened.
    const TMovedSweepReport report = SweepMovedTempFolders(record, GuardWith(base + "Backup", base + "home"));
    EXPECT_EQ(report.removed, 0);
    // One entry for the record as a whole, even where it holds thousands of lines.
    EXPECT_EQ(report.dropped.size(), 1u);
    EXPECT_TRUE(FileExists(base + EndedName() + "/tl_sms_0123"));
    struct stat st {};
    // lstat looks at the entry itself. With stat, a link left in place would pass for the regular
    // file it points to.
    ASSERT_EQ(lstat(record.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    // Emptying the record by writing through the link would have cut this file to nothing.
    if (FileExists(base + "elsewhere.txt")) EXPECT_EQ(ReadFileToString(base + "elsewhere.txt"), line + "\n");
  }
}

// What the record keeps: the lines of folders still to be removed later, among hostile ones.
TEST(MovedTempFolders, TheRecordKeepsWhatIsStillToGoAndForgetsTheRest) {
  const ScopedTempFolder scratch("sweep-");
  const std::string base = scratch.Path();
  const std::string record = base + "TempFolders.txt";
  const std::string own = MakeOwn(base + EndedName());
  const std::string unplugged = Repointed(MakeOwn(base + EndedName("second")), base + "unplugged/" + EndedName());
  // Four lines, three fates: the program's own folder is removed, the garbage and the bare path
  // are dropped, and the line of the absent disk is kept. That gives the 1, 2 and 1 checked below.
  WriteStringToFile(record, "garbage\n" + own + "\n/an/old/" + EndedName() + "\n" + unplugged + "\n");
  const TMovedSweepReport report = SweepMovedTempFolders(record, GuardWith(base + "Backup", base + "home"));
  EXPECT_EQ(report.removed, 1);
  EXPECT_EQ(report.dropped.size(), 2u);
  // The kept line stands alone, so the record shrinks with the sweep instead of collecting lines
  // that can lead to nothing.
  EXPECT_EQ(SplitTextLines(ReadFileToString(record)), std::vector<std::string>{unplugged});
  EXPECT_FALSE(PathExists(base + EndedName()));
  EXPECT_TRUE(FileExists(base + EndedName("second") + "/tl_sms_0123"));
}
