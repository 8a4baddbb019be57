#include "export/whatsapp_export.h"

#include <cmath>

#include "export/export_language.h"
#include "platform/base/text.h"

namespace {

// The date of a message as the page shows it; empty when the time stamp is garbage.
std::string MessageDateText(double seconds) {
  // A date the store does not have (a NULL column reads as 0) shows none.
  if (seconds == 0 || !std::isfinite(seconds) || std::fabs(seconds) > kLargestDateSeconds) return {};
  return DateTimeToStr(AppleTimeToLocal(seconds));
}

}  // namespace

TDateTime AppleTimeToLocal(double seconds) {
  return (seconds + static_cast<double>(kAppleEpochUnixSeconds) - TimeZoneBaseBiasMinutes() * 60.0) / kSecsPerDay +
         kUnixEpochDateTime;
}

TWhatsAppExport::TWhatsAppExport() : TWhatsAppExport(LoadExportLanguage()) {}

TWhatsAppExport::TWhatsAppExport(std::unique_ptr<TLanguage> language) : TConversationExportBase(std::move(language)) {
  CreateChatPage(Language->GetMsg("M_WhatsApp", "WhatsApp History"));
}

void TWhatsAppExport::SetDeviceName(const std::string& device_name) {
  // The caption's "%s" is the device name; a caption without one is used as it is.
  const std::string caption = Language->GetMsg("M_WhatsAppTitle", "%s's WhatsApp");
  AddText(HeadingElement, ReplaceAll(caption, "%s", device_name));
}

void TWhatsAppExport::AddConversation(const TContactInfo& partner) {
  TXmlElement* conversation = AddConversationHead("to:" + partner.PartnerName, 29);
  for (std::int32_t i = 0; i < partner.GetCount(); ++i) {
    const TItemInfo* item = partner.GetItem(i);
    if (!item) continue;
    // The date the page shows; empty when a carved message does not know it.
    const bool sent = item->IsFromMe != 0;
    const bool unknown =
        (item->Unknown & (sent ? TZwamessage::kSentDateUnknown : TZwamessage::kMessageDateUnknown)) != 0;
    AddDateLine(conversation, unknown ? std::string() : MessageDateText(sent ? item->SentDate : item->MessageDate));
    TXmlElement* bubble = AddBubble(conversation, item->IsFromMe != 0 ? "triangle-isosceles-map2" : "triangle-isosceles");
    AddMessageText(bubble, item->Text);
  }
}
