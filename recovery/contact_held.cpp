#include "recovery/contact_held.h"

#include <algorithm>
#include <functional>

#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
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

bool ShowsNothing(const TContactAddressObject& a) {
  return a.Street.empty() && a.City.empty() && a.State.empty() && a.ZIP.empty() && a.Country.empty();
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

// Whether the live person holds the deleted contact's texts: each one empty or the live one's
// (a text cut off: the start of the live one's).
bool HoldsTexts(const TContactObject& live, const TContactObject& deleted) {
  const auto same = [](const std::string& had, const std::string& now) {
    return had.empty() || had == now || (IsFragmentText(had) && now.starts_with(WithoutFragmentMark(had)));
  };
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
  // (An address without a field, an account without a user name, shows nothing.)
  return all &&
         std::all_of(deleted.Addresses.begin(), deleted.Addresses.end(),
                     [&](const auto& a) { return ShowsNothing(a) || LiveHasAddress(live, a); }) &&
         std::all_of(deleted.IMs.begin(), deleted.IMs.end(),
                     [&](const auto& a) { return a.UserName.empty() || LiveHasAccount(live, a); });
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
    const std::string name = ContactFullName(*contact);
    if (!name.empty()) by_name_.emplace_back(Hash(name), contact);
    if (!contact->Organization.empty()) by_company_.emplace_back(Hash(contact->Organization), contact);
    VisitPlainKeys(*contact, [&](const std::string& key) { by_value_.emplace_back(Hash(key), contact); });
    for (const auto& address : contact->Addresses)
      for (const std::string& lookup : {"S" + address.Street, "Z" + address.ZIP, "C" + address.City})
        if (lookup.size() > 1) by_address_.emplace_back(Hash(lookup), contact);
    for (const auto& account : contact->IMs) by_account_.emplace_back(Hash(account.UserName), contact);
  }
  for (THashed* list : {&by_name_, &by_company_, &by_value_, &by_address_, &by_account_}) {
    SortByHash(*list);
    // A person that holds a key twice is one candidate.
    list->erase(std::unique(list->begin(), list->end()), list->end());
    list->shrink_to_fit();
  }
}

bool TLiveHeldValues::OneHoldsAll(const TContactObject& deleted) const {
  if (!HasValues(deleted) && !HasTexts(deleted)) return false;
  // The live persons that can hold it: by its name, else its company, else its first value.
  const std::string name = ContactFullName(deleted);
  std::string first_value;
  VisitPlainKeys(deleted, [&](const std::string& key) {
    if (first_value.empty()) first_value = key;
  });
  const THashed* list = nullptr;
  std::size_t key = 0;
  if (!name.empty()) {
    list = &by_name_, key = Hash(name);
  } else if (!deleted.Organization.empty()) {
    list = &by_company_, key = Hash(deleted.Organization);
  } else if (!first_value.empty()) {
    list = &by_value_, key = Hash(first_value);
  } else if (const auto address = std::find_if(deleted.Addresses.begin(), deleted.Addresses.end(),
                                               [](const auto& a) { return !AddressLookup(a).empty(); });
             address != deleted.Addresses.end()) {
    list = &by_address_, key = Hash(AddressLookup(*address));
  } else if (const auto account = std::find_if(deleted.IMs.begin(), deleted.IMs.end(),
                                               [](const auto& a) { return !a.UserName.empty(); });
             account != deleted.IMs.end()) {
    list = &by_account_, key = Hash(account->UserName);
  } else {
    return false;  // texts no live person is looked up by
  }
  const auto [first, last] = PairsOfKey(*list, key);
  return std::any_of(first, last, [&](const auto& it) {
    const TContactObject& live = *it.second;
    return (name.empty() || ContactFullName(live) == name) && HoldsTexts(live, deleted) && HoldsValues(live, deleted);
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
