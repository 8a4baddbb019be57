#pragma once
// How the contacts listed for an address book of a phone's history (addressbook_history) hold
// up against what the book holds: which deleted person each deleted contact stands for, by its
// values (a value only one person ever had names that person), its names and its row id, and
// the figures of a load: deleted persons with anything listed, persons listed whole (one row
// with their names and their values), deleted duplicates of live cards listed, persons of whom
// nothing is listed though their record lies whole in the file, older versions of live persons
// listed as deleted persons, addresses listed, and the faults (a live person listed as deleted,
// a row of nothing but live persons' current values that is no deleted person's own, a row that
// joins two persons, a person listed twice).
#include <map>
#include <string>
#include <vector>

#include "recovery/contacts_source.h"
#include "tools/fixturegen/addressbook_history.h"

struct TBookScore {
  int deleted_persons = 0;
  int with_anything = 0;  // deleted persons of whom a row lists anything
  int named = 0;          // of them, listed under their name (in a row of their name)
  int whole = 0;          // listed in one row with their names and their values
  int split = 0;          // listed in more than one row (parts apart, or twice)
  int older_versions_as_deleted = 0;  // rows of a live person's older version under an old name, or nameless
  int lost_values_listed = 0;         // a live person's removed or changed numbers listed
  int lost_values_under_name = 0;     // of them, under the live person's name
  int addresses = 0;                  // deleted persons' addresses with a street, city or ZIP listed
  int addresses_total = 0;            // deleted persons' addresses
  int addresses_in_file = 0;          // of them, whose street the file still holds
  int live_as_deleted = 0;            // a deleted row that holds a live person and nothing it lost
  int wrong_joins = 0;                // a row holding two persons' values, or one's values under another's name
  int live_values_as_deleted = 0;     // deleted rows of a live person's name, or none, holding only live
                                      // persons' current values
  int live_entries_as_deleted = 0;    //   of them rows of an address or account alone
  int listed_twice = 0;               // deleted persons listed in more than one row of their name
  int nothing_intact = 0;             // deleted persons of whom nothing is listed, their record whole in the file
  int duplicates = 0;                 // deleted duplicates of live cards (their twin's name, number ...)
  int duplicates_listed = 0;          //   of them listed
  struct TKind {
    int whole = 0, listed = 0, all = 0;
  };
  std::map<std::string, TKind> by_kind;  // deleted persons listed whole, listed at all, in all, by kind
  std::vector<std::string> faults;    // what the wrong rows hold, for the messages

  std::string Table() const;
};

TBookScore ScoreBook(const TBookHistory& book, const TContactList& contacts);
