// Stopping, quitting and failing as a user meets them: the window closed during a backup, STOP
// during a backup, during a scan and during the photo check, and backups that cannot be read in
// full.
#include <unistd.h>

#include <filesystem>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Points of the main window.
constexpr int kScanX = 448, kScanY = 448;          // SCAN on the start page
constexpr int kBackupStopX = 448, kBackupStopY = 463;  // STOP below the backup's bar
constexpr int kBackupBarY = 402;                   // the backup's bar (x 150 to 749)
constexpr int kCloseX = 882, kCloseY = 18;         // the title bar's close button
constexpr unsigned kDangerTone = 0xC42B1C;           // its face under the pointer
constexpr int kScanStopX = 823, kScanStopY = 59;   // Stop on the results page's scanning view
// A question's two buttons (OK at the left, Cancel at the right) and a message's one.
constexpr int kAskOkX = 473, kAskCancelX = 585, kAskY = 392;
constexpr int kMessageOkX = 585, kMessageOkY = 392;
// The backup file id of WhatsApp's chat database in the sample backup.
constexpr char kWhatsappId[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";

class StopQuitWalk : public ProgramWalk {
 protected:
  // The folders in the default backup folder.
  std::vector<std::string> BackupFolders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(BackupFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

    // The blue of the backup's bar: how far it has run.
  int BackupBarFill() { return BluePixelsIn(150, kBackupBarY, 600, 1); }

  // With an earlier backup of the device in place and the slow, held tool, SCAN starts the backup
  // and the walk waits until its bar moves.
  void StartSlowBackup(TServerInput& input) {
    UseSlowHeldBackupTool();
    CopySampleBackup("the earlier backup");
    earlier_ = FolderContent(BackupFolder());
    ASSERT_FALSE(earlier_.empty());
    StartProgram();
    ASSERT_TRUE(input.Open());
    ASSERT_TRUE(WaitForButton(kScanX, kScanY - 17)) << Log();
    input.Click(kScanX, kScanY);
    ASSERT_TRUE(WaitForLog("DoBackup ")) << Log();
    const int start = BackupBarFill();
    ASSERT_TRUE(WaitFor([&] { return BackupBarFill() > start + 5; }, "the backup's bar moving")) << Log();
  }

  // The device's earlier backup is back as it was, byte for byte, and nothing half-written
  // lies beside it.
  void ExpectEarlierBackupBack() {
    EXPECT_EQ(FolderContent(BackupFolder()), earlier_) << "the earlier backup was not put back as it was";
    EXPECT_EQ(BackupFolders(), std::vector<std::string>{kSampleUdid});
  }


  // Cuts a file short, as a backup that was not written to its end leaves it.
  static void CutInHalf(const std::string& path) {
    ASSERT_TRUE(FileExists(path)) << path;
    const auto size = fs::file_size(path);
    ASSERT_GT(size, 4096u);
    fs::resize_file(path, size / 2);
  }

  // Quits by the title bar's close button during a backup, answering its question with OK.
  void QuitDuringTheBackup();

  std::map<std::string, std::string> earlier_;
};

void StopQuitWalk::QuitDuringTheBackup() {
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  StartSlowBackup(input);
  if (HasFatalFailure()) return;
  // The close button lights up red under the pointer; while the Quit question it opened is up,
  // the window below takes no pointer and the button shows its plain look.
  const auto red = [&] { return PixelsNear(kCloseX - 10, kCloseY - 10, 20, 20, kDangerTone); };
  input.Move(kCloseX, kCloseY);
  ASSERT_TRUE(WaitFor([&] { return red() > 40 * scale_ * scale_; }, "the close button's red hover look")) << Log();
  input.Click(kCloseX, kCloseY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log();
  SteadyPixels(kCloseX - 10, kCloseY - 10, 20, 20);
  EXPECT_EQ(red(), 0) << "the close button keeps its hover look under the question";
  Shot("40_quit_question_during_backup");
  input.Click(kAskOkX, kAskY);
  // Gone within five seconds of the answer.
  const std::optional<int> status = program_->Wait(5000);
  ASSERT_TRUE(status.has_value()) << "the program still runs five seconds after Quit\n" << Log();
  EXPECT_NE(Log().find("Backup stopped: the window closes"), std::string::npos) << Log();
  ExpectEarlierBackupBack();
}

TEST_F(StopQuitWalk, QuittingDuringTheBackupEndsItAndPutsTheEarlierBackupBack) {
  QuitDuringTheBackup();
}

// The same at a screen scale of 2: the close button's plain look under the Quit question drawn at
// the screen's resolution.
class StopQuitWalkAtScale2 : public StopQuitWalk {
 protected:
  StopQuitWalkAtScale2() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
    scale_ = 2;
  }
};

TEST_F(StopQuitWalkAtScale2, QuittingDuringTheBackupLeavesTheCloseButtonPlainUnderTheQuestion) {
  QuitDuringTheBackup();
}

TEST_F(StopQuitWalk, StopDuringTheBackupEndsItAndNoScanFollows) {
  TServerInput input(xvfb_.Display());
  StartSlowBackup(input);
  if (HasFatalFailure()) return;
  // The question does not hold the backup up: its bar goes on moving while it is open.
  input.Click(kBackupStopX, kBackupStopY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log();
  const int asked_at = BackupBarFill();
  ASSERT_TRUE(WaitFor([&] { return BackupBarFill() > asked_at + 5; }, "the bar moving under the stop question"))
      << "the backup's bar stood still while the stop question was open";
  Shot("41_stop_question_bar_moves");
  // "Cancel" lets the backup go on.
  input.Click(kAskCancelX, kAskY);
  ASSERT_TRUE(WaitFor([&] { return !ButtonShows(kAskOkX, kAskY - 12); }, "the stop question closing"));
  const int answered_at = BackupBarFill();
  ASSERT_TRUE(WaitFor([&] { return BackupBarFill() > answered_at + 5; }, "the backup going on after Cancel"))
      << "the backup did not go on after Cancel";
  EXPECT_EQ(Log().find("DoBackup ok.", log_start_), std::string::npos);
  // Now stopped for good: the start page comes back, the backup ends as a failure without a
  // message, and no scan begins.
  input.Click(kBackupStopX, kBackupStopY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log();
  input.Click(kAskOkX, kAskY);
  ASSERT_TRUE(WaitForLog("DoBackup ok.2")) << Log();
  // The start page is ready for a new SCAN.
  ASSERT_TRUE(WaitForButton(kScanX, kScanY - 17)) << Log();
  Shot("42_after_backup_stop");
  EXPECT_EQ(Log().find("ScanPath ", log_start_), std::string::npos) << "a scan followed the stop\n" << Log();
  EXPECT_FALSE(ButtonShows(kMessageOkX, kMessageOkY - 12)) << "a message followed the stop";
  ExpectEarlierBackupBack();
}

TEST_F(StopQuitWalk, AHalfWrittenBackupIsNotCalledAScanCompleted) {
  CopySampleBackup();
  const std::string folder = BackupFolder() + kSampleUdid + "/";
  CutInHalf(FileExists(folder + "Manifest.db") ? folder + "Manifest.db" : folder + "Manifest.mbdb");
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  // One message in the user's words; the details are in the log only.
  ASSERT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log();
  Shot("43_half_written_backup");
  EXPECT_NE(Log().find("Scan failed: ", log_start_), std::string::npos) << Log();
  // No result view: back to the start page.
  EXPECT_EQ(Log().find("Scan ended: finished", log_start_), std::string::npos) << "the result view was shown\n" << Log();
  EXPECT_NE(Log().find("Scan ended: stopped with nothing to show", log_start_), std::string::npos) << Log();
  input.Click(kMessageOkX, kMessageOkY);
  // Back on the start page's backup list, ready for another choice.
  ASSERT_TRUE(WaitForButton(449, 549)) << Log();
}

TEST_F(StopQuitWalk, ADamagedCategoryIsNamedAndTheScanNotCalledCompleted) {
  CopySampleBackup();
  // The messages' database, cut short: what its pages hold is still carved.
  CutInHalf(SampleBackupFile("3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("Scan ended:")) << Log();
  const std::string log = Log().substr(log_start_);
  EXPECT_EQ(log.find("Scan ended: finished, 0 categories unread, 0 damaged"), std::string::npos) << log;
  // The message names the category in the user's words.
  ASSERT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log();
  Shot("44_damaged_category_named");
  input.Click(kMessageOkX, kMessageOkY);
  ASSERT_TRUE(WaitForButton(870, 570)) << Log();
  Shot("45_damaged_category_results");
}

TEST_F(StopQuitWalk, StopInTheMiddleOfTheScanLeavesEveryPageInOneState) {
  CopySampleBackup();
  // The scan is held before WhatsApp's chats are read (the walks' hold point): it cannot end
  // before STOP is answered, however fast the build.
  ArmHold("open", kWhatsappId);
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  // Some pages are loading, one waits: stop.
  ASSERT_TRUE(WaitForLog("LoadStart 2")) << Log();
  ASSERT_TRUE(WaitUntilHeld("open")) << Log();
  Shot("46_scan_before_stop");
  input.Click(kScanStopX, kScanStopY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log();
  input.Click(kAskOkX, kAskY);
  ASSERT_TRUE(WaitForLog("Scan stopped by the user")) << Log();
  {
    // (Once stopped, the scan may end while the held page still waits.)
    const std::string log = Log();
    const size_t over = log.find("Scan all over.", log_start_);
    EXPECT_TRUE(over == std::string::npos || over > log.find("Scan stopped by the user", log_start_))
        << "the scan ended before the stop";
  }
  ReleaseHold("open");
  // Every page the scan asked for ends its load: filled before the stop, dropped after it, or
  // never begun.
  ASSERT_TRUE(WaitFor([&] {
                const std::string log = Log().substr(log_start_);
                return log.find("Request scan ok.") != std::string::npos ||
                       log.find("Request scan stopped.") != std::string::npos;
              },
              "the scan thread's end"))
      << Log();
  const auto count = [&](const std::string& mark) {
    const std::string log = Log().substr(log_start_);
    int n = 0;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++n;
    return n;
  };
  const auto ended = [&] { return count("Load of ") >= count(" posted."); };
  ASSERT_TRUE(WaitFor(ended, "every page's load to end")) << Log();
  // The page settles once it has heard of every load's end.
  ASSERT_TRUE(WaitForLog("Scan ended:")) << Log();
  // No page took rows after the stop: what the user sees is all there is.
  const std::string log = Log();
  const size_t stop_at = log.find("Scan stopped by the user", log_start_);
  EXPECT_EQ(log.find("Loaded ", stop_at), std::string::npos) << log.substr(log_start_);
  // One of the two states: the result view with what was loaded (and called stopped), or the
  // start page again.
  const bool results = log.find("Scan ended: stopped,", log_start_) != std::string::npos;
  const bool start_page = log.find("Scan ended: stopped with nothing to show", log_start_) != std::string::npos;
  EXPECT_TRUE(results != start_page) << log.substr(log_start_);
  if (results) EXPECT_TRUE(WaitForButton(870, 570));
  Shot(results ? "47_stopped_scan_results" : "47_stopped_scan_start_page");
}

TEST_F(StopQuitWalk, StopDuringThePhotoCheckKeepsEveryPhotoFound) {
  // A camera roll of tens of thousands of photos, five of them slow to decode (30,000 scans
  // each): the check of their headers lasts long enough, in a Release build too, for STOP to ask
  // while it goes on.
  constexpr char kUdid[] = "5709c0ec0ec0ec0ec0ec0ec0ec0ec0ec0ec0ec0e";
  constexpr int kExtraPhotos = 30000;
  ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3", "--name",
                        "Stop iPhone", "--photos", "--slow-photos", "5", "--extra-photos", std::to_string(kExtraPhotos)}),
            0);
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  // STOP as the photo check begins: while it asks, the check goes no further, so the answer
  // lands in the check.
  ASSERT_TRUE(WaitForLog("Photo Check ....")) << Log();
  input.Click(kScanStopX, kScanStopY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log();
  ASSERT_EQ(Log().find("Photo DoCompare", log_start_), std::string::npos)
      << "the check ended before STOP asked: " << Log().substr(log_start_);
  Shot("48_photo_check_stop_question");
  input.Click(kAskOkX, kAskY);
  ASSERT_TRUE(WaitForLog("Scan stopped by the user")) << Log();
  ASSERT_TRUE(WaitForLog("Scan ended: stopped,")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForButton(870, 570)) << Log().substr(log_start_);
  // The page's load says how it ended once its thread gets there, which may be after the window
  // shows the stop.
  EXPECT_TRUE(WaitForLog("Loading FrameRePhoto stopped: the records found before the stop are shown"))
      << Log().substr(log_start_);
  // Every photo found stays listed, within the stop: those checked before it, the others said
  // as not checked; no row comes after it.
  const std::string log = Log().substr(log_start_);
  const int listed = NumberAfter(log, "Photos at the stop: ");
  const int not_checked = NumberAfter(log, "Photos at the stop: " + std::to_string(listed) + " listed, ");
  EXPECT_GE(listed, kExtraPhotos + 5) << log;
  EXPECT_GT(not_checked, 0) << log;
  EXPECT_LE(not_checked, listed) << log;
  EXPECT_EQ(NumberAfter(log, "Listed FrameRePhoto at the stop: "), listed) << log;
  const std::size_t stop_at = log.find("Scan stopped by the user");
  EXPECT_EQ(log.find("Loaded FrameRePhoto", stop_at), std::string::npos) << log;
  // The grid shows them: cells of the picture that says "Not checked" (its dark band).
  SteadyWindow();
  EXPECT_GT(PixelsNear(232, 180, 640, 300, 0x1E2429), 2000) << "no picture says the photos were not checked";
  Shot("49_photos_kept_after_the_stop");
}

}  // namespace
