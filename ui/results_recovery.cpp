#include "ui/results_page.h"

#include <algorithm>
#include <cerrno>

#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "device/device_monitor.h"
#include "device/icloud_check.h"
#include "device/mobile_device.h"
#include "foundation/export_folders.h"
#include "foundation/flags.h"
#include "foundation/ini_files.h"
#include "foundation/log.h"
#include "foundation/usage_statistics.h"
#include "foundation/system_folders.h"
#include "platform/base/datetime.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "ui/category_pages.h"
#include "ui/category_records.h"
#include "ui/joinable_thread.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/recover_confirm.h"
#include "ui/recovery_folder.h"
#include "ui/results_page_parts.h"

bool TFrameHoardexShowForm::IsRecoveryTarget(TAMoblieDevice* device) const {
  if (device == nullptr || recovery_mode_ != rmDevice || target_udid_.empty()) return false;
  return device->DetailInfo().UniqueDeviceID == target_udid_;
}

bool TFrameHoardexShowForm::IsToRecover(TSaveFrameItem& item) {
  return item.Frame != nullptr && TakesPart(item, item.Frame->GetCheckedCount());
}

bool TFrameHoardexShowForm::TakesPart(const TSaveFrameItem& item, int checked) const {
  if (item.Frame == nullptr || checked <= 0) return false;
  if (recovery_mode_ != rmDevice) return true;
  const TCategoryPage* page = FindCategoryPage(item.Category);
  return page != nullptr && page->DeviceDataClass >= 0;
}

void TFrameHoardexShowForm::btnRecoverPaintEnd(TObject* sender) {
  auto* button = dynamic_cast<TSkImageButton*>(sender);
  if (button == nullptr) return;
  PaintHintCaption(*button, Rect(kRecoverCaptionLeft, 8, button->Width() - kRecoverCaptionRight, 8 + 25), 0,
                   recover_paint_failed_);
}

void TFrameHoardexShowForm::btnRecoverClick(TObject*) {
  // Where the results come from: a backup just made of the device, or one picked from the list.
  CountUsage(ScanSource == 1 ? 500 : 502);
  CountUsageEx(ScanSource == 1 ? 501 : 503);
  CountEvent(ueRecover);
  TIniFile ini(GetUserProductDir() + "Main.ini");
  int answer = kRecoverClosed;
  std::string folder, udid;
  {
    TComponentPtr<TFormRecoverConfirm> dialog = MakeOwned<TFormRecoverConfirm>(DeviceMonitor);
    const std::string stored = ini.ReadString("Recover", "Path", "");
    if (!stored.empty()) dialog->edtPath->SetText(stored);
    {
      const TMaskScope veil(FormTovalinMain);
      answer = dialog->ShowModal();
    }
    folder = dialog->edtPath->Text();
    udid = dialog->ChosenUdid();
  }
  if (answer == kRecoverToDevice) {
    RecoverToDevice(udid);
  } else if (answer == kRecoverToComputer) {
    ini.WriteString("Recover", "Path", ExcludeTrailingPathDelimiter(folder));
    RecoverToComputer(folder);
  }
}

void TFrameHoardexShowForm::RecoverToComputer(const std::string& folder) {
  recovery_mode_ = rmComputer;
  SkLabel7->SetVisible(false);
  target_folder_ = MakeRecoveryFolder(folder, device_info_.DeviceName, Now());
  if (!target_folder_.Ok()) {
    // Nothing can be saved without the folder: stop here and say so.
    WriteLog("recovery folder missing: " + target_folder_.Path());
    recovery_mode_ = rmNone;
    SkLabel7->SetVisible(true);
    ShowMsgBox(ReplaceFirst(Msg("M_NoFolder"), "%s", target_folder_.Path()), "", 0, "", "", true);
    return;
  }
  WriteLog("recovery to path " + target_folder_.Path());
  CountEvent(ueToFolder);
  StartRecovery();
}

void TFrameHoardexShowForm::RecoverToDevice(const std::string& udid) {
  recovery_mode_ = rmDevice;
  TAMoblieDevice* device = nullptr;
  if (DeviceMonitor != nullptr && !udid.empty()) device = DeviceMonitor->GetDevice(DeviceMonitor->IndexOfUDID(udid));
  if (device == nullptr) {
    ShowMsgBox(Msg("M_IOS") + " " + udid + " " + Msg("M_Discon"), "", 0, "", "", true);
    return;
  }
  std::string synced;
  int count = 0;
  {
    TICloudCheck check(device);
    for (auto& item : items_) {
      item->Recovered = true;
      if (!IsToRecover(*item)) continue;
      ++count;
      const auto data_class = static_cast<std::uint8_t>(FindCategoryPage(item->Category)->DeviceDataClass);
      if (check.IsSyncedWithICloud(data_class)) synced += (synced.empty() ? "" : ", ") + item->Title;
    }
  }
  if (!synced.empty()) {
    ShowMsgBox(ReplaceEveryS(Msg("M_FailReco"), synced) + " " + ReplaceEveryS(Msg("M_FailReco1"), synced), "", 0, "",
               "", true);
    return;
  }
  if (count == 0) {
    ShowMsgBox(Msg("M_ReFunc"), "", 0, "", "", true);
    return;
  }
  target_device_ = device;
  target_udid_ = udid;
  target_name_ = device->DetailInfo().DeviceName;
  WriteLog("recovery to device " + udid);
  CountEvent(ueToDevice);
  StartRecovery();
}

void TFrameHoardexShowForm::StartRecovery() {
  if (FormTovalinMain != nullptr) FormTovalinMain->EnableTitleButtons(false);
  DeviceBusy = true;
  ScanAbortFlag = 0;
  for (TControl* control : std::initializer_list<TControl*>{pnlLeft, pnlMiddle, btnRecover, btnBackHome})
    control->SetEnabled(false);
  PBRestore->SetPosition(static_cast<int>(PBRestore->Max() * 0.05));
  lblRestoreStatus->SetCaption(Msg("M_Recovering"));
  lblRecoverProgress->SetCaption("5%");
  pnlRestore->SetVisible(true);
  pnlRestore->BringToFront();
  if (recovery_thread_) recovery_thread_->WaitFor();
  for (auto& item : items_) {
    item->ToRecover = false;
    item->CheckedToRecover = 0;
  }
  recovery_thread_ = std::make_unique<TJoinableThread>([this] { RecoveryJob(); });
}

void TFrameHoardexShowForm::RecoveryJob() {
  const bool to_device = recovery_mode_ == rmDevice;
  try {
    // Who takes part is settled here, once, each list counted on the window's thread a few
    // milliseconds at a time: the progress shown while the pages save then reads these numbers
    // instead of counting every list again for each report.
    int count = 0;
    for (auto& item : items_) {
      const int checked = item->Frame != nullptr ? item->Frame->GetCheckedCount() : 0;
      item->CheckedToRecover = TakesPart(*item, checked) ? checked : 0;
      item->ToRecover = item->CheckedToRecover > 0;
      if (!item->ToRecover) continue;
      ++count;
      CountEvent(ueRecovered + item->Category);
    }
    recover_count_ = count;
    // The folder is remembered before anything is written there (a start after a killed recovery
    // removes what it left half written), here rather than on the window's thread: the record
    // waits for the disk.
    if (!to_device) TExportFolderRecord().Note(target_folder_.Path());
    // A category counts as recovered once all of it is saved: one that failed, that a stop cut
    // short or that a stop or a failure never let begin is named to the user afterwards.
    for (auto& item : items_) item->Recovered = false;
    not_saved_.clear();
    unrecovered_missing_ = 0;
    int failures = 0;
    for (auto& item : items_) {
      if (ScanAbortFlag != 0) break;
      if (!item->ToRecover) continue;
      const std::string number = std::to_string(item->Category);
      WriteLog("recovery " + number + (to_device ? " to device ..." : " to path ..."));
      const int result = to_device ? item->Frame->RestoreToDevice(target_device_) : item->Frame->ExportTo(target_folder_);
      item->Recovered = result == 0 && ScanAbortFlag == 0;
      failures += result;
      WriteLog("recovery " + number + (to_device ? " to device ok.[" : " to path ok.[") + std::to_string(result) + "]");
    }
    // Each file not saved was logged with its reason where it failed; the user hears of them all.
    if (!to_device) not_saved_ = target_folder_.NotSaved();
    // Files the backup does not hold were never there to save: counted apart, and no failure.
    unrecovered_missing_ = static_cast<std::size_t>(
        std::erase_if(not_saved_, [](const TNotSaved& file) { return file.error == ENOENT; }));
    if (unrecovered_missing_ > 0) WriteLog("recovery: " + std::to_string(unrecovered_missing_) + " files missing from the backup");
    const bool failed = ScanAbortFlag != 0 || failures > 0 || !not_saved_.empty();
    recovery_mode_ = to_device ? (failed ? rmDeviceFailed : rmDeviceDone) : (failed ? rmComputerFailed : rmComputerDone);
  } catch (...) {
    WriteLog("recovery failed: " + CurrentExceptionMessage());
    recovery_mode_ = to_device ? rmDeviceFailed : rmComputerFailed;
  }
  // The work is over here, not only once its result is shown: the result comes through the
  // progress queue, whose call may lie under a question the user opened meanwhile (a click
  // taken while the bar moved), and quitting from that question waits for this flag.
  DeviceBusy = false;
  PostProgressData(pkRecoveryResult, false, "", this);
}

std::string TFrameHoardexShowForm::FailedList() {
  std::string list;
  // Those that took part, as the recovery's thread settled it when it began.
  for (auto& item : items_) {
    if (!item->ToRecover || item->Recovered) continue;
    list += (list.empty() ? "" : ", ") + item->Title;
  }
  return list;
}

std::string TFrameHoardexShowForm::NotSavedList() const {
  // Named at most: the log has them all.
  constexpr std::size_t kMaxNamed = 8;
  std::vector<std::pair<std::string, std::string>> groups;  // reason, paths
  const std::string& root = target_folder_.Path();
  std::size_t named = 0;
  for (const TNotSaved& file : not_saved_) {
    if (named == kMaxNamed) break;
    ++named;
    const std::string path = file.path.starts_with(root) ? file.path.substr(root.size()) : file.path;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == file.reason; });
    if (group == groups.end()) group = groups.insert(groups.end(), {file.reason, {}});
    group->second += (group->second.empty() ? "" : ", ") + path;
  }
  std::string text;
  for (const auto& [reason, paths] : groups) text += (text.empty() ? "" : "; ") + paths + " (" + reason + ")";
  if (not_saved_.size() > named)
    text += " " + ReplaceFirst(Msg("M_NotSavedMore"), "%d", std::to_string(not_saved_.size() - named));
  return text;
}

std::string TFrameHoardexShowForm::MissingFilesText() const {
  return ReplaceFirst(Msg("M_FilesMissing"), "%d", std::to_string(unrecovered_missing_));
}

void TFrameHoardexShowForm::ShowRecoveryResult() {
  const std::uint8_t abort = ScanAbortFlag;
  // The end is shown even after a stop, which stays in force meanwhile.
  SetBarPosition(PBRestore->Max(), PBRestore, true);
  for (TControl* control : std::initializer_list<TControl*>{pnlLeft, pnlMiddle, btnRecover, btnBackHome})
    control->SetEnabled(true);
  pnlRestore->SetVisible(false);
  DeviceBusy = false;
  if (FormTovalinMain != nullptr) {
    FormTovalinMain->ClearTaskbarProgress();
    FormTovalinMain->EnableTitleButtons(true);
  }
  WriteLog("recovery end. Ret:" + std::to_string(recovery_mode_.load()) + "Stop:" + std::to_string(abort));
  const int mode = recovery_mode_;
  if (quitting_) {
    // The window closes: nobody would answer a message.
  } else if (mode == rmComputerFailed || mode == rmDeviceFailed) {
    recovery_mode_ = mode == rmComputerFailed ? rmComputer : rmDevice;
    if (abort == 2) {
      // Stopped by the user: what was not saved in full is named, so nobody takes a part for
      // the whole.
      const std::string list = FailedList();
      WriteLog("recovery stopped; not complete: " + list);
      if (!list.empty()) ShowMsgBox(ReplaceEveryS(Msg("M_RecStopped"), list), "", 0, "", "", true);
    } else if (mode == rmDeviceFailed && abort == 3) {
      CountEvent(ueDisconnected);
      ShowMsgBox(ReplaceFirst(Msg("M_DisRe"), "%s", target_name_), "", 0, "", "", true);
    } else {
      // The categories not saved whole, and the files that were not saved, each with its reason.
      const std::string list = FailedList();
      const std::string files = mode == rmComputerFailed ? NotSavedList() : std::string();
      std::string text;
      if (!list.empty()) text = ReplaceEveryS(Msg("M_Failed"), list);
      if (!files.empty()) text += (text.empty() ? "" : " ") + ReplaceFirst(Msg("M_NotSaved"), "%s", files);
      if (!list.empty()) text += " " + ReplaceEveryS(Msg("M_Failed1"), list);
      if (!text.empty() && unrecovered_missing_ > 0) text += " " + MissingFilesText();
      if (!files.empty()) WriteLog("The user is told what was not saved: " + text);
      if (!text.empty()) ShowMsgBox(text, "", 0, "", "", true);
    }
  } else if (mode == rmComputerDone) {
    const std::string text = Msg("M_RecSuc") + (unrecovered_missing_ > 0 ? " " + MissingFilesText() : std::string());
    if (unrecovered_missing_ > 0) WriteLog("The user is told: " + text);
    ShowMsgBox(text, "", MsgBoxSuccessIcon, "", "", true);
  } else if (mode == rmDeviceDone) {
    // Writing to the device is not saving to the computer: the message names the device and
    // what went to it.
    recovery_mode_ = rmDevice;
    std::string written;
    for (auto& item : items_) {
      if (!item->ToRecover) continue;
      written += (written.empty() ? "" : ", ") + item->Title + " (" + std::to_string(item->CheckedToRecover) + ")";
    }
    ShowMsgBox(ReplaceFirst(ReplaceFirst(Msg("M_RecSucDevice"), "%s", target_name_), "%s", written), "",
               MsgBoxSuccessIcon, "", "", true);
  }
  recovery_mode_ = rmNone;
  target_device_ = nullptr;
  ScanAbortFlag = 0;
  SkLabel7->SetVisible(true);
}

void TFrameHoardexShowForm::btnCloseClick(TObject*) {
  ScanAbortFlag = 2;
  CountEvent(ueStopRecovery);
}
