// The path from the device library's notifications to the pages: the device lists' events,
// the device pool's worker and the handler of the device-change message.
#include "device/device_monitor.h"
#include "device/mobile_device_library.h"
#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/thread_pool.h"
#include "foundation/usage_statistics.h"
#include "platform/base/exception_text.h"
#include "platform/base/utf.h"
#include "platform/win/message_loop.h"
#include "ui/device_event_target.h"
#include "ui/main_form.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/start_page.h"
#include "ui/work_data.h"

#include <mutex>

namespace {

// The message each device job posts, and back.
struct TDeviceJob {
  // The number a TWorkData carries in Job, and the WParam of the WM_DEVICE_CHANGE message it turns
  // into.
  int job;
  WPARAM event;
};
// Read in both directions: DeliverDeviceJob looks up the event by job, WMDeviceChange the job by
// event. Each job and each event may therefore stand here only once. Job 3 posts event 1; if that
// arrives during a busy period it becomes job 3 again.
constexpr TDeviceJob kDeviceJobs[] = {
    {3, 1}, {4, 0}, {13, 11}, {14, 10},
    // Not-ready events come back this way only when they arrived while the window was busy.
    {-1, static_cast<WPARAM>(-1)}, {-2, static_cast<WPARAM>(-2)},
};

std::string Udid(const TAMoblieDevice* device) { return device->DetailInfo().UniqueDeviceID; }

// The not-ready messages carry this number in place of a device pointer. A failing library call
// gives 0 and the message is still posted.
LPARAM ConnectionId(TAMoblieDevice* device) {
  try {
    return static_cast<LPARAM>(AMDeviceGetConnectionID(device->Handle()));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// The window the device pool posts to, until the window goes.
struct TDeviceEventTarget {
  // Guards window between the pool's worker, which posts, and the closing side. Once Close has
  // returned, no post is under way and none can follow.
  std::mutex lock;
  HWND window = nullptr;

  // PostMessage only queues the message and does not wait for its handling, so the lock is held
  // briefly and the worker cannot block on the window's thread here.
  void Post(WPARAM event, LPARAM data) {
    std::lock_guard<std::mutex> guard(lock);
    if (window != nullptr) PostMessage(window, WM_DEVICE_CHANGE, event, data);
  }
  void Close() {
    std::lock_guard<std::mutex> guard(lock);
    window = nullptr;
  }
};

std::shared_ptr<TDeviceEventTarget> MakeDeviceEventTarget(HWND window) {
  auto target = std::make_shared<TDeviceEventTarget>();
  target->window = window;
  return target;
}

void CloseDeviceEventTarget(TDeviceEventTarget& target) { target.Close(); }

// Jobs 3, 4, 13 and 14 (and not-ready events handed back) post their message once the busy
// period is over; other jobs do nothing.
void DeliverDeviceJob(TDeviceEventTarget& target, TWorkDataObj* work, TPoolThread* thread) {
  try {
    // Null work, or work of another type, gives null here and is ignored.
    const auto* item = dynamic_cast<TWorkData*>(work);
    if (item == nullptr) return;
    for (const TDeviceJob& job : kDeviceJobs) {
      if (job.job != item->Job) continue;
      // Sleeps until the busy period ends; a pool that stops wakes it for good.
      if (!DeviceBusy.WaitWhileSet([thread] { return thread != nullptr && thread->Stopped(); })) return;
      // The flag can be set again before the window gets to this message, so WMDeviceChange tests
      // it once more and hands the event back if need be. A stopped pool still posts when the flag
      // is clear.
      target.Post(job.event, reinterpret_cast<LPARAM>(item->Data));
      return;
    }
  } catch (...) {
    WriteLog("Device Exception:" + CurrentExceptionMessage());
  }
}

// Only logs and queues. The current device and the home page change later, when job 3 has come
// back to the window as event 1.
void TFormTovalinMain::DeviceConnected(TObject*, TAMoblieDevice* device) {
  const TDeviceDetailInfo info = device->DetailInfo();
  WriteLog("New device " + info.UniqueDeviceID + " connected.");
  WriteLog("DeviceClass " + info.DeviceClass);
  WriteLog("ProductType " + info.ProductType);
  WriteLog("ProductVersion " + info.ProductVersion);
  WriteLog("SerialNumber " + info.SerialNumber);
  WriteLog("ActivationState " + info.ActivationState);
  WriteLog("BasebandVersion " + info.BasebandVersion);
  WriteLog("BuildVersion " + info.BuildVersion);
  WriteLog("FirmwareVersion " + info.FirmwareVersion);
  WriteLog("ModelNumber " + info.ModelNumber);
  PostDeviceJob(3, device);
}

// The abort flag is set here and not in the message handler, because job 4 waits for the busy
// period to end and a running scan has to learn of the loss at once. The device itself is dropped
// from the form only when event 0 is handled.
void TFormTovalinMain::DeviceDisconnected(TObject*, TAMoblieDevice* device) {
  WriteLog(Udid(device) + " disconnected.");
  TAMoblieDevice* current = FCurDevice;
  if (current != nullptr) {
    TPageTab* page = PageNoteFrame->ActivePage();
    if (page == ptHomePage) {
      // On the home page only the loss of the current device aborts; on the page tested below it
      // is the recovery's target that counts, which need not be the current device.
      if (SameText(Udid(device), Udid(current))) ScanAbortFlag = 3;
    } else if (page == ptHoardexShow) {
      if (FShowPage != nullptr && FShowPage->IsRecoveryTarget(device)) ScanAbortFlag = 3;
    }
  }
  PostDeviceJob(4, device);
}

// Posted straight to the window, without the pool. Only when it meets a busy period does
// WMDeviceChange turn it into job -1 and send it through the pool.
void TFormTovalinMain::DeviceNotReady(TObject*, TAMoblieDevice* device) {
  PostMessage(Handle(), WM_DEVICE_CHANGE, static_cast<WPARAM>(-1), ConnectionId(device));
}

void TFormTovalinMain::NotReadyDeviceRemoved(TObject*, TAMoblieDevice* device) {
  PostMessage(Handle(), WM_DEVICE_CHANGE, static_cast<WPARAM>(-2), ConnectionId(device));
}

void TFormTovalinMain::RestoreDeviceConnected(TObject*, TARestoreModeDevice* device) {
  WriteLog(device->ECID + " connected.");
  PostDeviceJob(13, device);
}

void TFormTovalinMain::RestoreDeviceDisconnected(TObject*, TARestoreModeDevice* device) {
  WriteLog(device->ECID + " disconnected.");
  const TARestoreModeDevice* current = FCurRestoreDevice;
  // Unlike a normal-mode device, this one aborts with 2 and whatever page is active. It is matched
  // by ECID, not by address.
  if (current != nullptr && SameText(current->ECID, device->ECID)) ScanAbortFlag = 2;
  PostDeviceJob(14, device);
}

void TFormTovalinMain::DeviceJobWorker(TQuickThreadPool*, TWorkDataObj* work, TPoolThread* thread) {
  if (device_target_) DeliverDeviceJob(*device_target_, work, thread);
}

// WMDeviceChange takes this one as the successor when the current device leaves; null means there
// is none of this kind.
TAMoblieDevice* TFormTovalinMain::LastDevice() const {
  if (!mobile_device_) return nullptr;
  return mobile_device_->GetDevice(mobile_device_->GetCount() - 1);
}

TARestoreModeDevice* TFormTovalinMain::LastRestoreDevice() const {
  if (!restore_mode_device_) return nullptr;
  return restore_mode_device_->GetDevice(restore_mode_device_->GetCount() - 1);
}

namespace {

// A message can outlast the device it points to, so WMDeviceChange asks the list before it makes a
// device current. A null device or a missing list counts as not listed.
template <typename M, typename D>
bool Listed(const std::unique_ptr<M>& list, const D* device) {
  return device != nullptr && list && list->IndexOf(device) >= 0;
}

}  // namespace

void TFormTovalinMain::WMDeviceChange(TMessage& message) {
  // WParam is unsigned; the signed form lets -1 and -2 match their cases below.
  const auto event = static_cast<std::intptr_t>(message.WParam);
  // Event 10, for example, goes back as job 14, waits in DeliverDeviceJob and returns as event 10.
  // LParam travels unchanged, so a connection number also passes through the pointer type. An
  // event that is not in the table is dropped.
  if (DeviceBusy) {
    // Handed back: the device pool delivers it again once the busy period is over.
    for (const TDeviceJob& job : kDeviceJobs) {
      if (static_cast<std::intptr_t>(job.event) == event) {
        PostDeviceJob(job.job, reinterpret_cast<void*>(message.LParam));
        break;
      }
    }
    return;
  }
  // Two readings of the same value: only the one that fits the event may be used, and neither for
  // -1 and -2, where it is a connection number.
  auto* device = reinterpret_cast<TAMoblieDevice*>(message.LParam);
  auto* restore = reinterpret_cast<TARestoreModeDevice*>(message.LParam);
  switch (event) {
    case 1:
    case 11: {
      const bool is_restore = event == 11;
      // A device that arrives while one is current is only logged.
      if (Listed(mobile_device_, FCurDevice)) {
        WriteLog("normal dev connected " + Udid(is_restore ? FCurDevice : device));
        return;
      }
      if (Listed(restore_mode_device_, FCurRestoreDevice)) {
        WriteLog("restore dev connected " + FCurRestoreDevice->SerialNumber);
        return;
      }
      // Gone again before the message was handled: no trace.
      if (is_restore ? !Listed(restore_mode_device_, restore) : !Listed(mobile_device_, device)) return;
      if (is_restore) {
        WriteLog("do conn restore dev " + restore->ECID);
        FCurRestoreDevice = restore;
        FHomePage->ShowRestoreDevice(restore);
      } else {
        WriteLog("do conn normal dev " + Udid(device));
        FCurDevice = device;
        FHomePage->ShowDevice(device);
      }
      return;
    }
    case 0:
    case 10: {
      const bool is_restore = event == 10;
      // The departed device is still read here and below, so its object has to exist until this
      // message is handled.
      WriteLog(is_restore ? "do disconn restore dev " + restore->ECID : "do disconn normal dev " + Udid(device));
      const bool repair_target =
          is_restore ? FFixOSPage->IsRestoreRepairTarget(restore) : FFixOSPage->IsRepairTarget(device);
      // Stands before the test for the current device, so the repair page is left even when the
      // device under repair is not the current one.
      if (PageNoteFrame->ActivePage() == ptFixOS && repair_target) BackHome();
      // Only the current device leaving changes the current device.
      if (is_restore ? FCurRestoreDevice != nullptr && FCurRestoreDevice != restore
                     : FCurDevice != nullptr && FCurDevice != device)
        return;
      // Also reached when no device of this kind was current, so the search for a successor still
      // runs.
      if (is_restore) {
        FCurRestoreDevice = nullptr;
      } else {
        FCurDevice = nullptr;
      }
      // A current device of the other mode stays, and so does what the home page shows for it.
      if (FCurDevice != nullptr || FCurRestoreDevice != nullptr) return;
      // The last normal-mode device, else the last restore-mode one, else none.
      if (TAMoblieDevice* next = LastDevice()) {
        FCurDevice = next;
        FHomePage->ShowDevice(next);
      } else if (TARestoreModeDevice* next_restore = LastRestoreDevice()) {
        FCurRestoreDevice = next_restore;
        FHomePage->ShowRestoreDevice(next_restore);
      } else if (is_restore) {
        FHomePage->ClearRestoreDevice();
      } else {
        FHomePage->ClearDevice();
      }
      return;
    }
    case -1:
    case -2: {
      if (event == -1) {
        // Counted before the tests below, so also when the prompt is not shown.
        CountUsage(112);
        CountUsageEx(113);
      }
      const TSkImageButton* lost_tab = FHomePage->btnFromBackupPage;
      const bool lost_tab_selected = lost_tab != nullptr && lost_tab->ButtonState() == TSkImageButton::StateSelected;
      // The trust prompt gives way to any current device and to the selected tab. Clearing it
      // follows the same rule, so event -2 does not disturb what the home page shows then.
      if (FCurDevice != nullptr || FCurRestoreDevice != nullptr || lost_tab_selected) return;
      if (event == -1) {
        FHomePage->ShowNeedTrust();
      } else {
        FHomePage->ClearNeedTrust();
      }
      return;
    }
    default:
      return;
  }
}
