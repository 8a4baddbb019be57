// The folder for temporary files as a user chooses it in the real program, when the one in use
// has too little room for a scan's working copies: the question before the scan, the desktop's
// folder chooser (opened in the home folder, never on its list of recent files) taking a path
// typed into it (Ctrl+L), the backup's own folder and a folder in it refused with the reason and
// the question asked again, and the folder taken at last removed by the next start after the
// scan was killed. The backup is the same, byte for byte, at the end. The folder in use is made
// too small through a preloaded library (its file system says it has 64 KiB free). Lines planted
// in the record of moved folders before that start (a user's folder of the program's name
// pattern, one inside another backup and one holding 12 levels, both marked as the program marks
// its own, a link, a NUL, a line break, a line of the older kind) remove nothing of theirs.
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/moved_temp_folders.h"
#include "platform/base/text_file.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kChooserTitle[] = "Choose a folder for temporary files";

// How often the text stands in the log.
int Occurrences(const std::string& log, const std::string& text) {
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// The private temporary folders in a folder, by name.
std::set<std::string> PrivateFolders(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tovalin-")) names.insert(name);
  }
  return names;
}

// A name of a private folder whose process is gone.
constexpr char kEndedName[] = "tovalin-999999-1-abcdef";

// Every entry below a folder: files with their bytes, folders as "<folder>".
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree = FolderContent(folder);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_directory()) tree[entry.path().string().substr(folder.size())] = "<folder>";
  return tree;
}

class TempFolderWalk : public ProgramWalk {
 protected:
  std::string ScanLog() const { return Log().substr(log_start_); }

  // The question before the scan, for the `nth` time, answered with Choose Folder (its OK
  // button, Return); then the chooser that opens.
  void ChooseFolderOnQuestion(TServerInput& input, int nth, const std::string& shot) {
    ASSERT_TRUE(WaitFor([&] { return Occurrences(ScanLog(), "the scan's working copies need") >= nth; },
                        "the question before the scan"))
        << ScanLog();
    ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(300, 150, 350, 350) > 1000; }, "the question's Choose Folder"))
        << ScanLog();
    SteadyBox();
    if (!shot.empty()) Shot(shot);
    input.Press("Return");
    ASSERT_TRUE(WaitFor([&] { return ShowsWindowTitled(kChooserTitle); }, "the folder chooser")) << ScanLog();
    // The keyboard goes where the pointer is when no window manager gives the focus.
    input.Move(450, 300);
  }

  // A message box in the middle of the window once it has stopped changing (and has the
  // keyboard: a window manager gives it when it shows). The scanning view's busy sign, which
  // turns meanwhile, lies outside.
  void SteadyBox() { SteadyPixels(150, 150, 600, 350); }

  // The middle of the window, which the chooser covers, once it has stopped changing.
  void SteadyChooser() { SteadyPixels(100, 250, 700, 300); }

  // A path typed into the chooser's location box (Ctrl+L) and taken with Return.
  void TypePath(TServerInput& input, const std::string& path, const std::string& opened_shot,
                const std::string& typed_shot) {
    // (The scanning view's busy sign turns meanwhile: only the chooser's middle stands still.)
    SteadyChooser();
    if (!opened_shot.empty()) Shot(opened_shot);
    input.Press("l", true);
    input.Type(path);
    SteadyChooser();
    if (!typed_shot.empty()) Shot(typed_shot);
    // GTK completes a name typed there that it finds (a folder's gets its "/", selected): the
    // user takes it back, as it would lead the chooser into the folder rather than take it.
    input.Press("Delete");
    input.Press("Return");
    ASSERT_TRUE(WaitFor([&] { return !ShowsWindowTitled(kChooserTitle); }, "the chooser taking the typed path"))
        << ScanLog();
  }

  // The refusal of the `nth` folder in the backup, read and closed (Return).
  void ReadTheRefusal(TServerInput& input, int nth, const std::string& folder, const std::string& shot) {
    ASSERT_TRUE(WaitFor([&] { return Occurrences(ScanLog(), "The temporary folder cannot go to ") >= nth; },
                        "the refusal of a folder in the backup"))
        << ScanLog();
    EXPECT_NE(ScanLog().find("The temporary folder cannot go to " + folder + ": it lies in the backup folder "),
              std::string::npos)
        << ScanLog();
    ASSERT_TRUE(WaitFor([&] { return BluePixelsIn(300, 150, 350, 350) > 300; }, "the refusal's OK button"));
    SteadyBox();
    if (!shot.empty()) Shot(shot);
    input.Press("Return");
  }

  // Plants folders under `planted` and lines naming them in the record beside the program; the
  // tree under `planted` as it is then.
  std::map<std::string, std::string> PlantHostileRecords(const std::string& planted) {
    const std::string record = ProgramFolder() + "TempFolders.txt";
    std::string lines = ReadFileToString(record);
    // A folder of the user's with the program's name pattern, noted as the older record did.
    const std::string users = planted + "Documents/" + kEndedName;
    EXPECT_TRUE(ForceDirectories(users));
    WriteTestFile(users + "/thesis.odt", "the user's work");
    lines += users + "\n";
    // The same folder with a made-up token and its own device and inode.
    lines += std::string(32, 'a') + " 1 2 " + users + "\n";
    // One inside another backup, marked as the program marks its own.
    const std::string other_backup = planted + "OtherBackup/";
    EXPECT_TRUE(ForceDirectories(other_backup + kEndedName));
    WriteTestFile(other_backup + "Info.plist", "<plist/>");
    WriteTestFile(other_backup + "Manifest.db", "manifest");
    WriteTestFile(other_backup + kEndedName + "/ab12", "a file of the backup");
    lines += MarkMovedTempFolder(other_backup + kEndedName) + "\n";
    // One marked as the program's that holds 12 levels of the user's folders.
    std::string deep = planted + "Deep/" + kEndedName;
    EXPECT_TRUE(ForceDirectories(deep));
    lines += MarkMovedTempFolder(deep) + "\n";
    for (int level = 1; level <= 12; ++level) {
      deep += "/level" + std::to_string(level);
      EXPECT_TRUE(ForceDirectories(deep));
      WriteTestFile(deep + "/file", std::to_string(level));
    }
    // A link of the name pattern to the user's folder, marked as the program's.
    const std::string linked = planted + "Linked/" + kEndedName;
    const std::string target = planted + "Target";
    EXPECT_TRUE(ForceDirectories(target));
    EXPECT_TRUE(ForceDirectories(planted + "Linked"));
    WriteTestFile(target + "/photo.jpg", "the user's photo");
    const std::string marked = MarkMovedTempFolder(target);
    EXPECT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    lines += marked.substr(0, marked.size() - target.size()) + linked + "\n";
    // A NUL in a line, and a line break in a name.
    lines += std::string("/tmp/") + '\0' + kEndedName + "\n";
    const std::string broken = planted + "tovalin-999999-1-ab\ncde";
    EXPECT_TRUE(ForceDirectories(broken));
    lines += MarkMovedTempFolder(broken) + "\n";
    WriteTestFile(record, lines);
    return Tree(planted);
  }

  void Walk(const std::string& prefix) {
    const std::string shim = TestBinDir() + "libtovalin_low_room_shim.so";
    ASSERT_TRUE(FileExists(shim)) << shim;
    const std::string temp = dir_.Path() + "tmp";
    const std::string home = dir_.Path() + "home/";
    const std::string roomy = home + "Scratch";
    for (const std::string& folder : {home + "Documents", home + "Music", roomy}) ASSERT_TRUE(ForceDirectories(folder));
    CopySampleBackup();
    if (HasFatalFailure()) return;
    const std::string backup = BackupFolder() + kSampleUdid;
    std::string hashed;
    for (const fs::directory_entry& entry : fs::directory_iterator(backup))
      if (entry.is_directory()) hashed = entry.path().string();
    ASSERT_FALSE(hashed.empty()) << "the sample backup keeps its files in folders";
    const std::map<std::string, std::string> before = Tree(backup);
    {
      const ScopedEnv preload("LD_PRELOAD", shim);
      const ScopedEnv low("TOVALIN_TEST_LOW_ROOM_FOLDER", temp);
      StartProgram();
    }
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;

    // The backup's own folder, typed into the chooser that opened in the home folder: refused.
    ChooseFolderOnQuestion(input, 1, prefix + "_question");
    if (HasFatalFailure()) return;
    TypePath(input, backup, prefix + "_chooser_opened", prefix + "_chooser_typed");
    if (HasFatalFailure()) return;
    ReadTheRefusal(input, 1, backup, prefix + "_backup_refused");
    if (HasFatalFailure()) return;
    // A folder in it: refused as well.
    ChooseFolderOnQuestion(input, 2, "");
    if (HasFatalFailure()) return;
    TypePath(input, hashed, "", "");
    if (HasFatalFailure()) return;
    ReadTheRefusal(input, 2, hashed, "");
    if (HasFatalFailure()) return;
    // A folder of the user's: taken.
    ChooseFolderOnQuestion(input, 3, "");
    if (HasFatalFailure()) return;
    TypePath(input, roomy, "", "");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForLog("Temporary files go to " + roomy + "/tovalin-")) << ScanLog();

    // Killed while it scans, with its working copies in the folder chosen (or as late as it
    // could be caught on a busy machine).
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::string& name : PrivateFolders(roomy))
            if (!fs::is_empty(roomy + "/" + name)) return true;
          return Log().find("Scan all over.", log_start_) != std::string::npos;
        },
        "a working copy in the folder chosen"));
    Shot(prefix + "_scanning_before_kill");
    ASSERT_TRUE(program_->Kill());
    program_->Wait(30000);
    EXPECT_EQ(PrivateFolders(roomy).size(), 1u) << "kill -9 leaves it";
    EXPECT_TRUE(Tree(backup) == before) << "the backup was written";
    EXPECT_EQ(ScanLog().find("Temporary files go to " + backup), std::string::npos) << ScanLog();

    // Lines planted in the record beside the program: none of what they name is the program's
    // ended folder.
    const std::string planted = home + "Planted/";
    const std::map<std::string, std::string> planted_before = PlantHostileRecords(planted);
    if (HasFatalFailure()) return;

    // The next start removes the program's own, and nothing else.
    log_start_ = Log().size();
    StartProgram();
    ASSERT_TRUE(WaitForLog("Removed 1 moved temporary folders of ended processes")) << ScanLog();
    EXPECT_TRUE(PrivateFolders(roomy).empty());
    EXPECT_TRUE(Tree(backup) == before);
    EXPECT_TRUE(Tree(planted) == planted_before) << "a planted folder was changed";
    EXPECT_GE(Occurrences(ScanLog(), "The record of moved temporary folders names what is not removed: "), 7)
        << ScanLog();
    EXPECT_TRUE(SplitTextLines(ReadFileToString(ProgramFolder() + "TempFolders.txt")).empty())
        << "what is not removed is dropped from the record";
    ASSERT_TRUE(WaitFor(
        [&] {
          const unsigned p = PixelAt(484, 66);
          return p != 0u && p != 0xFFFFFFFFu;
        },
        "the start page"));
    Shot(prefix + "_next_start");
  }
};

TEST_F(TempFolderWalk, TheBackupIsRefusedATypedFolderIsTakenAndTheNextStartRemovesItAfterAKill) {
  Walk("70_temp");
}

// The same at a screen scale of 2: the chooser, the question and the refusal at device resolution.
class TempFolderWalkAtScale2 : public TempFolderWalk {
 protected:
  TempFolderWalkAtScale2() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
    scale_ = 2;
  }
};

TEST_F(TempFolderWalkAtScale2, TheBackupIsRefusedATypedFolderIsTakenAtScale2) { Walk("71_temp"); }

}  // namespace
