#include "recovery/contacts_source.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_contact.h"
#include "recovery/scan_database.h"
#include "recovery/source_helpers.h"

namespace {

constexpr const char* kPersonsQuery =
    "select rowid,displayname,first,last,middle,nickname,organization,department,jobtitle,note,birthday from abperson";
// The person's row id and the multi-value's UID are bound, never written into the statements.
constexpr const char* kMultiValuesQuery =
    "select uid, property,identifier,label,value from abmultivalue where record_id=?1";
constexpr const char* kEntriesQuery = "select key,value from abmultivalueentry where parent_id=?1";
constexpr const char* kPhotosQuery = "select record_id, data from abfullsizeimage";

// Carved names longer than this are taken for garbage.
constexpr std::size_t kMaxCarvedNameLength = 50;
// Carved phone numbers longer than this are taken for garbage.
constexpr std::size_t kMaxCarvedPhoneLength = 30;

bool Aborted() { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }

// Whole seconds of a stored time text, taken as Unix time; 0 for an empty text.
TDateTime StoredSecondsToDate(const std::string& text) {
  if (text.empty()) return 0;
  TDateTime value = 0;
  WholeSecondsToDateTime(StrToFloatDef(Trim(text), 0), 0, value);
  return value;
}

void SetAddressField(TContactAddressObject& address, const std::string& key, const std::string& value) {
  if (SameText(key, "Country")) {
    address.Country = value;
  } else if (SameText(key, "Street")) {
    address.Street = value;
  } else if (SameText(key, "State")) {
    address.State = value;
  } else if (SameText(key, "City")) {
    address.City = value;
  } else if (SameText(key, "ZIP")) {
    address.ZIP = value;
  } else if (SameText(key, "CountryCode")) {
    address.CountryCode = value;
  }
}

void SetIMField(TContactIMObject& account, const std::string& key, const std::string& value) {
  if (SameText(key, "username")) {
    account.UserName = value;
  } else if (SameText(key, "service")) {
    account.Service = value;
  }
}

TContactKeyValueObject KeyValue(std::uint8_t kind, const std::string& label, const std::string& value) {
  TContactKeyValueObject item;
  item.Kind = kind;
  item.Label = label;
  item.Value = value;
  return item;
}

std::string DateKey(const std::string& label, TDateTime date) { return label + '\x1F' + FormatDateTime("mmdd", date); }
std::string PairKey(const std::string& label, const std::string& value) { return label + '\x1F' + value; }

}  // namespace

// The values a contact holds already, for the duplicate tests of the carved values.
struct TContactParase::TValueSets {
  explicit TValueSets(const TContactObject& contact) {
    for (const auto& phone : contact.Phones) phones.insert(phone.Value);
    for (const auto& email : contact.Emails) emails.insert(email.Value);
    for (const auto& url : contact.URLs) urls.insert(url.Value);
    for (const auto& date : contact.Dates) dates.insert(DateKey(date.Label, date.Date));
    for (const auto& name : contact.RelatedNames) related_names.insert(PairKey(name.Label, name.Value));
  }
  std::unordered_set<std::string> phones, emails, urls, dates, related_names;
};

bool IsEmptyDeletedContact(const TContactObject& contact) {
  if (!contact.Deleted) return false;
  for (const std::string* text : {&contact.FirstName, &contact.MiddleName, &contact.LastName, &contact.Organization,
                                  &contact.Department, &contact.JobTitle, &contact.Nickname, &contact.Note})
    if (!text->empty()) return false;
  if (contact.Birthday != 0) return false;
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

int TContactParase::LoadFromFile(const std::string& address_book_path, const std::string& images_path) {
  Contacts.clear();
  Labels.clear();
  EntryKeys.clear();
  if (!FileExists(address_book_path)) return 0;
  {
    TSQLiteDatabase db(address_book_path, ScanInterrupt());
    std::vector<std::unique_ptr<TContactObject>> persons;
    for (auto table = db.GetTable(kPersonsQuery); !table->Eof(); table->Next()) {
      if (Aborted()) return 0;
      auto contact = std::make_unique<TContactObject>();
      contact->RowId = table->FieldAsInteger(0);
      contact->DisplayName = Trim(table->FieldAsString(1));
      contact->FirstName = Trim(table->FieldAsString(2));
      contact->LastName = Trim(table->FieldAsString(3));
      contact->MiddleName = Trim(table->FieldAsString(4));
      contact->Nickname = Trim(table->FieldAsString(5));
      contact->Organization = Trim(table->FieldAsString(6));
      contact->Department = Trim(table->FieldAsString(7));
      contact->JobTitle = Trim(table->FieldAsString(8));
      contact->Note = Trim(table->FieldAsString(9));
      contact->Birthday = StoredSecondsToDate(Trim(table->FieldAsString(10)));
      persons.push_back(std::move(contact));
    }
    // By name, without regard to case.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(persons.size());
    for (std::size_t i = 0; i < persons.size(); ++i) order.emplace_back(AsciiLower(persons[i]->GetDisplayName()), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, index] : order) {
      if (Aborted()) return 0;
      Contacts.push_back(std::move(persons[index]));
    }

    switch (db.GetTable("select * from ABPerson limit 0,1")->ColCount()) {
      case 36: VersionText = "7.0"; break;
      case 38: VersionText = "8.0"; break;
      case 44: VersionText = "9.0"; break;
      case 46: VersionText = "10.0"; break;
      default: break;
    }
    LoadLabels(db);
    LoadEntryKeys(db);
    LoadMultiValues(db);
  }
  LoadCarvedContacts(address_book_path);
  RemoveEmptyDeletedContacts();
  const int result = static_cast<int>(Contacts.size());
  LoadPhotos(images_path);
  return result;
}

void TContactParase::LoadLabels(TSQLiteDatabase& db) {
  for (auto table = db.GetTable("select * from ABMultiValueLabel"); !table->Eof(); table->Next()) {
    std::string label = ReplaceAll(ReplaceAll(Trim(table->FieldAsString(0)), "_$!<", ""), ">!$_", "");
    Labels.push_back(label.empty() ? "Other" : label);
  }
}

void TContactParase::LoadEntryKeys(TSQLiteDatabase& db) {
  for (auto table = db.GetTable("select rowid,* from ABMultiValueEntryKey"); !table->Eof(); table->Next())
    EntryKeys[table->FieldAsInteger(0)] = Trim(table->FieldAsString(1));
}

std::string TContactParase::LabelText(const std::string& label) const {
  const std::int64_t number = StrToInt64Def(label, 0);
  if (!Labels.empty() && number >= 1 && number <= static_cast<std::int64_t>(Labels.size()))
    return Labels[static_cast<std::size_t>(number - 1)];
  return label;
}

void TContactParase::LoadMultiValues(TSQLiteDatabase& db) {
  for (const auto& contact : Contacts) {
    for (auto table = db.GetTable(kMultiValuesQuery, {contact->RowId}); !table->Eof(); table->Next()) {
      const std::string uid = Trim(table->FieldAsString(0));
      const std::string label = LabelText(Trim(table->FieldAsString(3)));
      const std::string value = Trim(table->FieldAsString(4));
      switch (IntegerField(*table, 1, 0)) {
        case kContactPhone: contact->Phones.push_back(KeyValue(kContactPhone, label, value)); break;
        case kContactEmail: contact->Emails.push_back(KeyValue(kContactEmail, label, value)); break;
        case kContactURL: contact->URLs.push_back(KeyValue(kContactURL, label, value)); break;
        case kContactRelatedName: contact->RelatedNames.push_back(KeyValue(kContactRelatedName, label, value)); break;
        case kContactAddress: {
          TContactAddressObject address;
          address.UID = uid;
          address.Label = label;
          LoadAddressEntries(db, address);
          contact->Addresses.push_back(std::move(address));
          break;
        }
        case kContactDate: {
          TContactDateObject date;
          date.Label = label;
          date.Date = StoredSecondsToDate(value);
          contact->Dates.push_back(std::move(date));
          break;
        }
        case kContactIM: {
          TContactIMObject account;
          account.UID = uid;
          account.Label = label;
          LoadIMEntries(db, account);
          contact->IMs.push_back(std::move(account));
          break;
        }
        default: break;
      }
    }
  }
}

void TContactParase::LoadAddressEntries(TSQLiteDatabase& db, TContactAddressObject& address) {
  // A UID that is no whole number names no entries.
  const std::int64_t uid = StrToInt64Def(address.UID, -1);
  if (uid < 0) return;
  for (auto table = db.GetTable(kEntriesQuery, {uid}); !table->Eof(); table->Next()) {
    const auto key = EntryKeys.find(IntegerField(*table, 0, -1));
    if (key != EntryKeys.end()) SetAddressField(address, key->second, Trim(table->FieldAsString(1)));
  }
}

void TContactParase::LoadIMEntries(TSQLiteDatabase& db, TContactIMObject& account) {
  const std::int64_t uid = StrToInt64Def(account.UID, -1);
  if (uid < 0) return;
  for (auto table = db.GetTable(kEntriesQuery, {uid}); !table->Eof(); table->Next()) {
    const auto key = EntryKeys.find(IntegerField(*table, 0, -1));
    if (key != EntryKeys.end()) SetIMField(account, key->second, Trim(table->FieldAsString(1)));
  }
}

void TContactParase::LoadCarvedContacts(const std::string& path) {
  TParserAddressbook persons(path, VersionText);
  TParserABMultiValue values(path);
  TParserABMultiValueEntry entries(path);

  std::unordered_set<std::int64_t> live_row_ids;
  for (const auto& contact : Contacts)
    if (!contact->Deleted && contact->RowId > 0) live_row_ids.insert(contact->RowId);
  std::unordered_multimap<std::int64_t, std::size_t> values_by_record;
  for (std::size_t i = 0; i < values.Records().size(); ++i) values_by_record.emplace(values.Records()[i].RecordId, i);
  std::unordered_multimap<std::int64_t, std::size_t> entries_by_parent;
  for (std::size_t i = 0; i < entries.Records().size(); ++i)
    entries_by_parent.emplace(entries.Records()[i].ParentId, i);
  // The multi-values of a person, in the order they were found.
  const auto values_of = [&](std::int64_t record_id) {
    std::vector<std::size_t> found;
    const auto [first, last] = values_by_record.equal_range(record_id);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end());
    return found;
  };

  TContactList carved;
  const auto merge_values = [&](TContactObject& contact, const std::vector<std::size_t>& found) {
    TValueSets sets(contact);
    for (const std::size_t index : found) {
      TABMultiValueRecord& value = values.Records()[index];
      value.Used = true;
      MergeCarvedMultiValue(contact, sets, value, entries.Records(), entries_by_parent);
    }
  };

  bool stopped = false;
  for (const TABPersonRecord& person : persons.Records()) {
    if (Aborted()) {
      stopped = true;
      break;
    }
    if (person.RowId > 0 && live_row_ids.count(person.RowId) != 0) {
      // A copy of a live person: its values belong to that person.
      for (const std::size_t index : values_of(person.RowId)) values.Records()[index].Used = true;
      continue;
    }
    auto contact = std::make_unique<TContactObject>();
    contact->RowId = person.RowId;
    contact->DisplayName = StripControlCharacters(person.DisplayName());
    contact->FirstName = StripControlCharacters(person.FirstName());
    contact->MiddleName = StripControlCharacters(person.MiddleName());
    contact->LastName = StripControlCharacters(person.LastName());
    contact->Nickname = StripControlCharacters(person.Nickname());
    contact->Organization = StripControlCharacters(person.Organization());
    contact->Department = StripControlCharacters(person.Department());
    contact->JobTitle = StripControlCharacters(person.JobTitle());
    contact->Note = StripControlCharacters(person.Note());
    const std::string birthday = StripControlCharacters(person.Birthday());
    if (person.RowId < 1 && contact->FirstName.empty() && contact->MiddleName.empty() && contact->LastName.empty() &&
        contact->Organization.empty() && contact->Department.empty() && contact->JobTitle.empty() &&
        contact->Note.empty() && birthday.empty())
      continue;
    for (std::string* name : {&contact->FirstName, &contact->MiddleName, &contact->LastName})
      if (TextLength(*name) > kMaxCarvedNameLength) name->clear();
    contact->Birthday = StoredSecondsToDate(birthday);
    contact->Deleted = true;
    if (contact->RowId >= 1) merge_values(*contact, values_of(contact->RowId));
    carved.push_back(std::move(contact));
  }

  // Values whose person was not found make a contact of their own.
  if (!stopped) {
    std::vector<std::int64_t> orphans;
    std::unordered_set<std::int64_t> seen;
    for (const TABMultiValueRecord& value : values.Records())
      if (!value.Used && seen.insert(value.RecordId).second) orphans.push_back(value.RecordId);
    for (const std::int64_t record_id : orphans) {
      if (Aborted()) break;
      auto contact = std::make_unique<TContactObject>();
      contact->RowId = record_id;
      contact->Deleted = true;
      std::vector<std::size_t> found;
      for (const std::size_t index : values_of(record_id))
        if (!values.Records()[index].Used) found.push_back(index);
      merge_values(*contact, found);
      carved.push_back(std::move(contact));
    }
  }
  Contacts.insert(Contacts.begin(), std::make_move_iterator(carved.begin()), std::make_move_iterator(carved.end()));
}

void TContactParase::MergeCarvedMultiValue(TContactObject& contact, TValueSets& sets,
                                           const TABMultiValueRecord& record,
                                           std::vector<TABMultiValueEntryRecord>& entries,
                                           const std::unordered_multimap<std::int64_t, std::size_t>& entries_by_parent) {
  const std::string uid = std::to_string(record.UID);
  std::string label = LabelText(std::to_string(record.Label));
  if (label == "0") label = "Other";
  const std::string value = StripControlCharacters(record.Value);
  // The carved entries of a structured value, in the order they were found.
  const auto merge_entries = [&](auto&& set_field) {
    if (record.UID <= 0) return;
    std::vector<std::size_t> found;
    const auto [first, last] = entries_by_parent.equal_range(record.UID);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end());
    for (const std::size_t index : found) {
      TABMultiValueEntryRecord& entry = entries[index];
      entry.Used = true;
      const auto key = EntryKeys.find(entry.Key);
      if (key != EntryKeys.end()) set_field(key->second, StripControlCharacters(entry.Value));
    }
  };
  switch (record.Property) {
    case kContactPhone: {
      std::string number = value;
      if (TextLength(value) <= kMaxCarvedPhoneLength && NormalizePhoneNumber(number) && sets.phones.insert(number).second)
        contact.Phones.push_back(KeyValue(kContactPhone, label, number));
      break;
    }
    case kContactEmail:
      if (sets.emails.insert(value).second) contact.Emails.push_back(KeyValue(kContactEmail, label, value));
      break;
    case kContactAddress: {
      TContactAddressObject address;
      address.UID = uid;
      address.Label = label;
      merge_entries([&](const std::string& key, const std::string& text) { SetAddressField(address, key, text); });
      contact.Addresses.push_back(std::move(address));
      break;
    }
    case kContactDate: {
      const TDateTime date = StoredSecondsToDate(value);
      if (sets.dates.insert(DateKey(label, date)).second) {
        TContactDateObject item;
        item.Label = label;
        item.Date = date;
        contact.Dates.push_back(std::move(item));
      }
      break;
    }
    case kContactIM: {
      TContactIMObject account;
      account.UID = uid;
      account.Label = label;
      merge_entries([&](const std::string& key, const std::string& text) { SetIMField(account, key, text); });
      contact.IMs.push_back(std::move(account));
      break;
    }
    case kContactURL:
      if (sets.urls.insert(value).second) contact.URLs.push_back(KeyValue(kContactURL, label, value));
      break;
    case kContactRelatedName:
      if (sets.related_names.insert(PairKey(label, value)).second)
        contact.RelatedNames.push_back(KeyValue(kContactRelatedName, label, value));
      break;
    default: break;
  }
}

void TContactParase::RemoveEmptyDeletedContacts() {
  std::erase_if(Contacts, [](const std::unique_ptr<TContactObject>& contact) { return IsEmptyDeletedContact(*contact); });
}

void TContactParase::LoadPhotos(const std::string& images_path) {
  if (!FileExists(images_path)) return;
  // A photo belongs to the live contact of its row id; a deleted contact gets it only when no
  // live one has that row id.
  std::unordered_map<std::int64_t, TContactObject*> by_row_id;
  for (const auto& contact : Contacts) {
    auto [it, added] = by_row_id.emplace(contact->RowId, contact.get());
    if (!added && it->second->Deleted && !contact->Deleted) it->second = contact.get();
  }
  try {
    TSQLiteDatabase db(images_path, ScanInterrupt());
    for (auto table = db.GetTable(kPhotosQuery); !table->Eof(); table->Next()) {
      if (Aborted()) return;
      const auto it = by_row_id.find(IntegerField(*table, 0, 0));
      if (it == by_row_id.end() || table->FieldType(1) != TSQLiteFieldType::Blob) continue;
      it->second->Photo = table->FieldAsBlob(1);
    }
  } catch (const ESQLiteException& e) {
    // Like a missing images file: the contacts stay, without the photos not read.
    WriteLog("Cannot read the contact photos " + images_path + ": " + e.Message());
  }
}
