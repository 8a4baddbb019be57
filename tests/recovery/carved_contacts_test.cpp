// Deleted contacts joined on evidence: a book whose history is told change by change (each in a
// transaction of its own, as a phone writes it) comes back with each deleted person once, its
// names and values in one row; an older version of a live person is that person's deleted value,
// never a deleted person; a shared name, company or number hides nobody, and a duplicate of a
// live card the user deleted is listed as the row of its own it is. And the rules of the parts
// that stay apart: addresses listed on their own, garbage never; a part nothing tells whose it
// was is not listed where one live card holds all of it; rows that show the same are one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/temp_folder.h"
#include "recovery/carved_contacts.h"
#include "recovery/carved_persons.h"
#include "recovery/contact_fields.h"
#include "recovery/contact_held.h"
#include "recovery/contacts_source.h"
#include "recovery/parser_ab_full_text.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_contact.h"
#include "tests/recovery/support/contact_book_score.h"
#include "tools/fixturegen/addressbook_history.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

TBookValue Phone(const std::string& number, int label = 1) { return {3, label, number, {}, 0}; }
TBookValue Email(const std::string& address) { return {4, 2, address, {}, 0}; }
TBookValue Address(const std::string& street, const std::string& city, const std::string& zip) {
  return {5, 2, "", {{"Street", street}, {"City", city}, {"ZIP", zip}, {"Country", "Germany"}, {"CountryCode", "de"}}, 0};
}
TBookValue Account(const std::string& user) { return {13, 2, "", {{"username", user}, {"service", "Jabber"}}, 0}; }

TBookPerson Person(const std::string& first, const std::string& last, std::vector<TBookValue> values,
                   const std::string& organization = "") {
  TBookPerson person;
  person.first = first;
  person.last = last;
  person.organization = organization;
  person.values = std::move(values);
  return person;
}

std::string Name(const TContactObject& contact) {
  std::string name = contact.FirstName;
  if (!contact.LastName.empty()) name += (name.empty() ? "" : " ") + contact.LastName;
  return name;
}

bool HasPhone(const TContactObject& contact, const std::string& number) {
  return std::any_of(contact.Phones.begin(), contact.Phones.end(), [&](const auto& p) { return p.Value == number; });
}

// The deleted contacts of that name.
std::vector<const TContactObject*> Deleted(const TContactList& contacts, const std::string& name) {
  std::vector<const TContactObject*> found;
  for (const auto& contact : contacts)
    if (contact->Deleted && Name(*contact) == name) found.push_back(contact.get());
  return found;
}

// A book told change by change: live persons among which deleted ones sit, each deleted in a
// change of its own after the others were written, and live persons renamed and renumbered.
class ContactJoins : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path() + "AddressBook.sqlitedb";
    TAddressBookWriter book(path_, TBookLayout::Ios9);
    const auto live = [&](int i) {
      return book.Add(Person("Live" + std::to_string(i), "Keeper", {Phone("+49 170 10000" + std::to_string(10 + i))}));
    };
    anna_ = book.Add(Person("Anna", "Meyer", {Phone("+49 170 1111111"), Email("anna@mail.example")}, "Acme GmbH"));
    ben_ = book.Add(Person("Ben", "Novak", {Phone("+49 30 2222222", 2)}));
    carl_ = book.Add(Person("Carl", "Olsen", {Phone("+49 170 3333333"), Phone("+49 30 3333334", 2)}));
    for (int i = 0; i < 3; ++i) live(i);
    hugo_ = book.Add(Person("Hugo", "Petrov", {Phone("+49 170 5555555")}));
    for (int i = 3; i < 6; ++i) live(i);
    // The deleted persons, amid live ones.
    anna_twin_ = book.Add(Person("Anna", "Meyer", {Phone("+49 170 4444444")}));
    live(6);
    maria_ = book.Add(Person("Maria", "", {Phone("+49 170 1111111"), Email("anna@mail.example")}));
    live(7);
    eva_ = book.Add(Person("Eva", "Quinn", {Phone("+49 170 6666666"), Address("Lindenstraße 7", "Kiel", "24103"),
                                            Account("eva.quinn")},
                           "Acme GmbH"));
    live(8);
    fritz_ = book.Add(Person("Fritz", "Rossi", {Phone("+49 30 2222222", 5)}));
    live(9);
    greta_ = book.Add(Person("Greta", "Weber", {Phone("+49 170 7777777")}));
    live(10);
    for (int i = 0; i < 4; ++i)
      run_.push_back(book.Add(Person("Run" + std::to_string(i), "Silva", {Phone("+49 170 880000" + std::to_string(i))})));
    for (int i = 11; i < 26; ++i) live(i);

    // The changes first (each writes the person's row anew), the deletions after them.
    book.Rename(hugo_, "Hugo", "Braunschweiger");  // longer: the new row cannot take the old one's place
    book.Rename(greta_, "Greta", "Lange");
    book.ChangeNumber(carl_, "+49 171 9999999");
    for (const int n : {anna_twin_, maria_, eva_, fritz_, greta_}) book.Delete(n);
    for (const int n : run_) book.Delete(n);
    book_.path = path_;
    book_.persons = book.TakePersons();
    book.Close();
    source_.LoadFromFile(path_, dir_.Path() + "no-images");
  }

  const TContactList& Contacts() const { return source_.Contacts; }

  ScopedTempFolder dir_;
  std::string path_;
  TBookHistory book_;
  TContactParase source_;
  int anna_ = 0, ben_ = 0, carl_ = 0, hugo_ = 0, anna_twin_ = 0, maria_ = 0, eva_ = 0, fritz_ = 0, greta_ = 0;
  std::vector<int> run_;
};

TEST_F(ContactJoins, DeletedPersonsComeBackWholeAndOnce) {
  struct Case {
    const char* what;
    int person;
    std::string name;
    std::function<bool(const TContactObject&)> holds;
  };
  const Case cases[] = {
      {"a deleted person of a live person's full name", anna_twin_, "Anna Meyer",
       [](const TContactObject& c) { return HasPhone(c, "+49 170 4444444"); }},
      {"a deleted person all of whose values a live person holds", maria_, "Maria",
       [](const TContactObject& c) { return HasPhone(c, "+49 170 1111111") && c.Emails.size() == 1; }},
      {"a deleted person of a live person's company, with an address and an account", eva_, "Eva Quinn",
       [](const TContactObject& c) {
         return HasPhone(c, "+49 170 6666666") && c.Organization == "Acme GmbH" && c.Addresses.size() == 1 &&
                c.Addresses[0].Street == "Lindenstraße 7" && c.Addresses[0].City == "Kiel" && c.Addresses[0].ZIP == "24103" &&
                c.IMs.size() == 1 && c.IMs[0].UserName == "eva.quinn";
       }},
      {"a deleted person whose only number a live person has", fritz_, "Fritz Rossi",
       [](const TContactObject& c) { return HasPhone(c, "+49 30 2222222"); }},
      {"a deleted person renamed before it went, its earlier name kept", greta_, "Greta Lange",
       [](const TContactObject& c) {
         return HasPhone(c, "+49 170 7777777") && c.EarlierNames == std::vector<std::string>{"Greta Weber"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = Deleted(Contacts(), c.name);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_TRUE(c.holds(*found.front())) << c.name;
    EXPECT_EQ(found.front()->RowId, book_.persons[static_cast<std::size_t>(c.person)].row_id) << c.name;
  }
  // Neighbours deleted one after another: each once, with its own number.
  for (int i = 0; i < 4; ++i) {
    const auto found = Deleted(Contacts(), "Run" + std::to_string(i) + " Silva");
    ASSERT_EQ(found.size(), 1u) << i;
    EXPECT_TRUE(HasPhone(*found.front(), "+49 170 880000" + std::to_string(i))) << i;
    EXPECT_EQ(found.front()->RowId, book_.persons[static_cast<std::size_t>(run_[static_cast<std::size_t>(i)])].row_id);
  }
  // No part stands apart: every deleted contact has a name.
  for (const auto& contact : Contacts()) {
    if (contact->Deleted) {
      EXPECT_NE(contact->GetDisplayName(), "Unknown") << contact->RowId;
    }
  }
  EXPECT_EQ(source_.JoinCounts.values_apart, 0);
}

TEST_F(ContactJoins, OlderVersionsOfLivePersonsAreTheirDeletedValues) {
  // Renamed: the older row's name is listed under the live person's name, never as a deleted
  // person of its own.
  EXPECT_TRUE(Deleted(Contacts(), "Hugo Petrov").empty());
  const auto hugo = Deleted(Contacts(), "Hugo Braunschweiger");
  ASSERT_EQ(hugo.size(), 1u);
  EXPECT_EQ(hugo.front()->EarlierNames, std::vector<std::string>{"Hugo Petrov"});
  EXPECT_EQ(hugo.front()->RowId, book_.persons[static_cast<std::size_t>(hugo_)].row_id);
  // Renumbered: the number it had, under its name.
  const auto carl = Deleted(Contacts(), "Carl Olsen");
  ASSERT_EQ(carl.size(), 1u);
  EXPECT_TRUE(HasPhone(*carl.front(), "+49 30 3333334"));
  EXPECT_FALSE(HasPhone(*carl.front(), "+49 170 3333333")) << "a number the live person still has";
  // The live persons whose name, number or company deleted ones share have no deleted row.
  for (const char* name : {"Ben Novak"}) EXPECT_TRUE(Deleted(Contacts(), name).empty()) << name;
  const auto anna = Deleted(Contacts(), "Anna Meyer");
  ASSERT_EQ(anna.size(), 1u);
  EXPECT_NE(anna.front()->RowId, book_.persons[static_cast<std::size_t>(anna_)].row_id);
  EXPECT_GE(source_.JoinCounts.older_versions, 2);

  const TBookScore score = ScoreBook(book_, Contacts());
  EXPECT_EQ(score.live_as_deleted, 0) << score.Table();
  EXPECT_EQ(score.wrong_joins, 0) << score.Table();
  EXPECT_EQ(score.older_versions_as_deleted, 0) << score.Table();
}

// A person's small record whose cell was freed (its row id's NULL taken by the freeblock's
// header), then taken into the page's free space by the cell before it: read as every other
// carved record, and listed once though the carve reads it twice.
TEST(ContactCarve, ASmallFreedPersonIsReadAndListedOnce) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  {
    TFixtureDb db(path);
    for (const std::string& sql : AddressBookFixture({}, 36).setup_sql) db.Exec(sql);
    for (int i = 0; i < 6; ++i) {
      std::vector<TFixtureValue> row(36);
      row[1] = std::string(i == 4 ? "Xaver" : "Person") + std::to_string(i);
      row[2] = "Lastname" + std::to_string(i);
      row[10] = std::int64_t{0};
      row[18] = std::int64_t{400000000 + i};
      row[19] = std::int64_t{400000000 + i};
      row[34] = "GUID-0000-0000-0000-00000000000000" + std::to_string(i);
      db.Insert("ABPerson", row);
    }
    // Each its own change: a cell amid others (a freeblock), the one after it, then the one at
    // the start of the cell content, which takes the freeblock into the page's free space.
    for (const int row_id : {3, 5, 6}) db.DeleteRow("ABPerson", row_id);
  }
  const TParserAddressbook carved(path, "7.0");
  int xaver = 0;
  for (const TABPersonRecord& person : carved.Records()) xaver += person.FirstName() == "Xaver4" ? 1 : 0;
  EXPECT_GE(xaver, 1);
  TContactParase source;
  source.LoadFromFile(path, dir.Path() + "no-images");
  for (const char* name : {"Person2 Lastname2", "Xaver4 Lastname4", "Person5 Lastname5"})
    EXPECT_EQ(Deleted(source.Contacts, name).size(), 1u) << name;
  for (const auto& contact : source.Contacts) EXPECT_LE(contact->FirstName.size(), 10u) << contact->FirstName;
}

// The phone writes an edited person's values anew under new row ids: the values and entries
// freed by each edit are the person's, and those it still holds are listed nowhere; what it
// no longer holds comes back under its name.
TEST(ContactEdits, ValuesWrittenAnewAreTheLivePersons) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  TBookHistory book;
  {
    TAddressBookWriter writer(path, TBookLayout::Ios7);
    for (int i = 0; i < 6; ++i)
      writer.Add(Person("Live" + std::to_string(i), "Keeper", {Phone("+49 170 20000" + std::to_string(10 + i))}));
    const int edith = writer.Add(Person("Edith", "Brandt",
                                        {Phone("+49 170 5550001"), Address("Seeufer 3", "Kiel", "24105"),
                                         Account("edith.b")}));
    const int otto = writer.Add(Person("Otto", "Lenz", {Phone("+49 170 5550002"), Address("Am Markt 9", "Bremen", "28195")}));
    for (int i = 6; i < 12; ++i)
      writer.Add(Person("Live" + std::to_string(i), "Keeper", {Phone("+49 170 20000" + std::to_string(10 + i))}));
    for (int edit = 0; edit < 3; ++edit) writer.RewriteValues(edith);
    writer.RewriteValues(otto);
    writer.ChangeNumber(otto, "+49 171 55500033");  // longer: written apart from the old text
    book.path = path;
    book.persons = writer.TakePersons();
    writer.Close();
  }
  TContactParase source;
  source.LoadFromFile(path, dir.Path() + "no-images");
  for (const auto& contact : source.Contacts) {
    if (!contact->Deleted) continue;
    for (const auto& address : contact->Addresses)
      EXPECT_TRUE(address.Street != "Seeufer 3" && address.Street != "Am Markt 9") << contact->GetDisplayName();
    for (const auto& account : contact->IMs) EXPECT_NE(account.UserName, "edith.b") << contact->GetDisplayName();
    EXPECT_FALSE(HasPhone(*contact, "+49 170 5550001")) << contact->GetDisplayName();
  }
  // Otto's number before the change, under his name.
  const auto otto = Deleted(source.Contacts, "Otto Lenz");
  ASSERT_EQ(otto.size(), 1u);
  EXPECT_TRUE(HasPhone(*otto.front(), "+49 170 5550002"));
  const TBookScore score = ScoreBook(book, source.Contacts);
  EXPECT_EQ(score.live_values_as_deleted, 0) << score.Table();
  EXPECT_EQ(score.wrong_joins, 0) << score.Table();
}

// A table without AUTOINCREMENT gives a deleted person's row id to the next person added: the
// record of that row id whose guid and creation date are another's is a deleted person, listed
// on its own, never an older version of the new one.
TEST(ContactEdits, ARowIdGivenAgainJoinsNoLivePerson) {
  struct Case {
    const char* what;
    TBookPerson deleted, next;
  };
  TBookPerson company = Person("", "", {Phone("+49 40 7000001")}, "Stadtwerke Kiel und Umgebung");
  company.note = "Zentrale, Kundendienst und Störungsannahme rund um die Uhr";
  TBookPerson hannah = Person("Hannah", "Lindqvist-Bergström", {Phone("+49 170 6000001")});
  hannah.note = "Kennengelernt beim Segeln in Kiel, Sommer zweitausendzehn";
  TBookPerson sophie = Person("Sophie", "Roow", {Phone("+49 170 6000002")});
  sophie.note = "Nachbarin";
  TBookPerson karl = Person("Karl", "Wend", {Phone("+49 170 6000003")});
  karl.note = "Arbeit";
  // More values than the next one has: the last of them outlast its writes.
  TBookPerson rita = Person("Rita", "Wolff",
                            {Phone("+49 170 6000004"), Phone("+49 170 6000005"), Phone("+49 30 6000006", 2),
                             Email("rita.wolff@mail.example")});
  rita.note = "Chor";
  const TBookPerson ben = Person("Ben", "Ott", {Phone("+49 170 6000007")});
  const Case cases[] = {{"a person after a person", sophie, hannah},
                        {"a company card after a person", karl, company},
                        {"a person of one number after one of four values", rita, ben}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder dir;
    const std::string path = dir.Path() + "AddressBook.sqlitedb";
    std::int64_t deleted_row = 0, next_row = 0;
    {
      TAddressBookWriter writer(path, TBookLayout::Ios9, 4096, 1, false);
      for (int i = 0; i < 4; ++i)
        writer.Add(Person("Live" + std::to_string(i), "Keeper", {Phone("+49 170 30000" + std::to_string(10 + i))}));
      const int gone = writer.Add(c.deleted);
      writer.Delete(gone);
      const int next = writer.Add(c.next);
      deleted_row = writer.Persons()[static_cast<std::size_t>(gone)].row_id;
      next_row = writer.Persons()[static_cast<std::size_t>(next)].row_id;
      writer.Close();
    }
    ASSERT_EQ(deleted_row, next_row) << "the row id is given again";
    TContactParase source;
    source.LoadFromFile(path, dir.Path() + "no-images");
    // No row of another's name holds what the deleted person had (a row of its values alone may).
    const std::string gone_name = c.deleted.first + " " + c.deleted.last;
    for (const auto& contact : source.Contacts) {
      if (!contact->Deleted) continue;
      const bool theirs = Name(*contact) == gone_name || Name(*contact).empty();
      EXPECT_TRUE(theirs || contact->EarlierNames.empty()) << contact->GetDisplayName();
      for (const TBookValue& value : c.deleted.values)
        EXPECT_TRUE(theirs || (!HasPhone(*contact, value.value) &&
                               std::none_of(contact->Emails.begin(), contact->Emails.end(),
                                            [&](const auto& e) { return e.Value == value.value; })))
            << contact->GetDisplayName() << " holds " << value.value;
      EXPECT_TRUE(theirs || contact->Note != c.deleted.note) << contact->GetDisplayName();
    }
    EXPECT_LE(Deleted(source.Contacts, gone_name).size(), 1u);
  }
}

// Duplicates of live cards the user deleted, each a row of its own (its own row id, guid and
// creation date), older or newer than the live card: listed, once, with what they hold, though
// the live card holds all of it. So are the values of a deleted person whose record later writes
// went over (their record id its own), one number of them a live person's, and two deleted
// persons of one name imported in one second.
TEST(ContactDuplicates, DeletedDuplicatesOfLiveCardsComeBackEachOnce) {
  const ScopedTempFolder dir;
  const std::string path = dir.Path() + "AddressBook.sqlitedb";
  TBookHistory book;
  int tom_copy = 0, lea_copy = 0, works_copy = 0, max_copy = 0, ina = 0;
  std::vector<int> imported;
  {
    TAddressBookWriter writer(path, TBookLayout::Ios7);
    const auto live = [&](int i) {
      writer.Add(Person("Live" + std::to_string(i), "Keeper", {Phone("+49 170 40000" + std::to_string(10 + i))}));
    };
    // The older copy first: its row id lies far below the live card's.
    tom_copy = writer.Add(Person("Tom", "Green", {Email("tom.green@mail.example")}));
    for (int i = 0; i < 8; ++i) live(i);
    writer.Add(Person("Tom", "Green", {Phone("+49 170 4100001"), Email("tom.green@mail.example")}, "Acme GmbH"));
    writer.Add(Person("Lea", "", {Phone("+49 170 4100002")}));
    writer.Add(Person("", "", {Phone("+49 431 4100003")}, "Stadtwerke Kiel"));
    writer.Add(Person("Max", "Brandt", {Phone("+49 170 4100004")}));
    for (int i = 8; i < 14; ++i) live(i);
    lea_copy = writer.Add(Person("Lea", "", {Phone("+49 170 4100002")}));
    live(14);
    works_copy = writer.Add(Person("", "", {Phone("+49 431 4100003")}, "Stadtwerke Kiel"));
    live(15);
    max_copy = writer.Add(Person("Max", "Brandt", {}));
    live(16);
    ina = writer.Add(Person("Ina", "Roth", {Phone("+49 170 4100004")}));
    live(17);
    // Imported in one second: two persons of one name and a third who stays.
    for (const auto& [first, number] :
         {std::pair{"Jan", "+49 170 4200001"}, {"Jan", "+49 170 4200002"}, {"Ole", "+49 170 4200003"}}) {
      TBookPerson person = Person(first, "Kurz", {Phone(number)});
      person.same_second = !imported.empty();
      imported.push_back(writer.Add(person));
    }
    for (int i = 18; i < 30; ++i) live(i);
    for (const int n : {tom_copy, lea_copy, works_copy, max_copy, imported[0], imported[1]}) writer.Delete(n);
    writer.DeleteLeavingValues(ina);
    book.path = path;
    book.layout = TBookLayout::Ios7;
    book.persons = writer.TakePersons();
    writer.Close();
  }
  TContactParase source;
  source.LoadFromFile(path, dir.Path() + "no-images");
  const auto row_id = [&](int n) { return book.persons[static_cast<std::size_t>(n)].row_id; };
  struct Case {
    const char* what;
    std::string name;
    std::function<bool(const TContactObject&)> holds;
    std::int64_t row_id;
  };
  const Case cases[] = {
      {"the name and e-mail address of a live card, written before it", "Tom Green",
       [](const TContactObject& c) { return c.Emails.size() == 1 && c.Emails[0].Value == "tom.green@mail.example"; },
       row_id(tom_copy)},
      {"the first name and number of a live card", "Lea",
       [](const TContactObject& c) { return HasPhone(c, "+49 170 4100002"); }, row_id(lea_copy)},
      {"the company and number of a live card", "",
       [](const TContactObject& c) { return c.Organization == "Stadtwerke Kiel" && HasPhone(c, "+49 431 4100003"); },
       row_id(works_copy)},
      {"the name of a live card alone", "Max Brandt", [](const TContactObject& c) { return c.Phones.empty(); },
       row_id(max_copy)},
      {"the values of a person whose record was written over", "",
       [](const TContactObject& c) { return HasPhone(c, "+49 170 4100004"); }, row_id(ina)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const TContactObject*> found;
    for (const auto& contact : source.Contacts)
      if (contact->Deleted && Name(*contact) == c.name && c.holds(*contact)) found.push_back(contact.get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->RowId, c.row_id);
  }
  // The two of one name and second: two persons, each number in one row.
  for (const char* number : {"+49 170 4200001", "+49 170 4200002"}) {
    int rows = 0;
    for (const auto& contact : source.Contacts) rows += contact->Deleted && HasPhone(*contact, number) ? 1 : 0;
    EXPECT_EQ(rows, 1) << number;
  }
  EXPECT_EQ(Deleted(source.Contacts, "Jan Kurz").size(), 2u);
  EXPECT_TRUE(Deleted(source.Contacts, "Ole Kurz").empty());
  EXPECT_GE(source.JoinCounts.own_rows_held, 4) << source.JoinCounts.Text();
  const TBookScore score = ScoreBook(book, source.Contacts);
  EXPECT_EQ(score.wrong_joins, 0) << score.Table();
  EXPECT_EQ(score.live_values_as_deleted, 0) << score.Table();
  EXPECT_EQ(score.live_as_deleted, 0) << score.Table();
  EXPECT_EQ(score.listed_twice, 0) << score.Table();
}

// What a part that nothing tells whose it was may repeat of the live cards and still be listed:
// only where one live card holds all it holds is it not.
TEST(ContactHeld, OneLiveCardHoldsAllThatARowHolds) {
  TContactObject tom;
  tom.FirstName = "Tom";
  tom.LastName = "Green";
  tom.Organization = "Acme GmbH";
  tom.JobTitle = "Leitung";
  tom.Phones.push_back(KeyValue(kContactPhone, "mobile", "+49 170 4100001"));
  tom.Emails.push_back(KeyValue(kContactEmail, "home", "tom.green@mail.example"));
  TContactAddressObject street;
  street.Street = "Am Markt 9";
  street.City = "Bremen";
  street.ZIP = "28195";
  tom.Addresses.push_back(street);
  TContactObject lea;
  lea.FirstName = "Lea";
  lea.Phones.push_back(KeyValue(kContactPhone, "mobile", "+49 170 4100002"));
  const std::vector<const TContactObject*> live = {&tom, &lea};
  const TLiveHeldValues held(live);
  struct Case {
    const char* what;
    std::function<void(TContactObject&)> make;
    bool held;
  };
  const Case cases[] = {
      {"a live card's name, company and job title",
       [](TContactObject& c) {
         c.FirstName = "Tom", c.LastName = "Green", c.Organization = "Acme GmbH", c.JobTitle = "Leitung";
       },
       true},
      {"its name and a number written otherwise",
       [](TContactObject& c) {
         c.FirstName = "Tom", c.LastName = "Green";
         c.Phones.push_back(KeyValue(kContactPhone, "work", "+49 (170) 410-0001"));
       },
       true},
      {"its company alone", [](TContactObject& c) { c.Organization = "Acme GmbH"; }, true},
      {"its name and the start of its company, cut off",
       [](TContactObject& c) { c.FirstName = "Tom", c.LastName = "Green", c.Organization = "Ac\xE2\x80\xA6"; }, true},
      {"part of its address",
       [](TContactObject& c) {
         TContactAddressObject a;
         a.City = "Bremen", a.ZIP = "28195";
         c.Addresses.push_back(a);
       },
       true},
      {"its name and another company",
       [](TContactObject& c) { c.FirstName = "Tom", c.LastName = "Green", c.Organization = "Blue Harbor Ltd"; }, false},
      {"its first name alone, of a card of two names", [](TContactObject& c) { c.FirstName = "Tom"; }, false},
      {"its name and another's number",
       [](TContactObject& c) {
         c.FirstName = "Tom", c.LastName = "Green";
         c.Phones.push_back(KeyValue(kContactPhone, "mobile", "+49 170 4100002"));
       },
       false},
      {"numbers of two live cards",
       [](TContactObject& c) {
         c.Phones.push_back(KeyValue(kContactPhone, "mobile", "+49 170 4100001"));
         c.Phones.push_back(KeyValue(kContactPhone, "mobile", "+49 170 4100002"));
       },
       false},
      {"a birthday the card lacks",
       [](TContactObject& c) {
         c.FirstName = "Lea";
         c.Birthday = StoredSecondsToDate("-700000000");
       },
       false},
      {"nothing", [](TContactObject&) {}, false},
  };
  for (const Case& c : cases) {
    TContactObject row;
    row.Deleted = true;
    c.make(row);
    EXPECT_EQ(held.OneHoldsAll(row), c.held) << c.what;
  }
}

// Parts of carved person records: the guid a cut ExternalUUID holds, and a copy cut short joined
// to the one whole record whose columns it kept (taking the row id its cell kept).
TEST(ContactCarve, TheGuidOfACutExternalUUID) {
  const std::string guid = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
  const std::pair<std::string, std::string> cases[] = {
      {guid + ":ABPerson", guid},
      {guid + ":ABPers\xE2\x80\xA6", guid},
      {guid + "\xE2\x80\xA6", guid},
      {guid, ""},
      {guid.substr(0, 30) + "\xE2\x80\xA6", ""},
      {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FZ:ABPerson", ""},
      {"0A1B2C3D_4E5F-6071-8293-A4B5C6D7E8F9:ABPerson", ""},
  };
  for (const auto& [uuid, expected] : cases) EXPECT_EQ(GuidOfExternalUUID(uuid), expected) << uuid;
}

TEST(ContactCarve, ACopyCutShortIsThePersonWhoseColumnsItKept) {
  const auto record = [](const std::string& note, const std::string& guid, std::int64_t row_id) {
    // Each guid its own creation date.
    TABPersonRecord r;
    r.RowId = row_id;
    r.Texts[1] = "Lea";
    r.Texts[2] = "Brandt";
    r.Texts[9] = note;
    r.Integers[18] = 400000000 + static_cast<std::int64_t>(guid[0]);
    r.Integers[19] = r.Integers[18];
    r.Texts[34] = guid;
    return r;
  };
  // Cut after its note: the creation date and guid are gone.
  const auto cut = [](TABPersonRecord r) {
    for (int column = 10; column < 44; ++column) {
      r.Texts[static_cast<std::size_t>(column)].clear();
      r.Integers[static_cast<std::size_t>(column)] = 0;
      r.UnknownColumns |= std::uint64_t{1} << column;
    }
    return r;
  };
  const std::string g1 = "11111111-1111-1111-1111-111111111111", g2 = "22222222-2222-2222-2222-222222222222";
  struct Case {
    const char* what;
    std::vector<TABPersonRecord> records;
    std::size_t persons;
    std::int64_t row_id;  // of the person of the first record
  };
  const Case cases[] = {
      {"the cut copy with its row id, the whole one in a freeblock", {record("Nachbarin", g1, 0), cut(record("Nachbarin", g1, 17))}, 1, 17},
      {"the cut copy first", {cut(record("Nachbarin", g1, 17)), record("Nachbarin", g1, 0)}, 1, 17},
      {"another person of the name", {record("Nachbarin", g1, 0), cut(record("Kollegin", g2, 17))}, 2, 0},
      {"two persons it can be a copy of", {record("Nachbarin", g1, 0), record("Nachbarin", g2, 0), cut(record("Nachbarin", g1, 17))}, 3, 0},
      {"two row ids", {record("Nachbarin", g1, 12), cut(record("Nachbarin", g1, 17))}, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TCarvedPart> parts = ReadCarvedParts(c.records);
    std::vector<std::size_t> members(parts.size());
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = i;
    int copies = 0, versions = 0;
    const std::vector<TCarvedPerson> persons = GroupCarvedParts(parts, members, copies, versions);
    ASSERT_EQ(persons.size(), c.persons);
    EXPECT_EQ(persons.front().row_id, c.row_id);
  }
}

// Persons written in one second under one name (an import) are two where their guids say so,
// and a copy cut short that kept that second and name, but not the guid, joins neither.
TEST(ContactCarve, PersonsOfOneNameWrittenInOneSecondAreTwo) {
  const auto record = [](const std::string& guid, std::int64_t modified) {
    TABPersonRecord r;
    r.Texts[1] = "Jan";
    r.Texts[2] = "Kurz";
    r.Integers[18] = 410000000;
    r.Integers[19] = modified;
    r.Texts[34] = guid;
    return r;
  };
  TABPersonRecord cut = record("", 410000000);
  cut.UnknownColumns = std::uint64_t{1} << 34;
  const std::string g1 = "11111111-1111-1111-1111-111111111111", g2 = "22222222-2222-2222-2222-222222222222";
  struct Case {
    const char* what;
    std::vector<TABPersonRecord> records;
    std::size_t persons;
  };
  const Case cases[] = {
      {"two guids", {record(g1, 410000000), record(g2, 410000000)}, 2},
      {"two guids and a copy cut short", {record(g1, 410000000), record(g2, 410000000), cut}, 3},
      {"one guid and a copy cut short", {record(g1, 410000000), cut}, 1},
      {"one guid, two versions", {record(g1, 410000000), record(g1, 410000500)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TCarvedPart> parts = ReadCarvedParts(c.records);
    std::vector<std::size_t> members(parts.size());
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = i;
    int copies = 0, versions = 0;
    EXPECT_EQ(GroupCarvedParts(parts, members, copies, versions).size(), c.persons);
  }
}

// Rows that show the same are listed once where nothing tells two persons apart (two pieces of
// one person's record that could not be joined), and both where their row ids or guids do.
TEST(ContactCarve, RowsThatShowTheSameAreOneUnlessTheirRowIdsOrGuidsDiffer) {
  // A whole record of its guid, or a piece cut after its modification date (which tells the
  // pieces apart as records, not as persons), its creation date not set.
  const auto record = [](std::int64_t row_id, const std::string& guid, std::int64_t modified) {
    TABPersonRecord r;
    r.RowId = row_id;
    r.Texts[1] = "Lea";
    r.Texts[2] = "Brandt";
    r.Texts[9] = "Nachbarin";
    r.Integers[19] = modified;
    if (guid.empty()) {
      for (int column = 20; column < 44; ++column) r.UnknownColumns |= std::uint64_t{1} << column;
      return r;
    }
    r.Integers[18] = 400000000 + static_cast<std::int64_t>(guid[0]);
    r.Texts[34] = guid;
    return r;
  };
  const std::string g1 = "11111111-1111-1111-1111-111111111111", g2 = "22222222-2222-2222-2222-222222222222";
  struct Case {
    const char* what;
    std::vector<TABPersonRecord> records;
    std::size_t rows;
  };
  const Case cases[] = {
      {"two pieces of a record, nothing to tell them apart", {record(0, "", 410000001), record(0, "", 410000002)}, 1},
      {"one piece with its row id", {record(0, "", 410000001), record(17, "", 410000002)}, 1},
      {"two row ids", {record(17, "", 410000001), record(18, "", 410000002)}, 2},
      {"two guids", {record(0, g1, 410000001), record(0, g2, 410000001)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TParserAddressbook persons("no book here", "9.0");
    TParserABMultiValue values("no book here");
    TParserABMultiValueEntry entries("no book here");
    persons.Records() = c.records;
    TCarvedBook book{persons, values, entries, nullptr, 0, {}, nullptr};
    TContactJoinCounts counts;
    const auto rows = CarveContacts(book, {}, counts);
    ASSERT_EQ(rows.size(), c.rows);
    for (const auto& row : rows) EXPECT_EQ(ContactFullName(*row), "Lea Brandt");
    if (c.rows == 1) {
      EXPECT_EQ(rows.front()->RowId, c.records.back().RowId);
    }
  }
}

}  // namespace
