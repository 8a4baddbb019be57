// The main window's start-up, its two pools and their jobs, and the retry of the device library
// while it is missing.
#include "controls/page_note.h"
#include "device/backup_folder.h"
#include "device/device_monitor.h"
#include "device/itunes_environment.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/product_options.h"
#include "foundation/system_folders.h"
#include "foundation/system_helpers.h"
#include "foundation/thread_pool.h"
#include "foundation/updater.h"
#include "foundation/usage_statistics.h"
#include "foundation/version_info.h"
#include "foundation/work_folders.h"
#include "platform/base/command_line.h"
#include "platform/base/errors.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/thread.h"
#include "ui/device_event_target.h"
#include "ui/exit_cleanup.h"
#include "ui/main_form.h"
#include "ui/results_page.h"
#include "ui/start_page.h"
#include "ui/work_data.h"

void TFormTovalinMain::FormCreate(TObject*) {
  // A deliberate failure, to see a crash report being made.
  if (FindCmdLineSwitch("testbug")) throw Exception("test bug report");
  const bool program = start_ == TMainFormStart::Program;
  const bool devices = start_ != TMainFormStart::FormOnly;
  if (program && !IsWow64()) RestoreiTunesModuleRegistry();
  Repairing = false;
  SetLogMaxSize(10);
  WriteLog("starting ...");
  if (program) {
    LoadProductOptions();
    ExeVersion = GetFileVersionText(GetExecutablePath(), 3);
    WriteLog("Version:" + ExeVersion);
    LoadStatisticLib(kStatisticLibraryName);
    CallSetStatParam(kProductId, ExeVersion, PartnerId, kUsageStatisticsAddress);
    CountUsage(1);
    CountUsageEx(2);
  }
  CreatePages();
  SetCaption(GetAppTitle());
  if (devices) StartPools();
  SetLanguage("");
  if (program) {
    PostJob(6, nullptr);
    PostJob(8, nullptr);
    SendActiveUserPing();
  }
  if (devices) StartDeviceLists();
  // Only a missing or too old device library is retried; a failed subscription is not.
  if (program && !SubscribeDevices() && !library_bound_) CheckiTunes->SetEnabled(true);
  if (FHomePage != nullptr) FHomePage->RefreshForITunes();
  if (program) RunUpdater(false);
}

void TFormTovalinMain::StartPools() {
  FJobPool = std::make_unique<TQuickThreadPool>();
  FJobPool->SetWorkEnv([this](TQuickThreadPool* s, TWorkDataObj* w, TPoolThread* t) { JobWorker(s, w, t); });
  FJobPool->SetThreadCount(2);
  // The device threads post to the window: its handle exists before the first event can come.
  HandleNeeded();
  device_target_ = MakeDeviceEventTarget(Handle());
  FDevicePool = std::make_unique<TQuickThreadPool>();
  // The worker holds the target, not the window, so a worker finishing an item while the
  // window goes never touches it.
  FDevicePool->SetWorkEnv([target = device_target_](TQuickThreadPool*, TWorkDataObj* w, TPoolThread* t) {
    DeliverDeviceJob(*target, w, t);
  });
  FDevicePool->SetThreadCount(1);
}

void TFormTovalinMain::StartDeviceLists() {
  mobile_device_ = std::make_unique<TMobileDevice>();
  mobile_device_->OnDeviceConnected = [this](TObject* s, TAMoblieDevice* d) { DeviceConnected(s, d); };
  mobile_device_->OnDeviceDisconnected = [this](TObject* s, TAMoblieDevice* d) { DeviceDisconnected(s, d); };
  mobile_device_->OnDeviceNotReady = [this](TObject* s, TAMoblieDevice* d) { DeviceNotReady(s, d); };
  mobile_device_->OnNotReadyDeviceRemoved = [this](TObject* s, TAMoblieDevice* d) { NotReadyDeviceRemoved(s, d); };
  GlobalMobileDevice = mobile_device_.get();
  restore_mode_device_ = std::make_unique<TRestoreModeDevice>();
  restore_mode_device_->OnDeviceConnected = [this](TObject* s, TARestoreModeDevice* d) { RestoreDeviceConnected(s, d); };
  restore_mode_device_->OnDeviceDisconnected = [this](TObject* s, TARestoreModeDevice* d) {
    RestoreDeviceDisconnected(s, d);
  };
  GlobalRestoreModeDevice = restore_mode_device_.get();
  // The results page finds the device a recovery writes to.
  if (FShowPage != nullptr) FShowPage->DeviceMonitor = mobile_device_.get();
}

void TFormTovalinMain::StopDevicesAndPools() {
  // The lists go first and wait for a delivery still running, so no handler runs on a window
  // that is going.
  restore_mode_device_.reset();
  mobile_device_.reset();
  if (device_target_) CloseDeviceEventTarget(*device_target_);
  FDevicePool.reset();
  FJobPool.reset();
  // A device worker asleep in a busy period ends now.
  DeviceBusy.Wake();
}

bool TFormTovalinMain::PrepareDeviceLibrary() {
  std::string folder;
  GetiTunesDir(folder);
  if (folder.empty() || !DirectoryExists(folder) || !FileExists(JoinPath(folder, kITunesFile))) return false;
  CheckiTunesVer();
  return InitialModule();
}

bool TFormTovalinMain::SubscribeDevices() {
  library_bound_ = PrepareDeviceLibrary() && IsiTunesVersionSupported();
  if (!library_bound_) return false;
  WriteLog("Subscribe...");
  if (!mobile_device_ || !mobile_device_->Subscribe()) return false;
  ITunesReady = true;
  WriteLog("Subscribe ok.");
  if (restore_mode_device_->Subscribe()) WriteLog("Restore Subscribe ok.");
  return true;
}

void TFormTovalinMain::CheckiTunesTimer(TObject*) {
  CheckiTunes->SetEnabled(false);
  WriteLog("InitialModule...");
  if (SubscribeDevices()) {
    // The timer stays off for good.
    if (FHomePage != nullptr) FHomePage->RefreshForITunes();
    return;
  }
  CheckiTunes->SetEnabled(true);
}

void TFormTovalinMain::PostJob(int job, void* data) {
  if (!FJobPool) return;
  auto item = std::make_unique<TWorkData>();
  item->Job = job;
  item->Data = data;
  FJobPool->AddWork(std::move(item));
}

void TFormTovalinMain::PostDeviceJob(int job, void* data) {
  if (!FDevicePool) return;
  auto item = std::make_unique<TWorkData>();
  item->Job = job;
  item->Data = data;
  FDevicePool->AddWork(std::move(item));
}

void TFormTovalinMain::JobWorker(TQuickThreadPool*, TWorkDataObj* work, TPoolThread*) {
  try {
    const auto* item = dynamic_cast<TWorkData*>(work);
    if (item == nullptr) return;
    switch (item->Job) {
      case 5:
        // There is no taskbar object on this system, so this job is never queued.
        break;
      case 6: {
        TCleanupFolders folders;
        // Only looked at: a start that runs no repair leaves no work folder behind.
        folders.FixOSDir = FixOSDirPath();
        folders.ThumbDir = GetProgramWriteDir() + "Thumb";
        folders.BackupDir = GetDefaultBackupDir();
        CleanWorkFolders(folders, [] { return DeviceBusy.load(); });
        break;
      }
      case 8:
        WriteLog("CheckiTunesEnvironment ...");
        WriteLog(StartAppleMobileDeviceService() ? "CheckiTunesEnvironment ok." : "CheckiTunesEnvironment failed.");
        break;
      default:
        break;
    }
  } catch (...) {
    WriteLog("BK Exception:" + CurrentExceptionMessage());
  }
}
