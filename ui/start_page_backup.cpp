// The start page's device backup: SCAN, the backup thread, its progress, STOP and the end.
#include <chrono>
#include <mutex>
#include <thread>

#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "device/backup_folder.h"
#include "device/backup_rotation.h"
#include "device/device_backup.h"
#include "device/device_monitor.h"
#include "device/mobile_device.h"
#include "device/plist_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "foundation/hoardex_thread.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/usage_statistics.h"
#include "platform/base/main_queue.h"
#include "platform/base/files.h"
#include "platform/base/sync_objects.h"
#include "platform/base/text.h"
#include "platform/vcl/forms.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/start_page.h"

// What the backup thread and the page share. The thread holds it as long as it runs, so it
// never touches a page that has gone; the page hears of progress only while it is not closing.
struct TFrameHalfPageForm::TBackupRun {
  TAMoblieDevice* Device = nullptr;  // stays valid after it leaves (the device list keeps it)
  std::string Udid;
  std::atomic<std::uint8_t> Result{0};  // 0 running, 1 succeeded, 2 failed
  std::mutex Lock;
  std::string Dir;  // after a success: the new backup's folder, with a trailing "/"
  TEvent Done{true, false};
  std::function<void(int percent)> OnProgress;  // main thread only
};

namespace {

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The message with "%s" replaced by the text.
std::string FormatOne(const std::string& message, const std::string& text) {
  const std::size_t at = message.find("%s");
  return at == std::string::npos ? message : message.substr(0, at) + text + message.substr(at + 2);
}

}  // namespace

std::uint8_t TFrameHalfPageForm::BackupResult() const { return FBackup ? FBackup->Result.load() : 0; }

std::string TFrameHalfPageForm::BackupDir() const {
  if (!FBackup) return {};
  std::lock_guard guard(FBackup->Lock);
  return FBackup->Dir;
}

bool TFrameHalfPageForm::CheckWillEncrypt() {
  TAMoblieDevice* device = CurrentDevice();
  if (device == nullptr) return true;
  TPlistPtr value(device->CopyValueAsPlist("WillEncrypt", "com.apple.mobile.backup"));
  if (!value) value.reset(device->CopyValueAsPlist("WillEncrypt", "com.apple.mobile.backup"));
  if (!value) {
    WriteLog("Get WillEncrypt is null");
    return ShowMsgBox(FWillEncryptUnknown, "", MsgBoxShowCancel, FContinue, FCancel, true) != mrOk;
  }
  std::uint8_t encrypts = 0;
  if (cdlapi_plist_get_node_type(value.get()) == CDL_PLIST_BOOLEAN) cdlapi_plist_get_bool_val(value.get(), &encrypts);
  if (encrypts != 0) {
    ShowEncryptHelpBox(FUnCheck);
    return true;
  }
  return false;
}

void TFrameHalfPageForm::btnBackupDevClick(TObject*) {
  TAMoblieDevice* device = CurrentDevice();
  if (device == nullptr) return;
  // A stopped backup still puts the earlier one back: a second one waits until it has.
  if (FBackup) return;
  const TDeviceDetailInfo info = device->DetailInfo();
  FBackupDeviceName = info.DeviceName;
  if (CheckWillEncrypt()) return;

  ScanAbortFlag = 0;
  FStopState = 0;
  auto run = std::make_shared<TBackupRun>();
  // The target is the device object the page shows, known by its UDID from here on.
  run->Device = device;
  run->Udid = info.UniqueDeviceID;
  run->OnProgress = [this](int percent) { BackupProgress(nullptr, percent); };
  FBackup = run;
  Timer->SetEnabled(true);
  lblBakDevName->SetCaption(lblConnDevName->Caption());
  FBackupUDID = info.UniqueDeviceID;
  SetIOSVersionFlag(info.ProductVersion);

  DeviceBusy = true;
  ShowPage(ptBackupDev);
  PB->SetPosition(static_cast<int>(ScaleProgress(ProgressTotal{PB->Max()}, ProgressPart{5}, ProgressWhole{100})));
  lblBakProgress->SetCaption("5%");
  EnableModeButtons(false);
  FrameResize(this);
  EnableTitleButtons(false);
  THoardexThread::Create(this, [run](THoardexThread*, TFrame*, int) { DoBackup(run, nullptr); }, 0);
  CountUsage(20);
  CountUsageEx(21);
}

void TFrameHalfPageForm::DoBackup(const std::shared_ptr<TBackupRun>& run, TFrameHalfPageForm*) {
  WriteLog("DoBackup " + run->Udid);
  const std::optional<std::string> name = DeviceBackupFolderName(run->Udid);
  std::string backup_dir;
  std::string aside;
  bool moved = false;
  bool done = false;
  try {
    backup_dir = GetDefaultBackupDir();
    if (!name) {
      WriteLog("Backup: the device id cannot name a folder; no backup is made");
    } else if (backup_dir.empty()) {
      WriteLog("Backup: there is no backup folder");
    } else if (MoveBackupAside(backup_dir, *name, aside)) {
      moved = true;
      const std::weak_ptr<TBackupRun> weak = run;
      const int code = BackupDevice(
          run->Device, backup_dir,
          [weak](TDeviceBackupRestore*, int percent) {
            if (auto r = weak.lock(); r && r->OnProgress) r->OnProgress(percent);
          },
          nullptr);
      const std::string folder = IncludeTrailingPathDelimiter(backup_dir) + *name;
      if (code == 0 && IsBackupFolder(folder)) {
        std::lock_guard guard(run->Lock);
        run->Dir = IncludeTrailingPathDelimiter(folder);
        done = true;
      } else {
        WriteLog("Backup failed: 0x" + IntToHex(static_cast<std::uint32_t>(code), 8));
      }
    }
  } catch (const std::exception& e) {
    WriteLog(std::string("DoBackup: ") + e.what());
  }
  // Whatever ended the run, the device's earlier backup is back under its name unless the
  // fresh one is there.
  if (!done && moved && name) {
    try {
      PutBackupBack(backup_dir, *name, aside);
    } catch (const std::exception& e) {
      WriteLog(std::string("DoBackup: ") + e.what());
    }
  }
  run->Result = done ? 1 : 2;
  DeviceBusy = false;
  run->Done.SetEvent();
}

void TFrameHalfPageForm::BackupProgress(TDeviceBackupRestore*, int percent) {
  if (FClosing) return;
  const int max = PB->Max();
  const int target = static_cast<int>(ScaleProgress(ProgressTotal{max}, ProgressPart{percent}, ProgressWhole{100}));
  if (target < PB->Position()) return;
  while (PB->Position() < target && !FClosing) {
    PB->SetPosition(PB->Position() + 1);
    lblBakProgress->SetCaption(std::to_string(std::min(100, 100 * PB->Position() / std::max(max, 1))) + "%");
    Application().ProcessMessages();
    SleepMs(ProgressStepMs);
  }
}

void TFrameHalfPageForm::TimerTimer(TObject*) {
  if (!FBackup) {
    Timer->SetEnabled(false);
    return;
  }
  const std::uint8_t result = FBackup->Result;
  if (result == 0 || FStopState == -1) return;
  WriteLog("DoBackup ok." + std::to_string(result));
  Timer->SetEnabled(false);
  EnableModeButtons(true);
  if (FormTovalinMain != nullptr) FormTovalinMain->ClearTaskbarProgress();
  const std::string dir = BackupDir();
  FBackup->OnProgress = nullptr;
  FBackup.reset();
  if (result == 1) {
    while (PB->Position() < PB->Max()) {
      PB->SetPosition(PB->Position() + 1);
      Application().ProcessMessages();
      SleepMs(FinalStepMs);
    }
    ScanSource = 1;
    ShowResultsPage(dir, true);
  } else if (FStopState != 1) {
    TMobileDevice* devices = GlobalMobileDevice;
    if (devices == nullptr || devices->IndexOfUDID(FBackupUDID) < 0) {
      CountUsage(102);
      CountUsageEx(103);
      ShowMessage(FormatOne(FDiscon, FBackupDeviceName));
    } else {
      ShowMessage(FAnalFail);
    }
    EnableTitleButtons(true);
  }
  ShowPage(CurrentDevice() != nullptr ? ptConnectDev : ptNoDev);
}

void TFrameHalfPageForm::btnBackupStopClick(TObject*) {
  CountUsage(22);
  CountUsageEx(23);
  if (ConfirmStopBackup()) EnableTitleButtons(true);
}

bool TFrameHalfPageForm::ConfirmStopBackup() {
  FStopState = -1;
  if (ShowMsgBox(FAreYouSure, "", MsgBoxShowCancel, FStop, FCancel, true) != mrOk) {
    FStopState = 0;
    return false;
  }
  // The backup's own worker ends the tool it started as soon as it sees the flag; no other
  // program's process is touched.
  ScanAbortFlag = 1;
  FStopState = 1;
  EnableModeButtons(true);
  ShowPage(ptConnectDev);
  return true;
}

void TFrameHalfPageForm::CancelBackupForClose() {
  if (!FBackup) return;
  const std::shared_ptr<TBackupRun> run = FBackup;
  run->OnProgress = nullptr;
  FClosing = true;
  FStopState = 1;
  ScanAbortFlag = 1;
  WriteLog("Backup stopped: the window closes");
  // The worker's progress calls wait for the main thread; they run (and do nothing) here.
  while (!run->Done.IsSet()) {
    PumpMainThreadQueue();
    run->Done.WaitFor(20);
  }
  PumpMainThreadQueue();
  Timer->SetEnabled(false);
  FBackup.reset();
}
