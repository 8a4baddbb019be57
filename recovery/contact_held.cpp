#include "recovery/contact_held.h"

#include <algorithm>
#include <functional>

#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_persons.h"
#include "recovery/sorted_pairs.h"

namespace {

// The hash of a text the live persons are looked up by, folded into 32 bits.
std::uint32_t Hash32(const std::string& text) {
  const std::size_t hash = std::hash<std::string>{}(text);
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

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
  return same(deleted.Organization, live.Organization) && same(deleted.Department, live.Department) &&
         same(deleted.JobTitle, live.JobTitle) && same(deleted.Nickname, live.Nickname) &&
         same(deleted.Note, live.Note) && (deleted.Birthday == 0 || deleted.Birthday == live.Birthday) &&
         (deleted.EarlierNames.empty() ||
          std::all_of(deleted.EarlierNames.begin(), deleted.EarlierNames.end(),
                      [name = ContactFullName(live)](const std::string& earlier) { return earlier == name; }));
}

bool LiveHasAddress(const TContactObject& live, const TContactAddressObject& address) {
  return std::any_of(live.Addresses.begin(), live.Addresses.end(),
                     [&](const auto& held) { return AddressWithin(address, held); });
}

bool LiveHasAccount(const TContactObject& live, const TContactIMObject& account) {
  return std::any_of(live.IMs.begin(), live.IMs.end(), [&](const auto& held) { return AccountWithin(account, held); });
}

// Whether the live person holds the addresses and accounts of the deleted contact.
// (An address without a field, an account without a user name, shows nothing.)
bool HoldsStructured(const TContactObject& live, const TContactObject& deleted) {
  return std::all_of(deleted.Addresses.begin(), deleted.Addresses.end(),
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

TLiveHeldValues::TLiveHeldValues(const std::vector<const TContactObject*>& live) : live_(live) {
  for (std::uint32_t i = 0; i < live.size(); ++i) {
    const TContactObject* contact = live[i];
    const std::string name = ContactFullName(*contact);
    if (!name.empty()) by_name_.emplace_back(Hash32(name), i);
    if (!contact->Organization.empty()) by_company_.emplace_back(Hash32(contact->Organization), i);
    VisitPlainKeys(*contact, [&](const std::string& key) { by_value_.emplace_back(Hash32(key), i); });
    for (const auto& address : contact->Addresses)
      for (const std::string& lookup : {"S" + address.Street, "Z" + address.ZIP, "C" + address.City})
        if (lookup.size() > 1) by_address_.emplace_back(Hash32(lookup), i);
    for (const auto& account : contact->IMs) by_account_.emplace_back(Hash32(account.UserName), i);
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
  // The live persons that can hold it: by its first value (a number or an e-mail address names
  // few persons), else an address or account, else its name, else its company.
  const std::string name = ContactFullName(deleted);
  std::vector<std::uint32_t> values;  // the hashes of its values that are a text or a date
  VisitPlainKeys(deleted, [&](const std::string& key) { values.push_back(Hash32(key)); });
  const THashed* list = nullptr;
  std::uint32_t key = 0;
  if (!values.empty()) {
    list = &by_value_, key = values.front();
  } else if (const auto address = std::find_if(deleted.Addresses.begin(), deleted.Addresses.end(),
                                               [](const auto& a) { return !AddressLookup(a).empty(); });
             address != deleted.Addresses.end()) {
    list = &by_address_, key = Hash32(AddressLookup(*address));
  } else if (const auto account = std::find_if(deleted.IMs.begin(), deleted.IMs.end(),
                                               [](const auto& a) { return !a.UserName.empty(); });
             account != deleted.IMs.end()) {
    list = &by_account_, key = Hash32(account->UserName);
  } else if (!name.empty()) {
    list = &by_name_, key = Hash32(name);
  } else if (!deleted.Organization.empty()) {
    list = &by_company_, key = Hash32(deleted.Organization);
  } else {
    return false;  // texts no live person is looked up by
  }
  // Whether the live person (its place) holds a value of that hash.
  const auto holds_value = [&](std::uint32_t person, std::uint32_t hash) {
    const auto [first, last] = PairsOfKey(by_value_, hash);
    return std::any_of(first, last, [&](const auto& it) { return it.second == person; });
  };
  const auto [first, last] = PairsOfKey(*list, key);
  return std::any_of(first, last, [&](const auto& it) {
    const TContactObject& live = *live_[it.second];
    return HoldsTexts(live, deleted) &&
           std::all_of(values.begin(), values.end(),
                       [&](std::uint32_t hash) { return holds_value(it.second, hash); }) &&
           HoldsStructured(live, deleted) && (name.empty() || ContactFullName(live) == name);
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
