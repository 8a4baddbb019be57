// Recovering as a user who shares the recovery folder with others meets it, and closing the
// window while a recovery runs: links planted where the recovery's folders go lead nowhere, and
// the quit question stays until it is answered, whatever ends meanwhile.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Points of the main window.
constexpr int kCloseX = 882, kCloseY = 18;          // the title bar's close button
// A question's two buttons (OK at the left, Cancel at the right) and a message's one.
constexpr int kAskOkX = 473, kAskCancelX = 585, kAskY = 392;
constexpr int kMessageOkX = 585, kMessageOkY = 392;

// The dated folder's name a recovery started at `t` takes ("2026-12-13 07.52.01").
std::string DateFolderName(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

class RecoveryFolderWalk : public ProgramWalk {
 protected:
  // The sample backup picked in the backup list and scanned, up to the results page.
  void ScanTheSampleBackup(TServerInput& input) {
    ScanTheBackupToItsResults(input);
  }

  // Closes the window and clicks a button of the quit question at once when it shows (its OK's
  // blue face): a click as soon as the box is visible counts. The screen is looked at every few
  // milliseconds, not every 100 ms as the walks' waits do, so the click comes within a frame or
  // two of the box's first one. A recovery that ended before the close click came (a fast
  // machine) shows its result first, under which the window takes no click: the result is
  // answered and the window closed again.
  bool CloseAndClickAtOnce(TServerInput& input, int x, int y) {
    const auto question = [&] { return ButtonShows(kAskOkX, kAskY - 12); };
    const auto result = [&] { return ButtonShows(kMessageOkX, kMessageOkY - 12) && !question(); };
    const auto soon = [](const std::function<bool()>& shows) {
      for (int i = 0; i < 20; ++i) {
        if (shows()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    };
    input.Click(kCloseX, kCloseY);
    if (!WaitFor([&] { return soon([&] { return question() || result(); }); }, "the quit question")) return false;
    if (!question()) {
      input.Click(kMessageOkX, kMessageOkY);
      if (!WaitFor([&] { return !result(); }, "the recovery's result answered")) return false;
      input.Click(kCloseX, kCloseY);
      if (!WaitFor([&] { return soon(question); }, "the quit question")) return false;
    }
    input.Click(x, y);
    return true;
  }

  // Three times: the window closed and the question's Cancel clicked as soon as it shows; each
  // first click answers it and the program goes on.
  void CancelAtOnceThreeTimes(TServerInput& input) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(CloseAndClickAtOnce(input, kAskCancelX, kAskY)) << Log().substr(log_start_);
      ASSERT_TRUE(WaitFor([&] { return !ButtonShows(kAskOkX, kAskY - 12); }, "the question answered by the first click"))
          << "the click on Cancel was lost";
      EXPECT_TRUE(program_->Running());
    }
  }

  // Quit was answered: the program ends within five seconds.
  void ExpectTheProgramEndsSoon() {
    const std::optional<int> status = program_->Wait(5000);
    ASSERT_TRUE(status.has_value()) << "the program still runs five seconds after Quit\n" << Log().substr(log_start_);
  }
};

TEST_F(RecoveryFolderWalk, LinksPlantedInTheRecoveryFolderLeadNowhere) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  CopySampleBackup();
  const std::string chosen = dir_.Path() + "shared/";
  const std::string theirs = dir_.Path() + "theirs/";
  const std::string others = dir_.Path() + "others/";
  ForceDirectories(chosen);
  // Somebody who can write into the shared folder planted a link where the device's folder goes,
  // to a folder with pages of theirs.
  WriteTestFile(theirs + "Contacts.html", "their contacts");
  WriteTestFile(theirs + "Notes.html", "their notes");
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(theirs).c_str(), (chosen + "Sample iPhone").c_str()), 0);
  // And, in the device folder the recovery takes instead, at every dated name of the next
  // hour: a link to another folder of theirs, or a real folder with a page in it.
  WriteTestFile(others + "Contacts.html", "other contacts");
  const std::string device = chosen + "Sample iPhone (2)/";
  ForceDirectories(device);
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 10; t < now + 3600; ++t) {
    const std::string name = device + DateFolderName(t);
    if (t % 2 == 0) {
      ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(others).c_str(), name.c_str()), 0);
    } else {
      WriteTestFile(name + "/Contacts.html", "an earlier page");
    }
  }
  const auto theirs_before = FolderContent(theirs);
  const auto others_before = FolderContent(others);
  const auto device_before = FolderContent(device);
  ForceDirectories(SettingsFolder());
  WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + ExcludeTrailingPathDelimiter(chosen) + "\r\n");

  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheSampleBackup(input);
  if (HasFatalFailure()) return;
  Recover(input, kToPcX, kToPcY);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  ASSERT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
  SteadyShot("50_recovered_past_planted_links");
  input.Click(kMessageOkX, kMessageOkY);

  const std::string log = Log().substr(log_start_);
  EXPECT_NE(log.find("recovery end. Ret:4"), std::string::npos) << log;
  EXPECT_NE(log.find("\"" + chosen + "Sample iPhone\" is a symbolic link, not a folder this program made; using "
                     "\"Sample iPhone (2)\" instead."),
            std::string::npos)
      << log;
  // Nothing reached the links' targets, and no page there or in the real folders was replaced.
  EXPECT_EQ(FolderContent(theirs), theirs_before);
  EXPECT_EQ(FolderContent(others), others_before);
  std::map<std::string, std::string> device_after = FolderContent(device);
  std::map<std::string, std::string> saved;
  for (auto it = device_after.begin(); it != device_after.end();) {
    if (device_before.count(it->first) == 0) {
      saved.insert(*it);
      it = device_after.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(device_after, device_before) << "a file that was there changed";
  // Everything saved lies in one new dated folder beside the planted ones.
  ASSERT_FALSE(saved.empty());
  const std::string folder = saved.begin()->first.substr(0, saved.begin()->first.find('/'));
  EXPECT_TRUE(folder.ends_with(" (2)")) << folder;
  EXPECT_NE(log.find("recovery to path " + device + folder + "/"), std::string::npos) << log;
  for (const auto& [path, bytes] : saved) EXPECT_TRUE(path.starts_with(folder + "/")) << path;
  EXPECT_EQ(saved.count(folder + "/Contacts.html"), 1u);
  EXPECT_EQ(saved.count(folder + "/Notes.html"), 1u);
}

// Closing the window during a recovery: the question stays while the recovery ends under it.
// The recovery goes to the virtual device, whose record file the walk holds locked until the
// question shows, so the recovery ends while the question is open however fast the machine.
class QuitDuringRecoveryWalk : public RecoveryFolderWalk, public ::testing::WithParamInterface<bool> {
 protected:
  // Locks the device's record file as the device library does while it writes a record.
  void HoldTheDevicesRecords() {
    lock_ = open((DeviceFolder() + "mobilesync.plist.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
  }
  void ReleaseTheDevicesRecords() {
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
  }
  void TearDown() override {
    ReleaseTheDevicesRecords();
    RecoveryFolderWalk::TearDown();
  }
  int lock_ = -1;
};

TEST_P(QuitDuringRecoveryWalk, TheQuestionStaysAndTheResultFollowsTheAnswer) {
  const bool quit = GetParam();
  CopySampleBackup();
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheSampleBackup(input);
  if (HasFatalFailure()) return;
  HoldTheDevicesRecords();
  if (HasFatalFailure()) return;
  Recover(input, kToDeviceX, kToDeviceY);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("to device ...")) << Log().substr(log_start_);
  // The window closed while the recovery writes: the question.
  input.Click(kCloseX, kCloseY);
  ASSERT_TRUE(WaitForButton(kAskOkX, kAskY - 12)) << Log().substr(log_start_);
  SteadyShot(quit ? "51_quit_question_during_recovery" : "53_quit_question_during_recovery");
  // The recovery ends under the question, which stays: no result takes its place.
  ReleaseTheDevicesRecords();
  ASSERT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  const std::vector<unsigned> question = SteadyPixels(300, 150, 300, 300);
  EXPECT_TRUE(ButtonShows(kAskOkX, kAskY - 12)) << "the question went when the recovery ended";
  EXPECT_TRUE(program_->Running());
  if (quit) {
    SteadyShot("52_question_stays_after_recovery");
    input.Click(kAskOkX, kAskY);
    ExpectTheProgramEndsSoon();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Log().find("Quitting.", log_start_) != std::string::npos, true) << Log().substr(log_start_);
    return;
  }
  // Cancel: the program goes on, and the result comes now.
  input.Click(kAskCancelX, kAskY);
  ASSERT_TRUE(WaitFor([&] { return SteadyPixels(300, 150, 300, 300) != question; }, "the answer taken"));
  ASSERT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
  SteadyShot("54_recovery_result_after_cancel");
  input.Click(kMessageOkX, kMessageOkY);
  ASSERT_TRUE(WaitForButton(870, 570)) << Log().substr(log_start_);
  EXPECT_TRUE(program_->Running());
}

// A click on the question at once while the recovery writes (its bar moving under the question).
TEST_F(QuitDuringRecoveryWalk, AClickOnTheQuestionAsSoonAsItShowsCountsWhileTheRecoveryRuns) {
  CopySampleBackup();
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheSampleBackup(input);
  if (HasFatalFailure()) return;
  Recover(input, kToDeviceX, kToDeviceY);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("to device ...")) << Log().substr(log_start_);
  CancelAtOnceThreeTimes(input);
  if (HasFatalFailure()) return;
  Shot("55_after_clicks_during_recovery");
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitDuringRecoveryWalk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Quit" : "Cancel"; });

// The window closed during a recovery to the computer and Quit clicked as soon as the question
// shows: the recovery stops and the program ends.
TEST_F(RecoveryFolderWalk, QuitClickedAtOnceDuringARecoveryEndsTheProgram) {
  CopySampleBackup();
  ForceDirectories(SettingsFolder());
  WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheSampleBackup(input);
  if (HasFatalFailure()) return;
  Recover(input, kToPcX, kToPcY);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("to path ...")) << Log().substr(log_start_);
  ASSERT_TRUE(CloseAndClickAtOnce(input, kAskOkX, kAskY)) << Log().substr(log_start_);
  ExpectTheProgramEndsSoon();
}

// A click on a box's button as soon as the box shows counts, under a window manager too.
TEST_F(RecoveryFolderWalk, AClickOnAQuestionAsSoonAsItShowsCounts) {
  CopySampleBackup();
  StartProgram();
  TServerInput input(xvfb_.Display());
  ASSERT_TRUE(input.Open());
  ScanTheSampleBackup(input);
  if (HasFatalFailure()) return;
  CancelAtOnceThreeTimes(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(CloseAndClickAtOnce(input, kAskOkX, kAskY)) << Log().substr(log_start_);
  ExpectTheProgramEndsSoon();
}

}  // namespace
