#include "ui/message_texts.h"

namespace {

constexpr TMessageText kMessages[] = {
    {"Velmora_FormMsgBox_M", "EncryptHint", "How to uncheck \"Encrypt iPhone backup\"?"},
    {"Velmora_IOSFix_M", "M_SelFirm", "Please select an iOS firmware."},
    {"Velmora_IOSFix_M", "M_IPSW", "The iOS fireware is broken. Please download it again from Apple."},
    {"Velmora_IOSFix_M", "M_UnMat", "IPSW file doesn't match this iOS device."},
    {"Velmora_IOSFix_M", "M_UnIpswMat", "IPSW file doesn't match this iOS device."},
    {"Velmora_IOSFix_M", "M_AreYouSure", "Are you sure you want to stop it?"},
    {"Velmora_IOSFix_M", "M_ReSuc", "Repaired successfully."},
    {"Velmora_IOSFix_M", "M_FixErr", "Fix Error:"},
    {"Velmora_IOSFix_M", "M_Step1", "Step 1: Download iOS firmware for your %s from Apple."},
    {"Velmora_IOSFix_M", "M_Repairing", "Repairing your iOS system ..."},
    {"Velmora_IOSFix_M", "M_ReUnex", "The repair process unexceptedly ended. Please click OK to exit the process."},
    {"Velmora_IOSFix_M", "M_CloseiTunes",
     "In order to reinstall iOS successfully, please keep your iTunes closed during the recovery."},
    {"Velmora_IOSFix_M", "M_Cancel", "Cancel"},
    {"Velmora_IOSFix_M", "M_Close", "Close iTunes"},
    {"Velmora_Main_M", "M_AryYouSure", "Are you sure you want to quit Tovalin?"},
    {"Velmora_Main_M", "M_Quit", "Quit"},
    {"Velmora_Main_M", "M_Cancel", "Cancel"},
    {"Velmora_Main_M", "M_Notquit", "Cannot quit Tovalin now. It is repairing the system."},
    {"Velmora_FrameHalfPageForm_M", "M_AreYouSure", "Are you sure you want to stop analyzing the device?"},
    {"Velmora_FrameHalfPageForm_M", "M_Stop", "Stop"},
    {"Velmora_FrameHalfPageForm_M", "M_Cancel", "Cancel"},
    {"Velmora_FrameHalfPageForm_M", "M_NoBackUp", "No backup files found in the directory."},
    {"Velmora_FrameHalfPageForm_M", "M_NoBackUpExist", "The selected backup does not exist. Please select another one."},
    {"Velmora_FrameHalfPageForm_M", "M_UnCheck", "Please uncheck the \"Encrypt local backup\" on iTunes to start the scan."},
    {"Velmora_FrameHalfPageForm_M", "M_Discon", "%s disconnected. Please re-connect it and click SCAN to continue analyzing."},
    {"Velmora_FrameHalfPageForm_M", "M_AnalFail", "Analyze failed. Please make sure your iOS device is connected, or reboot it and try again."},
    {"Velmora_FrameHalfPageForm_M", "M_Insert", "Please insert your iOS devics."},
    {"Velmora_FrameHalfPageForm_M", "M_WillEncrypt", "Please make sure your device is connected successfully and your iTunes backup is not encrypted."},
    {"Velmora_FrameHalfPageForm_M", "M_Continue", "Continue"},
};

}  // namespace

std::span<const TMessageText> MessageDefaults() { return kMessages; }

std::string MessageDefault(const std::string& section, const std::string& key) {
  for (const TMessageText& m : kMessages) {
    if (section == m.section && key == m.key) return m.text;
  }
  return {};
}
