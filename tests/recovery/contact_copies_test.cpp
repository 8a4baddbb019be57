// Older copies of live contacts among the carved ones: a copy (its row id a live row's, or every
// value it has in one live contact) is told apart from a deleted contact of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recovery/carved_marks.h"
#include "recovery/contact_copies.h"

namespace {

TContactKeyValueObject Item(std::uint8_t kind, const std::string& value) {
  TContactKeyValueObject item;
  item.Kind = kind;
  item.Value = value;
  return item;
}

// The default row id 0 stands for a contact without one. Carved contacts start that way, so only
// their values can tie them to a live contact unless a case sets an id.
TContactObject Person(const std::string& first, const std::string& last, std::int64_t row_id = 0) {
  TContactObject contact;
  contact.FirstName = first;
  contact.LastName = last;
  contact.RowId = row_id;
  return contact;
}

// The live book: Anna Meyer of Org 1 with a phone, an e-mail and an address; Ben Novak; a
// second Anna Meyer of another company.
std::vector<TContactObject> LiveBook() {
  // The three rows carry ids 7, 8 and 9. Rows 7 and 9 share a name and differ in organisation, so
  // a name alone fits both while "Org 2" fits row 9 only.
  std::vector<TContactObject> live;
  live.push_back(Person("Anna", "Meyer", 7));
  live.back().Organization = "Org 1";
  live.back().JobTitle = "Manager";
  live.back().Phones.push_back(Item(kContactPhone, "(209) 598-1933"));
  live.back().Emails.push_back(Item(kContactEmail, "anna@example.com"));
  TContactAddressObject address;
  address.Street = "1 Main Street";
  address.City = "Springfield";
  live.back().Addresses.push_back(address);
  live.push_back(Person("Ben", "Novak", 8));
  live.back().Note = "Met at the fair";
  live.push_back(Person("Anna", "Meyer", 9));
  live.back().Organization = "Org 2";
  return live;
}

}  // namespace

TEST(ContactCopies, CarvedContactsAgainstTheLiveBook) {
  struct Case {
    const char* what;
    // Edits a carved contact that already bears the name Anna Meyer and no row id; a case about
    // another name has to overwrite or clear it.
    std::function<void(TContactObject&)> make;
    bool copy;
  };
  const Case cases[] = {
      {"the name of a live person and nothing else", [](TContactObject&) {}, true},
      {"a live row's row id, whatever its values", [](TContactObject& c) {
         // Id 8 is Ben Novak's, while the name is Anna Meyer's and the organisation is nobody's,
         // so the row id alone must decide.
         c.RowId = 8;
         c.Organization = "Elsewhere";
       },
       true},
      {"name and organisation of one live person", [](TContactObject& c) { c.Organization = "Org 2"; }, true},
      {"an older version: fewer values than the live row", [](TContactObject& c) {
         c.Organization = "Org 1";
         // Both spellings come down to 2095981933, so punctuation must not make the number a new
         // value.
         c.Phones.push_back(Item(kContactPhone, "209 598 1933"));  // the same digits
       },
       true},
      {"its address parts and e-mail in the live one", [](TContactObject& c) {
         c.Emails.push_back(Item(kContactEmail, "anna@example.com"));
         TContactAddressObject address;
         // The street stays empty here: a part the carved address lacks does not count against it.
         address.City = "Springfield";
         c.Addresses.push_back(address);
       },
       true},
      {"a cut note that begins the live note", [](TContactObject& c) {
         c.FirstName = "Ben";
         c.LastName = "Novak";
         c.Note = MarkFragment("Met at");
       },
       true},
      {"only the name shared: another phone", [](TContactObject& c) { c.Phones.push_back(Item(kContactPhone, "555 0100")); },
       false},
      {"only the name shared: another organisation", [](TContactObject& c) { c.Organization = "Org 3"; }, false},
      {"values of two live persons, all in neither", [](TContactObject& c) {
         // The organisation is in row 7 and the note in row 8. Matching each value against the
         // book as a whole would wrongly call this a copy; one contact must hold them all.
         c.Organization = "Org 1";
         c.Note = "Met at the fair";
       },
       false},
      {"a name no live person has", [](TContactObject& c) { c.FirstName = "Clara"; }, false},
      {"a middle name the live one lacks", [](TContactObject& c) { c.MiddleName = "Lee"; }, false},
      {"a birthday the live one lacks", [](TContactObject& c) { c.Birthday = 12345; }, false},
      {"a deleted row id of its own, a name shared", [](TContactObject& c) {
         // No live row has id 40, so the values decide, and this e-mail address is in no live
         // contact.
         c.RowId = 40;
         c.Emails.push_back(Item(kContactEmail, "other@example.com"));
       },
       false},
      {"no value at all", [](TContactObject& c) {
         // With nothing to compare, "every value is in the live contact" would hold for any
         // contact, so an empty one has to be ruled out.
         c.FirstName.clear();
         c.LastName.clear();
       },
       false},
      {"only cut values", [](TContactObject& c) {
         // "An" begins the live "Anna", yet a cut value with no whole one beside it is too little
         // to name a person.
         c.FirstName = MarkFragment("An");
         c.LastName.clear();
       },
       false},
  };
  const std::vector<TContactObject> book = LiveBook();
  // These point into the elements of book, so book must not grow or go away while they are in use.
  std::vector<const TContactObject*> live;
  for (const TContactObject& contact : book) live.push_back(&contact);
  const TLiveContactIndex index(live);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TContactObject carved = Person("Anna", "Meyer");
    carved.Deleted = true;
    c.make(carved);
    EXPECT_EQ(index.HoldsCopyOf(carved), c.copy);
    // A copy's values stand in one live contact (or its row id is a live one).
    bool stands = false;
    for (const TContactObject& contact : book) stands = stands || StandsInContact(carved, contact);
    // Checks the index against a plain walk over the book: both must give the expected answer for
    // the same contact.
    EXPECT_EQ(stands || index.HasRowId(carved.RowId), c.copy);
  }
}

// The live contact itself has row id 0 here. Were that id indexed, every carved contact without a
// row id would pass for a copy.
TEST(ContactCopies, RowIdsBelowOneNameNoLiveRow) {
  std::vector<TContactObject> book = {Person("Anna", "Meyer", 0)};
  const std::vector<const TContactObject*> live = {&book[0]};
  const TLiveContactIndex index(live);
  EXPECT_FALSE(index.HasRowId(0));
  EXPECT_FALSE(index.HasRowId(-3));
  // Shares only the id 0 with the live contact, so a match could come from nothing but the row id.
  TContactObject other = Person("Clara", "Olsen", 0);
  EXPECT_FALSE(index.HoldsCopyOf(other));
}
