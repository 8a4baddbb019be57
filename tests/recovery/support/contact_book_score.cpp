/*
 * Scores a list of recovered contacts against a book whose persons are known in full. ScoreBook
 * first indexes the persons by value key, name and row id, then takes each deleted contact and
 * either counts it as a live person's row or a fault, or files it under a deleted person in
 * rows_of. Rows with a name but no values wait in names_only, because they go to whoever lacks a
 * named row once the rest are placed. The per-person figures are read from rows_of last, and Table
 * prints them. Throughout, a person's number serves as the index into the book's persons.
 */
#include "tests/recovery/support/contact_book_score.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "recovery/parser_contact.h"

namespace {

// Reduces a number to its ASCII digits so that formatting doesn't matter: "+1 (555) 010-2000" and
// "15550102000" compare equal. Text without digits gives an empty string.
std::string Digits(const std::string& number) {
  std::string digits;
  for (const char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Returns the first entry of that name; a missing entry and an empty one look the same to the
// caller.
std::string Entry(const TBookValue& value, const std::string& key) {
  for (const auto& [name, text] : value.entries)
    if (name == key) return text;
  return {};
}

// The keys of a value that name it among all values of the book.
std::vector<std::string> Keys(const TBookValue& value) {
  // The leading letter keeps kinds apart, so a street "12" (A12) never equals a ZIP "12" (Z12).
  // The letters must agree with those of the overload for contacts below. A missing part leaves a
  // bare letter here, which matches no contact, since the other overload leaves empty texts out.
  // Other properties give no key and so play no part in matching.
  switch (value.property) {
    case 3: return {"P" + Digits(value.value)};
    case 4: return {"E" + value.value};
    case 5: return {"A" + Entry(value, "Street"), "Z" + Entry(value, "ZIP")};
    case 13: return {"I" + Entry(value, "username")};
    case 22: return {"U" + value.value};
    case 23: return {"R" + value.value};
    default: return {};
  }
}

std::set<std::string> Keys(const TContactObject& contact) {
  std::set<std::string> keys;
  // A value cut off (its end marked "…") names nobody for certain.
  const auto add = [&](char kind, const std::string& text) {
    if (!text.empty() && !text.ends_with("\xE2\x80\xA6")) keys.insert(std::string(1, kind) + text);
  };
  // The mark is looked for in the raw number, because Digits drops it and add could no longer tell
  // that the number was cut off.
  for (const auto& phone : contact.Phones)
    if (!phone.Value.ends_with("\xE2\x80\xA6")) add('P', Digits(phone.Value));
  for (const auto& email : contact.Emails) add('E', email.Value);
  for (const auto& address : contact.Addresses) {
    add('A', address.Street);
    add('Z', address.ZIP);
  }
  for (const auto& account : contact.IMs) add('I', account.UserName);
  for (const auto& url : contact.URLs) add('U', url.Value);
  for (const auto& name : contact.RelatedNames) add('R', name.Value);
  return keys;
}

std::string Name(const std::string& first, const std::string& last) {
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

// Whether a listed name is one of the names: equal, or, cut off (its end marked "…"), the start of one.
bool NameOf(const std::string& name, const std::set<std::string>& names) {
  static const std::string kMark = "\xE2\x80\xA6";
  // A whole name needs an exact match, while "Ann Sm…" matches "Ann Smith" and "Ann Smart" alike.
  // A name that is nothing but the mark has an empty start and so matches whenever the set holds a
  // name.
  if (!name.ends_with(kMark)) return names.count(name) != 0;
  const std::string start = name.substr(0, name.size() - kMark.size());
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(start); });
}

// The version text whose person layout the book's layout has.
const char* VersionOfLayout(TBookLayout layout) {
  switch (layout) {
    case TBookLayout::Ios7: return "7.0";
    case TBookLayout::Ios8: return "8.0";
    case TBookLayout::Ios9: return "9.0";
    case TBookLayout::Ios10: return "10.0";
  }
  // Reached only by a value outside the enumerators.
  return "9.0";
}

// The deleted persons whose record the file holds whole (found by the marker it carries).
std::set<int> IntactRecords(const TBookHistory& book) {
  std::set<int> intact;
  // The rows are indexed by person number below, so both lists must have the same length;
  // otherwise no record is reported as intact.
  if (book.build.rows.size() != book.persons.size()) return intact;
  std::map<std::string, int> by_marker;
  for (const TBookPerson& p : book.persons)
    if (p.deleted) by_marker.emplace(book.build.rows[static_cast<std::size_t>(p.number)].marker, p.number);
  const TParserAddressbook carved(book.path, VersionOfLayout(book.layout));
  for (const TABPersonRecord& record : carved.Records()) {
    // A record with even one unknown column is not whole, so its person stays out of the set.
    if (record.UnknownColumns != 0) continue;
    // The marker ties a carved record to its person without relying on name or row id. Several
    // records with one marker add the person once.
    const auto it = by_marker.find(record.Texts[21]);
    if (it != by_marker.end()) intact.insert(it->second);
  }
  return intact;
}

std::string Describe(const TContactObject& contact) {
  std::string text = "\"" + contact.GetDisplayName() + "\" row " + std::to_string(contact.RowId);
  for (const std::string& key : Keys(contact)) text += " " + key;
  return text;
}

}  // namespace

// The tests on a row run from strongest evidence to weakest: a live person's row id, values all
// current with live persons, values with a single owner, values several share, then the name
// alone. Each test relies on the earlier ones having taken their rows out with continue, so their
// order matters.
TBookScore ScoreBook(const TBookHistory& book, const TContactList& contacts) {
  TBookScore score;
  const std::vector<TBookPerson>& persons = book.persons;
  // Every value's owners: the persons who have or had it.
  std::map<std::string, std::set<int>> owners;
  // Current and lost keys are kept apart per person, but owners takes both. A number that passed
  // from person 2 to person 5 therefore has two owners and singles out neither.
  std::vector<std::set<std::string>> keys_of(persons.size()), lost_of(persons.size());
  std::vector<std::set<std::string>> names_of(persons.size());
  std::map<std::string, std::vector<int>> by_name;  // every name a person has or had
  std::map<std::int64_t, std::vector<int>> by_row_id;
  for (const TBookPerson& p : persons) {
    // Numbers must run from 0 to persons.size() - 1, as they index all the per-person vectors.
    const auto i = static_cast<std::size_t>(p.number);
    for (const TBookValue& value : p.values)
      for (const std::string& key : Keys(value)) {
        owners[key].insert(p.number);
        keys_of[i].insert(key);
      }
    for (const TBookValue& value : p.lost_values)
      for (const std::string& key : Keys(value)) {
        owners[key].insert(p.number);
        lost_of[i].insert(key);
      }
    names_of[i].insert(p.FullName());
    for (const auto& [first, last] : p.earlier_names) names_of[i].insert(Name(first, last));
    // Walking the set rather than the name lists enters a person once under each name, even when
    // an earlier name equals the present one.
    for (const std::string& name : names_of[i]) by_name[name].push_back(p.number);
    by_row_id[p.row_id].push_back(p.number);
    if (p.deleted) {
      ++score.deleted_persons;
      score.duplicates += IsDuplicateKind(p.kind) ? 1 : 0;
      for (const TBookValue& value : p.values) score.addresses_total += value.property == 5 ? 1 : 0;
    }
  }

  // The deleted persons' streets the file still holds somewhere.
  {
    std::ifstream in(book.path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts addresses, not occurrences: a street found three times in the file adds one. Empty
    // streets are left out because searching for an empty string always succeeds.
    for (const TBookPerson& p : persons)
      if (p.deleted)
        for (const TBookValue& value : p.values)
          if (value.property == 5 && !Entry(value, "Street").empty() &&
              bytes.find(Entry(value, "Street")) != std::string::npos)
            ++score.addresses_in_file;
  }
  // The live persons' current values and names.
  std::set<std::string> live_current, live_names;
  for (const TBookPerson& p : persons)
    if (!p.deleted) {
      // Lost values stay out, so a number a live person gave up is not current unless another live
      // person has it.
      live_current.insert(keys_of[static_cast<std::size_t>(p.number)].begin(), keys_of[static_cast<std::size_t>(p.number)].end());
      live_names.insert(p.FullName());
    }
  // These point into contacts, which the function doesn't change, so they hold until it returns.
  std::vector<std::vector<const TContactObject*>> rows_of(persons.size());
  std::map<std::string, std::vector<const TContactObject*>> names_only;
  // Each call counts, but the texts stop at 20, a limit shared with the other messages; the
  // counters can therefore exceed the number of faults printed.
  const auto fault = [&](const std::string& what, const TContactObject& contact) {
    ++score.wrong_joins;
    if (score.faults.size() < 20) score.faults.push_back(what + ": " + Describe(contact));
  };
  // Sorts a row that belongs to live person p. Lost values are counted first, whatever the row
  // turns out to be. A row under the present name that lists a lost number is a proper find and
  // adds nothing more.
  const auto live_row = [&](const TBookPerson& p, const TContactObject& contact, const std::string& name,
                            const std::set<std::string>& keys) {
    int lost = 0;
    for (const std::string& key : keys) lost += lost_of[static_cast<std::size_t>(p.number)].count(key) != 0 ? 1 : 0;
    score.lost_values_listed += lost;
    if (name == p.FullName()) score.lost_values_under_name += lost;
    const bool earlier_name = !name.empty() && name != p.FullName() && names_of[static_cast<std::size_t>(p.number)].count(name) != 0;
    // Details beyond name, phones and emails; a row with any of them is not counted as a plain
    // live person listed as deleted.
    const bool held = !contact.EarlierNames.empty() || !contact.Organization.empty() || !contact.JobTitle.empty() ||
                      !contact.Nickname.empty() || !contact.Note.empty() || !contact.Department.empty() ||
                      !contact.Addresses.empty() || !contact.IMs.empty();
    // For a person once "Ann Lee" and now "Ann Hill", a row "Ann Lee" is an older version even if
    // it also lists a lost number. A nameless row is one only when it lists nothing lost.
    if (earlier_name || (name.empty() && lost == 0)) {
      ++score.older_versions_as_deleted;
      if (score.faults.size() < 20) score.faults.push_back("an older version as deleted: " + Describe(contact));
    } else if (name == p.FullName() && lost == 0 && !held) {
      ++score.live_as_deleted;
      if (score.faults.size() < 20) score.faults.push_back("live listed as deleted: " + Describe(contact));
    } else if (!name.empty() && name != p.FullName()) {
      // Earlier names were dealt with above, so this name matches none the person has or had.
      fault("a live person's values under another name", contact);
    }
  };

  for (const auto& owned : contacts) {
    const TContactObject& contact = *owned;
    if (!contact.Deleted) continue;
    const std::string name = Name(contact.FirstName, contact.LastName);
    const std::set<std::string> keys = Keys(contact);
    // Nothing but what live persons hold now, under a live person's name or none.
    // (A deleted person's own row is its own, whoever shares its name and values: a row of its
    // row id, or, where the row id is not known, of a deleted person who had its name and values
    // (a duplicate of a live card).)
    const auto own = [&](int n) {
      const TBookPerson& p = persons[static_cast<std::size_t>(n)];
      const auto i = static_cast<std::size_t>(n);
      return p.deleted && (contact.RowId <= 0 || p.row_id == contact.RowId) &&
             (name.empty() ? contact.RowId > 0 : names_of[i].count(name) != 0) &&
             std::includes(keys_of[i].begin(), keys_of[i].end(), keys.begin(), keys.end());
    };
    const auto of_row = by_row_id.find(contact.RowId);
    const auto of_name = by_name.find(name);
    // A known row id decides alone: if no person of that id owns the row, the name is not tried.
    const bool own_row =
        contact.RowId > 0
            ? of_row != by_row_id.end() && std::any_of(of_row->second.begin(), of_row->second.end(), own)
            : of_name != by_name.end() && std::any_of(of_name->second.begin(), of_name->second.end(), own);
    // The keys may belong to different live persons: one's phone beside another's email still
    // counts, as each is current somewhere.
    const bool only_live_values =
        !own_row && !keys.empty() && contact.EarlierNames.empty() && (name.empty() || live_names.count(name) != 0) &&
        std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return live_current.count(key) != 0; });
    const auto live_values = [&] {
      ++score.live_values_as_deleted;
      if (name.empty() && contact.Phones.empty() && contact.Emails.empty()) ++score.live_entries_as_deleted;
      std::string of;
      for (const TBookPerson& p : persons)
        if (contact.RowId > 0 && p.row_id == contact.RowId)
          of = std::string(" (the row id of ") + BookPersonKindName(p.kind) + " " + p.FullName() + ")";
      if (score.faults.size() < 20)
        score.faults.push_back("live persons' current values as deleted: " + Describe(contact) + " " +
                               contact.Organization + of);
    };
    // Shared keys are ignored here. With P555 owned by {3} and Z1000 by {3, 8}, the result is {3},
    // so the phone settles the row and the ZIP doesn't disturb it.
    std::set<int> unique_owners;
    for (const std::string& key : keys) {
      const auto it = owners.find(key);
      if (it != owners.end() && it->second.size() == 1) unique_owners.insert(*it->second.begin());
    }
    int person = -1;
    // A row under a live person's row id holds that person's deleted values.
    if (contact.RowId > 0) {
      const auto it = std::find_if(persons.begin(), persons.end(), [&](const TBookPerson& p) { return p.row_id == contact.RowId; });
      if (it != persons.end() && !it->deleted) {
        // A value only someone else ever had outweighs the row id; shared values do not.
        if (std::any_of(unique_owners.begin(), unique_owners.end(), [&](int n) { return n != it->number; }))
          fault("a live person's row holds another person's values", contact);
        else if (only_live_values)
          live_values();
        else
          live_row(*it, contact, name, keys);
        // Whatever the outcome, a row under a live person's id stops here and is never credited to
        // a deleted person.
        continue;
      }
    }
    if (only_live_values) {
      live_values();
      continue;
    }
    if (unique_owners.size() >= 2) {
      fault("values of several persons in one row", contact);
      continue;
    }
    if (unique_owners.size() == 1) {
      person = *unique_owners.begin();
    } else if (!keys.empty()) {
      // Only values several persons have: the persons who have them all (and the name).
      std::set<int> candidates;
      // The first key seeds the candidates, since intersecting with an empty set would leave
      // nothing. Owners {2, 5} and then {5, 9} leave {5}; a key without owners empties the set.
      bool first = true;
      for (const std::string& key : keys) {
        const auto it = owners.find(key);
        const std::set<int> held = it != owners.end() ? it->second : std::set<int>();
        if (first) {
          candidates = held;
        } else {
          std::set<int> both;
          std::set_intersection(candidates.begin(), candidates.end(), held.begin(), held.end(),
                                std::inserter(both, both.end()));
          candidates = both;
        }
        first = false;
      }
      if (!name.empty())
        std::erase_if(candidates, [&](int n) { return names_of[static_cast<std::size_t>(n)].count(name) == 0; });
      // A row of deleted persons' values goes to a deleted one of them.
      std::set<int> deleted;
      for (const int n : candidates)
        if (persons[static_cast<std::size_t>(n)].deleted) deleted.insert(n);
      // With candidates 1 (live) and 4 (deleted) the row goes to 4, as for a deleted duplicate of
      // a live card. With two deleted candidates it stays undecided and counts neither for nor
      // against.
      if (deleted.size() == 1) {
        person = *deleted.begin();
      } else if (candidates.size() == 1) {
        person = *candidates.begin();
      } else if (candidates.empty()) {
        fault("values no person had together", contact);
        continue;
      } else {
        continue;  // which of several is not told
      }
    } else {
      if (contact.RowId > 0) {
        // Rows of live persons' ids have already left the loop, so a person found here is deleted.
        // The row id alone is enough to place a nameless row without values.
        const auto it = std::find_if(persons.begin(), persons.end(), [&](const TBookPerson& p) { return p.row_id == contact.RowId; });
        if (it != persons.end() && it->deleted && (name.empty() || names_of[static_cast<std::size_t>(it->number)].count(name) != 0)) {
          rows_of[static_cast<std::size_t>(it->number)].push_back(&contact);
          continue;
        }
        if (it != persons.end() && it->deleted) {
          fault("a name under the row id of " + it->FullName(), contact);
          continue;
        }
      }
      if (!name.empty()) names_only[name].push_back(&contact);
      continue;
    }
    const TBookPerson& p = persons[static_cast<std::size_t>(person)];
    if (!p.deleted) {
      live_row(p, contact, name, keys);
      continue;
    }
    // A nameless row passes, as does a cut-off name that begins one of the person's names.
    if (!name.empty() && !NameOf(name, names_of[static_cast<std::size_t>(person)])) {
      fault("a deleted person's values under another name", contact);
      continue;
    }
    if (contact.RowId > 0 && contact.RowId != p.row_id) {
      fault("a deleted person under another's row id " + std::to_string(p.row_id), contact);
      continue;
    }
    rows_of[static_cast<std::size_t>(person)].push_back(&contact);
  }

  // Rows of names alone: to the deleted persons of that name without a row first, then to those
  // with one (a person in two rows); what is left is a live person's older version. Where the
  // name is several deleted persons', a row holding the company of some of them is one of those.
  for (const auto& [name, rows] : names_only) {
    std::vector<int> same, live_earlier, deleted_earlier;
    bool live_now = false;
    // Indexing by_name adds an empty list for an unknown name, so the loop then simply doesn't
    // run; nothing reads the map afterwards.
    for (const int n : by_name[name]) {
      const TBookPerson& p = persons[static_cast<std::size_t>(n)];
      if (p.deleted && p.FullName() == name) {
        same.push_back(n);
      } else if (p.deleted) {
        deleted_earlier.push_back(n);
      } else if (p.FullName() == name) {
        live_now = true;
      } else {
        live_earlier.push_back(n);
      }
    }
    // Rows of a company first, so that a row without one takes a person no row of a company is.
    std::vector<const TContactObject*> ordered(rows.begin(), rows.end());
    // Say two persons of this name have companies X and Y, and the rows hold none and X. X goes
    // first, to its person, and the row without a company then falls to the other. In the reverse
    // order both rows could land on the first person, who would count as listed twice. The stable
    // form keeps the order within each group.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const TContactObject* row) { return !row->Organization.empty(); });
    for (const TContactObject* row : ordered) {
      std::vector<int> candidates;
      for (const int n : same)
        if (persons[static_cast<std::size_t>(n)].organization == row->Organization) candidates.push_back(n);
      // When no company matches, all deleted persons now of this name are in the running.
      if (candidates.empty()) candidates = same;
      // The one with the fewest rows of its name yet (a person whose values stand apart lacks
      // one); one that had the name before, when it has none yet and they all have one.
      const auto named_rows = [&](int n) {
        // Counted afresh on each call, because rows are added as the loop goes on. A person who so
        // far has only a nameless row of values counts as 0 and still gets a named one.
        const auto& rows = rows_of[static_cast<std::size_t>(n)];
        return std::count_if(rows.begin(), rows.end(), [&](const TContactObject* r) {
          return NameOf(Name(r->FirstName, r->LastName), names_of[static_cast<std::size_t>(n)]);
        });
      };
      int to = -1;
      // The strict comparison leaves ties with the person met first.
      for (const int n : candidates)
        if (to < 0 || named_rows(n) < named_rows(to)) to = n;
      if (to >= 0 && named_rows(to) > 0)
        for (const int n : deleted_earlier)
          if (named_rows(n) == 0) {
            to = n;
            break;
          }
      if (to >= 0) {
        rows_of[static_cast<std::size_t>(to)].push_back(row);
      } else if (!deleted_earlier.empty()) {
        rows_of[static_cast<std::size_t>(deleted_earlier.front())].push_back(row);
      } else if (!live_earlier.empty()) {
        ++score.older_versions_as_deleted;
        if (score.faults.size() < 20) score.faults.push_back("an older version's name as deleted: " + Describe(*row));
      } else if (live_now && row->EarlierNames.empty()) {
        // Reached only when no deleted person has or had the name and no live person had it
        // earlier.
        ++score.live_as_deleted;
        if (score.faults.size() < 20) score.faults.push_back("live listed as deleted: " + Describe(*row));
      }
    }
  }

  const std::set<int> intact = IntactRecords(book);
  for (const TBookPerson& p : persons) {
    if (!p.deleted) continue;
    const auto& rows = rows_of[static_cast<std::size_t>(p.number)];
    // The entry is created before the check for rows, so a kind of which nothing was listed still
    // appears in the table, with zeros.
    auto& kind = score.by_kind[BookPersonKindName(p.kind)];
    ++kind.all;
    if (rows.empty()) {
      score.nothing_intact += intact.count(p.number) != 0 ? 1 : 0;
      continue;
    }
    ++score.with_anything;
    ++kind.listed;
    score.duplicates_listed += IsDuplicateKind(p.kind) ? 1 : 0;
    if (std::any_of(rows.begin(), rows.end(), [&](const TContactObject* row) {
          return NameOf(Name(row->FirstName, row->LastName), names_of[static_cast<std::size_t>(p.number)]);
        }))
      ++score.named;
    if (rows.size() > 1) ++score.split;
    // Narrower than split: a named row plus a nameless row of values is split but not listed
    // twice.
    if (std::count_if(rows.begin(), rows.end(), [&](const TContactObject* row) {
          return NameOf(Name(row->FirstName, row->LastName), names_of[static_cast<std::size_t>(p.number)]);
        }) > 1) {
      ++score.listed_twice;
      if (score.faults.size() < 20) {
        std::string what = std::string("listed twice (") + BookPersonKindName(p.kind) + "):";
        for (const TContactObject* row : rows) what += " [" + Describe(*row) + "]";
        score.faults.push_back(what);
      }
    }
    // Only current keys count towards a deleted person's figures; values lost before the deletion
    // do not.
    const std::set<std::string>& own = keys_of[static_cast<std::size_t>(p.number)];
    std::set<std::string> listed;
    for (const TContactObject* row : rows)
      for (const std::string& key : Keys(*row))
        if (own.count(key) != 0) listed.insert(key);
    for (const TBookValue& value : p.values) {
      if (value.property != 5) continue;
      const std::vector<std::string> keys = Keys(value);
      // Street or ZIP alone is enough. Two addresses of one person that share a listed ZIP both
      // count.
      score.addresses += std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return listed.count(k); }) ? 1 : 0;
    }
    const TContactObject& row = *rows.front();
    // Whole asks for the exact present name, neither an earlier one nor one cut off, and for at
    // least one of the person's keys, not all: one phone listed of three is enough. A person
    // without keys needs the name only.
    if (rows.size() == 1 && Name(row.FirstName, row.LastName) == p.FullName() && (own.empty() || !listed.empty())) {
      ++score.whole;
      ++kind.whole;
    }
  }
  return score;
}

std::string TBookScore::Table() const {
  char text[2048];
  // The arguments must follow the order of the figures in the format. Text beyond the buffer would
  // be cut off, not overrun it; the kinds and faults, whose length varies, are appended to a
  // string instead.
  std::snprintf(
      text, sizeof text,
      "deleted persons %d: with anything listed %d, under their name %d, listed whole %d, in several rows %d\n"
      "older versions of live persons listed as deleted persons %d\n"
      "live persons' lost numbers listed %d, under the live person's name %d\n"
      "addresses of deleted persons listed %d of %d (their street in the file: %d)\n"
      "live persons listed as deleted %d, rows joining two persons %d\n"
      "rows of live persons' current values %d (an address or account alone %d), persons listed twice %d\n"
      "nothing listed %d (their record whole in the file %d); deleted duplicates of live cards listed %d of %d\n",
      deleted_persons, with_anything, named, whole, split, older_versions_as_deleted, lost_values_listed,
      lost_values_under_name, addresses, addresses_total, addresses_in_file, live_as_deleted, wrong_joins,
      live_values_as_deleted, live_entries_as_deleted, listed_twice, deleted_persons - with_anything, nothing_intact,
      duplicates_listed, duplicates);
  std::string out = text;
  for (const auto& [kind, counts] : by_kind)
    out += "  " + kind + ": whole " + std::to_string(counts.whole) + ", listed " + std::to_string(counts.listed) +
           " of " + std::to_string(counts.all) + "\n";
  for (const std::string& fault : faults) out += "  ! " + fault + "\n";
  return out;
}
