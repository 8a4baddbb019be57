#pragma once
// One WhatsApp chat partner as the WhatsApp page gathers it: the name shown, the partner's
// JID and the partner's messages (owned by the page's message list, not by this object).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/parser_whatsapp.h"

class TContactInfo : public TObject {
 public:
  TContactInfo() = default;
  TContactInfo(std::string partner_name, std::string contact_jid)
      : PartnerName(std::move(partner_name)), ContactJid(std::move(contact_jid)) {}

  std::string PartnerName;  // the text the WhatsApp export writes after "to:"
  std::string ContactJid;
  std::vector<TItemInfo*> Items;

  void Add(TItemInfo* message) { Items.push_back(message); }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(Items.size()); }
  // nullptr when the index is outside 0 .. GetCount() - 1.
  TItemInfo* GetItem(std::int32_t index) const {
    return index >= 0 && index < GetCount() ? Items[static_cast<std::size_t>(index)] : nullptr;
  }
};
