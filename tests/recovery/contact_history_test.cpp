// Address books as a phone's use leaves them (iOS 7, 8, 9 and 10 and later, with AUTOINCREMENT
// or giving row ids again, and one written whole in one second; each change a transaction of its
// own), read whole: every deleted person the file keeps comes back, most in one row with their
// names and values, and once; no person is hidden for a name, company or number a live one
// shares, and a duplicate of a live card the user deleted is listed; no older version of a live
// person is a deleted person (what it held is the live person's deleted value, under its name);
// no row joins two persons; no live person, and none of the values a live person holds now
// (written anew under new row ids by an edit) is listed deleted, unless as a deleted person's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/temp_folder.h"
#include "recovery/contact_fields.h"
#include "recovery/contacts_source.h"
#include "tests/recovery/support/contact_book_score.h"
#include "tools/fixturegen/addressbook_history.h"

namespace {

TEST(ContactHistory, DeletedPersonsComeBackWholeAndNoneIsHidden) {
  const ScopedTempFolder dir;
  struct Book {
    TBookLayout layout;
    bool autoincrement, one_second;
    int whole_percent;  // of the deleted persons, at least listed whole
  };
  // Written in one second, a book's persons have no write order to tell their row ids by.
  const Book books[] = {{TBookLayout::Ios7, true, false, 60},  {TBookLayout::Ios8, true, false, 60},
                        {TBookLayout::Ios9, true, false, 60},  {TBookLayout::Ios10, true, false, 60},
                        {TBookLayout::Ios7, false, false, 60}, {TBookLayout::Ios10, false, false, 60},
                        {TBookLayout::Ios9, true, true, 40}};
  for (const Book& b : books) {
    SCOPED_TRACE(std::to_string(BookPersonColumns(b.layout)) + (b.autoincrement ? "" : ", row ids given again") +
                 (b.one_second ? ", written in one second" : ""));
    TBookOptions options;
    options.layout = b.layout;
    options.persons = 800;
    options.autoincrement = b.autoincrement;
    options.one_second = b.one_second;
    const TBookHistory book = BuildAddressBookHistory(options, dir.Path() + "AddressBook.sqlitedb");
    TContactParase source;
    source.LoadFromFile(book.path, dir.Path() + "no-images");
    const TBookScore score = ScoreBook(book, source.Contacts);
    const std::string table = score.Table() + source.JoinCounts.Text();
    std::printf("%d-column persons:\n%s\n", BookPersonColumns(b.layout), table.c_str());
    ASSERT_GT(score.deleted_persons, 80) << table;
    // What must never be.
    EXPECT_EQ(score.wrong_joins, 0) << table;
    EXPECT_EQ(score.live_as_deleted, 0) << table;
    EXPECT_EQ(score.older_versions_as_deleted, 0) << table;
    EXPECT_EQ(score.live_values_as_deleted, 0) << table;
    EXPECT_EQ(score.listed_twice, 0) << table;
    // A live person's lost numbers, under its name where the table keeps its row ids (where it
    // gives them again, a number a full-text row does not tie to the live person stands apart).
    EXPECT_GT(score.lost_values_listed, 20) << table;
    if (b.autoincrement) {
      EXPECT_EQ(score.lost_values_under_name, score.lost_values_listed) << table;
    }
    // Nearly every deleted person is listed (but those deleted before the next one was added,
    // whose record and values its writes went over), every one whose record the file keeps whole
    // and every duplicate of a live card, most of them whole, with their addresses.
    const auto kind = [&](TBookPersonKind k) {
      const auto it = score.by_kind.find(BookPersonKindName(k));
      return it != score.by_kind.end() ? it->second : TBookScore::TKind{};
    };
    const TBookScore::TKind at_once = kind(TBookPersonKind::DeletedAtOnce);
    EXPECT_GE((score.with_anything - at_once.listed) * 100, (score.deleted_persons - at_once.all) * 95) << table;
    EXPECT_EQ(score.nothing_intact, 0) << table;
    EXPECT_GE(score.duplicates_listed * 100, score.duplicates * 90) << table;
    EXPECT_GE(score.whole * 100, score.deleted_persons * b.whole_percent) << table;
    EXPECT_GE(score.addresses * 100, score.addresses_total * 60) << table;
    // Every kind listed, whole but those without a name by making (values whose record went).
    for (const auto& [name, counts] : score.by_kind) {
      if (name == BookPersonKindName(TBookPersonKind::DeletedAtOnce)) continue;
      EXPECT_GT(name == BookPersonKindName(TBookPersonKind::ValuesLeft) ? counts.listed : counts.whole, 0)
          << name << "\n"
          << table;
    }
    // Each kind of evidence joins some; the rows of their own a live card holds all of are
    // listed, and the log counts the parts nothing told whose that it left out.
    if (!b.one_second) {
      EXPECT_GT(source.JoinCounts.row_id_write_order, 0) << table;
    }
    EXPECT_GT(source.JoinCounts.older_versions, 0) << table;
    EXPECT_GT(source.JoinCounts.entries_by_full_text + source.JoinCounts.entries_by_leaf_range, 0) << table;
    EXPECT_GT(source.JoinCounts.own_rows_held, 0) << table;
  }
}

// Two deleted persons of one name: the first listed with its values, the second in two rows (its
// number alone, and its record with its name and company). The row of the name is the second
// person's, not the first one's listed twice.
TEST(ContactHistory, ARowOfANameTwoDeletedPersonsHadIsThePersonOfItsCompany) {
  TBookHistory book;
  book.path = "no book file";
  const auto person = [&](int number, const std::string& organization, const std::string& phone) {
    TBookPerson p;
    p.number = number;
    p.row_id = number + 1;
    p.deleted = true;
    p.first = "Paul";
    p.last = "Meyer";
    p.organization = organization;
    p.values.push_back(TBookValue{3, 1, phone, {}, 0});
    book.persons.push_back(p);
  };
  person(0, "Bäckerei Koch", "+49 170 3000001");
  person(1, "Fahrschule Lenz", "+49 170 3000002");
  const auto row = [](std::int64_t row_id, bool named, const std::string& organization, const std::string& phone) {
    auto contact = std::make_unique<TContactObject>();
    contact->Deleted = true;
    contact->RowId = row_id;
    if (named) {
      contact->FirstName = "Paul";
      contact->LastName = "Meyer";
    }
    contact->Organization = organization;
    if (!phone.empty()) contact->Phones.push_back(KeyValue(kContactPhone, "mobile", phone));
    return contact;
  };
  TContactList contacts;
  contacts.push_back(row(1, true, "Bäckerei Koch", "+49 170 3000001"));
  contacts.push_back(row(0, false, "", "+49 170 3000002"));
  contacts.push_back(row(0, true, "Fahrschule Lenz", ""));
  const TBookScore score = ScoreBook(book, contacts);
  EXPECT_EQ(score.with_anything, 2) << score.Table();
  EXPECT_EQ(score.named, 2) << score.Table();
  EXPECT_EQ(score.listed_twice, 0) << score.Table();
  EXPECT_EQ(score.wrong_joins, 0) << score.Table();
}

}  // namespace
