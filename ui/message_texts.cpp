#include "ui/message_texts.h"

namespace {

constexpr TMessageText kMessages[] = {
    {"Velmora_FormMsgBox_M", "EncryptHint", "How to uncheck \"Encrypt iPhone backup\"?"},
};

}  // namespace

std::span<const TMessageText> MessageDefaults() { return kMessages; }

std::string MessageDefault(const std::string& section, const std::string& key) {
  for (const TMessageText& m : kMessages) {
    if (section == m.section && key == m.key) return m.text;
  }
  return {};
}
