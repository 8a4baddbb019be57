#include "recovery/contact_held.h"

#include <algorithm>
#include <set>

#include "platform/base/utf.h"
#include "recovery/carved_persons.h"

namespace {

std::string Digits(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string AddressKey(const TContactAddressObject& a) {
  return "A" + a.Street + '\x1F' + a.City + '\x1F' + a.State + '\x1F' + a.ZIP + '\x1F' + a.Country + '\x1F' +
         AsciiLower(a.CountryCode);
}

std::string AccountKey(const TContactIMObject& a) { return "I" + a.UserName + '\x1F' + AsciiLower(a.Service); }

template <typename TVisit>
void VisitValueKeys(const TContactObject& contact, TVisit&& visit) {
  for (const auto& phone : contact.Phones) visit("P" + Digits(phone.Value));
  for (const auto& email : contact.Emails) visit("E" + AsciiLower(email.Value));
  for (const auto& url : contact.URLs) visit("U" + url.Value);
  for (const auto& name : contact.RelatedNames) visit("R" + name.Value);
  for (const auto& date : contact.Dates) visit("D" + std::to_string(date.Date));
  for (const auto& address : contact.Addresses) visit(AddressKey(address));
  for (const auto& account : contact.IMs) visit(AccountKey(account));
}

bool HasTexts(const TContactObject& c) {
  return !ContactFullName(c).empty() || !c.Organization.empty() || !c.Department.empty() || !c.JobTitle.empty() ||
         !c.Nickname.empty() || !c.Note.empty() || c.Birthday != 0 || !c.EarlierNames.empty();
}

// Whether the live person holds the deleted contact's texts: each one empty or the live one's.
bool HoldsTexts(const TContactObject& live, const TContactObject& deleted) {
  const auto same = [](const std::string& had, const std::string& now) { return had.empty() || had == now; };
  const std::string name = ContactFullName(live);
  return same(deleted.Organization, live.Organization) && same(deleted.Department, live.Department) &&
         same(deleted.JobTitle, live.JobTitle) && same(deleted.Nickname, live.Nickname) &&
         same(deleted.Note, live.Note) && (deleted.Birthday == 0 || deleted.Birthday == live.Birthday) &&
         std::all_of(deleted.EarlierNames.begin(), deleted.EarlierNames.end(),
                     [&](const std::string& earlier) { return earlier == name; });
}

}  // namespace

std::vector<std::string> ContactValueKeys(const TContactObject& contact) {
  std::vector<std::string> keys;
  VisitValueKeys(contact, [&](std::string key) { keys.push_back(std::move(key)); });
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TLiveHeldValues::TLiveHeldValues(const std::vector<const TContactObject*>& live) {
  for (const TContactObject* contact : live) {
    VisitValueKeys(*contact, [&](std::string key) { keys_.insert(std::move(key)); });
    const std::string name = ContactFullName(*contact);
    if (!name.empty()) by_name_.emplace(name, contact);
  }
}

bool TLiveHeldValues::HoldsAll(const TContactObject& deleted) const {
  const std::vector<std::string> keys = ContactValueKeys(deleted);
  if (!HasTexts(deleted)) {
    return !keys.empty() && std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return keys_.count(key); });
  }
  const std::string name = ContactFullName(deleted);
  if (name.empty()) return false;
  const auto [first, last] = by_name_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    const TContactObject& live = *it->second;
    if (!HoldsTexts(live, deleted)) continue;
    const std::vector<std::string> held = ContactValueKeys(live);
    if (std::includes(held.begin(), held.end(), keys.begin(), keys.end())) return true;
  }
  return false;
}

void DropHeldValues(TContactObject& row, const TContactObject& live) {
  const std::vector<std::string> held = ContactValueKeys(live);
  const auto holds = [&](const std::string& key) { return std::binary_search(held.begin(), held.end(), key); };
  std::erase_if(row.Phones, [&](const auto& v) { return holds("P" + Digits(v.Value)); });
  std::erase_if(row.Emails, [&](const auto& v) { return holds("E" + AsciiLower(v.Value)); });
  std::erase_if(row.URLs, [&](const auto& v) { return holds("U" + v.Value); });
  std::erase_if(row.RelatedNames, [&](const auto& v) { return holds("R" + v.Value); });
  std::erase_if(row.Dates, [&](const auto& v) { return holds("D" + std::to_string(v.Date)); });
  std::erase_if(row.Addresses, [&](const auto& v) { return holds(AddressKey(v)); });
  std::erase_if(row.IMs, [&](const auto& v) { return holds(AccountKey(v)); });
}
