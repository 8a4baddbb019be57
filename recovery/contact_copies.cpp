#include "recovery/contact_copies.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/base/text.h"
#include "recovery/carved_marks.h"

namespace {

// The live contacts a carved one is compared with at most: those holding its rarest value.
constexpr std::size_t kMaxCandidates = 256;

// One value of a contact: a letter for its kind and its text.
using TValueFn = std::function<void(char kind, const std::string& text)>;

// The digits of a phone number (with "#" and "*"): "(209) 598-1933" and "209 598 1933" are one
// number.
std::string PhoneDigits(const std::string& number) {
  std::string digits;
  for (const char c : WithoutFragmentMark(number))
    if ((c >= '0' && c <= '9') || c == '#' || c == '*') digits += c;
  if (IsFragmentText(number) && !digits.empty()) return MarkFragment(std::move(digits));
  return digits;
}

std::string DateText(TDateTime date) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(date));
  return text;
}

// Calls fn with every value the contact has that is not empty.
void ForEachValue(const TContactObject& contact, const TValueFn& fn) {
  const auto text = [&](char kind, const std::string& value) {
    std::string trimmed = Trim(value);
    if (!trimmed.empty() && trimmed != kFragmentMark) fn(kind, trimmed);
  };
  text('S', contact.DisplayName);
  text('F', contact.FirstName);
  text('M', contact.MiddleName);
  text('L', contact.LastName);
  text('K', contact.Nickname);
  text('O', contact.Organization);
  text('D', contact.Department);
  text('J', contact.JobTitle);
  text('N', contact.Note);
  if (contact.Birthday != 0) fn('B', DateText(contact.Birthday));
  for (const auto& phone : contact.Phones) text('P', PhoneDigits(phone.Value));
  for (const auto& email : contact.Emails) text('E', email.Value);
  for (const auto& url : contact.URLs) text('U', url.Value);
  for (const auto& name : contact.RelatedNames) text('R', name.Value);
  for (const auto& date : contact.Dates)
    if (date.Date != 0) fn('T', DateText(date.Date));
  for (const auto& account : contact.IMs) text('I', account.UserName);
  for (const auto& address : contact.Addresses) {
    text('a', address.Street);
    text('c', address.City);
    text('s', address.State);
    text('y', address.Country);
    text('z', address.ZIP);
  }
}

std::string Key(char kind, const std::string& text) { return std::string(1, kind) + '\x1F' + text; }

// Whether a carved value stands in a live one: equal, or, cut off, the start of it.
bool ValueStandsIn(const std::string& carved, const std::string& live) {
  if (!IsFragmentText(carved)) return carved == live;
  const std::string_view start = WithoutFragmentMark(carved);
  return std::string_view(live).substr(0, start.size()) == start;
}

}  // namespace

bool StandsInContact(const TContactObject& carved, const TContactObject& live) {
  std::vector<std::pair<char, std::string>> held;
  ForEachValue(live, [&](char kind, const std::string& text) { held.emplace_back(kind, text); });
  bool whole = false;
  bool all = true;
  ForEachValue(carved, [&](char kind, const std::string& text) {
    whole = whole || !IsFragmentText(text);
    if (!all) return;
    all = std::any_of(held.begin(), held.end(),
                      [&](const auto& value) { return value.first == kind && ValueStandsIn(text, value.second); });
  });
  return whole && all;
}

TLiveContactIndex::TLiveContactIndex(const std::vector<const TContactObject*>& live) : live_(live) {
  for (std::size_t i = 0; i < live_.size(); ++i) {
    const TContactObject& contact = *live_[i];
    if (contact.RowId > 0) row_ids_.insert(contact.RowId);
    ForEachValue(contact, [&](char kind, const std::string& text) {
      std::vector<std::size_t>& holders = by_value_[Key(kind, text)];
      if (holders.empty() || holders.back() != i) holders.push_back(i);
    });
  }
}

bool TLiveContactIndex::HoldsValuesOf(const TContactObject& carved) const {
  // The candidates: the live contacts that hold the carved contact's rarest whole value. A
  // whole value no live contact holds makes it a contact of its own; one whose values are all
  // cut off is never taken for a copy.
  const std::vector<std::size_t>* fewest = nullptr;
  bool missing = false;
  ForEachValue(carved, [&](char kind, const std::string& text) {
    if (missing || IsFragmentText(text)) return;
    const auto found = by_value_.find(Key(kind, text));
    if (found == by_value_.end()) {
      missing = true;
      return;
    }
    if (fewest == nullptr || found->second.size() < fewest->size()) fewest = &found->second;
  });
  if (missing || fewest == nullptr) return false;
  // A crafted book of many contacts sharing every value costs no more than this many checks.
  const std::size_t checked = std::min(fewest->size(), kMaxCandidates);
  return std::any_of(fewest->begin(), fewest->begin() + static_cast<std::ptrdiff_t>(checked),
                     [&](std::size_t i) { return StandsInContact(carved, *live_[i]); });
}
