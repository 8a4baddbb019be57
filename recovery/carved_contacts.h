#pragma once
// The deleted contacts of an address book, made of the records its carvers found: persons
// (ABPerson), their values (ABMultiValue), the entries of addresses and accounts
// (ABMultiValueEntry) and the rows of the full-text table.
//
// Parts are joined only on evidence the file holds, never by a likeness:
//  - A carved person is an older version of a live person when its guid or ExternalUUID (or the
//    guid a cut ExternalUUID begins with) is the live person's; or its creation date is one live
//    person's alone; or its own row id is the live person's, where its guid, ExternalUUID and
//    creation date name no other person (a table without AUTOINCREMENT gives a deleted person's
//    row id again). It is no deleted person: what it holds that the live
//    person no longer has (an earlier name, another company ...) is listed as that person's
//    deleted value, under the live person's name, with the values of the live person's row id
//    the live person no longer has (a number removed or changed). A shared name, company or
//    number is no evidence.
//  - Copies of one record (the same texts, dates and guid, or a copy cut short that kept nothing
//    but the whole one's columns) are one person, with the row id a copy's cell kept, before any
//    row id is inferred; records of the same guid are versions of one person (the newest is
//    shown, the earlier names kept).
//  - A row id is inferred only for a person whose record keeps a guid, an ExternalUUID or a
//    creation date (else it may be an older version of a live row of its leaf), and never one a
//    copy of another person holds.
//  - A deleted person's row id is its cell's where that survived; else the row id of its
//    full-text row (whose texts are the person's); else the one row id its place in the b-tree
//    leaves free: the row ids between the live neighbours of its leaf page (the person table
//    gives each row id once), narrowed, where the live rows were written in the order of their
//    row ids, by the time its row was written; else the record id of the one group of values
//    whose numbers and e-mail addresses stand in its full-text row. The values of that row id
//    are its values.
//  - An address's or an account's entries belong to its value by the value's row id where that
//    survived, else by the one row id the value's leaf page leaves free among the entries'
//    parents, else by the person's full-text row holding their texts. Entries that no value
//    takes are listed as an address (or account) of their own.
//  - What no evidence joins stays apart: a person's names in one contact, the values of a row id
//    whose person was not found in another.
//  - A deleted row is a row of its own: a person whose row id (read or inferred), guid,
//    ExternalUUID or creation date is no live person's, a group of values whose record id is no
//    live person's, is listed, once, even where a live card holds all it holds (a duplicate the
//    user deleted).
//  - A live person's row holds nothing it holds now as deleted: the phone writes an edited
//    person's values anew under new row ids, so a live person's freed values and entries are its
//    own, and only what differs from what it holds now is its deleted value. A person, a group of
//    values, an address or an account that nothing tells whose it was (no row id, guid or date)
//    is not listed where one live person holds all it holds; nor is a further copy of what a row
//    lists, nor a second row showing the same as another.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recovery/contact_object.h"

class TParserAddressbook;
class TParserABMultiValue;
class TParserABMultiValueEntry;
class TParserABFullText;

// How often each join was made.
struct TContactJoinCounts {
  int persons = 0;            // deleted persons listed (each once, however many records it had)
  int copies = 0;             // further copies of a person's record, listed with it
  int versions = 0;           // earlier versions of a deleted person (its guid), listed with it
  int older_versions = 0;     // records of live persons' older versions
  int by_live_row_id = 0;     //   of them told by their row id
  int by_live_guid = 0;       //   by their guid or ExternalUUID
  int by_live_created = 0;    //   by their creation date (one live person's alone)
  int row_id_given_again = 0; // records of a live row id whose guid or creation date names another
  int live_persons_with_lost_values = 0;  // live persons listed with deleted values
  int row_id_read = 0;        // deleted persons whose row id their cell kept
  int row_id_full_text = 0;   // ... whose full-text row kept it
  int row_id_leaf_range = 0;  // ... the only row id free between their leaf's live neighbours
  int row_id_write_order = 0; // ... that and the time their row was written
  int row_id_full_text_values = 0;  // ... the record id of the values their full-text row holds
  int persons_with_values = 0;      // deleted persons listed with values of their row id
  int values_apart = 0;             // groups of values listed without their person
  int values_named_by_full_text = 0;  // of them named by their row id's full-text row
  int entries_by_row_id = 0;        // addresses and accounts joined by their value's row id
  int entries_by_leaf_range = 0;    // ... by the one row id their value's leaf leaves free
  int entries_by_full_text = 0;     // ... by their person's full-text row
  int entries_apart = 0;            // addresses and accounts listed on their own
  int own_rows_held = 0;            // rows of their own listed though a live card holds all they hold
  int held_by_live = 0;             // rows not listed: nothing tells whose they were, one live card holds all
  int live_history_held = 0;        // records of a live person's row not listed: it holds all they hold now
  int copies_apart = 0;             // rows not listed: copies of what a row lists, or showing the same

  std::string Text() const;
};

// The carved records of one address book and what the live tables say.
struct TCarvedBook {
  TParserAddressbook& persons;
  TParserABMultiValue& values;
  TParserABMultiValueEntry& entries;
  TParserABFullText* full_text = nullptr;
  // The highest row id the person table ever gave (its AUTOINCREMENT sequence); 0 when unknown.
  std::int64_t person_sequence = 0;
  // The text of a value's label number, and the names of the entry keys by row id.
  std::function<std::string(std::int64_t label)> label_text;
  const std::unordered_map<std::int64_t, std::string>* entry_keys = nullptr;
};

// The deleted contacts, in the order their first records were found: deleted persons, values
// and addresses on their own, and live persons' deleted values (under the live person's name).
// `live` are the live contacts with their values. Stops between persons when the scan is told
// to, keeping what it has. Takes the carved person and full-text records: their lists are empty
// afterwards (their memory goes back once what matters of them is read).
std::vector<std::unique_ptr<TContactObject>> CarveContacts(TCarvedBook& book,
                                                           const std::vector<const TContactObject*>& live,
                                                           TContactJoinCounts& counts);
