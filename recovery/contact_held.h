#pragma once
// What the live contacts hold now, to tell a carved contact that repeats one live person's
// current card: a number by its digits, an e-mail address, URL or related name by its text, a
// date; an address or an account whose every field it has (its entries are carved one by one,
// some may be gone) is the live one's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recovery/contact_object.h"

// The values of the contact, each as a text of its kind and what names it (sorted).
std::vector<std::string> ContactValueKeys(const TContactObject& contact);

class TLiveHeldValues {
 public:
  // `live` stays in place as long as this does.
  explicit TLiveHeldValues(const std::vector<const TContactObject*>& live);

  // Whether one live person holds every field the deleted contact has: its name (the whole
  // name), its other texts and birthday (each empty or the live person's), each of its values.
  // A contact without any field is held by nobody.
  bool OneHoldsAll(const TContactObject& deleted) const;

 private:
  // The live persons by the hashes of what they are looked up by, in sorted lists (a book's live
  // persons take little room): their name, their company, each value that is a text or a date, an
  // address by its street, its ZIP and its city, an account by its user name. A candidate's texts,
  // name, addresses and accounts are then compared whole, its values by their hashes (a hash that
  // two texts share being far less likely than a misread byte). Each entry a 32-bit hash and the
  // person's place in `live`: a book's live values take 8 bytes each.
  using THashed = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const std::vector<const TContactObject*>& live_;
  THashed by_name_, by_company_, by_value_, by_address_, by_account_;
};

// Removes from a live person's row of deleted values the values the live person holds now.
void DropHeldValues(TContactObject& row, const TContactObject& live);
