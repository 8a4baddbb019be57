#pragma once
// Address books as a phone's use leaves them (AddressBook.sqlitedb of iOS 7, of iOS 8, of iOS 9
// and of iOS 10 and later): the persons (ABPerson, its row id an INTEGER PRIMARY KEY
// AUTOINCREMENT, or, where asked, without AUTOINCREMENT: a deleted person's row id given again),
// their values (ABMultiValue) and the entries of their addresses and accounts
// (ABMultiValueEntry), the labels and entry keys, the full-text table the phone keeps of every
// person (ABPersonFullTextSearch, its row the person's row id), the table of the numbers' last
// four digits, and the triggers that delete a person's values, entries and rows with it.
//
// Every change is a transaction of its own, with secure_delete off: persons are added one at a
// time; some are renamed or renumbered later, some lose a number, some are edited (the phone
// writes all their values anew, under new row ids) several times; some are deleted, alone or in
// runs of neighbours (several of one page), among them persons who share a first name, a full
// name, a number or a company with a live person, persons all of whose values a live person
// holds, persons with addresses and accounts, and persons who were renamed before they went;
// duplicates of a live person's card the user deleted (its name and an e-mail address, its first
// name and a number, its company and a number, or its name alone, each a row of its own, older or
// newer than the live card); persons whose record and full-text row later writes went over, their
// values left (one number of them a live person's); persons imported together, written in one
// second, most of them deleted later; and persons deleted before the next one was added.
// The ExternalUUID of iOS 7 is the guid and the record's kind ("<guid>:ABPerson").
// What each person is, was and had is returned with the file.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/fixturegen/fixture_build.h"

enum class TBookLayout { Ios7, Ios8, Ios9, Ios10 };  // ABPerson of 36, 38, 44 and 46 columns
int BookPersonColumns(TBookLayout layout);

// Why a person is in the book. The first sixteen are deleted persons, the last six live ones.
enum class TBookPersonKind {
  Plain,                    // deleted, nothing in common with a live person but by chance
  SharesFirstName,          // deleted, the first name of a live person (its twin)
  SharesFullName,           // deleted, the first and last name of its twin
  SharesNumber,             // deleted, its only number its twin's
  SharesCompany,            // deleted, the company of its twin
  ValuesHeld,               // deleted, a first name of its own and only values its twin holds
  WithAddress,              // deleted, with a postal address and an account (their entries)
  InRun,                    // deleted with its neighbours, one after another
  RenamedThenDeleted,       // renamed, then deleted
  DuplicateNameEmail,       // deleted, a duplicate of its twin's card: the name and one e-mail address
  DuplicateFirstNamePhone,  // deleted, a duplicate: the first name and one number (the twin has no last name)
  DuplicateCompanyPhone,    // deleted, a duplicate: the company and one number (the twin has no name)
  DuplicateName,            // deleted, a duplicate: the name alone
  ValuesLeft,               // deleted, its record and full-text row written over, its values left: its twin's
                            // number (and, for some, an e-mail address of its own)
  ImportedThenDeleted,      // written in the same second as the others of its import, deleted later
  DeletedAtOnce,            // deleted before the next person was added (a table without AUTOINCREMENT
                            // gives its row id to that one)
  Live,                     // live, unchanged
  Imported,                 // live, written in the same second as the others of its import
  Renamed,                  // live, renamed since it was added
  Renumbered,               // live, one of its numbers changed since (the value row updated)
  NumberRemoved,            // live, one of its numbers removed since
  Edited,                   // live, its values written anew (under new row ids) several times since
};
const char* BookPersonKindName(TBookPersonKind kind);
bool IsDeletedKind(TBookPersonKind kind);
// A deleted copy of a live person's card (its twin's).
bool IsDuplicateKind(TBookPersonKind kind);

struct TBookValue {
  int property = 0;  // 3 phone, 4 e-mail, 5 address, 12 date, 13 account, 22 URL, 23 related name
  int label = 0;     // row id of its label
  std::string value;
  std::vector<std::pair<std::string, std::string>> entries;  // key name, text
  std::int64_t uid = 0;
};

struct TBookPerson {
  int number = 0;  // in the order the persons were added
  std::int64_t row_id = 0;
  TBookPersonKind kind = TBookPersonKind::Live;
  bool deleted = false;
  std::string first, last, organization, department, job_title, note;
  // The birthday as stored: seconds since 2001 as text; "" none, "0" what some books keep for none.
  std::string birthday;
  std::string guid, external_uuid;
  std::int64_t created = 0;  // CreationDate, seconds since 2001
  // Written in the same second as the person added before it (an import).
  bool same_second = false;
  std::vector<TBookValue> values;  // as they are, or were when the person was deleted
  // The names before each rename (first, last), oldest first.
  std::vector<std::pair<std::string, std::string>> earlier_names;
  // Values a live person no longer has: a number removed, or a number's text before it changed.
  std::vector<TBookValue> lost_values;
  int twin = -1;  // the live person whose name, number, company or values this one shares

  std::string FullName() const;
};

// Writes a phone's address book change by change, each in a transaction of its own: the
// building block of the histories below, and of tests that tell a history of their own.
class TAddressBookWriter {
 public:
  // Creates the file anew with the tables, labels, entry keys and triggers of the layout.
  // Without `autoincrement` the person table gives the row id of the newest person deleted again.
  TAddressBookWriter(const std::string& path, TBookLayout layout, int page_size = 4096, std::uint64_t seed = 1,
                     bool autoincrement = true);
  ~TAddressBookWriter();
  TAddressBookWriter(const TAddressBookWriter&) = delete;
  TAddressBookWriter& operator=(const TAddressBookWriter&) = delete;

  // Adds the person with its values and its full-text row; gives it its number, row id,
  // creation date and the values' row ids (and a guid and an ExternalUUID where it has none).
  // `deleted` only names the fate its marker tells. Returns its number.
  int Add(TBookPerson person);
  // Renames the person; its earlier name is kept.
  void Rename(int n, const std::string& first, const std::string& last);
  // Changes the text of the person's last number, or removes that number (an empty text).
  void ChangeNumber(int n, const std::string& number);
  // The phone's edit: the person's values deleted and written anew, the same, under new row ids.
  void RewriteValues(int n);
  // Deletes the person (its values, entries and full-text row go with it).
  void Delete(int n);
  // Deletes the person as `Delete` does, but with its record and full-text row written over (as
  // later writes do): its values and their entries are left in free space.
  void DeleteLeavingValues(int n);
  const std::vector<TBookPerson>& Persons() const;
  std::vector<TFixtureRow> TakeRows();
  std::vector<TBookPerson> TakePersons();
  void Close();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

struct TBookOptions {
  TBookLayout layout = TBookLayout::Ios9;
  int persons = 800;
  int page_size = 4096;
  std::uint64_t seed = 1;
  bool autoincrement = true;
  // Every person written in one second (a book imported whole): one creation date for all.
  bool one_second = false;
};

struct TBookHistory {
  std::string path;
  TBookLayout layout = TBookLayout::Ios9;
  std::vector<TBookPerson> persons;
  // The persons as the fixture core sees them (marker in ExternalIdentifier, tag "person"), for
  // the oracle.
  TFixtureBuild build;
};

// Writes the book (replacing the file) and returns what it holds.
TBookHistory BuildAddressBookHistory(const TBookOptions& options, const std::string& path);
