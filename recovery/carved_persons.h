#pragma once
// The address book's carved person records (ABPerson) read as contacts, and the persons they
// are: copies of one record (also one cut short: the same write time and names, or every column
// it kept the other's) are one person, and records of one guid or ExternalUUID are versions of
// one person. The guid a cut ExternalUUID begins with ("<guid>:ABPerson") counts as the guid.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/contact_object.h"
#include "recovery/parser_contact.h"
#include "recovery/row_id_ranges.h"

// One carved person record as a contact, with what ties it to others.
struct TCarvedPart {
  std::unique_ptr<TContactObject> contact;
  std::int64_t row_id = 0;
  std::string guid, uuid;  // whole texts, or empty (the guid also as a cut ExternalUUID holds it)
  std::int64_t created = 0, modified = 0;
  TCarvedPlace place;
  std::string copy_key;  // every text and time: copies have the same
  std::string text_key;  // names and company, as the full-text row holds them
  std::string time_key;  // its write time and names: a copy cut short has the same
  bool cut = false;      // columns of it are unknown
  // Cut short, its names kept whole: the whole parts of its names whose record holds every
  // column it kept (indexes into the parts).
  std::vector<std::size_t> copy_of;
  std::size_t order = 0;
};

// A deleted person: its records (copies and versions), the newest first.
struct TCarvedPerson {
  std::vector<std::size_t> parts;
  std::int64_t row_id = 0;
  int how = 0;  // how the row id was found (the counts' order)
  std::size_t order = 0;
  // The row ids its places in the b-tree and its write time leave it (when they do).
  TRowIdRange range;
  bool ranged = false;

  bool Within(std::int64_t id) const { return ranged && id > range.above && id < range.below; }
};

// The records that hold a person's text read as deleted contacts, in the order found: texts
// that are no text emptied (a record of none left out), names of more than 50 characters
// dropped.
std::vector<TCarvedPart> ReadCarvedParts(const std::vector<TABPersonRecord>& records);

// The persons that the parts `members` (indexes into `parts`) are, in the order of their first
// part; each person's parts the newest version first (a whole record before one cut short).
// A part cut short joins the one person of its names whose whole record holds every column it
// kept (and no row id of another). Counts the further copies and versions.
std::vector<TCarvedPerson> GroupCarvedParts(const std::vector<TCarvedPart>& parts, const std::vector<std::size_t>& members,
                                            int& copies, int& versions);

// The guid a person's ExternalUUID begins with ("<guid>:ABPerson", whole or cut after the
// guid), or "".
std::string GuidOfExternalUUID(std::string_view uuid);

// The contact's first, middle and last name, trimmed and joined by blanks.
std::string ContactFullName(const TContactObject& contact);
