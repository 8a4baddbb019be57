// The start page: its pages as devices come and go, the device backup through the backup tool
// (progress, failure, unplugging, stop, closing) and the backup list.
#include "ui/start_page.h"
#include "ui/start_page_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "controls/sk_bitmap.h"
#include "controls/sk_hint_hooks.h"
#include "controls/sk_skin_hint.h"
#include "controls/sk_skin_hint_window.h"
#include "device/backup_folder.h"
#include "device/backup_rotation.h"
#include "device/device_backup.h"
#include "device/device_monitor.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "listview/item_quick_list.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/gfx/drawable_text.h"
#include "platform/win/input.h"
#include "tests/controls/outside_text_cases.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/binary_plist.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/langgen/longer_language.h"
#include "ui/exit_cleanup.h"
#include "ui/key_stops.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"

namespace {

// Answers every message box that opens with `answer` and keeps its text.
struct TBoxAnswers {
  std::vector<std::string> texts;
  int answer = mrOk;
  bool stop = false;
};

void AnswerBoxes(const std::shared_ptr<TBoxAnswers>& a) {
  QueueOnMainThread([a] {
    if (a->stop) return;
    for (TFormMsgBox* box : OpenMsgBoxes()) {
      if (box->ModalResult() != 0 || !box->Visible()) continue;
      a->texts.push_back(box->lbl_Des->Caption());
      box->SetModalResult(a->answer);
    }
    AnswerBoxes(a);
  });
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> FolderContent(const std::string& folder) {
  std::vector<std::string> files;
  ListFiles(folder, files, 0, true, "");
  std::map<std::string, std::string> content;
  for (const std::string& f : files) content[f.substr(folder.size())] = ReadFileToString(f);
  return content;
}

class StartPageTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    VirtualControls();
    ITunesReady = true;
    ScanAbortFlag = 0;
    DeviceBusy = false;
    ScanSource = 0;
    TBackupTimeouts limits;
    limits.NoProgressMs = 20000;
    limits.AfterKillMs = 10000;
    SetBackupTimeouts(limits);
    form_ = MakeOwned<TFormTovalinMain>();
    // The window's own start page.
    page_ = form_->FHomePage;
    page_->ProgressStepMs = 0;
    page_->FinalStepMs = 0;
    page_->OnShowResults = [this](const std::string& path, bool from_device) {
      results_.push_back(path);
      results_from_device_ = from_device;
    };
    form_->Show();
    Pump();
    answers_ = std::make_shared<TBoxAnswers>();
    AnswerBoxes(answers_);
  }

  void TearDown() override {
    answers_->stop = true;
    PumpMainThreadQueue();
    page_->CancelBackupForClose();
    form_->FCurDevice = nullptr;
    form_.reset();
    plugged_.reset();
    if (monitor_) {
      monitor_.reset();
    }
    ITunesReady = false;
    ScanAbortFlag = 0;
    DeviceBusy = false;
    IsIOS10OrLater = false;
    VclTest::TearDown();
  }

  // A device plugged in, accepted by a monitor and made the main window's current device.
  TAMoblieDevice* Plug(const std::function<void(TVirtualDeviceBuilder&)>& edit = {},
                       const TVirtualBackupScript& script = {}) {
    // The monitor first: devices it finds when it subscribes would stay plugged in.
    monitor_ = std::make_unique<TMobileDevice>();
    GlobalMobileDevice = monitor_.get();
    EXPECT_TRUE(monitor_->Subscribe());
    const std::string folder = MakeDeviceFolder(devices_.Path(), "device", [&](TVirtualDeviceBuilder& b) {
      b.SetValue("ProductVersion", "9.3.5");
      b.SetValue("ProductType", "iPhone10,4");
      if (edit) edit(b);
      b.WriteBackupFixture(
          TManifestKind::ManifestDb,
          [](TBackupBuilder& backup) { backup.AddFile("HomeDomain", "Library/Notes/new.txt", "the fresh backup"); }, {"basic"});
      b.WriteBackupToolScript(script);
    });
    plugged_ = std::make_unique<TPluggedDevice>(folder);
    WaitForNotifications();
    TAMoblieDevice* device = monitor_->GetDevice(0);
    EXPECT_NE(device, nullptr);
    form_->FCurDevice = device;
    page_->ShowDevice(device);
    return device;
  }

  // A backup that reports some progress and then holds until the program ends it: whatever the
  // test does meanwhile happens during the backup, however slow the machine.
  static TVirtualBackupScript HeldBackup() {
    TVirtualBackupScript script;
    script.Progress = {1, 2};
    script.Hold = true;
    return script;
  }

  // The device's earlier backup in the default backup folder.
  std::string MakeEarlierBackup() {
    const std::string folder = GetDefaultBackupDir() + kTestUdid;
    TBackupBuilder b(folder, TManifestKind::ManifestDb);
    b.Device().DeviceName = "Anna's iPhone";
    b.Device().UniqueDeviceID = kTestUdid;
    b.AddFile("HomeDomain", "Library/Notes/old.txt", "what the user had");
    b.Write();
    return folder + "/";
  }

  // Pumps, moves the clock (the page's timer) and waits until the condition holds.
  // Only a hang (kHungAfter) makes it give up.
  bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kHungAfter;
    while (std::chrono::steady_clock::now() < end) {
      PumpMainThreadQueue();
      Pump();
      Advance(10);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  bool BackupEnded() { return WaitUntil([this] { return page_->BackupResult() == 0 && !DeviceBusy && !page_->Timer->Enabled(); }); }

  ScopedTempFolder config_;
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.Path()};
  ScopedTempFolder devices_;
  ScopedEnv virtual_env_{TOVALIN_VIRTUAL_DEVICE_ENV, devices_.Path()};
  TComponentPtr<TFormTovalinMain> form_;
  TFrameHalfPageForm* page_ = nullptr;
  std::unique_ptr<TMobileDevice> monitor_;
  std::unique_ptr<TPluggedDevice> plugged_;
  std::shared_ptr<TBoxAnswers> answers_;
  std::vector<std::string> results_;
  bool results_from_device_ = false;
};

TEST_F(StartPageTest, PagesFollowTheDeviceEvents) {
  EXPECT_EQ(page_->ActivePage(), page_->ptNoDev);
  page_->SelectModeButton(page_->btnFromDevicePage);
  TAMoblieDevice* device = Plug();
  EXPECT_EQ(page_->ActivePage(), page_->ptConnectDev);
  // The model name comes from the repair configuration beside the program.
  EXPECT_EQ(page_->lblConnDevName->Caption(), "Anna's iPhone (iPhone 8)");
  EXPECT_EQ(page_->lblFixOSDevName->Caption(), "Anna's iPhone (iPhone 8)");
  EXPECT_EQ(page_->FixProductType(), "iPhone10,4");

  struct TStep {
    const char* what;
    std::function<void()> event;
    TPageTab* TFrameHalfPageForm::*page;
  } steps[] = {
      {"untrusted device", [&] { page_->ShowNeedTrust(); }, &TFrameHalfPageForm::ptNeedTrust},
      {"trusted now", [&] { page_->ShowDevice(device); }, &TFrameHalfPageForm::ptConnectDev},
      {"device left", [&] { page_->ClearDevice(); }, &TFrameHalfPageForm::ptNoDev},
      {"device back", [&] { page_->ShowDevice(device); }, &TFrameHalfPageForm::ptConnectDev},
      {"repair tab", [&] { page_->btnFixiOSPageClick(page_->btnFixiOSPage); }, &TFrameHalfPageForm::ptiOSFix},
      {"untrusted on the repair tab", [&] { page_->ShowNeedTrust(); }, &TFrameHalfPageForm::ptNeedTrust},
      {"untrusted one unplugged", [&] { page_->ClearNeedTrust(); }, &TFrameHalfPageForm::ptFixOSNoDev},
      {"device again", [&] { page_->ShowDevice(device); }, &TFrameHalfPageForm::ptiOSFix},
      {"restore-mode device left", [&] { page_->ClearRestoreDevice(); }, &TFrameHalfPageForm::ptFixOSNoDev},
      {"backup tab", [&] { page_->btnFromBackupPageClick(page_->btnFromBackupPage); }, &TFrameHalfPageForm::ptBackupList},
  };
  for (const TStep& step : steps) {
    step.event();
    EXPECT_EQ(page_->ActivePage(), page_->*step.page) << step.what;
  }
  EXPECT_EQ(page_->btnFromBackupPage->ButtonState(), 3);

  // Without the device library and without backups: the no-iTunes page on the first tab.
  ITunesReady = false;
  page_->RefreshForITunes();
  EXPECT_EQ(page_->ActivePage(), page_->ptNoiTunes);
  EXPECT_EQ(page_->btnFromDevicePage->ButtonState(), 3);
}

TEST_F(StartPageTest, NextWithoutADeviceAsksForOne) {
  page_->btnFixOSNextClick(page_->btnFixOSNext);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0], "Please insert your iOS device.");
}

TEST_F(StartPageTest, TheTabsShowTheSkinnedHint) {
  for (TSkImageButton* tab : {page_->btnFromDevicePage, page_->btnFromBackupPage, page_->btnFixiOSPage})
    EXPECT_EQ(SkinHintFor(tab), page_->SkinHint) << tab->Name();
  EXPECT_EQ(page_->SkinHint->MaxWidth(), 400);
  EXPECT_EQ(page_->SkinHint->HintShortPause(), 0);
  EXPECT_GT(page_->SkinHint->BackgroundImage()->Width(), 0);

  // Resting on a tab shows its hint in the skinned window, beside the cursor.
  TSkImageButton* tab = page_->btnFromDevicePage;
  MoveTo(tab, 150, 20);
  MoveTo(tab, 152, 20);
  Advance(500);
  auto* window = dynamic_cast<TSkSkinHintWindow*>(Application().HintWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->HandleAllocated() && IsWindowVisible(window->Handle()));
  EXPECT_EQ(window->SkinHint(), page_->SkinHint);
  EXPECT_EQ(window->Body(), "Recover Data from iOS Device");
  EXPECT_FALSE(window->PlainMode());
  // Right of the cursor: the window starts at the tab's left edge and runs right.
  EXPECT_EQ(window->WindowRect().Left, tab->ClientToScreen({0, 0}).X);
}

TEST_F(StartPageTest, TheHintGoesLeftOfTheCursorNearTheMonitorsRightEdge) {
  const TRect monitor = Screen().MonitorFromWindow(page_->Handle()).BoundsRect();
  const struct {
    int x;
    int pos_type;
  } cases[] = {
      {monitor.Left + 10, 1}, {monitor.Right - 400, 1}, {monitor.Right - 399, 2}, {monitor.Right - 10, 2},
  };
  for (const auto& c : cases) {
    SetCursorPos(c.x, monitor.Top + 20);
    Pump();
    int pos_type = -1, x = 0, y = 0, width = 10, height = 10;
    std::string text = "hint";
    page_->SkinHintCalcPosHint(page_->SkinHint, page_->btnFromDevicePage, nullptr, pos_type, x, y, width, height, text);
    EXPECT_EQ(pos_type, c.pos_type) << c.x;
  }
}

TEST_F(StartPageTest, DeviceThatEncryptsItsBackupsIsRefusedAndNothingMoves) {
  Plug([](TVirtualDeviceBuilder& b) { b.SetBoolValue("WillEncrypt", true, "com.apple.mobile.backup"); });
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  TLogCapture log;
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_EQ(answers_->texts.size(), 1u) << log.Text();
  EXPECT_EQ(answers_->texts[0], "Please uncheck the \"Encrypt local backup\" on iTunes to start the scan.");
  EXPECT_EQ(page_->ActivePage(), page_->ptConnectDev);
  EXPECT_FALSE(DeviceBusy);
  EXPECT_EQ(FolderContent(earlier), before);
}

TEST_F(StartPageTest, BackupRunsToTheResultsPageAndKeepsTheEarlierBackupAside) {
  Plug();
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  page_->btnBackupDevClick(page_->btnBackupDev);
  EXPECT_EQ(page_->ActivePage(), page_->ptBackupDev);
  EXPECT_TRUE(DeviceBusy);
  EXPECT_FALSE(page_->btnFromBackupPage->Enabled());
  ASSERT_TRUE(BackupEnded());

  ASSERT_EQ(results_.size(), 1u) << (answers_->texts.empty() ? "" : answers_->texts[0]);
  EXPECT_EQ(results_[0], earlier);
  EXPECT_TRUE(results_from_device_);
  EXPECT_EQ(ScanSource, 1);
  EXPECT_EQ(page_->PB->Position(), page_->PB->Max());
  EXPECT_EQ(page_->lblBakProgress->Caption(), "100%");
  EXPECT_TRUE(answers_->texts.empty());
  EXPECT_TRUE(IsBackupFolder(earlier));
  EXPECT_FALSE(FileExists(earlier + "Manifest.db.incomplete"));
  // The earlier backup lies beside it under the device id and its creation time, untouched.
  std::vector<std::string> folders;
  ListFiles(GetDefaultBackupDir(), folders, 1, false, "");
  ASSERT_EQ(folders.size(), 2u);
  std::string aside;
  for (const std::string& f : folders) {
    if (AsideBackupBase(ExtractFileName(ExcludeTrailingPathDelimiter(f))) == std::optional<std::string>(kTestUdid))
      aside = IncludeTrailingPathDelimiter(f);
  }
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(FolderContent(aside), before);
  EXPECT_TRUE(page_->btnFromBackupPage->Enabled());
}

TEST_F(StartPageTest, FailedBackupPutsTheEarlierOneBackAndSaysSo) {
  TVirtualBackupScript script;
  script.ErrorCode = 0xE8000015u;
  Plug({}, script);
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_TRUE(BackupEnded());
  EXPECT_TRUE(results_.empty());
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0],
            "Analyze failed. Please make sure your iOS device is connected, or reboot it and try again.");
  EXPECT_EQ(FolderContent(earlier), before);
  EXPECT_EQ(page_->ActivePage(), page_->ptConnectDev);
}

TEST_F(StartPageTest, UnpluggingDuringTheBackupNamesTheDeviceAndRestoresTheEarlierBackup) {
  Plug({}, HeldBackup());
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_TRUE(WaitUntil([] { return BackupPercent >= 2; }));
  // What the main window does when the device in use leaves.
  ScanAbortFlag = 3;
  plugged_->Unplug();
  WaitForNotifications();
  form_->FCurDevice = nullptr;
  ASSERT_TRUE(BackupEnded());
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0], "Anna's iPhone disconnected. Please re-connect it and click SCAN to continue analyzing.");
  EXPECT_EQ(FolderContent(earlier), before);
  EXPECT_EQ(page_->ActivePage(), page_->ptNoDev);
  EXPECT_TRUE(results_.empty());
}

TEST_F(StartPageTest, StopAsksEndsTheToolAndRestoresWithoutAMessage) {
  Plug({}, HeldBackup());
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_TRUE(WaitUntil([] { return BackupPercent >= 2; }));
  EXPECT_TRUE(page_->ShowsProgress());
  // Cancel first: the backup goes on.
  answers_->answer = mrCancel;
  page_->btnBackupStopClick(page_->btnBackupStop);
  EXPECT_EQ(ScanAbortFlag, 0);
  EXPECT_EQ(page_->ActivePage(), page_->ptBackupDev);
  answers_->answer = mrOk;
  page_->btnBackupStopClick(page_->btnBackupStop);
  EXPECT_EQ(ScanAbortFlag, 1);
  EXPECT_EQ(page_->ActivePage(), page_->ptConnectDev);
  // A second SCAN waits until the stopped backup has put the earlier one back.
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_TRUE(BackupEnded());
  ASSERT_EQ(answers_->texts.size(), 2u);
  EXPECT_EQ(answers_->texts[0], "Are you sure you want to stop analyzing the device?");
  EXPECT_EQ(answers_->texts[1], answers_->texts[0]);
  EXPECT_EQ(FolderContent(earlier), before);
  EXPECT_TRUE(results_.empty());
}

TEST_F(StartPageTest, ClosingDuringTheBackupWaitsForTheEarlierBackupToComeBack) {
  Plug({}, HeldBackup());
  const std::string earlier = MakeEarlierBackup();
  const auto before = FolderContent(earlier);
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_TRUE(WaitUntil([] { return BackupPercent >= 2; }));
  page_->CancelBackupForClose();
  EXPECT_FALSE(DeviceBusy);
  EXPECT_EQ(page_->BackupResult(), 0);
  EXPECT_EQ(FolderContent(earlier), before);
}

// ---- the backup list --------------------------------------------------------------------------

class BackupListTest : public StartPageTest {
 protected:
  std::string Backup(const std::string& name, const std::string& device, std::int64_t date, bool encrypted = false,
                     const std::function<void(TBackupBuilder&)>& edit = {}) {
    const std::string folder = GetDefaultBackupDir() + name;
    TBackupBuilder b(folder, TManifestKind::ManifestDb);
    b.Device().DeviceName = device;
    b.Device().LastBackupDate = date;
    b.Device().IsEncrypted = encrypted;
    if (edit) edit(b);
    b.Write();
    return folder + "/";
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < page_->lvBackupList->Items()->Count(); ++i) {
      TListItem* item = page_->lvBackupList->Items()->Item(i);
      rows.push_back(GetItemCaption(item) + (item->ImageIndex() == 1 ? " [encrypted]" : ""));
    }
    return rows;
  }
};

TEST_F(BackupListTest, NoBackupsShowsThePanel) {
  page_->LoadBackupList("");
  EXPECT_TRUE(page_->pnlNoBackup->Visible());
  EXPECT_FALSE(page_->lvBackupList->Enabled());
  EXPECT_FALSE(page_->btnScanBackup->Enabled());
  // Another folder without backups: the message and the panel.
  ScopedTempFolder empty;
  page_->OnPickFolder = [&](std::string& folder) {
    folder = empty.Path();
    return true;
  };
  page_->lblImportBackupClick(page_->lblImportBackup);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0], "No backup files found in the directory.");
}

TEST_F(BackupListTest, BackupsAreListedNewestFirstAndBrokenOnesLeftOut) {
  Backup("a", "anna", 600000000);
  Backup("b", "Ben", 600000000);
  Backup("c", "Carla", 700000000, true);
  Backup("d", "Dora", 500000000);
  // Info.plist that does not read: listed last under its folder's name, marked.
  const std::string broken = Backup("e", "Erik", 800000000);
  WriteTestFile(broken + "Info.plist", "<plist><dict><key>Device Name");
  // An earlier backup the program moved aside while the device's current one is there.
  Backup("0123456789abcdef0123456789abcdef01234567", "Anna current", 650000000);
  Backup("0123456789abcdef0123456789abcdef01234567_20240101-101010", "Anna aside", 640000000, false,
         [](TBackupBuilder& b) { b.Device().ExtraInfo.push_back({GetBackupVersionKey(), "1.0.0.1"}); });
  // A link to a backup elsewhere is not read.
  ScopedTempFolder elsewhere;
  TBackupBuilder(elsewhere.Path() + "x", TManifestKind::ManifestDb).Write();
  ASSERT_EQ(symlink((elsewhere.Path() + "x").c_str(), (GetDefaultBackupDir() + "linked").c_str()), 0);

  page_->LoadBackupList("");
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"Carla [encrypted]", "Anna current", "anna", "Ben", "Dora", "e (cannot be read)"}));
  EXPECT_FALSE(page_->pnlNoBackup->Visible());
  EXPECT_TRUE(page_->btnScanBackup->Enabled());
  ASSERT_NE(page_->lvBackupList->Selected(), nullptr);
  EXPECT_EQ(GetItemCaption(page_->lvBackupList->Selected()), "Carla");

  // Another folder without backups while the list shows backups: nothing changes, no message.
  ScopedTempFolder empty;
  page_->OnPickFolder = [&](std::string& folder) {
    folder = empty.Path();
    return true;
  };
  page_->lblImportBackupClick(page_->lblImportBackup);
  EXPECT_TRUE(answers_->texts.empty());
  EXPECT_EQ(Rows().size(), 6u);
}

// The program's log in a file of the test's own while the object lives.
class TTestLog {
 public:
  TTestLog() { TLogManage::Instance().SetFileName(dir_.Path() + "test.log"); }
  ~TTestLog() { TLogManage::Instance().SetFileName({}); }
  TTestLog(const TTestLog&) = delete;
  TTestLog& operator=(const TTestLog&) = delete;
  // Its lines as text (the file is UTF-16LE; the lines looked for are ASCII).
  std::string Text() const {
    const std::string path = dir_.Path() + "test.log";
    const std::string bytes = FileExists(path) ? ReadFileToString(path) : std::string();
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + 1] == 0 && bytes[i] != 0) text += bytes[i];
    return text;
  }

 private:
  ScopedTempFolder dir_;
};

TEST_F(BackupListTest, ABackupWhoseInfoPlistDoesNotReadIsListedMarkedAndRefusedInWords) {
  const TTestLog test_log;
  Backup("a", "anna", 600000000);
  // Info.plist that declares a device name of 4 GB in a file of a few hundred bytes.
  const std::string huge = Backup("huge", "Huge", 700000000);
  TBinaryPlistWriter w;
  const auto key = w.String("Device Name");
  const auto name = w.Encoded(std::string("\x5F\x13\x00\x00\x00\x01\x00\x00\x00\x00", 10) + "iPhone");
  WriteTestFile(huge + "Info.plist", w.Bytes(w.Dict({{key, name}})));
  // One that is a FIFO: listed too, and never waited on.
  const std::string fifo = Backup("fifo", "Fifo", 500000000);
  ASSERT_EQ(unlink((fifo + "Info.plist").c_str()), 0);
  ASSERT_EQ(mkfifo((fifo + "Info.plist").c_str(), 0600), 0);
  page_->LoadBackupList("");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"anna", "fifo (cannot be read)", "huge (cannot be read)"}));
  const std::string log = test_log.Text();
  EXPECT_NE(log.find("Backup list: " + ExcludeTrailingPathDelimiter(huge) + " cannot be read. The file"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Info.plist\" is a FIFO"), std::string::npos) << log;
  // Picked: a plain message, and no scan.
  page_->lvBackupList->SetSelected(page_->lvBackupList->Items()->Item(2));
  EXPECT_TRUE(page_->btnScanBackup->Enabled());
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0].find("This backup cannot be read:"), 0u) << answers_->texts[0];
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(Rows().size(), 3u);
  // Mended meanwhile: it is scanned.
  DeleteFolder(ExcludeTrailingPathDelimiter(huge));
  Backup("huge", "Huge", 700000000);
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], huge);
}

TEST_F(BackupListTest, ADeviceNameOfMegabytesIsListedAsALineShowsIt) {
  const std::string huge = MegabyteCaption();
  Backup("a", huge, 600000000);
  Backup("b", "Ben", 500000000);
  page_->LoadBackupList("");
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], "Ben");
  // The name's start, as much as a line ever shows and no more.
  EXPECT_GE(rows[0].size(), kShownLineCharacters - 16);
  EXPECT_LE(rows[0].size(), kShownLineCharacters);
  EXPECT_EQ(rows[0], huge.substr(0, rows[0].size()));
}

TEST_F(BackupListTest, BackupsCopiedInOrRemovedWhileTheProgramRunsFollowInTheList) {
  Backup("a", "anna", 600000000);
  page_->btnFromBackupPageClick(page_->btnFromBackupPage);
  ASSERT_EQ(Rows(), (std::vector<std::string>{"anna"}));
  // Another folder can be picked while the list shows backups too.
  EXPECT_TRUE(page_->lblImportMore->Visible());
  EXPECT_EQ(page_->lblImportMore->Caption(), page_->lblImportBackup->Caption());
  EXPECT_EQ(page_->lblImportMore->Parent(), page_->ptBackupList);

  // A backup made elsewhere and copied into the backup folder while the list page shows.
  ScopedTempFolder elsewhere;
  TBackupBuilder copied(elsewhere.Path() + "b", TManifestKind::ManifestDb);
  copied.Device().DeviceName = "Ben";
  copied.Device().LastBackupDate = 700000000;
  copied.Write();
  std::filesystem::copy(elsewhere.Path() + "b", GetDefaultBackupDir() + "b", std::filesystem::copy_options::recursive);
  EXPECT_TRUE(WaitUntil([&] { return Rows().size() == 2; })) << "awaited: the copied backup in the list";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Ben", "anna"}));
  // The user's choice stays chosen when the list is read again.
  page_->lvBackupList->SetSelected(page_->lvBackupList->Items()->Item(1));
  Backup("c", "Carla", 500000000);
  EXPECT_TRUE(WaitUntil([&] { return Rows().size() == 3; })) << "awaited: the third backup in the list";
  ASSERT_NE(page_->lvBackupList->Selected(), nullptr);
  EXPECT_EQ(GetItemCaption(page_->lvBackupList->Selected()), "anna");

  // Removed backups go; with none left the panel shows.
  std::filesystem::remove_all(GetDefaultBackupDir() + "b");
  std::filesystem::remove_all(GetDefaultBackupDir() + "c");
  EXPECT_TRUE(WaitUntil([&] { return Rows().size() == 1; })) << "awaited: the removed backups gone";
  std::filesystem::remove_all(GetDefaultBackupDir() + "a");
  EXPECT_TRUE(WaitUntil([&] { return page_->pnlNoBackup->Visible(); })) << "awaited: the no-backup panel";
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(page_->lblImportMore->Visible());
  EXPECT_FALSE(page_->btnScanBackup->Enabled());

  // A backup that comes while another page shows is there when the list page is shown again.
  page_->btnFromDevicePageClick(page_->btnFromDevicePage);
  Backup("d", "Dora", 500000000);
  page_->btnFromBackupPageClick(page_->btnFromBackupPage);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Dora"}));
  EXPECT_FALSE(page_->pnlNoBackup->Visible());
}

TEST_F(BackupListTest, ScanHandsThePlainBackupOnAndRefusesOthers) {
  const std::string plain = Backup("plain", "Plain", 700000000);
  const std::string locked = Backup("locked", "Locked", 600000000, true);
  const std::string vanishing = Backup("gone", "Gone", 500000000);
  page_->LoadBackupList("");
  TkListItems* items = page_->lvBackupList->Items();
  ASSERT_EQ(items->Count(), 3);

  page_->lvBackupList->SetSelected(items->Item(1));
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0], "Please uncheck the \"Encrypt local backup\" on iTunes to start the scan.");
  EXPECT_TRUE(results_.empty());

  DeleteFolder(ExcludeTrailingPathDelimiter(vanishing));
  page_->lvBackupList->SetSelected(items->Item(2));
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(answers_->texts.size(), 2u);
  EXPECT_EQ(answers_->texts[1], "The selected backup does not exist. Please select another one.");
  EXPECT_EQ(items->Count(), 2);

  page_->lvBackupList->SetSelected(items->Item(0));
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], plain);
  EXPECT_FALSE(results_from_device_);
  EXPECT_EQ(ScanSource, 2);
}

// The start page by keyboard: the backup tab gives its list the keys; Tab walks on to SCAN, the
// title bar, the tabs and back to the list, Shift+Tab back; Return scans the backup chosen with
// the arrow keys, and the list wears the accent frame meanwhile, whole around its rows.
TEST_F(BackupListTest, TabWalksTheStartPageAndReturnScansTheChosenBackup) {
  Backup("newer", "Newer", 700000000);
  const std::string older = Backup("older", "Older", 600000000);
  page_->LoadBackupList("");
  page_->btnFromBackupPageClick(page_->btnFromBackupPage);
  Pump();
  const auto held = [this] { return form_->KeyboardControl() != nullptr ? form_->KeyboardControl()->Name() : ""; };
  std::vector<std::string> walked;
  for (int i = 0; i < 10; ++i) {
    Key(VK_TAB, "\t");
    walked.push_back(held());
  }
  // The title bar's buttons as they stand: "Like" left of the options button.
  EXPECT_EQ(walked,
            (std::vector<std::string>{"btnScanBackup", "btnLike", "btnSetting", "btnMin", "btnMax", "btnClose",
                                      "btnFromDevicePage", "btnFromBackupPage", "btnFixiOSPage", "lvBackupList"}));
  KeyDown(VK_SHIFT);
  Key(VK_TAB, "\t");
  KeyUp(VK_SHIFT);
  EXPECT_EQ(held(), "btnFixiOSPage");
  Key(VK_TAB, "\t");
  ASSERT_EQ(held(), "lvBackupList");
  Pump();
  EXPECT_EQ(PixelAt(page_->lvBackupList, 0, page_->lvBackupList->Height() / 2), ColorToRGB(kFocusMarkColour))
      << "the list wears the accent frame";
  const TRect rows = page_->lvBackupList->FocusMarkRect();
  for (const TPoint p :
       {TPoint{rows.Left, rows.Top + rows.Height() / 2}, TPoint{rows.Right - 1, rows.Top + rows.Height() / 2},
        TPoint{rows.Left + rows.Width() / 2, rows.Top}, TPoint{rows.Left + rows.Width() / 2, rows.Bottom - 1}}) {
    EXPECT_EQ(PixelAt(page_->lvBackupList, p.X, p.Y), ColorToRGB(kFocusMarkColour))
        << "on all four sides of the rows: " << p.X << ", " << p.Y;
  }
  Key(VK_DOWN);
  Key(VK_RETURN, "\r");
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], older);
}

TEST(BackupRecOrder, LaterFirstThenNamesWithoutRegardToCase) {
  const struct {
    TBackupRec a;
    TBackupRec b;
    int result;
  } cases[] = {
      {{"", "a", 2.0, ""}, {"", "b", 1.0, ""}, -1},
      {{"", "a", 1.0, ""}, {"", "b", 2.0, ""}, 1},
      {{"", "Anna", 1.0, ""}, {"", "ben", 1.0, ""}, -1},
      {{"", "anna", 1.0, ""}, {"", "ANNA", 1.0, ""}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareBackupRecs(c.a, c.b), c.result) << c.a.DeviceName << " " << c.b.DeviceName;
}

}  // namespace

namespace {

TEST_F(StartPageTest, TrustPageFollowsTheSizeAndComesBackToItsDesignPositions) {
  page_->SetAlign(alNone);
  struct TCase {
    int width;
    int height;
    int title_left;
    int title_top;
    int image_top;
  } cases[] = {
      // q = (800 / 589 - 1) / 2 + 1; lefts grow with 1200 / 898 from 1000 pixels on.
      {1200, 800, 246, 70, 215},
      {898, 589, 184, 59, 182},
      {950, 700, 184, 65, 200},   // narrower than 1000: the design lefts
      {898, 400, 184, 65, 200},   // below 80 % of the design height: nothing moves
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    page_->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(page_->Label_title->Left(), c.title_left);
    EXPECT_EQ(page_->img1->Left(), c.width >= 1000 ? c.title_left - 80 : 120);
    EXPECT_EQ(page_->Label_title->Top(), c.title_top);
    EXPECT_EQ(page_->Image_trust->Top(), c.image_top);
    EXPECT_EQ(page_->btnBackupDev->Left(), (c.width - page_->btnBackupDev->Width()) / 2);
    // The page texts and device names stay centred with the pictures and buttons.
    for (TControl* text : CentredTexts(*page_)) {
      SCOPED_TRACE(text->Name());
      EXPECT_EQ(text->Left(), (c.width - text->Width()) / 2);
    }
  }
}

}  // namespace

namespace {

// The tabs lay their captions out alike: each on one line while the strip has room for that
// (English at the design size and maximised), else each on two lines of about equal width (a
// language half as long again); the strip grows with the frame, the top line beside it; a
// device's name stays below the text that introduces it when the frame grows.
TEST_F(StartPageTest, TheTabsLayTheirCaptionsOutAlikeAndFollowTheFrame) {
  page_->SetAlign(alNone);
  TSkImageButton* const tabs[] = {page_->btnFromDevicePage, page_->btnFromBackupPage, page_->btnFixiOSPage};
  // The lines of a tab's caption, painted: each line's text width. Ink is what is lighter than
  // the tab's dark face, right of its icon, below the selected face's light top edge; the rows of
  // one line lie a few pixels apart at most.
  const auto lines = [](TSkImageButton* tab) {
    TSkBitmap bitmap(tab->Width(), tab->Height());
    tab->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
    const auto ink = [&](int x, int y) {
      const COLORREF p = bitmap.Canvas()->Pixels(x, y);
      return std::max({GetRValue(p), GetGValue(p), GetBValue(p)}) > 0x70;
    };
    const int text_left = tab->IconOffset() + 40;
    std::vector<std::pair<int, int>> rows;  // per row with ink: its first and last column
    std::vector<int> ys;
    for (int y = 12; y < tab->Height(); ++y) {
      int first = -1, last = -1;
      for (int x = text_left; x < tab->Width(); ++x) {
        if (!ink(x, y)) continue;
        if (first < 0) first = x;
        last = x;
      }
      if (first < 0) continue;
      rows.emplace_back(first, last);
      ys.push_back(y);
    }
    std::vector<int> widths;
    int first = 0, last = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == 0 || ys[i] - ys[i - 1] > 3) {
        if (i > 0) widths.push_back(last - first + 1);
        first = rows[i].first;
        last = rows[i].second;
      } else {
        first = std::min(first, rows[i].first);
        last = std::max(last, rows[i].second);
      }
    }
    if (!rows.empty()) widths.push_back(last - first + 1);
    return widths;
  };
  const auto expect_layout = [&](int width, bool one_line) {
    SCOPED_TRACE(std::to_string(width) + (one_line ? " one line" : " balanced"));
    page_->SetBounds(0, 0, width, 589);
    Pump();
    int strip_right = 0;
    for (TSkImageButton* tab : tabs) {
      SCOPED_TRACE(tab->Caption());
      const std::vector<int> widths = lines(tab);
      ASSERT_FALSE(widths.empty());
      EXPECT_FALSE(tab->FoundTextEllipsis());
      if (one_line) {
        EXPECT_EQ(widths.size(), 1u);
      } else if (widths.size() == 2) {
        // About equal lines: the longer one far shorter than the caption on one line (a lone
        // short word below a long line is not).
        EXPECT_LE(4 * std::max(widths[0], widths[1]), 3 * TextWidthOf(tab->Font(), tab->Caption()));
      } else {
        EXPECT_EQ(widths.size(), 1u) << "a caption of one word keeps one line";
      }
      strip_right = tab->Left() + tab->Width();
    }
    // The strip takes the frame's width less the top line's share, as at the design size.
    EXPECT_GE(strip_right, width * 830 / 898 - 10);
    EXPECT_LE(strip_right, width);
    EXPECT_EQ(page_->ImgTopLine->Left(), strip_right - 10);
    EXPECT_EQ(page_->ImgTopLine->Left() + page_->ImgTopLine->Width(), width);
    EXPECT_EQ(tabs[1]->Left(), tabs[0]->Left() + tabs[0]->Width() - 70);
    EXPECT_EQ(tabs[2]->Left(), tabs[1]->Left() + tabs[1]->Width() - 70);
  };
  expect_layout(898, true);
  expect_layout(1280, true);
  // A language half as long again.
  std::vector<std::string> english;
  for (TSkImageButton* tab : tabs) {
    english.push_back(tab->Caption());
    tab->SetCaption(LongerText(tab->Caption(), 50));
  }
  LayoutTabs(*page_);
  expect_layout(898, false);
  expect_layout(1280, true);
  for (int i = 0; i < 3; ++i) tabs[i]->SetCaption(english[static_cast<std::size_t>(i)]);
  expect_layout(898, true);

  // Maximised, the device's name keeps right below its text (grown with it) as at the design size.
  const auto name_gap = [&] {
    return page_->lblConnDevName->Top() - (page_->lblConnDevTitle->Top() + page_->lblConnDevTitle->Height());
  };
  page_->SetBounds(0, 0, 898, 589);
  const int gap = name_gap();
  page_->SetBounds(0, 0, 1280, 771);
  EXPECT_EQ(name_gap(), gap) << "the name drifts away from its text";
  EXPECT_GT(page_->lblConnDevTitle->Top(), page_->ImgConnDevIcon->Top() + page_->ImgConnDevIcon->Height() - 20);
}

// Whether a pixel's middle lies inside a closed outline (crossings of the row to its right).
bool InsideOutline(const std::vector<TPoint>& outline, int x, int y) {
  const double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const TPoint& a = outline[i];
    const TPoint& b = outline[j];
    if ((a.Y > py) == (b.Y > py)) continue;
    const double cross = a.X + (py - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y);
    if (px < cross) inside = !inside;
  }
  return inside;
}

// Each tab's icon and caption stand inside what shows of the tab, clear of the sides of the
// neighbours that may lie over it (which lies over which changes with the tab selected), at every
// width, with captions on one line and on two.
TEST_F(StartPageTest, EachTabsIconAndCaptionStandClearOfTheNeighboursThatMayLieOverIt) {
  page_->SetAlign(alNone);
  TSkImageButton* const tabs[] = {page_->btnFromDevicePage, page_->btnFromBackupPage, page_->btnFixiOSPage};
  // The room kept from what shows of the tab.
  constexpr int kRoom = 3;
  const auto expect_clear = [&](int width) {
    SCOPED_TRACE(width);
    page_->SetBounds(0, 0, width, 589);
    Pump();
    for (int i = 0; i < 3; ++i) {
      TSkImageButton* tab = tabs[i];
      SCOPED_TRACE(tab->Caption());
      const int over_left = i > 0 ? tabs[i - 1]->Left() + tabs[i - 1]->Width() - tab->Left() : 0;
      const int over_right = i < 2 ? tab->Left() + tab->Width() - tabs[i + 1]->Left() : 0;
      const std::vector<TPoint> outline = TabOutline(tab->Width(), tab->Height(), over_left, over_right, kRoom);
      TSkBitmap bitmap(tab->Width(), tab->Height());
      tab->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap.Canvas()->Handle()), 0);
      // Ink: what is lighter than the tab's dark face, below the selected face's light top edge.
      int ink = 0, outside = 0, first_x = -1, first_y = -1;
      for (int y = 12; y < tab->Height(); ++y)
        for (int x = 0; x < tab->Width(); ++x) {
          const COLORREF p = bitmap.Canvas()->Pixels(x, y);
          if (std::max({GetRValue(p), GetGValue(p), GetBValue(p)}) <= 0x70) continue;
          ++ink;
          if (InsideOutline(outline, x, y)) continue;
          if (outside++ == 0) first_x = x, first_y = y;
        }
      EXPECT_GT(ink, 100) << "no icon or caption";
      EXPECT_EQ(outside, 0) << "icon or caption on a neighbour's side, first at (" << first_x << ", " << first_y
                            << ")";
    }
  };
  for (int width : {898, 1000, 1280, 1600, 2560}) expect_clear(width);
  // A language half as long again: captions on two lines at the design size.
  for (TSkImageButton* tab : tabs) tab->SetCaption(LongerText(tab->Caption(), 50));
  LayoutTabs(*page_);
  for (int width : {898, 1280}) expect_clear(width);
}

// In a frame of any size the device page's content (picture, texts, SCAN) stands around the
// middle of the room under the tabs, as at the design size, and its texts grow with a larger
// frame, to half as large again at most; back at the design size all is as designed.
TEST_F(StartPageTest, TheContentStandsInTheMiddleOfTheRoomAndItsTextsGrowWithTheFrame) {
  page_->SetAlign(alNone);
  page_->SetBounds(0, 0, 898, 589);
  TControl* const content[] = {page_->ImgConnDevIcon, page_->lblConnDevTitle, page_->lblConnDevName,
                               page_->btnBackupDev};
  std::vector<TRect> designed;
  for (TControl* c : content) designed.push_back(c->BoundsRect());
  const int design_font = page_->lblConnDevTitle->Font()->Height();
  struct TCase {
    int width, height;
  } cases[] = {{898, 589}, {1000, 700}, {1600, 874}, {2560, 1574}, {3840, 2134}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    page_->SetBounds(0, 0, c.width, c.height);
    const int room = c.height - page_->PageNote->Top();
    int top = room, bottom = 0;
    for (TControl* control : content) {
      top = std::min(top, control->Top());
      bottom = std::max(bottom, control->Top() + control->Height());
    }
    const int middle = (top + bottom) / 2;
    EXPECT_GE(middle, room / 3);
    EXPECT_LE(middle, room * 2 / 3);
    EXPECT_GE(top, 0);
    EXPECT_LE(bottom, room);
    const int font = std::abs(page_->lblConnDevTitle->Font()->Height());
    EXPECT_GE(font, std::abs(design_font));
    EXPECT_LE(font, (std::abs(design_font) * 3 + 1) / 2);
    if (c.width >= 1600) {
      EXPECT_GT(font, std::abs(design_font)) << "the texts keep their small size";
    }
    // The texts stay whole on their line: as wide as their grown text needs.
    EXPECT_GE(page_->lblConnDevTitle->Width(), TextWidthOf(page_->lblConnDevTitle->Font(), page_->lblConnDevTitle->Caption()));
  }
  page_->SetBounds(0, 0, 898, 589);
  for (std::size_t i = 0; i < std::size(content); ++i) EXPECT_EQ(content[i]->BoundsRect(), designed[i]) << content[i]->Name();
  EXPECT_EQ(page_->lblConnDevTitle->Font()->Height(), design_font);
}

TEST_F(StartPageTest, UnknownEncryptionAsksAndOnlyContinueStartsTheBackup) {
  Plug([](TVirtualDeviceBuilder& b) { b.AddFault("CopyValue", 1, 100, std::string("WillEncrypt")); });
  answers_->answer = mrCancel;
  page_->btnBackupDevClick(page_->btnBackupDev);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0],
            "Please make sure your device is connected successfully and your iTunes backup is not encrypted.");
  EXPECT_EQ(page_->ActivePage(), page_->ptConnectDev);
  EXPECT_FALSE(DeviceBusy);

  answers_->answer = mrOk;
  page_->btnBackupDevClick(page_->btnBackupDev);
  EXPECT_EQ(page_->ActivePage(), page_->ptBackupDev);
  ASSERT_TRUE(BackupEnded());
  EXPECT_EQ(results_.size(), 1u);
}

TEST_F(BackupListTest, ScanOfAnEncryptedEarlierBackupMakesItTheDevicesCurrentOneAgain) {
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const std::string aside = Backup(id + "_20240101-101010", "Anna", 600000000, true);
  page_->LoadBackupList("");
  ASSERT_EQ(page_->lvBackupList->Items()->Count(), 1);
  page_->btnScanBackupClick(page_->btnScanBackup);
  ASSERT_EQ(answers_->texts.size(), 1u);
  EXPECT_EQ(answers_->texts[0], "Please uncheck the \"Encrypt local backup\" on iTunes to start the scan.");
  const std::string current = GetDefaultBackupDir() + id + "/";
  EXPECT_TRUE(IsBackupFolder(current));
  EXPECT_FALSE(FileExists(aside));
  EXPECT_EQ(page_->lvBackupList->Items()->Item(0)->SubItems()->Strings(1), current);
  EXPECT_TRUE(results_.empty());
}

TEST_F(BackupListTest, AnEncryptedEarlierBackupSwappedInLeavesTheNewerOneToTheCleanupAndTheList) {
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const auto own = [](TBackupBuilder& b) { b.Device().ExtraInfo.push_back({GetBackupVersionKey(), "1.0.0.1"}); };
  Backup(id + "_20240101-101010", "Anna January", 600000000, true, own);
  page_->LoadBackupList("");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"Anna January [encrypted]"}));
  // The device's newer backup comes about while the list is shown.
  Backup(id, "Anna March", 700000000, false, own);

  page_->btnScanBackupClick(page_->btnScanBackup);
  const std::string dir = GetDefaultBackupDir();
  std::string name;
  ReadBackupSummary(dir + id, name, nullptr, nullptr, nullptr);
  ASSERT_EQ(name, "Anna January");
  CleanWorkFolders({"", "", dir}, {});

  // The newer backup is still there, aside, and the list offers both.
  std::vector<std::string> folders;
  ListFiles(dir, folders, 1, false, "");
  ASSERT_EQ(folders.size(), 2u);
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    ReadBackupSummary(folder, name, nullptr, nullptr, nullptr);
    names.push_back(name);
    EXPECT_TRUE(IsCompleteBackup(folder)) << folder;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Anna January", "Anna March"}));
  page_->LoadBackupList("");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Anna March", "Anna January [encrypted]"}));
}

TEST_F(BackupListTest, TheListShowsEveryBackupTheCleanupKeeps) {
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const auto own = [](TBackupBuilder& b) { b.Device().ExtraInfo.push_back({GetBackupVersionKey(), "1.0.0.1"}); };
  const auto undated = [own](TBackupBuilder& b) {
    own(b);
    b.Device().LastBackupDate.reset();
  };
  const auto unfinished = [own](TBackupBuilder& b) {
    own(b);
    b.Device().SnapshotState = "new";
  };
  using TEdit = std::function<void(TBackupBuilder&)>;
  const struct {
    const char* what;
    std::int64_t current_date;
    TEdit current_edit;
    std::int64_t aside_date;
    TEdit aside_edit;
    std::vector<std::string> rows;
  } cases[] = {
      {"current newer", 700000000, own, 600000000, own, {"current"}},
      {"current as new", 600000000, own, 600000000, own, {"current"}},
      {"current half-written after a crash", 700000000, unfinished, 600000000, own, {"current", "aside"}},
      {"current older after a swap", 600000000, own, 700000000, own, {"aside", "current"}},
      {"current without a date", 700000000, undated, 600000000, own, {"current", "aside"}},
      {"aside without a date", 700000000, own, 600000000, undated, {"aside", "current"}},
      {"aside of another program", 700000000, own, 600000000, {}, {"current", "aside"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = GetDefaultBackupDir();
    DeleteFolder(ExcludeTrailingPathDelimiter(dir));
    Backup(id, "current", c.current_date, false, c.current_edit);
    Backup(id + "_20240101-101010", "aside", c.aside_date, false, c.aside_edit);
    page_->LoadBackupList("");
    EXPECT_EQ(Rows(), c.rows);

    // What the clean-up keeps is exactly what the list shows.
    std::vector<std::string> listed;
    for (int i = 0; i < page_->lvBackupList->Items()->Count(); ++i) {
      listed.push_back(ExcludeTrailingPathDelimiter(page_->lvBackupList->Items()->Item(i)->SubItems()->Strings(1)));
    }
    CleanWorkFolders({"", "", dir}, {});
    std::vector<std::string> kept;
    ListFiles(dir, kept, 1, false, "");
    for (std::string& folder : kept) folder = ExcludeTrailingPathDelimiter(folder);
    std::sort(listed.begin(), listed.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, listed);
  }
}

}  // namespace
