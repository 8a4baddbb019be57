#include "ui/record_rows.h"

#include "device/mobile_device.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "ui/message_texts.h"

std::string PageMessage(const std::string& section, const std::string& key) {
  TLanguage language("Velmora");
  language.LoadLanguage(GetUILanguage());
  return language.ReadString(section, key, MessageDefault(section, key));
}

bool HoldsText(const std::string& text, const std::string& needle) {
  return needle.empty() || text.find(needle) != std::string::npos;
}

void TWriteTarget::Take(TAMoblieDevice* device) {
  Udid = device != nullptr ? device->DetailInfo().UniqueDeviceID : "";
  ProductVersion = device != nullptr ? device->DetailInfo().ProductVersion : "";
}
