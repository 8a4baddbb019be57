#pragma once
// "Contacts.html": one block per contact with its organisation, earlier names, phones, e-mail
// addresses, postal addresses, dates, messaging accounts, related names, URLs, birthday,
// nickname and note. The date and label helpers serve the contacts page as well.
#include <string>
#include <string_view>

#include "export/detail_export.h"
#include "foundation/language.h"
#include "platform/base/datetime.h"
#include "recovery/contact_object.h"

class TContactExport final : public TDetailExportBase {
 public:
  // Captions come from the contacts page's language object (section
  // "Velmora_FormContactFrame_M").
  explicit TContactExport(TLanguage& language);
  void AddContact(const TContactObject& contact);

  TLanguage& Language;
  std::string UnknownCaption;
  std::string CompanyCaption;
  std::string DepartmentCaption;
  std::string JobTitleCaption;
  std::string ZipCaption;
  std::string BirthdayCaption;
  std::string NicknameCaption;
  std::string NoteCaption;
  std::string EarlierNameCaption;
};

// Whether a contact date (as TContactObject keeps it) is a birthday stored without a year:
// its year is 1572, 1573 or 1574.
bool IsYearlessBirthday(TDateTime date);
// A contact date as text: the short date of the stored moment; for a yearless birthday month
// and day only ("mm/dd"), moved one day forward when the time zone lies west of UTC and one
// day back when it lies east (its offset outside daylight saving).
std::string FormatContactDate(TDateTime date);
// A yearless birthday moved as FormatContactDate moves it.
TDateTime ShiftYearlessDay(TDateTime date);
// The label as it is when it ends in "Phone" ("Email", "Address") without regard to case;
// otherwise the label, a blank and that word.
std::string AppendPhoneLabel(std::string_view label);
std::string AppendEmailLabel(std::string_view label);
std::string AppendAddressLabel(std::string_view label);
