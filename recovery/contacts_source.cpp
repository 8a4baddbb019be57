/*
 * Fills one contact list from an address book in passes that LoadFromFile runs in a fixed order.
 * The width of the person table first picks the layout, the carvers are set up with it, and one
 * table reader then brings persons, labels, entry keys and multi-values. The passes share
 * Contacts, Labels and EntryKeys: a value is attached to a person already in the list and takes
 * its texts from labels and keys already read. Carved contacts are then put in front, deleted ones
 * with nothing to show are dropped, and the places of the pictures are noted last.
 */
#include "recovery/contacts_source.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_record.h"
#include "recovery/carved_text.h"
#include "recovery/carved_contacts.h"
#include "recovery/contact_fields.h"
#include "recovery/contact_photos.h"
#include "recovery/live_table.h"
#include "recovery/parser_ab_full_text.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_contact.h"
#include "recovery/parser_info.h"
#include "recovery/scan_database.h"
#include "recovery/source_helpers.h"

namespace {

// The columns read, with their places in the tables' layouts (for a damaged file whose schema
// cannot be read).
constexpr TLiveColumn kPersonColumns[] = {
    {"rowid", TLiveColumn::kRowIdColumn}, {"displayname", 25}, {"first", 1},   {"last", 2},
    {"middle", 3},                        {"nickname", 13},    {"organization", 7}, {"department", 8},
    {"jobtitle", 12},                     {"note", 9},         {"birthday", 11},
};
// No row id is read here: a label's number is its place in reading order.
constexpr TLiveColumn kLabelColumns[] = {{"value", 0}};
constexpr TLiveColumn kEntryKeyColumns[] = {{"rowid", TLiveColumn::kRowIdColumn}, {"value", 0}};
constexpr TLiveColumn kMultiValueColumns[] = {{"uid", TLiveColumn::kRowIdColumn}, {"record_id", 1}, {"property", 2},
                                              {"identifier", 3},                  {"label", 4},     {"value", 5}};
constexpr TLiveColumn kEntryColumns[] = {{"parent_id", 0}, {"key", 1}, {"value", 2}};
constexpr TLiveColumn kSequenceColumns[] = {{"name", 0}, {"seq", 1}};

}  // namespace

bool IsEmptyDeletedContact(const TContactObject& contact) {
  if (!contact.Deleted) return false;
  for (const std::string* text : {&contact.FirstName, &contact.MiddleName, &contact.LastName, &contact.Organization,
                                  &contact.Department, &contact.JobTitle, &contact.Nickname, &contact.Note})
    if (!text->empty()) return false;
  if (contact.Birthday != 0) return false;
  // Only the value counts: an item with a label and an empty value still leaves the contact empty.
  for (const auto* list : {&contact.Phones, &contact.Emails, &contact.URLs, &contact.RelatedNames})
    for (const auto& item : *list)
      if (!item.Value.empty()) return false;
  for (const auto& address : contact.Addresses)
    if (!address.Street.empty() || !address.City.empty() || !address.State.empty() || !address.Country.empty() ||
        !address.ZIP.empty())
      return false;
  for (const auto& date : contact.Dates)
    if (date.Date != 0) return false;
  for (const auto& account : contact.IMs)
    if (!account.UserName.empty()) return false;
  return true;
}

// Tries each layout on the file and keeps the one under which the most live records are read. Only
// a strictly larger count replaces the best, so on a tie the newer version stays: with 120 records
// under both 10.0 and 9.0 the answer is 10.0. When no layout yields a record, the current
// VersionText is returned unchanged.
std::string TContactParase::VersionOfDamagedFile(const std::string& path) {
  std::string best = VersionText;
  std::size_t most = 0;
  for (const char* version : {"10.0", "9.0", "8.0", "7.0"}) {
    TParserAddressbook probe(path, version);
    if (probe.Engine() == nullptr) continue;
    std::size_t rows = 0;
    probe.Engine()->ReadLiveRecords([&](std::int64_t, const TCarvedRecord&) { ++rows; });
    if (rows > most) {
      most = rows;
      best = version;
    }
  }
  return best;
}

// An entry of a structured multi-value: its key's row id and its text.
struct TContactParase::TEntry {
  std::int64_t key;
  std::string value;
};

int TContactParase::LoadFromFile(const std::string& address_book_path, const std::string& images_path) {
  Contacts.clear();
  Labels.clear();
  EntryKeys.clear();
  Damage = {};
  if (!FileExists(address_book_path)) return 0;
  // The table's width names the system version (counted from the schema in a damaged file;
  // where that is lost too, the width whose records the file's pages hold most of).
  {
    const TParserInfo width(address_book_path, "ABPerson");
    // An unknown width is turned into 0 and so reaches the default case. There the layouts are
    // probed only if the file is damaged; an undamaged file of another width leaves VersionText as
    // it was.
    switch (width.ColumnCountKnown() ? width.ColumnCount : 0) {
      case 36: VersionText = "7.0"; break;
      case 38: VersionText = "8.0"; break;
      case 44: VersionText = "9.0"; break;
      case 46: VersionText = "10.0"; break;
      default:
        if (width.Damage().Damaged) VersionText = VersionOfDamagedFile(address_book_path);
        break;
    }
  }
  // The carvers go first: in a damaged file they know the tables' pages that the live
  // contacts are read from.
  TParserAddressbook carved_persons(address_book_path, VersionText);
  // These carvers are used twice: their engines help the live reading below, and
  // LoadCarvedContacts takes the deleted records from them afterwards. They must therefore outlive
  // the reader's block.
  TParserABMultiValue carved_values(address_book_path);
  TParserABMultiValueEntry carved_entries(address_book_path);
  TParserABFullText carved_full_text(address_book_path);
  // Declared outside the block because the carving needs it after the reader is gone.
  std::int64_t person_sequence = 0;
  {
    TLiveTableReader reader(address_book_path);
    std::vector<std::unique_ptr<TContactObject>> persons;
    reader.Read(
        "abperson", kPersonColumns,
        [&](const TLiveRow& row) {
          // Returning skips only this row, so after an abort the remaining rows are passed over
          // one by one. The check after the reading then ends the load while Contacts is still
          // empty.
          if (ScanAborted()) return;
          auto contact = std::make_unique<TContactObject>();
          contact->RowId = row.FieldAsInteger(0);
          contact->DisplayName = Trim(row.FieldAsString(1));
          contact->FirstName = Trim(row.FieldAsString(2));
          contact->LastName = Trim(row.FieldAsString(3));
          contact->MiddleName = Trim(row.FieldAsString(4));
          contact->Nickname = Trim(row.FieldAsString(5));
          contact->Organization = Trim(row.FieldAsString(6));
          contact->Department = Trim(row.FieldAsString(7));
          contact->JobTitle = Trim(row.FieldAsString(8));
          contact->Note = Trim(row.FieldAsString(9));
          contact->Birthday = StoredSecondsToDate(Trim(row.FieldAsString(10)));
          persons.push_back(std::move(contact));
        },
        {}, carved_persons.Engine());
    if (ScanAborted()) return 0;
    // By name, without regard to case.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(persons.size());
    // The sort key is made once for each person and paired with the person's index, so sorting
    // moves the pairs and not the contacts. The stable sort leaves persons with equal keys in
    // table order.
    for (std::size_t i = 0; i < persons.size(); ++i) order.emplace_back(AsciiLower(persons[i]->GetDisplayName()), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, index] : order) {
      if (ScanAborted()) return 0;
      Contacts.push_back(std::move(persons[index]));
    }
    // Labels and entry keys must be loaded before the multi-values, which look their texts up in
    // them. Contacts must be filled by now too, since values are attached by row id to the persons
    // in it.
    LoadLabels(reader);
    LoadEntryKeys(reader);
    LoadMultiValues(reader, carved_values, carved_entries);
    person_sequence = PersonSequence(reader);
    Damage.Merge(reader.Damage);
  }
  LoadCarvedContacts(carved_persons, carved_values, carved_entries, carved_full_text, person_sequence);
  // Runs before the photos are assigned, and a picture is not among the things tested, so a
  // deleted contact that had only a picture is not kept.
  RemoveEmptyDeletedContacts();
  const int result = static_cast<int>(Contacts.size());
  LoadPhotos(images_path);
  return result;
}

std::int64_t TContactParase::PersonSequence(TLiveTableReader& reader) {
  // The highest row id the person table ever gave (its AUTOINCREMENT), where the file says.
  std::int64_t sequence = 0;
  // Without this table the answer is 0, the same as when it has no row for the persons. If several
  // rows match, the largest number is taken.
  if (!reader.HasTable("sqlite_sequence")) return 0;
  reader.Read("sqlite_sequence", kSequenceColumns, [&](const TLiveRow& row) {
    if (SameText(Trim(row.FieldAsString(0)), "ABPerson")) sequence = std::max(sequence, LiveInteger(row, 1, 0));
  });
  return sequence;
}

// Takes the markers off built-in labels, so that "_$!<Home>!$_" becomes "Home". An empty label is
// still stored, as "Other": leaving it out would shift the number of every label after it.
void TContactParase::LoadLabels(TLiveTableReader& reader) {
  reader.Read("ABMultiValueLabel", kLabelColumns, [&](const TLiveRow& row) {
    std::string label = ReplaceAll(ReplaceAll(Trim(row.FieldAsString(0)), "_$!<", ""), ">!$_", "");
    Labels.push_back(label.empty() ? "Other" : label);
  });
}

void TContactParase::LoadEntryKeys(TLiveTableReader& reader) {
  reader.Read("ABMultiValueEntryKey", kEntryKeyColumns, [&](const TLiveRow& row) {
    EntryKeys[row.FieldAsInteger(0)] = Trim(row.FieldAsString(1));
  });
}

// Numbers start at 1: with five labels, "3" gives Labels[2], while "0", "6" and a text that is no
// number come back as they are. The carved contacts get their label texts through this method too.
std::string TContactParase::LabelText(const std::string& label) const {
  const std::int64_t number = StrToInt64Def(label, 0);
  if (!Labels.empty() && number >= 1 && number <= static_cast<std::int64_t>(Labels.size()))
    return Labels[static_cast<std::size_t>(number - 1)];
  return label;
}

void TContactParase::LoadMultiValues(TLiveTableReader& reader, TParserABMultiValue& carved_values,
                                     TParserABMultiValueEntry& carved_entries) {
  // Every value and entry once, each value added to its person as it is read (a person's values
  // in table order, the order a query for one person gives), its entries grouped by their value
  // before.
  std::unordered_map<std::int64_t, std::vector<TEntry>> entries_of;
  reader.Read(
      "abmultivalueentry", kEntryColumns,
      [&](const TLiveRow& row) {
        // An entry without a parent belongs to no value and could never be looked up.
        if (row.FieldIsNull(0)) return;
        entries_of[row.FieldAsInteger(0)].push_back({LiveInteger(row, 1, -1), Trim(row.FieldAsString(2))});
      },
      {}, carved_entries.Engine());
  // The entries of a structured value; a UID that is no whole number names none.
  const auto entries = [&](const std::string& uid, auto&& set_field) {
    const std::int64_t key = StrToInt64Def(uid, -1);
    const auto it = key < 0 ? entries_of.end() : entries_of.find(key);
    if (it == entries_of.end()) return;
    for (const TEntry& entry : it->second) {
      // An entry whose key has no name in EntryKeys is left out, because the name is what tells
      // set_field which field to fill.
      const auto name = EntryKeys.find(entry.key);
      if (name != EntryKeys.end()) set_field(name->second, entry.value);
    }
  };
  // The map borrows pointers to objects that Contacts owns, so no contact may be removed while the
  // values are read. Should two persons share a row id, the first in the list gets the values.
  std::unordered_map<std::int64_t, TContactObject*> contact_of;
  for (const auto& contact : Contacts) contact_of.emplace(contact->RowId, contact.get());
  reader.Read(
      "abmultivalue", kMultiValueColumns,
      [&](const TLiveRow& row) {
        if (row.FieldIsNull(1)) return;
        // A value whose person is not in the list is passed over here.
        const auto found = contact_of.find(row.FieldAsInteger(1));
        if (found == contact_of.end()) return;
        TContactObject& contact = *found->second;
        const std::string label = LabelText(Trim(row.FieldAsString(4)));
        const std::string value = Trim(row.FieldAsString(5));
        // An address or an account: its fields are the entries kept under its value's row id.
        const auto add_with_entries = [&](auto object, auto& into, auto set_field) {
          // The object arrives empty, as a copy. Its UID has to be set before the entries are
          // fetched, since it is the key they are grouped under: a value with row id 57 collects
          // the entries whose parent_id is 57.
          object.UID = Trim(row.FieldAsString(0));
          object.Label = label;
          entries(object.UID, [&](const std::string& key, const std::string& text) { set_field(object, key, text); });
          into.push_back(std::move(object));
        };
        // A property other than those below, or one that is no integer, adds nothing to the
        // contact.
        switch (LiveInteger(row, 2, 0)) {
          case kContactPhone: contact.Phones.push_back(KeyValue(kContactPhone, label, value)); break;
          case kContactEmail: contact.Emails.push_back(KeyValue(kContactEmail, label, value)); break;
          case kContactURL: contact.URLs.push_back(KeyValue(kContactURL, label, value)); break;
          case kContactRelatedName: contact.RelatedNames.push_back(KeyValue(kContactRelatedName, label, value)); break;
          case kContactAddress: add_with_entries(TContactAddressObject{}, contact.Addresses, SetAddressField); break;
          case kContactDate: {
            TContactDateObject date;
            date.Label = label;
            // The value's text holds stored seconds, converted the same way as the birthday.
            date.Date = StoredSecondsToDate(value);
            contact.Dates.push_back(std::move(date));
            break;
          }
          case kContactIM: add_with_entries(TContactIMObject{}, contact.IMs, SetIMField); break;
          default: break;
        }
      },
      {}, carved_values.Engine());
}

void TContactParase::LoadCarvedContacts(TParserAddressbook& persons, TParserABMultiValue& values,
                                        TParserABMultiValueEntry& entries, TParserABFullText& full_text,
                                        std::int64_t person_sequence) {
  Damage.Merge(persons.Damage());
  Damage.Merge(values.Damage());
  Damage.Merge(entries.Damage());
  // Borrowed pointers to the contacts read so far, for the join to compare with. Contacts keeps
  // owning them and is not changed until CarveContacts has returned.
  std::vector<const TContactObject*> live;
  for (const auto& contact : Contacts)
    if (!contact->Deleted) live.push_back(contact.get());
  // The book holds references and pointers to the parsers and to EntryKeys, so it must not be used
  // beyond this call. Its label function turns the number into text because LabelText takes text.
  TCarvedBook book{persons, values, entries, &full_text, person_sequence,
                   [this](std::int64_t label) { return LabelText(std::to_string(label)); }, &EntryKeys};
  JoinCounts = {};
  TContactList carved = CarveContacts(book, live, JoinCounts);
  WriteLog("Carved contacts: " + JoinCounts.Text());
  // The carved contacts are moved in front as a block, keeping their own order, and the live ones
  // stay sorted behind them.
  Contacts.insert(Contacts.begin(), std::make_move_iterator(carved.begin()), std::make_move_iterator(carved.end()));
}

void TContactParase::RemoveEmptyDeletedContacts() {
  // A live contact is kept even when it has no content, since the test is false for one that is
  // not deleted.
  std::erase_if(Contacts, [](const std::unique_ptr<TContactObject>& contact) { return IsEmptyDeletedContact(*contact); });
}

void TContactParase::LoadPhotos(const std::string& images_path) {
  if (!FileExists(images_path)) return;
  // A photo belongs to the live contact of its row id; a deleted contact gets it only when no
  // live one has that row id.
  std::unordered_map<std::int64_t, TContactObject*> by_row_id;
  for (const auto& contact : Contacts) {
    auto [it, added] = by_row_id.emplace(contact->RowId, contact.get());
    // Carved contacts stand first in the list, so a deleted one may already hold the row id when
    // the live one comes. If both have row id 12, the live one replaces it; of two deleted ones
    // the first stays.
    if (!added && it->second->Deleted && !contact->Deleted) it->second = contact.get();
  }
  // Where each picture is, never its bytes: they are read when it is shown or saved.
  ReadContactPhotoRows(images_path, Damage, [&](std::int64_t record_id, const TContactPhoto& photo) {
    // A picture whose row id matches no contact is ignored. If several rows name the same person,
    // the last one handed over is kept.
    const auto it = by_row_id.find(record_id);
    if (it != by_row_id.end()) it->second->Photo = photo;
  });
}
