#include "recovery/contact_held.h"

#include <algorithm>
#include <functional>

#include "platform/base/utf.h"
#include "recovery/carved_persons.h"
#include "recovery/sorted_pairs.h"

namespace {

std::size_t Hash(const std::string& text) { return std::hash<std::string>{}(text); }

std::string Digits(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Whether every field the carved address (or account) has is the live one's: the entries of a
// value are carved one by one, and some may be gone.
bool AddressWithin(const TContactAddressObject& carved, const TContactAddressObject& live) {
  const auto same = [](const std::string& had, const std::string& now) { return had.empty() || had == now; };
  return same(carved.Street, live.Street) && same(carved.City, live.City) && same(carved.State, live.State) &&
         same(carved.ZIP, live.ZIP) && same(carved.Country, live.Country) &&
         (carved.CountryCode.empty() || SameText(carved.CountryCode, live.CountryCode));
}

bool AccountWithin(const TContactIMObject& carved, const TContactIMObject& live) {
  return carved.UserName == live.UserName && (carved.Service.empty() || SameText(carved.Service, live.Service));
}

// The field an address is looked up by: its street, else its ZIP, else its city.
std::string AddressLookup(const TContactAddressObject& a) {
  if (!a.Street.empty()) return "S" + a.Street;
  if (!a.ZIP.empty()) return "Z" + a.ZIP;
  if (!a.City.empty()) return "C" + a.City;
  return {};
}

// The keys of the values that are a text or a date (addresses and accounts are matched field by
// field).
template <typename TVisit>
void VisitPlainKeys(const TContactObject& contact, TVisit&& visit) {
  for (const auto& phone : contact.Phones) visit("P" + Digits(phone.Value));
  for (const auto& email : contact.Emails) visit("E" + AsciiLower(email.Value));
  for (const auto& url : contact.URLs) visit("U" + url.Value);
  for (const auto& name : contact.RelatedNames) visit("R" + name.Value);
  for (const auto& date : contact.Dates) visit("D" + std::to_string(date.Date));
}

bool HasValues(const TContactObject& c) {
  return !c.Phones.empty() || !c.Emails.empty() || !c.URLs.empty() || !c.RelatedNames.empty() || !c.Dates.empty() ||
         !c.Addresses.empty() || !c.IMs.empty();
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

bool LiveHasAddress(const TContactObject& live, const TContactAddressObject& address) {
  return std::any_of(live.Addresses.begin(), live.Addresses.end(),
                     [&](const auto& held) { return AddressWithin(address, held); });
}

bool LiveHasAccount(const TContactObject& live, const TContactIMObject& account) {
  return std::any_of(live.IMs.begin(), live.IMs.end(), [&](const auto& held) { return AccountWithin(account, held); });
}

// Whether the live person holds every value of the deleted contact.
bool HoldsValues(const TContactObject& live, const TContactObject& deleted) {
  std::vector<std::string> held;
  VisitPlainKeys(live, [&](std::string key) { held.push_back(std::move(key)); });
  std::sort(held.begin(), held.end());
  bool all = true;
  VisitPlainKeys(deleted, [&](const std::string& key) { all = all && std::binary_search(held.begin(), held.end(), key); });
  return all &&
         std::all_of(deleted.Addresses.begin(), deleted.Addresses.end(),
                     [&](const auto& a) { return LiveHasAddress(live, a); }) &&
         std::all_of(deleted.IMs.begin(), deleted.IMs.end(), [&](const auto& a) { return LiveHasAccount(live, a); });
}

// Sorts a list of (hash, item) by the hashes and gives back the room it grew into.
template <typename TList>
void SortByHash(TList& list) {
  SortByKey(list);
  list.shrink_to_fit();
}

}  // namespace

std::vector<std::string> ContactValueKeys(const TContactObject& contact) {
  std::vector<std::string> keys;
  VisitPlainKeys(contact, [&](std::string key) { keys.push_back(std::move(key)); });
  for (const auto& a : contact.Addresses)
    keys.push_back("A" + a.Street + '\x1F' + a.City + '\x1F' + a.State + '\x1F' + a.ZIP + '\x1F' + a.Country + '\x1F' +
                   AsciiLower(a.CountryCode));
  for (const auto& a : contact.IMs) keys.push_back("I" + a.UserName + '\x1F' + AsciiLower(a.Service));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TLiveHeldValues::TLiveHeldValues(const std::vector<const TContactObject*>& live) {
  for (const TContactObject* contact : live) {
    VisitPlainKeys(*contact, [&](const std::string& key) { keys_.push_back(Hash(key)); });
    for (const auto& address : contact->Addresses)
      for (const std::string& lookup : {"S" + address.Street, "Z" + address.ZIP, "C" + address.City})
        if (lookup.size() > 1) addresses_.emplace_back(Hash(lookup), &address);
    for (const auto& account : contact->IMs) accounts_.emplace_back(Hash(account.UserName), &account);
    const std::string name = ContactFullName(*contact);
    if (!name.empty()) by_name_.emplace_back(Hash(name), contact);
  }
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  keys_.shrink_to_fit();
  SortByHash(addresses_);
  SortByHash(accounts_);
  SortByHash(by_name_);
}

bool TLiveHeldValues::HoldsAll(const TContactObject& deleted) const {
  if (!HasValues(deleted)) return false;
  if (!HasTexts(deleted)) {
    bool all = true;
    VisitPlainKeys(deleted, [&](const std::string& key) {
      all = all && std::binary_search(keys_.begin(), keys_.end(), Hash(key));
    });
    const auto address_held = [&](const TContactAddressObject& address) {
      const auto [first, last] = PairsOfKey(addresses_, Hash(AddressLookup(address)));
      return std::any_of(first, last, [&](const auto& it) { return AddressWithin(address, *it.second); });
    };
    const auto account_held = [&](const TContactIMObject& account) {
      const auto [first, last] = PairsOfKey(accounts_, Hash(account.UserName));
      return std::any_of(first, last, [&](const auto& it) { return AccountWithin(account, *it.second); });
    };
    return all && std::all_of(deleted.Addresses.begin(), deleted.Addresses.end(), address_held) &&
           std::all_of(deleted.IMs.begin(), deleted.IMs.end(), account_held);
  }
  const std::string name = ContactFullName(deleted);
  if (name.empty()) return false;
  const auto [first, last] = PairsOfKey(by_name_, Hash(name));
  return std::any_of(first, last, [&](const auto& it) {
    return ContactFullName(*it.second) == name && HoldsTexts(*it.second, deleted) && HoldsValues(*it.second, deleted);
  });
}

void DropHeldValues(TContactObject& row, const TContactObject& live) {
  std::vector<std::string> held;
  VisitPlainKeys(live, [&](std::string key) { held.push_back(std::move(key)); });
  std::sort(held.begin(), held.end());
  const auto holds = [&](const std::string& key) { return std::binary_search(held.begin(), held.end(), key); };
  std::erase_if(row.Phones, [&](const auto& v) { return holds("P" + Digits(v.Value)); });
  std::erase_if(row.Emails, [&](const auto& v) { return holds("E" + AsciiLower(v.Value)); });
  std::erase_if(row.URLs, [&](const auto& v) { return holds("U" + v.Value); });
  std::erase_if(row.RelatedNames, [&](const auto& v) { return holds("R" + v.Value); });
  std::erase_if(row.Dates, [&](const auto& v) { return holds("D" + std::to_string(v.Date)); });
  std::erase_if(row.Addresses, [&](const auto& v) { return LiveHasAddress(live, v); });
  std::erase_if(row.IMs, [&](const auto& v) { return LiveHasAccount(live, v); });
}
