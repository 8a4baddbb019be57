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
};

}  // namespace

std::span<const TMessageText> MessageDefaults() { return kMessages; }

std::string MessageDefault(const std::string& section, const std::string& key) {
  for (const TMessageText& m : kMessages) {
    if (section == m.section && key == m.key) return m.text;
  }
  return {};
}
