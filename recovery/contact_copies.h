#pragma once
// Older copies of live contacts among the carved ones. When a person is changed, the address
// book writes the row anew and the old record stays in a free page: carved, it carries the
// person's values of that time. Such a copy is no deleted contact: its row id is a live row's,
// or every value it has stands in one live contact. A carved contact that shares only its name
// with a live one (and has a value the live one lacks) is a contact of its own.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "recovery/contact_object.h"

// Whether every value the carved contact has stands in the live contact: each name, the
// organisation, department, job title, nickname, note and birthday it has equal the live one's;
// each phone (by its digits), e-mail address, URL, related name, date, account's user name and
// address part is among the live one's. A value cut off (ending with the fragment mark) stands
// in a live value that begins with it. A contact without a whole value stands in none.
bool StandsInContact(const TContactObject& carved, const TContactObject& live);

// The live contacts that carved ones are checked against (they must outlive the index).
class TLiveContactIndex {
 public:
  explicit TLiveContactIndex(const std::vector<const TContactObject*>& live);

  // Whether the carved contact is an older copy of a live one: its row id (1 or more) is a
  // live contact's, or every value it has stands in one live contact.
  bool HoldsCopyOf(const TContactObject& carved) const { return HasRowId(carved.RowId) || HoldsValuesOf(carved); }
  // Whether every value the carved contact has stands in one live contact.
  bool HoldsValuesOf(const TContactObject& carved) const;
  bool HasRowId(std::int64_t row_id) const { return row_id > 0 && row_ids_.count(row_id) != 0; }

 private:
  std::vector<const TContactObject*> live_;
  std::unordered_set<std::int64_t> row_ids_;
  // The live contacts by each of their values (a key per kind of value), for the candidates
  // of a carved contact.
  std::unordered_map<std::string, std::vector<std::size_t>> by_value_;
};
