// The start page's device backup: SCAN, the backup thread, its progress, STOP and the end.
#include <chrono>
#include <mutex>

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
// Nothing of the backup waits for the main thread: its progress is queued there and the bar
// follows it on the page's timer, so the main thread may wait for the backup (closing) and
// may hold a question open (STOP) while the backup goes on.
struct TFrameHalfPageForm::TBackupRun {
  TAMoblieDevice* Device = nullptr;  // stays valid after it leaves (the device list keeps it)
  std::string Udid;
  std::atomic<std::uint8_t> Result{0};  // 0 running, 1 succeeded, 2 failed
  // The user stopped the backup or the window closes: whatever the tool wrote is no backup.
  std::atomic<bool> Stopped{false};
  std::mutex Lock;
  std::string Dir;  // after a success: the new backup's folder, with a trailing "/"
  TEvent Done{true, false};
  std::function<void(int percent)> OnProgress;  // main thread only
};

namespace {

// The message with "%s" replaced by the text.
std::string FormatOne(const std::string& message, const std::string& text) {
  const std::size_t at = message.find("%s");
  return at == std::string::npos ? message : message.substr(0, at) + text + message.substr(at + 2);
}

// How many bar units one tick of the timer moves at a pace of step_ms per unit (0: all).
int UnitsPerTick(int interval_ms, int step_ms) { return step_ms <= 0 ? 0 : std::max(1, interval_ms / step_ms); }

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
  FBarTarget = PB->Position();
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
      if (code == 0 && !run->Stopped && ScanAbortFlag == 0 && IsBackupFolder(folder)) {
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
  const int target = static_cast<int>(ScaleProgress(ProgressTotal{PB->Max()}, ProgressPart{percent}, ProgressWhole{100}));
  FBarTarget = std::max(FBarTarget, std::min(target, PB->Max()));
  // Without a pace the bar is where the backup is at once; otherwise the timer moves it.
  if (ProgressStepMs <= 0) StepBar(FBarTarget, 0);
}

void TFrameHalfPageForm::StepBar(int target, int units) {
  const int position = PB->Position();
  if (position >= target) return;
  PB->SetPosition(units <= 0 ? target : std::min(target, position + units));
  lblBakProgress->SetCaption(std::to_string(std::min(100, 100 * PB->Position() / std::max(PB->Max(), 1))) + "%");
}

void TFrameHalfPageForm::TimerTimer(TObject*) {
  const int interval = static_cast<int>(Timer->Interval());
  if (FFinalFill) {
    // The fresh backup is complete: the bar runs to its end, then the scan begins.
    StepBar(PB->Max(), UnitsPerTick(interval, FinalStepMs));
    if (PB->Position() < PB->Max()) return;
    FFinalFill = false;
    Timer->SetEnabled(false);
    ScanSource = 1;
    const std::string dir = std::move(FResultsDir);
    FResultsDir.clear();
    ShowResultsPage(dir, true);
    ShowPage(CurrentDevice() != nullptr ? ptConnectDev : ptNoDev);
    return;
  }
  if (!FBackup) {
    Timer->SetEnabled(false);
    return;
  }
  // The bar follows the backup, also while the stop question is open.
  if (FStopState != 1) StepBar(FBarTarget, UnitsPerTick(interval, ProgressStepMs));
  const std::uint8_t result = FBackup->Result;
  if (result == 0 || FStopState == -1) return;
  WriteLog("DoBackup ok." + std::to_string(result));
  EnableModeButtons(true);
  if (FormTovalinMain != nullptr) FormTovalinMain->ClearTaskbarProgress();
  const std::string dir = BackupDir();
  FBackup->OnProgress = nullptr;
  FBackup.reset();
  if (result == 1 && FStopState != 1) {
    FResultsDir = dir;
    FFinalFill = true;
    TimerTimer(Timer);
    return;
  }
  Timer->SetEnabled(false);
  if (result == 1) {
    // The backup was complete before the stop took effect: it stays, and no scan follows.
    WriteLog("The backup was complete when it was stopped; no scan follows.");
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
  if (FBackup) FBackup->Stopped = true;
  ScanAbortFlag = 1;
  FStopState = 1;
  EnableModeButtons(true);
  ShowPage(ptConnectDev);
  return true;
}

void TFrameHalfPageForm::CancelBackupForClose() {
  if (FFinalFill) {
    // The fresh backup is complete; the scan that would follow does not start.
    FFinalFill = false;
    FResultsDir.clear();
    Timer->SetEnabled(false);
  }
  if (!FBackup) return;
  const std::shared_ptr<TBackupRun> run = FBackup;
  run->OnProgress = nullptr;
  run->Stopped = true;
  FClosing = true;
  FStopState = 1;
  ScanAbortFlag = 1;
  WriteLog("Backup stopped: the window closes");
  // The worker ends the tool within a poll step and puts the earlier backup back; none of it
  // waits for this thread. Queued progress runs (and does nothing) meanwhile.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!run->Done.IsSet() && std::chrono::steady_clock::now() < limit) {
    PumpMainThreadQueue();
    run->Done.WaitFor(20);
  }
  PumpMainThreadQueue();
  if (!run->Done.IsSet()) WriteLog("The backup did not end in time.");
  Timer->SetEnabled(false);
  FBackup.reset();
}
