#include "ui/message_texts.h"

namespace {

constexpr TMessageText kMessages[] = {
    {"Velmora_FormMsgBox_M", "EncryptHint", "How to uncheck \"Encrypt iPhone backup\"?"},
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
