#pragma once
// The names behind the contact-name hook. The contacts page fills its list on a thread of its
// own while the message and call scans look names up on theirs, so the scans never read the
// page's list: the page builds an immutable index of the names once its contacts are loaded
// and publishes it (PublishContactNames), which replaces the hook's handler under its lock. A
// scan that runs meanwhile keeps the index it took for the rest of that look-up.
//
// While the contacts load, the hook waits for them (PublishPendingContactNames): a look-up made
// then answers once the names are there, so messages and calls are grouped by name whatever the
// order in which the pages' threads run.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recovery/contacts_source.h"

// One contact as the index sees it.
struct TContactNameEntry {
  std::string DisplayName;
  std::vector<std::string> Phones;  // as stored
  std::vector<std::string> Emails;
};

class TContactNameIndex {
 public:
  // Entries in the order of the contacts page; the first matching contact wins.
  explicit TContactNameIndex(const std::vector<TContactNameEntry>& entries);
  // The contacts page's list: contacts marked deleted are left out.
  static std::shared_ptr<const TContactNameIndex> FromContacts(const TContactList& contacts);

  // The display name of the first contact that has this address: an address with "@" is
  // compared with the e-mail addresses (case ignored); any other is a phone number, compared
  // without blanks, "*", "+" and "-" when it has more than two characters left, and matching
  // a contact's number when one of the two ends the other. The address itself when no contact
  // matches, "" for an address that is empty after trimming.
  std::string Lookup(std::string_view address) const;

  std::size_t Size() const { return count_; }

 private:
  void KeepFirst(std::unordered_map<std::string, std::uint32_t>& map, std::string key, std::uint32_t order);
  std::uint32_t FindPhone(const std::string& number) const;

  std::vector<std::string> names_;
  // A number (without symbols) to the first contact that has it.
  std::unordered_map<std::string, std::uint32_t> phones_;
  // Every ending of three or more characters of a number to the first contact whose number
  // ends so.
  std::unordered_map<std::string, std::uint32_t> phone_endings_;
  std::unordered_map<std::string, std::uint32_t> emails_;  // lower case
  std::size_t count_ = 0;
};

// Points the contact-name hook at this index (nullptr clears the hook). While the abort flag
// is set a look-up gives the address itself back.
void PublishContactNames(std::shared_ptr<const TContactNameIndex> index);

// The names of a contacts load that runs: look-ups wait for them until Deliver hands them over.
class TPendingContactNames {
 public:
  // Hands the loaded names to every waiting and later look-up; the first delivery holds.
  void Deliver(std::shared_ptr<const TContactNameIndex> index);
  bool Delivered() const;
  // The names once delivered; nullptr when the abort flag was set first. The wait tests the
  // flag every 10 ms.
  std::shared_ptr<const TContactNameIndex> Wait() const;
  // Look-ups waiting now.
  int Waiting() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable delivered_;
  mutable int waiting_ = 0;
  std::shared_ptr<const TContactNameIndex> index_;
};

// Points the contact-name hook at a load that runs. A look-up on a worker thread waits until
// the names are delivered and answers from them; on the main thread, which the load itself
// needs, and once the abort flag is set, it answers the address itself at once.
void PublishPendingContactNames(std::shared_ptr<TPendingContactNames> pending);
