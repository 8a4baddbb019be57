#pragma once
// What the live contacts hold now, to tell a carved contact's values that are a live person's
// current ones: a number by its digits, an e-mail address, URL or related name by its text, a
// date; an address or an account whose every field it has (its entries are carved one by one,
// some may be gone) is the live one's.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "recovery/contact_object.h"

// The values of the contact, each as a text of its kind and what names it (sorted).
std::vector<std::string> ContactValueKeys(const TContactObject& contact);

class TLiveHeldValues {
 public:
  explicit TLiveHeldValues(const std::vector<const TContactObject*>& live);

  // Whether the deleted contact adds nothing to the live ones: it has values, each of them a
  // current value of a live person; where it has names or other texts, one live person of its
  // name holds them all (its texts, birthday and every value).
  bool HoldsAll(const TContactObject& deleted) const;

 private:
  // By the hashes of their texts, in sorted lists (a book's live values take little room): the
  // values that are a text or a date (a hash that stands for two texts at once being far less
  // likely than a misread byte); the live addresses by their street, by their ZIP and by their
  // city, the accounts by their user name and the persons by their name, each then compared
  // whole.
  template <typename T>
  using THashed = std::vector<std::pair<std::size_t, const T*>>;
  std::vector<std::size_t> keys_;
  THashed<TContactAddressObject> addresses_;
  THashed<TContactIMObject> accounts_;
  THashed<TContactObject> by_name_;
};

// Removes from a live person's row of deleted values the values the live person holds now.
void DropHeldValues(TContactObject& row, const TContactObject& live);
