#pragma once
// The contacts of a backup: the live persons of the address book with their multi-valued
// properties, the persons and properties carved out of its free space, and the full-size
// photos of the address book's image database.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_contacts.h"
#include "recovery/contact_object.h"
#include "recovery/database_damage.h"

class TLiveTableReader;
class TParserAddressbook;
class TParserABMultiValue;
class TParserABMultiValueEntry;
class TParserABFullText;

using TContactList = std::vector<std::unique_ptr<TContactObject>>;

class TContactParase : public TObject {
 public:
  // Clears Contacts and fills it: the live persons sorted by name, the carved ones before
  // them, contacts left without any content removed, then the photos. The result is the
  // number of contacts (0 when the address book is missing, or when ScanAbortFlag stopped
  // the reading of the live persons). A damaged database is read as far as its pages allow
  // (Damage says so); other errors of the address book reach the caller.
  int LoadFromFile(const std::string& address_book_path, const std::string& images_path);

  // Selects the layout of carved persons; "8.0" until a load reads the table's width.
  std::string VersionText = "8.0";
  // The multi-value label texts: label number n is entry n − 1.
  std::vector<std::string> Labels;
  // The entry keys' names by their row id.
  std::unordered_map<std::int64_t, std::string> EntryKeys;
  TContactList Contacts;
  TDatabaseDamage Damage;
  // How the last load joined the parts of the deleted contacts.
  TContactJoinCounts JoinCounts;

 private:
  struct TEntry;

  void LoadLabels(TLiveTableReader& reader);
  void LoadEntryKeys(TLiveTableReader& reader);
  void LoadMultiValues(TLiveTableReader& reader, TParserABMultiValue& carved_values,
                       TParserABMultiValueEntry& carved_entries);
  void LoadCarvedContacts(TParserAddressbook& persons, TParserABMultiValue& values, TParserABMultiValueEntry& entries,
                          TParserABFullText& full_text, std::int64_t person_sequence);
  std::int64_t PersonSequence(TLiveTableReader& reader);
  void LoadPhotos(const std::string& images_path);
  // The version whose person layout the live records of a damaged file (its schema lost) fit.
  std::string VersionOfDamagedFile(const std::string& path);
  void RemoveEmptyDeletedContacts();
  // The label text of a label number; the number itself as text when no label has it.
  std::string LabelText(const std::string& label) const;
};

// True when the contact is deleted and holds nothing worth showing: no name, organisation,
// department, job title, nickname, note, birthday, no phone, e-mail, URL or related name with
// a value, no address with a street, city, state, country or ZIP, no date, no account with a
// user name. The display name does not count.
bool IsEmptyDeletedContact(const TContactObject& contact);
