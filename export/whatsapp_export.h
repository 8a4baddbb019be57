#pragma once
// "WhatsAppHistory.html": the chosen WhatsApp chat partners with all their messages as
// speech bubbles.
#include <memory>
#include <string>

#include "export/contact_info.h"
#include "export/conversation_export.h"
#include "platform/base/datetime.h"

class TWhatsAppExport final : public TConversationExportBase {
 public:
  // Loads the user's language for the captions.
  TWhatsAppExport();
  // With a language object of the caller's (prefix "Tovalin_Export").
  explicit TWhatsAppExport(std::unique_ptr<TLanguage> language);

  // Appends the M_WhatsAppTitle heading with the device name; without it the heading stays
  // empty.
  void SetDeviceName(const std::string& device_name);
  // One partner with all its messages in list order.
  void AddConversation(const TContactInfo& partner);
};

// Apple absolute time (seconds since 2001-01-01 UTC) as a local date-time value, shifted by the
// time zone's offset outside daylight saving (the same all year).
TDateTime AppleTimeToLocal(double seconds);
