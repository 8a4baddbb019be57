// devicecheck: binds the device library as the program does, follows devices in normal, DFU
// and recovery mode, and prints what the device layer sees of each: identity values,
// applications, the media area and an optional download; on request it backs the first device
// up through the backup tool into the default backup folder, and writes a note to it.
//
//   devicecheck [--seconds N] [--list DEVICE_PATH] [--download DEVICE_PATH LOCAL_FILE]
//               [--backup] [--sync-note TITLE]
//
// Runs N seconds (default 120). Without TOVALIN_VIRTUAL_DEVICE it works with real devices
// through usbmuxd; the library's own lines go to the log beside the program (devicecheck.log).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/backup_folder.h"
#include "device/device_backup.h"
#include "device/device_monitor.h"
#include "device/icloud_check.h"
#include "device/directory_access.h"
#include "device/mobile_device.h"
#include "device/mobile_device_library.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/devicebackup/cdx_mobilesync.h"

namespace {

// Empty text stands for a step that was not asked for: no download while download_from is empty,
// no note while sync_note is empty. main keeps the one instance alive until the worker thread has
// been joined, so the handlers and the worker may hold references to it.
struct TOptions {
  int seconds = 120;
  std::string list = "/";
  std::string download_from, download_to;
  bool backup = false;
  std::string sync_note;
};

// Lines come from the main thread, from device notifications and from the backup worker. Print
// holds this lock over both the write and the flush, so two lines do not mix.
std::mutex print_lock;

void Print(const std::string& line) {
  std::lock_guard<std::mutex> guard(print_lock);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string ThreadNote() { return IsMainThread() ? " [main thread]" : " [notification thread]"; }

// Runs inside the connect handler, so a slow download here delays the start of the backup worker
// for the same device. Without a media area it returns early, and the folder listing and the
// download are both left out.
void Describe(TAMoblieDevice* device, const TOptions& options) {
  const TDeviceDetailInfo info = device->DetailInfo();
  Print("  DeviceName      " + info.DeviceName);
  Print("  ProductType     " + info.ProductType + " (" + info.DeviceClass + ")");
  Print("  ProductVersion  " + info.ProductVersion + " " + info.BuildVersion);
  Print("  SerialNumber    " + info.SerialNumber);
  Print("  UniqueDeviceID  " + info.UniqueDeviceID);
  Print("  UniqueChipID    " + info.UniqueChipID);
  std::vector<std::string> apps;
  // The number printed is what GetApplications returns, while the names come from the list it
  // fills; at most the first five are shown.
  Print("  user applications: " + std::to_string(device->GetApplications(apps, false)));
  for (std::size_t i = 0; i < apps.size() && i < 5; ++i) Print("    " + apps[i]);
  std::unique_ptr<TMediaDirectory> media = device->GetMediaDir();
  if (!media) {
    Print("  the media area does not open (see the log)");
    return;
  }
  std::vector<std::string> folders;
  media->GetSubDirectories(options.list, folders);
  Print("  folders in " + options.list + ": " + std::to_string(folders.size()));
  for (const std::string& folder : folders) Print("    " + folder);
  if (!options.download_from.empty()) {
    // The size is asked for before the transfer, so the line shows it next to the result code even
    // when the download fails.
    const std::int64_t size = media->GetFileSize(options.download_from);
    const int result = media->DownloadFile(options.download_from, options.download_to, nullptr);
    Print("  download " + options.download_from + " (" + std::to_string(size) + " bytes) -> " +
          options.download_to + ": result " + std::to_string(result));
  }
}

// Backs the device up as the start page does (off the notification thread, events on the main
// thread), then writes the note; both once per run.
void BackupAndSync(TAMoblieDevice* device, const TOptions& options) {
  const TDeviceDetailInfo info = device->DetailInfo();
  if (options.backup) {
    // The device's version is handed over before IsIOS10OrLater is read for the message below.
    SetIOSVersionFlag(info.ProductVersion);
    const std::string folder = GetDefaultBackupDir();
    Print("backup into " + folder + info.UniqueDeviceID + (IsIOS10OrLater ? " (newer mode)" : " (pipe mode)"));
    const int result = BackupDevice(
        device, folder, [](TDeviceBackupRestore*, int percent) { Print("  backup " + std::to_string(percent) + "%"); },
        [](TDeviceBackupRestore*, int code) { Print("  backup finished: " + IntToHex(static_cast<std::uint32_t>(code), 8)); });
    // Result codes are printed as unsigned 32-bit values, so -1 shows as eight hexadecimal F
    // digits.
    Print("backup result " + IntToHex(static_cast<std::uint32_t>(result), 8) + "; a backup folder: " +
          (IsBackupFolder(folder + info.UniqueDeviceID) ? "yes" : "no"));
  }
  if (!options.sync_note.empty()) {
    if (TICloudCheck(device).IsSyncedWithICloud(3)) {
      Print("notes sync with iCloud: nothing is written");
      return;
    }
    // The note holds bare pointers into options and string literals, and the call gets the address
    // of a pointer to it. Both therefore have to stay alive until cdx_mobilesync_add_note returns.
    const NoteInfo note{"", "text/plain", options.sync_note.c_str(), "Written by devicecheck.", 0, 0, ""};
    const NoteInfo* record = &note;
    Print("sync note: result " + std::to_string(cdx_mobilesync_add_note(info.UniqueDeviceID.c_str(), &record)));
  }
}

int Usage() {
  std::fputs("usage: devicecheck [--seconds N] [--list DEVICE_PATH] [--download DEVICE_PATH LOCAL_FILE] [--backup] "
             "[--sync-note TITLE]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  // An option counts only when its values follow it. With "--download /a" alone, argc is 3 and i +
  // 2 < 3 fails for i = 1, so the argument falls through to Usage, as an unknown one does.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      options.seconds = std::atoi(argv[++i]);
    } else if (arg == "--list" && i + 1 < argc) {
      options.list = argv[++i];
    } else if (arg == "--download" && i + 2 < argc) {
      options.download_from = argv[++i];
      options.download_to = argv[++i];
    } else if (arg == "--backup") {
      options.backup = true;
    } else if (arg == "--sync-note" && i + 1 < argc) {
      options.sync_note = argv[++i];
    } else {
      return Usage();
    }
  }

  if (!InitialModule()) {
    Print("InitialModule failed: " + std::to_string(LastDeviceLibraryResult.load()));
    return 1;
  }
  Print("device library bound; backup tool: " + BackupToolPath());

  TMobileDevice devices;
  std::thread work;
  // work_started lets the first connected device alone start the worker: exchange returns false
  // once and true from then on. work_finished tells the main thread when it may stop pumping
  // events and join.
  std::atomic<bool> work_started{false};
  std::atomic<bool> work_finished{false};
  devices.OnDeviceConnected = [&](TObject*, TAMoblieDevice* d) {
    Print("device connected" + ThreadNote());
    Describe(d, options);
    if ((options.backup || !options.sync_note.empty()) && !work_started.exchange(true))
      work = std::thread([d, &options, &work_finished] {
        // The flag is set last, after the final event of the backup has been handed over; the main
        // thread keeps pumping its queue until it sees it.
        BackupAndSync(d, options);
        work_finished = true;
      });
  };
  devices.OnDeviceDisconnected = [](TObject*, TAMoblieDevice* d) {
    Print("device disconnected: " + d->DetailInfo().UniqueDeviceID + ThreadNote());
  };
  devices.OnDeviceNotReady = [](TObject*, TAMoblieDevice* d) {
    Print("device not ready (not trusted yet), device number " + std::to_string(d->Handle()->device_id) +
          ": tap Trust on the device" + ThreadNote());
  };
  devices.OnNotReadyDeviceRemoved = [](TObject*, TAMoblieDevice*) { Print("not-ready device left" + ThreadNote()); };
  TRestoreModeDevice restore_devices;
  restore_devices.OnDeviceConnected = [](TObject*, TARestoreModeDevice* d) {
    Print(std::string(d->Kind == 1 ? "DFU" : "recovery") + " device connected: ECID " + d->ECID + " serial " +
          d->SerialNumber + " product type " + std::to_string(d->ProductType) + ThreadNote());
  };
  restore_devices.OnDeviceDisconnected = [](TObject*, TARestoreModeDevice* d) {
    Print("restore-mode device disconnected: ECID " + d->ECID + ThreadNote());
  };
  // The globals and the handlers are in place before either Subscribe call, so a device reported
  // during the call finds them set. A failed subscription is printed and the run goes on with the
  // other one.
  GlobalMobileDevice = &devices;
  GlobalRestoreModeDevice = &restore_devices;
  Print(std::string("subscribe: ") + (devices.Subscribe() ? "ok" : "failed " + std::to_string(LastDeviceLibraryResult.load())));
  Print(std::string("restore subscribe: ") +
        (restore_devices.Subscribe() ? "ok" : "failed " + std::to_string(LastDeviceLibraryResult.load())));
  Print("waiting " + std::to_string(options.seconds) + " seconds for devices...");
  WaitAndPumpMainThreadQueue(0);
  // Ten passes for each requested second: the default of 120 gives 1200 calls with an argument of
  // 100.
  for (int waited = 0; waited < options.seconds * 10; ++waited) WaitAndPumpMainThreadQueue(100);
  // A backup that still runs is waited for (its events need the main thread).
  while (work.joinable() && !work_finished) WaitAndPumpMainThreadQueue(100);
  // A std::thread that is still joinable when destroyed ends the program, so the worker is joined
  // even when it has already finished.
  if (work.joinable()) work.join();
  Print("done: " + std::to_string(devices.GetCount()) + " device(s) connected");
  return 0;
}
