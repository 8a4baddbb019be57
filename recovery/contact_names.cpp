/*
 * Answers which contact an address belongs to, and installs that answer as the contact-name hook's
 * handler. The index is filled once in its constructor and only read afterwards, so threads share
 * it through a pointer to const without a lock. Its maps hold positions in names_, and the lowest
 * position wins. While contacts still load, the hook's handler goes through TPendingContactNames,
 * whose mutex guards the index until Deliver sets it and wakes the waiting look-ups.
 */
#include "recovery/contact_names.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// The largest value, so std::min in FindPhone prefers a real position to it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kShortestNumber = 3;

}  // namespace

TContactNameIndex::TContactNameIndex(const std::vector<TContactNameEntry>& entries) : count_(entries.size()) {
  names_.reserve(entries.size());
  for (std::uint32_t order = 0; order < entries.size(); ++order) {
    const TContactNameEntry& entry = entries[order];
    // Added even for a contact without phones or e-mail addresses, so that a position in names_
    // equals the order kept in the maps.
    names_.push_back(entry.DisplayName);
    for (const std::string& phone : entry.Phones) {
      const std::string number = RemovePhoneSymbols(phone);
      if (number.size() < kShortestNumber) continue;
      KeepFirst(phones_, number, order);
      // "5551234" is kept under itself, "551234", "51234", "1234" and "234". Adding to start, not
      // subtracting from the size, keeps the unsigned arithmetic from wrapping.
      for (std::size_t start = 0; start + kShortestNumber <= number.size(); ++start)
        KeepFirst(phone_endings_, number.substr(start), order);
    }
    for (const std::string& email : entry.Emails) KeepFirst(emails_, AsciiLower(email), order);
  }
}

std::shared_ptr<const TContactNameIndex> TContactNameIndex::FromContacts(const TContactList& contacts) {
  std::vector<TContactNameEntry> entries;
  entries.reserve(contacts.size());
  for (const auto& contact : contacts) {
    if (!contact || contact->Deleted) continue;
    TContactNameEntry entry;
    entry.DisplayName = contact->GetDisplayName();
    for (const auto& phone : contact->Phones) entry.Phones.push_back(phone.Value);
    for (const auto& email : contact->Emails) entry.Emails.push_back(email.Value);
    entries.push_back(std::move(entry));
  }
  return std::make_shared<const TContactNameIndex>(entries);
}

void TContactNameIndex::KeepFirst(std::unordered_map<std::string, std::uint32_t>& map, std::string key,
                                  std::uint32_t order) {
  map.try_emplace(std::move(key), order);  // an earlier contact keeps the key
}

std::uint32_t TContactNameIndex::FindPhone(const std::string& number) const {
  std::uint32_t best = kNone;
  // A contact's number that ends with the address's number (or equals it).
  if (const auto it = phone_endings_.find(number); it != phone_endings_.end()) best = it->second;
  // A contact's number with which the address's number ends.
  for (std::size_t start = 1; start + kShortestNumber <= number.size(); ++start) {
    // Starts at 1 because phone_endings_ also holds whole numbers. For "15551234" the second try
    // is "551234", the first "5551234", which finds a contact stored without the leading 1.
    const auto it = phones_.find(number.substr(start));
    // The earliest contact wins, not the longest match.
    if (it != phones_.end()) best = std::min(best, it->second);
  }
  return best;
}

std::string TContactNameIndex::Lookup(std::string_view address) const {
  if (Trim(address).empty()) return "";
  std::uint32_t found = kNone;
  if (address.find('@') == std::string_view::npos) {
    const std::string number = RemovePhoneSymbols(address);
    if (number.size() >= kShortestNumber) found = FindPhone(number);
  } else if (const auto it = emails_.find(AsciiLower(address)); it != emails_.end()) {
    found = it->second;
  }
  // A matching contact with an empty name also gives the address back.
  if (found == kNone || names_[found].empty()) return std::string(address);
  return names_[found];
}

namespace {

std::string AddressAsName(const std::string& address) { return Trim(address).empty() ? std::string() : address; }

}  // namespace

void PublishContactNames(std::shared_ptr<const TContactNameIndex> index) {
  if (!index) {
    OnGetContactName.Clear();
    return;
  }
  // The handler shares ownership, so the index lives as long as the hook holds it.
  OnGetContactName.Set([index = std::move(index)](TObject*, const std::string& address, std::string& name) {
    name = ScanAborted() ? AddressAsName(address) : index->Lookup(address);
  });
}

void TPendingContactNames::Deliver(std::shared_ptr<const TContactNameIndex> index) {
  {
    const std::lock_guard guard(lock_);
    if (index_ || !index) return;
    index_ = std::move(index);
  }
  // The lock is released first, so that a woken look-up need not wait for it.
  delivered_.notify_all();
}

bool TPendingContactNames::Delivered() const {
  const std::lock_guard guard(lock_);
  return index_ != nullptr;
}

std::shared_ptr<const TContactNameIndex> TPendingContactNames::Wait() const {
  // wait_for releases this lock while it sleeps, which lets Deliver in.
  std::unique_lock guard(lock_);
  ++waiting_;
  while (!index_ && !ScanAborted()) delivered_.wait_for(guard, std::chrono::milliseconds(10));
  --waiting_;
  // A set abort flag wins even over a delivered index.
  return ScanAborted() ? nullptr : index_;
}

int TPendingContactNames::Waiting() const {
  const std::lock_guard guard(lock_);
  return waiting_;
}

void PublishPendingContactNames(std::shared_ptr<TPendingContactNames> pending) {
  if (!pending) {
    OnGetContactName.Clear();
    return;
  }
  OnGetContactName.Set([pending = std::move(pending)](TObject*, const std::string& address, std::string& name) {
    // Set before the wait, so the early return and an aborted wait both leave the address as the
    // answer.
    name = AddressAsName(address);
    // An empty address needs no names; the main thread must not wait for a load that needs it.
    if (name.empty() || (IsMainThread() && !pending->Delivered())) return;
    if (const auto index = pending->Wait()) name = index->Lookup(address);
  });
}
