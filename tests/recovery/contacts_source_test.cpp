// The contacts source: display names, the phone rules, and the whole load against generated
// address books (live contacts once with their values, deleted ones recovered with their own
// values only, full-size photos on the right contact, nothing live marked deleted).
#include "recovery/contacts_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "recovery/contact_fields.h"
#include "recovery/contact_photos.h"
#include "recovery/parser_contact.h"
#include "recovery/source_helpers.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tools/fixturegen/addressbook_history.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

TContactKeyValueObject Item(std::uint8_t kind, const std::string& label, const std::string& value) {
  TContactKeyValueObject item;
  item.Kind = kind;
  item.Label = label;
  item.Value = value;
  return item;
}

std::string CleanLabel(int number) {
  if (number < 1) return std::to_string(number);
  std::string label = FixtureContactLabels()[static_cast<std::size_t>(number - 1)];
  for (const char* mark : {"_$!<", ">!$_"}) {
    const std::size_t at = label.find(mark);
    if (at != std::string::npos) label.erase(at, 4);
  }
  return label;
}

// The person numbers that a contact's values name (phones, e-mail addresses, URLs, related
// names and addresses carry the person's number).
std::set<int> NumbersInValues(const TContactObject& contact) {
  std::set<int> numbers;
  const auto scan = [&](const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = i;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      if (j - i >= 6 && j - i <= 7) numbers.insert(std::stoi(text.substr(i, j - i)));
      i = j == i ? i + 1 : j;
    }
  };
  for (const auto* list : {&contact.Phones, &contact.Emails, &contact.URLs, &contact.RelatedNames})
    for (const auto& item : *list) scan(item.Value);
  for (const auto& account : contact.IMs) scan(account.UserName);
  return numbers;
}

struct TLoaded {
  TContactParase source;
  int result = 0;
};

// The generated address book (with images) of a width, loaded.
std::unique_ptr<TLoaded> LoadGenerated(const std::string& address_book, const std::string& images) {
  auto loaded = std::make_unique<TLoaded>();
  loaded->result = loaded->source.LoadFromFile(address_book, images);
  return loaded;
}

// A small address book written by hand: the tables, labels and entry keys of the fixtures;
// `uid_type` is the declared type of the multi-values' UID column.
void CreateAddressBook(TFixtureDb& db, const std::string& uid_type = "INTEGER PRIMARY KEY") {
  for (const std::string& sql : AddressBookFixture({}, 44).setup_sql) db.Exec(sql);
  db.Exec("DROP TABLE ABMultiValue");
  db.Exec("CREATE TABLE ABMultiValue (UID " + uid_type +
          ", record_id INTEGER, property INTEGER, identifier INTEGER, label INTEGER, value TEXT, guid TEXT)");
}

// A person row of the 44-column layout: first name, last name, organisation.
std::vector<TFixtureValue> PersonValues(const std::string& first, const std::string& last, const std::string& org = "") {
  std::vector<TFixtureValue> row(44);
  row[1] = first;
  if (!last.empty()) row[2] = last;
  if (!org.empty()) row[7] = org;
  row[10] = std::int64_t{0};
  return row;
}

}  // namespace

TEST(ContactObject, GetDisplayName) {
  struct Case {
    const char* what;
    std::function<void(TContactObject&)> fill;
    const char* name;
  };
  const Case cases[] = {
      {"names trimmed and joined", [](TContactObject& c) { c.FirstName = " Anna "; c.LastName = "Meyer"; }, "Anna Meyer"},
      {"all three", [](TContactObject& c) { c.FirstName = "A"; c.MiddleName = "B"; c.LastName = "C"; }, "A B C"},
      {"middle name only", [](TContactObject& c) { c.MiddleName = "Lee"; }, "Lee"},
      {"deleted without names", [](TContactObject& c) { c.Deleted = true; c.Phones.push_back(Item(3, "", "1")); }, "Unknown"},
      {"the first phone", [](TContactObject& c) { c.Phones.push_back(Item(3, "", "555")); c.Nickname = "n"; }, "555"},
      {"an empty first phone, then the e-mail",
       [](TContactObject& c) {
         c.Phones.push_back(Item(3, "", ""));
         c.Phones.push_back(Item(3, "", "555"));
         c.Emails.push_back(Item(4, "", "a@b.example"));
       },
       "a@b.example"},
      {"the nickname", [](TContactObject& c) { c.Nickname = "Nick"; c.Note = "note"; }, "Nick"},
      {"the note", [](TContactObject& c) { c.Note = "note"; }, "note"},
      {"blank names count as none", [](TContactObject& c) { c.FirstName = "  "; c.Note = "note"; }, "note"},
      {"nothing", [](TContactObject&) {}, "Unknown"},
  };
  for (const Case& c : cases) {
    TContactObject contact;
    c.fill(contact);
    EXPECT_EQ(contact.GetDisplayName(), c.name) << c.what;
  }
}

TEST(ContactObject, RemovePhoneSymbols) {
  EXPECT_EQ(RemovePhoneSymbols("+1 (555) 01-23*4#"), "1(555)01234#");
  EXPECT_EQ(RemovePhoneSymbols(""), "");
}

TEST(ContactObject, EmptyDeletedContacts) {
  struct Case {
    const char* what;
    std::function<void(TContactObject&)> fill;
    bool empty;
  };
  const Case cases[] = {
      {"only a display name", [](TContactObject& c) { c.DisplayName = "Shown"; }, true},
      {"a phone without a value", [](TContactObject& c) { c.Phones.push_back(Item(3, "Home", "")); }, true},
      {"a date of 0", [](TContactObject& c) { c.Dates.push_back({}); }, true},
      {"an address with only a label", [](TContactObject& c) { c.Addresses.push_back({}); }, true},
      {"a phone", [](TContactObject& c) { c.Phones.push_back(Item(3, "", "1")); }, false},
      {"a city", [](TContactObject& c) { c.Addresses.emplace_back(); c.Addresses.back().City = "X"; }, false},
      {"a user name", [](TContactObject& c) { c.IMs.emplace_back(); c.IMs.back().UserName = "u"; }, false},
      {"a birthday", [](TContactObject& c) { c.Birthday = 1; }, false},
      {"a nickname", [](TContactObject& c) { c.Nickname = "n"; }, false},
  };
  for (const Case& c : cases) {
    TContactObject contact;
    contact.Deleted = true;
    c.fill(contact);
    EXPECT_EQ(IsEmptyDeletedContact(contact), c.empty) << c.what;
    contact.Deleted = false;
    EXPECT_FALSE(IsEmptyDeletedContact(contact)) << c.what;
  }
}

// A birthday or date stored as 0 is no date (the clock's first second is what a book keeps
// where none was set), for live and deleted persons alike; other stored seconds are a date.
TEST(ContactsSource, ADateStoredAsZeroIsNoDate) {
  const std::pair<const char*, TDateTime> stored[] = {
      {"", 0},
      {"0", 0},
      {" 0 ", 0},
      {"0.0", 0},
      {"-0.5", 0},
      {"0.9", 0},
      {"none", 0},
      {"86400", UnixToDateTime(86400)},
      {"-700000000", UnixToDateTime(-700000000)},
  };
  for (const auto& [text, date] : stored) EXPECT_EQ(StoredSecondsToDate(text), date) << "\"" << text << "\"";

  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  {
    TAddressBookWriter writer(path, TBookLayout::Ios9);
    const auto person = [&](const std::string& first, const std::string& birthday, const std::string& date) {
      TBookPerson p;
      p.first = first;
      p.last = "Datum";
      p.birthday = birthday;
      p.values.push_back({3, 1, "+49 170 5000" + std::to_string(100 + writer.Persons().size()), {}, 0});
      p.values.push_back({12, 8, date, {}, 0});
      return writer.Add(p);
    };
    person("Null", "0", "0");
    person("Echt", "-700000000", "300000000");
    const int gone = person("Weg", "0", "0");
    for (int i = 0; i < 6; ++i) person("Live" + std::to_string(i), "", "300000000");
    writer.Delete(gone);
    writer.Close();
  }
  TContactParase source;
  source.LoadFromFile(path, dir.Path() + "no-images");
  int seen = 0;
  for (const auto& contact : source.Contacts) {
    const bool zero = contact->FirstName == "Null" || contact->FirstName == "Weg";
    if (!zero && contact->FirstName != "Echt") continue;
    ++seen;
    EXPECT_EQ(contact->Birthday != 0, !zero) << contact->FirstName;
    for (const TContactDateObject& date : contact->Dates) EXPECT_EQ(date.Date != 0, !zero) << contact->FirstName;
    if (!contact->Deleted) {
      EXPECT_EQ(contact->Dates.size(), 1u) << contact->FirstName;
    }
  }
  EXPECT_EQ(seen, 3);
}

TEST(ContactsSource, GeneratedAddressBook) {
  const TPersonalFixture& book = PersonalFixture("addressbook");
  const TPersonalFixture& images = PersonalFixture("addressbook-images");
  const auto loaded = LoadGenerated(book.path, images.path);
  const TContactParase& source = loaded->source;
  EXPECT_EQ(loaded->result, static_cast<int>(source.Contacts.size()));
  EXPECT_EQ(source.VersionText, "9.0");
  ASSERT_EQ(source.Labels.size(), FixtureContactLabels().size());
  EXPECT_EQ(source.Labels[0], "Mobile");
  EXPECT_EQ(source.Labels[7], "Cottage");

  std::map<int, std::vector<const TContactObject*>> live_by_person, deleted_by_person;
  std::vector<const TContactObject*> orphans;
  bool seen_live = false;
  std::vector<std::string> live_names;
  for (const auto& contact : source.Contacts) {
    EXPECT_FALSE(IsEmptyDeletedContact(*contact));
    const TFoundMarker marker = FindMarker(contact->Organization, "person");
    if (!contact->Deleted) {
      seen_live = true;
      ASSERT_EQ(marker.letter, 'L') << contact->Organization;
      live_by_person[marker.number].push_back(contact.get());
      // Sorted by the name they had before their values were read.
      if (!contact->FirstName.empty()) live_names.push_back(AsciiLower(contact->GetDisplayName()));
      continue;
    }
    EXPECT_FALSE(seen_live) << "deleted contacts stand before the live ones";
    EXPECT_NE(marker.letter, 'L') << "live person " << contact->Organization << " marked deleted";
    // A deleted contact's values are its own person's (by its organisation, or by its row id);
    // an address or account listed on its own (no row id) is a deleted person's.
    const int n = marker.number >= 0 ? marker.number : static_cast<int>(contact->RowId) - 1;
    for (const int number : NumbersInValues(*contact)) {
      if (n >= 0) {
        EXPECT_EQ(number, n) << contact->Organization;
      } else {
        EXPECT_TRUE(number < static_cast<int>(book.oracle.rows.size()) &&
                    book.oracle.rows[static_cast<std::size_t>(number)].deleted)
            << "a live person's value listed on its own: " << number;
      }
    }
    if (marker.number >= 0) {
      deleted_by_person[n].push_back(contact.get());
    } else {
      orphans.push_back(contact.get());
    }
  }
  EXPECT_TRUE(std::is_sorted(live_names.begin(), live_names.end()));

  std::set<int> lost_values;
  for (const TOracleRow& row : book.oracle.rows) {
    const int n = FindMarker(row.marker, "person").number;
    if (row.deleted) {
      if (!row.record_intact) continue;
      ASSERT_EQ(deleted_by_person.count(n), 1u) << row.marker << " was not recovered";
      for (const TContactObject* contact : deleted_by_person[n]) {
        EXPECT_EQ(contact->FirstName, FixturePersonFirstName(n));
        EXPECT_EQ(contact->LastName, FixturePersonLastName(n));
        if (contact->RowId != 0) {
          EXPECT_EQ(contact->RowId, FixturePersonRowId(n));
        }
      }
      continue;
    }
    ASSERT_EQ(live_by_person[n].size(), 1u) << row.marker;
    const TContactObject& contact = *live_by_person[n].front();
    EXPECT_EQ(contact.RowId, FixturePersonRowId(n));
    EXPECT_EQ(contact.FirstName, FixturePersonFirstName(n));
    EXPECT_EQ(contact.LastName, FixturePersonLastName(n));
    EXPECT_EQ(contact.Birthday, n % 5 == 0 ? UnixToDateTime(-1000000000 + n * 86400) : 0.0) << n;
    // Its values, with their labels and entries; the last one of some was deleted since.
    std::vector<TFixturePersonValue> values = FixturePersonValues(n);
    if (FixturePersonLosesValue(n)) {
      lost_values.insert(n);
      values.pop_back();
    }
    std::size_t phones = 0, emails = 0, urls = 0, related = 0, addresses = 0, dates = 0, ims = 0;
    for (const TFixturePersonValue& v : values) {
      const std::string label = CleanLabel(v.label);
      switch (v.property) {
        case 3: ASSERT_LT(phones, contact.Phones.size()); EXPECT_EQ(contact.Phones[phones].Value, v.value);
                EXPECT_EQ(contact.Phones[phones++].Label, label); break;
        case 4: ASSERT_LT(emails, contact.Emails.size()); EXPECT_EQ(contact.Emails[emails].Value, v.value);
                EXPECT_EQ(contact.Emails[emails++].Label, label); break;
        case 22: ASSERT_LT(urls, contact.URLs.size()); EXPECT_EQ(contact.URLs[urls++].Value, v.value); break;
        case 23: ASSERT_LT(related, contact.RelatedNames.size());
                 EXPECT_EQ(contact.RelatedNames[related++].Label, label); break;
        case 12: ASSERT_LT(dates, contact.Dates.size()); EXPECT_EQ(contact.Dates[dates].Label, label);
                 EXPECT_EQ(contact.Dates[dates++].Date, UnixToDateTime(600000000)); break;
        case 5: {
          ASSERT_LT(addresses, contact.Addresses.size());
          const TContactAddressObject& a = contact.Addresses[addresses++];
          EXPECT_EQ(a.Label, label);
          EXPECT_EQ(a.Street, std::to_string(n) + " Main Street");
          EXPECT_EQ(a.City, "Springfield");
          EXPECT_EQ(a.ZIP, v.entries[2].second);
          EXPECT_EQ(a.CountryCode, "us");
          break;
        }
        case 13: {
          ASSERT_LT(ims, contact.IMs.size());
          EXPECT_EQ(contact.IMs[ims].UserName, v.entries[0].second);
          EXPECT_EQ(contact.IMs[ims++].Service, "Jabber");
          break;
        }
      }
    }
    EXPECT_EQ(phones, contact.Phones.size()) << n;
    EXPECT_EQ(emails, contact.Emails.size()) << n;
    EXPECT_EQ(addresses, contact.Addresses.size()) << n;
    EXPECT_EQ(ims, contact.IMs.size()) << n;
  }
  // A value deleted from a live person comes back as a deleted contact of that row id.
  int lost_found = 0;
  for (const TContactObject* orphan : orphans)
    lost_found += lost_values.count(static_cast<int>(orphan->RowId) - 1) != 0 ? 1 : 0;
  EXPECT_GT(lost_found, 0);
  // A carved label 0 reads "Other" (a live one keeps its number).
  bool other = false;
  for (const auto& contact : source.Contacts)
    for (const auto& email : contact->Emails) other = other || (contact->Deleted && email.Label == "Other");
  EXPECT_TRUE(other);

  // Photos: each live image on its person's contact (read from the database when asked for);
  // deleted images nowhere.
  std::map<const TContactObject*, std::vector<std::uint8_t>> pictures;
  for (const auto& contact : source.Contacts) {
    if (contact->Photo.empty()) continue;
    std::vector<std::uint8_t>& bytes = pictures[contact.get()];
    EXPECT_EQ(ReadContactPhoto(images.path, contact->Photo, kMaxContactPhotoShownBytes, bytes), TContactPhotoRead::Read);
    EXPECT_EQ(bytes.size(), contact->Photo.Size);
  }
  for (const TOracleRow& row : images.oracle.rows) {
    const int k = FindMarker(row.marker, "image").number;
    const std::vector<std::uint8_t> jpeg = FixtureImageJpeg(k);
    const int n = FixtureImagePerson(k);
    bool on_live = false;
    for (const auto& contact : source.Contacts) {
      if (!pictures.contains(contact.get()) || pictures.at(contact.get()) != jpeg) continue;
      EXPECT_FALSE(row.deleted) << row.marker << " (a deleted picture) was given to a contact";
      EXPECT_EQ(contact->RowId, FixturePersonRowId(n));
      on_live = on_live || !contact->Deleted;
    }
    if (!row.deleted && live_by_person.count(n) != 0) {
      EXPECT_TRUE(on_live) << row.marker;
    }
  }
}

// An address book whose persons were changed keeps their older rows in free space: carved,
// those are the live persons again and are not listed as deleted contacts; deleted persons who
// share a name with a live one are.
TEST(ContactsSource, OlderCopiesOfLivePersonsAreNotDeletedContacts) {
  const TPersonalFixture& book = PersonalFixture("addressbook-updated");
  std::set<int> live, updated;
  for (const TOracleRow& row : book.oracle.rows) {
    const int n = FindMarker(row.marker, "person").number;
    if (row.deleted) continue;
    live.insert(n);
    if (FixturePersonUpdated(n)) updated.insert(n);
  }
  ASSERT_GT(updated.size(), 5u);
  // The carver finds the older rows of the changed persons (without the job title added).
  const TParserAddressbook carved(book.path, "9.0");
  std::set<int> old_copies;
  for (const TABPersonRecord& person : carved.Records()) {
    const int n = FindMarker(person.Organization(), "person").number;
    if (updated.count(n) != 0 && person.JobTitle().empty()) old_copies.insert(n);
  }
  ASSERT_GT(old_copies.size(), 3u) << "the fixture keeps older rows in free space";

  TContactParase source;
  source.LoadFromFile(book.path, "no-images");
  std::map<std::string, int> live_names;
  for (const auto& contact : source.Contacts)
    if (!contact->Deleted) ++live_names[contact->GetDisplayName()];
  int deleted_sharing_a_name = 0;
  for (const auto& contact : source.Contacts) {
    const TFoundMarker marker = FindMarker(contact->Organization, "person");
    if (!contact->Deleted) {
      if (updated.count(marker.number) != 0) {
        EXPECT_EQ(contact->JobTitle, "Manager");
      }
      continue;
    }
    EXPECT_EQ(live.count(marker.number), 0u) << "a live person listed as deleted: " << contact->Organization;
    if (!contact->FirstName.empty() && live_names.count(contact->GetDisplayName()) != 0) ++deleted_sharing_a_name;
  }
  EXPECT_GT(deleted_sharing_a_name, 0) << "deleted persons who share a name with a live one stay";
}

TEST(ContactsSource, CarvedPersonsWhoseTextsAreNoTextAreNotListed) {
  const TPersonalFixture& book = PersonalFixture("addressbook-garbled");
  // The garbled texts as a carve reads them: broken bytes as U+FFFD, control characters gone.
  std::set<std::string> garbled;
  for (int n = 0; n < 12; ++n)
    for (const int column : {1, 2, 7})
      garbled.insert(StripControlCharacters(Utf16ToUtf8(Utf8ToUtf16(FixtureGarbledText(n, column)))));
  const auto is_garbled = [&](const std::string& text) { return garbled.count(text) != 0; };
  // The carver finds such persons in the free space...
  const TParserAddressbook carved(book.path, "9.0");
  int carved_garbled = 0;
  for (const TABPersonRecord& person : carved.Records())
    carved_garbled += is_garbled(StripControlCharacters(person.FirstName())) ? 1 : 0;
  ASSERT_GT(carved_garbled, 0) << "the fixture has garbled persons in its free space";

  // ... but none of their texts is listed: a person with nothing else is not listed at all, one
  // with a real organisation is listed with its names unknown.
  TContactParase source;
  source.LoadFromFile(book.path, "no-images");
  std::map<int, const TContactObject*> deleted_by_person, live_by_person;
  std::set<std::int64_t> live_row_ids;
  for (const auto& contact : source.Contacts)
    if (!contact->Deleted) live_row_ids.insert(contact->RowId);
  int live_without_marker = 0;
  for (const auto& contact : source.Contacts) {
    const TFoundMarker marker = FindMarker(contact->Organization, "person");
    // A live person's deleted values are listed under its name as the book holds it.
    if (contact->Deleted && live_row_ids.count(contact->RowId) != 0) continue;
    if (!contact->Deleted) {
      if (marker.number >= 0) {
        live_by_person[marker.number] = contact.get();
      } else {
        ++live_without_marker;
      }
      continue;
    }
    for (const std::string* text : {&contact->FirstName, &contact->MiddleName, &contact->LastName,
                                    &contact->Organization, &contact->DisplayName, &contact->Nickname})
      EXPECT_FALSE(is_garbled(*text)) << "a garbled text listed: " << *text;
    if (marker.number >= 0) deleted_by_person[marker.number] = contact.get();
  }
  int live_garbled = 0, garbled_names = 0, world_names = 0;
  for (const TOracleRow& row : book.oracle.rows) {
    const int n = FindMarker(row.marker, "person").number;
    const TPersonTexts texts = FixturePersonTexts(n, true);
    if (!row.deleted) {
      // Live persons are listed as the database holds them, garbled or not.
      if (texts == TPersonTexts::Garbled) {
        ++live_garbled;
        continue;
      }
      ASSERT_EQ(live_by_person.count(n), 1u) << row.marker;
      if (texts == TPersonTexts::GarbledName) {
        EXPECT_FALSE(live_by_person[n]->FirstName.empty()) << row.marker;
      }
      continue;
    }
    if (!row.record_intact || texts == TPersonTexts::Garbled) continue;
    ASSERT_EQ(deleted_by_person.count(n), 1u) << row.marker << " was not recovered";
    const TContactObject& contact = *deleted_by_person[n];
    switch (texts) {
      case TPersonTexts::GarbledName:
        ++garbled_names;
        EXPECT_EQ(contact.FirstName, "") << row.marker;
        EXPECT_EQ(contact.LastName, "") << row.marker;
        EXPECT_EQ(contact.GetDisplayName(), "Unknown");
        break;
      case TPersonTexts::World:
        // Real names in any script, however short, stay whole.
        ++world_names;
        EXPECT_EQ(contact.FirstName, FixtureWorldFirstName(n)) << row.marker;
        EXPECT_EQ(contact.LastName, FixtureWorldLastName(n)) << row.marker;
        break;
      default:
        EXPECT_EQ(contact.FirstName, FixturePersonFirstName(n)) << row.marker;
        EXPECT_EQ(contact.LastName, FixturePersonLastName(n)) << row.marker;
        break;
    }
  }
  EXPECT_GT(garbled_names, 0);
  EXPECT_GT(world_names, 0);
  EXPECT_EQ(live_without_marker, live_garbled);
}

TEST(ContactsSource, VersionTextFollowsThePersonTable) {
  const ScopedTempFolder dir;
  TContactParase source;
  EXPECT_EQ(source.VersionText, "8.0");
  // 40 columns are no known width: the text stays.
  const std::pair<int, const char*> widths[] = {{40, "8.0"}, {36, "7.0"}, {38, "8.0"}, {46, "10.0"}, {40, "10.0"}};
  for (const auto& [columns, version] : widths) {
    TFixtureOptions options;
    options.rows = 150;
    const std::string path = dir.Path() + std::to_string(columns) + "-" + version + ".sqlitedb";
    BuildFixture(AddressBookFixture(options, columns), path);
    const int count = source.LoadFromFile(path, dir.Path() + "no-images");
    EXPECT_EQ(source.VersionText, version) << columns;
    // Every live person once; deleted ones recovered with the layout of their width.
    int live = 0, deleted_with_names = 0;
    for (const auto& contact : source.Contacts) {
      const TFoundMarker marker = FindMarker(contact->Organization, "person");
      if (!contact->Deleted) {
        ++live;
        EXPECT_EQ(marker.letter, 'L');
        EXPECT_TRUE(contact->Photo.empty());
      } else if (marker.number >= 0) {
        EXPECT_EQ(marker.letter, 'D');
        EXPECT_EQ(contact->FirstName, FixturePersonFirstName(marker.number)) << columns;
        ++deleted_with_names;
      }
    }
    EXPECT_EQ(count, static_cast<int>(source.Contacts.size()));
    EXPECT_GT(live, 80) << columns;
    EXPECT_GT(deleted_with_names, 5) << columns;
  }
}

TEST(ContactsSource, CarvedValuesFollowThePhoneAndLabelRules) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  {
    TFixtureDb db(path);
    CreateAddressBook(db);
    db.Insert("ABPerson", PersonValues("Keep", "Alive"));
    db.Insert("ABMultiValue", {std::monostate{}, std::int64_t{1}, std::int64_t{4}, std::int64_t{0}, std::int64_t{0},
                               std::string("keep@example.com"), std::string("g1")});
    // The person and values to delete come last: their cells lie at the start of the cell
    // content, so deleting them leaves them whole in the gap.
    db.Insert("ABPerson", PersonValues("Gone", "Away"));
    const std::pair<std::int64_t, std::string> values[] = {
        {0, "123456789012345678901234567890"},   // 30 characters: kept
        {0, "1234567890123456789012345678901"},  // 31: dropped
        {0, "call me"},                          // no digit: dropped
        {1, " +49 (30) 1234-5678 "},             // normalised
    };
    for (const auto& [label, value] : values)
      db.Insert("ABMultiValue", {std::monostate{}, std::int64_t{2}, std::int64_t{3}, std::int64_t{0}, label, value,
                                 std::string("g")});
    db.Insert("ABMultiValue", {std::monostate{}, std::int64_t{2}, std::int64_t{4}, std::int64_t{1}, std::int64_t{0},
                               std::string("gone@example.com"), std::string("g2")});
    db.Exec("DELETE FROM ABMultiValue WHERE record_id=2");
    db.Exec("DELETE FROM ABPerson WHERE ROWID=2");
  }
  // A freed cell loses its row id to the freeblock's header: the person comes back on its own,
  // its values as a contact of their person's row id.
  TContactParase source;
  ASSERT_EQ(source.LoadFromFile(path, dir.Path() + "none"), 3);
  EXPECT_EQ(source.Contacts[0]->FirstName, "Gone");
  EXPECT_TRUE(source.Contacts[0]->Deleted);
  const TContactObject& gone = *source.Contacts[1];
  ASSERT_TRUE(gone.Deleted);
  EXPECT_EQ(gone.RowId, 2);
  EXPECT_EQ(gone.GetDisplayName(), "Unknown");
  std::map<std::string, std::string> phones;  // value -> label, in whatever order they were found
  for (const auto& phone : gone.Phones) phones[phone.Value] = phone.Label;
  EXPECT_EQ(phones, (std::map<std::string, std::string>{{"123456789012345678901234567890", "Other"},
                                                       {"+49 30 1234-5678", "Mobile"}}));
  ASSERT_EQ(gone.Emails.size(), 1u);
  EXPECT_EQ(gone.Emails[0].Label, "Other");
  const TContactObject& keep = *source.Contacts[2];
  EXPECT_FALSE(keep.Deleted);
  ASSERT_EQ(keep.Emails.size(), 1u);
  EXPECT_EQ(keep.Emails[0].Label, "0");  // a live label 0 keeps its number
}

TEST(ContactsSource, AnEntryQueryNeverTakesTextFromTheDatabase) {
  // UIDs held as texts: one a plain number, one that would select every entry if it were
  // written into the statement.
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  {
    TFixtureDb db(path);
    CreateAddressBook(db, "TEXT");
    db.Insert("ABPerson", PersonValues("Anna", "Meyer"));
    db.Insert("ABMultiValue", {std::string("7"), std::int64_t{1}, std::int64_t{5}, std::int64_t{0}, std::int64_t{2},
                               std::monostate{}, std::string("a")});
    db.Insert("ABMultiValue", {std::string("8 OR 1=1"), std::int64_t{1}, std::int64_t{5}, std::int64_t{1},
                               std::int64_t{2}, std::monostate{}, std::string("b")});
    db.Insert("ABMultiValue", {std::string("9) OR (1=1"), std::int64_t{1}, std::int64_t{13}, std::int64_t{2},
                               std::int64_t{3}, std::monostate{}, std::string("c")});
    db.Insert("ABMultiValueEntry", {std::int64_t{7}, std::int64_t{2}, std::string("Springfield")});
    db.Insert("ABMultiValueEntry", {std::int64_t{3}, std::int64_t{2}, std::string("Elsewhere")});
    db.Insert("ABMultiValueEntry", {std::int64_t{3}, std::int64_t{7}, std::string("intruder")});
  }
  TContactParase source;
  ASSERT_EQ(source.LoadFromFile(path, dir.Path() + "none"), 1);
  const TContactObject& anna = *source.Contacts[0];
  ASSERT_EQ(anna.Addresses.size(), 2u);
  EXPECT_EQ(anna.Addresses[0].City, "Springfield");
  EXPECT_EQ(anna.Addresses[1].UID, "8 OR 1=1");
  EXPECT_EQ(anna.Addresses[1].City, "");
  ASSERT_EQ(anna.IMs.size(), 1u);
  EXPECT_EQ(anna.IMs[0].UserName, "");
}

TEST(ContactsSource, MissingDamagedOrStoppedLoads) {
  const ScopedTempFolder dir;
  TContactParase source;
  EXPECT_EQ(source.LoadFromFile(dir.Path() + "missing", dir.Path() + "missing-images"), 0);
  EXPECT_TRUE(source.Contacts.empty());
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  {
    TFixtureDb db(path);
    CreateAddressBook(db);
    db.Insert("ABPerson", PersonValues("Anna", "Meyer"));
  }
  // An images file that is no database: the contacts stay, without photos.
  WriteStringToFile(dir.Path() + "images", "not a database");
  EXPECT_EQ(source.LoadFromFile(path, dir.Path() + "images"), 1);
  // Stopped while the live persons are read.
  ScanAbortFlag = 1;
  EXPECT_EQ(source.LoadFromFile(path, dir.Path() + "images"), 0);
  ScanAbortFlag = 0;
}
