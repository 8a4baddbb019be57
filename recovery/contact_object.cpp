/*
 * Chooses the text a contact is shown by, and strips phone numbers for comparison.
 */
#include "recovery/contact_object.h"

#include "platform/base/text.h"

std::string TContactObject::GetDisplayName() const {
  // Names of blanks alone count as none; "Ann", " " and "Lee" give "Ann Lee".
  if (!Trim(FirstName + MiddleName + LastName).empty()) {
    std::string name;
    for (const std::string* part : {&FirstName, &MiddleName, &LastName}) {
      const std::string trimmed = Trim(*part);
      if (trimmed.empty()) continue;
      if (!name.empty()) name += ' ';
      name += trimmed;
    }
    return name;
  }
  if (Deleted) return "Unknown";
  // Only the first phone is tested: if it is empty, a second one is passed over.
  if (!Phones.empty() && !Phones.front().Value.empty()) return Phones.front().Value;
  if (!Emails.empty() && !Emails.front().Value.empty()) return Emails.front().Value;
  if (!Nickname.empty()) return Nickname;
  if (!Note.empty()) return Note;
  return "Unknown";
}

std::string RemovePhoneSymbols(std::string_view number) {
  std::string out;
  out.reserve(number.size());
  // Other characters stay: "(555) 123-4567" becomes "(555)1234567".
  for (const char c : number)
    if (c != ' ' && c != '*' && c != '+' && c != '-') out += c;
  return out;
}
