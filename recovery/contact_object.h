#pragma once
// A contact as the contacts source reads it: names, organisation, birthday, photo and the
// multi-valued properties (phones, e-mail addresses, postal addresses, dates, instant-messaging
// accounts, URLs, related names).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/tobject.h"

// Property numbers of the address book's multi-values.
enum : std::uint8_t {
  kContactPhone = 3,
  kContactEmail = 4,
  kContactAddress = 5,
  kContactDate = 12,
  kContactIM = 13,
  kContactURL = 22,
  kContactRelatedName = 23,
};

class TContactKeyValueObject : public TObject {
 public:
  std::uint8_t Kind = 0;  // 3, 4, 22 or 23
  std::string Label;
  std::string Value;
};

class TContactAddressObject : public TObject {
 public:
  std::string City;
  std::uint8_t Kind = kContactAddress;
  std::string Country;
  std::string CountryCode;
  std::string ZIP;
  std::string State;
  std::string Street;
  std::string Label;
  std::string UID;  // the multi-value's identifier as text
};

class TContactDateObject : public TObject {
 public:
  std::uint8_t Kind = kContactDate;
  std::string Label;
  // The stored seconds (which count from 2001-01-01) converted as if they counted from 1970:
  // readers add 978307200 seconds when they show it. 0 when none.
  TDateTime Date = 0;
};

class TContactIMObject : public TObject {
 public:
  std::uint8_t Kind = kContactIM;
  std::string Service;
  std::string Label;
  std::string UID;
  std::string UserName;
};

// A contact's full-size picture in the address book's image database: where it is and its size.
// Only these stay with the contact; the picture itself is read when it is shown or saved
// (ReadContactPhoto, contact_photos.h).
struct TContactPhoto {
  std::int64_t ImageRow = 0;  // the row id of its row of ABFullSizeImage
  std::uint64_t Size = 0;     // its bytes; 0: the contact has no picture
  bool empty() const { return Size == 0; }
  bool operator==(const TContactPhoto&) const = default;
};

class TContactObject : public TObject {
 public:
  std::vector<TContactAddressObject> Addresses;
  // 0 when none; the same convention as TContactDateObject::Date.
  TDateTime Birthday = 0;
  std::string Organization;
  std::vector<TContactDateObject> Dates;
  std::string Department;
  std::string DisplayName;
  std::vector<TContactKeyValueObject> Emails;
  std::string FirstName;
  TContactPhoto Photo;  // the full-size picture (JPEG); empty when none
  std::vector<TContactIMObject> IMs;
  std::string JobTitle;
  std::string LastName;
  std::string MiddleName;
  std::string Nickname;
  std::string Note;
  std::vector<TContactKeyValueObject> Phones;
  std::vector<TContactKeyValueObject> RelatedNames;
  std::int64_t RowId = 0;  // the person's row id
  std::vector<TContactKeyValueObject> URLs;
  // Names ("First Last") the person had before a rename, found in older versions of its row:
  // deleted values of the person.
  std::vector<std::string> EarlierNames;
  bool Deleted = false;  // recovered from free space
  bool Checked = false;  // the contacts page's check mark

  // The name shown for the contact: the trimmed first, middle and last names that are not
  // empty, joined by blanks; without names "Unknown" for a deleted contact, else the first
  // phone's value, the first e-mail address, the nickname, the note, or "Unknown".
  std::string GetDisplayName() const;
};

// A copy of a phone number without blanks, "*", "+" and "-".
std::string RemovePhoneSymbols(std::string_view number);
