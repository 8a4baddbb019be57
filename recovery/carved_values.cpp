/*
 * Turns the text of a carved multi-value record into fields of a contact, and tells whether a live
 * contact has such a value already. AddCarvedValue judges the text first, then strips it, then
 * lets the record's property choose the field list and what counts as a duplicate there.
 * LiveContactHolds branches on the same properties but compares more loosely, since a carved value
 * may be cut off. The two helpers at the end work on values and texts alone and touch no contact.
 */
#include "recovery/carved_values.h"

#include <algorithm>

#include "foundation/text_helpers.h"
#include "platform/base/datetime.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_text.h"
#include "recovery/contact_fields.h"
#include "recovery/source_helpers.h"

namespace {

// Carved phone numbers longer than this are taken for garbage.
constexpr std::size_t kMaxCarvedPhoneLength = 30;

// Leaves the year out: one label with 4 May 1990 and 4 May 1991 gives the same key, so
// AddCarvedValue keeps only the first.
std::string DateKey(const std::string& label, TDateTime date) { return label + '\x1F' + FormatDateTime("mmdd", date); }
std::string PairKey(const std::string& label, const std::string& value) { return label + '\x1F' + value; }

// Keeps ASCII digits alone, so "+1 (209) 598" becomes "1209598" and the way a number is written
// does not matter.
std::string Digits(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Whether a carved text is the live one: equal, or, cut off, its start.
bool StandsIn(const std::string& carved, const std::string& live) {
  if (!IsFragmentText(carved)) return carved == live;
  return live.starts_with(WithoutFragmentMark(carved));
}

}  // namespace

void AddCarvedValue(TContactObject& contact, const TABMultiValueRecord& record, const std::string& label,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string value = record.Value;
  // An empty value passes, as KeepReadableTexts is false only when it emptied something; an
  // address or account can then still be filled from its entries.
  if (!KeepReadableTexts({&value})) return;
  // Must follow the judging: control characters count as broken there. "\x1B[0m" fails with two
  // word characters to one broken, but stripped first it would pass as "[0m".
  value = StripControlCharacters(value);
  // The entries of a structured value that read as text.
  const auto merge_entries = [&](auto&& set_field) {
    // Each entry is judged by itself, so an unreadable street does not cost the address its city.
    for (const auto& [key, text] : entries)
      if (ReadsAsText(text)) set_field(key, StripControlCharacters(text));
  };
  switch (record.Property) {
    case kContactPhone: {
      // A number cut off keeps its mark: only its start is known.
      const bool cut = IsFragmentText(value);
      std::string number(WithoutFragmentMark(value));
      if (TextLength(number) <= kMaxCarvedPhoneLength && NormalizePhoneNumber(number)) {
        // The mark goes back on before the comparison, so a cut number and a whole one with the
        // same digits stay two entries.
        if (cut) number = MarkFragment(std::move(number));
        if (std::none_of(contact.Phones.begin(), contact.Phones.end(), [&](const auto& p) { return p.Value == number; }))
          contact.Phones.push_back(KeyValue(kContactPhone, label, number));
      }
      break;
    }
    case kContactEmail:
      if (std::none_of(contact.Emails.begin(), contact.Emails.end(), [&](const auto& e) { return e.Value == value; }))
        contact.Emails.push_back(KeyValue(kContactEmail, label, value));
      break;
    case kContactAddress: {
      TContactAddressObject address;
      address.UID = std::to_string(record.UID);
      address.Label = label;
      merge_entries([&](const std::string& key, const std::string& text) { SetAddressField(address, key, text); });
      // Label and row id are not compared: the same address under a second label is dropped and
      // the first label stays.
      const bool copy = std::any_of(contact.Addresses.begin(), contact.Addresses.end(), [&](const auto& a) {
        return a.Street == address.Street && a.City == address.City && a.State == address.State &&
               a.ZIP == address.ZIP && a.Country == address.Country;
      });
      if (!copy) contact.Addresses.push_back(std::move(address));
      break;
    }
    case kContactDate: {
      const TDateTime date = StoredSecondsToDate(value);
      const std::string key = DateKey(label, date);
      if (std::none_of(contact.Dates.begin(), contact.Dates.end(),
                       [&](const auto& d) { return DateKey(d.Label, d.Date) == key; })) {
        TContactDateObject item;
        item.Label = label;
        item.Date = date;
        contact.Dates.push_back(std::move(item));
      }
      break;
    }
    case kContactIM: {
      TContactIMObject account;
      account.UID = std::to_string(record.UID);
      account.Label = label;
      merge_entries([&](const std::string& key, const std::string& text) { SetIMField(account, key, text); });
      const bool copy = std::any_of(contact.IMs.begin(), contact.IMs.end(), [&](const auto& a) {
        return a.UserName == account.UserName && a.Service == account.Service;
      });
      if (!copy) contact.IMs.push_back(std::move(account));
      break;
    }
    case kContactURL:
      if (std::none_of(contact.URLs.begin(), contact.URLs.end(), [&](const auto& e) { return e.Value == value; }))
        contact.URLs.push_back(KeyValue(kContactURL, label, value));
      break;
    case kContactRelatedName:
      // Here the label counts too, unlike for e-mails and URLs: one name under two labels gives
      // two entries.
      if (std::none_of(contact.RelatedNames.begin(), contact.RelatedNames.end(),
                       [&](const auto& e) { return PairKey(e.Label, e.Value) == PairKey(label, value); }))
        contact.RelatedNames.push_back(KeyValue(kContactRelatedName, label, value));
      break;
    default: break;
  }
}


bool LiveContactHolds(const TContactObject& live, const TABMultiValueRecord& value) {
  const std::string text = StripControlCharacters(value.Value);
  switch (value.Property) {
    case kContactPhone: {
      const std::string digits = Digits(WithoutFragmentMark(text));
      return std::any_of(live.Phones.begin(), live.Phones.end(), [&](const auto& phone) {
        const std::string held = Digits(phone.Value);
        // A cut "555-12" gives "55512", which begins the live "5551234567" and so is held; a whole
        // number must match digit for digit.
        return IsFragmentText(text) ? held.starts_with(digits) : held == digits;
      });
    }
    case kContactEmail:
      return std::any_of(live.Emails.begin(), live.Emails.end(), [&](const auto& e) { return StandsIn(text, e.Value); });
    case kContactURL:
      return std::any_of(live.URLs.begin(), live.URLs.end(), [&](const auto& e) { return StandsIn(text, e.Value); });
    case kContactRelatedName:
      return std::any_of(live.RelatedNames.begin(), live.RelatedNames.end(),
                         [&](const auto& e) { return StandsIn(text, e.Value); });
    case kContactDate: {
      // Compares the full date, year included, and ignores the label, unlike the key
      // AddCarvedValue uses.
      const TDateTime date = StoredSecondsToDate(text);
      return std::any_of(live.Dates.begin(), live.Dates.end(), [&](const auto& d) { return d.Date == date; });
    }
    case kContactAddress:
      // An address the live person has under the same row id, or any of its addresses when the
      // row id is unknown (its entries then tell what it held).
      return std::any_of(live.Addresses.begin(), live.Addresses.end(),
                         [&](const auto& a) { return value.UID > 0 && a.UID == std::to_string(value.UID); });
    case kContactIM:
      return std::any_of(live.IMs.begin(), live.IMs.end(),
                         [&](const auto& a) { return value.UID > 0 && a.UID == std::to_string(value.UID); });
    // Properties that AddCarvedValue has no field for count as held.
    default: return true;
  }
}

// What copies of one carved value have in common: every column but its row id (its guid is its
// own).
std::string CarvedValueCopyKey(const TABMultiValueRecord& value) {
  // The separators keep neighbouring numbers apart: without them record 1 with property 23 and
  // record 12 with property 3 would both begin "123".
  return std::to_string(value.RecordId) + '\x1F' + std::to_string(value.Property) + '\x1F' +
         std::to_string(value.Identifier) + '\x1F' + std::to_string(value.Label) + '\x1F' + value.Value + '\x1F' +
         value.Guid;
}

// A text of an address or an account as they are stored: read as text, without a broken
// character (U+FFFD) or a control character.
bool IsCleanEntryText(const std::string& text) {
  if (!ReadsAsText(text) || text.find("\xEF\xBF\xBD") != std::string::npos) return false;
  // Also refuses tabs and line breaks, which ReadsAsText lets through. The cast matters where char
  // is signed: bytes of non-ASCII letters would be negative and pass for control characters.
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

