/*
 * Writes each contact as a block of captioned rows. The constructor reads all captions once and
 * builds the page; AddContact then opens a block and adds its rows in a fixed order, passing
 * labels through the Append helpers and dates through FormatContactDate. Empty texts and zero
 * dates give no row. Dates are kept without the Apple epoch offset, which is added only when a
 * full date is printed.
 */
#include "export/contact_export.h"

#include <cmath>
#include <exception>

#include "export/style_sheets.h"
#include "platform/base/text.h"

namespace {

constexpr const char* kSection = "Velmora_FormContactFrame_M";

// Equal lengths turn the prefix test, which ignores case, into a comparison of the whole text.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsText(a, b); }

std::string AppendLabelWord(std::string_view label, std::string_view word) {
  // "Work Phone" stays as it is, while "Home" becomes "Home Phone".
  if (EndsText(word, label)) return std::string(label);
  std::string text(label);
  text += ' ';
  text += word;
  return text;
}

// Dates beyond this are garbage and have no calendar day.
bool IsFormattable(TDateTime date) { return std::isfinite(date) && std::fabs(date) < 2.0e6; }

}  // namespace

// Language is kept as a reference, so the caller's object must outlive this one.
TContactExport::TContactExport(TLanguage& language)
    : Language(language),
      UnknownCaption(language.ReadString(kSection, "E_Unknown", "Unknown")),
      CompanyCaption(language.ReadString(kSection, "E_Company", "Company")),
      DepartmentCaption(language.ReadString(kSection, "E_Department", "Department")),
      JobTitleCaption(language.ReadString(kSection, "E_Jobtitle", "Job title")),
      ZipCaption(language.ReadString(kSection, "E_Zip", "Zip")),
      BirthdayCaption(language.ReadString(kSection, "E_birthday", "birthday")),
      NicknameCaption(language.ReadString(kSection, "E_nickname", "nickname")),
      NoteCaption(language.ReadString(kSection, "E_note", "note")),
      EarlierNameCaption(language.ReadString(kSection, "E_EarlierName", "earlier name")) {
  Create(DetailStyleSheet(TDetailStyle::Contacts), Language.ReadString(kSection, "E_Contacts", "Contacts"));
}

void TContactExport::AddContact(const TContactObject& contact) {
  std::string heading = contact.GetDisplayName();
  // Only the exact text "Unknown" is replaced by the caption, which includes a contact really
  // named so.
  if (heading == "Unknown") heading = UnknownCaption;
  AddDetailBlock(heading);
  auto row = [this](const std::string& value, std::string_view caption) {
    if (!value.empty()) AddDetailRow(value, caption);
  };
  row(contact.Organization, CompanyCaption);
  row(contact.Department, DepartmentCaption);
  row(contact.JobTitle, JobTitleCaption);
  for (const std::string& name : contact.EarlierNames) row(name, EarlierNameCaption);
  for (const TContactKeyValueObject& phone : contact.Phones) {
    row(phone.Value, SameText(phone.Label, "iPhone") ? phone.Label : AppendPhoneLabel(phone.Label));
  }
  for (const TContactKeyValueObject& email : contact.Emails) row(email.Value, AppendEmailLabel(email.Label));
  for (const TContactAddressObject& address : contact.Addresses) {
    std::string caption = AppendAddressLabel(address.Label);
    // With no street, city "Oslo" and country "Norway", the Oslo row carries the address caption
    // and the Norway row an empty one. The ZIP follows with a caption of its own.
    for (const std::string* part : {&address.Street, &address.City, &address.State, &address.Country}) {
      if (part->empty()) continue;
      AddDetailRow(*part, caption);
      caption.clear();  // the first line of the address carries the caption
    }
    row(address.ZIP, ZipCaption);
  }
  for (const TContactDateObject& date : contact.Dates) {
    if (date.Date != 0) AddDetailRow(FormatContactDate(date.Date), date.Label);
  }
  for (const TContactIMObject& im : contact.IMs) row(im.UserName, im.Service);
  for (const TContactKeyValueObject& related : contact.RelatedNames) row(related.Value, related.Label);
  for (const TContactKeyValueObject& url : contact.URLs) row(url.Value, url.Label);
  if (contact.Birthday != 0) AddDetailRow(FormatContactDate(contact.Birthday), BirthdayCaption);
  row(contact.Nickname, NicknameCaption);
  row(contact.Note, NoteCaption);
}

bool IsYearlessBirthday(TDateTime date) {
  // NaN, infinite and huge values are turned away before they reach the calendar decoding.
  if (!IsFormattable(date)) return false;
  const int year = DecodeDateTime(date).year;
  // The year is read before the epoch offset of 31 years: 1604, which Apple's address book uses
  // for birthdays without a year, appears here as 1573.
  return year >= 1572 && year <= 1574;
}

std::string FormatContactDate(TDateTime date) {
  if (!IsFormattable(date)) return {};
  try {
    // The test needs the date as stored. Once the offset is added, 1573 would have become 1604 and
    // the birthday would print with a year.
    if (!IsYearlessBirthday(date)) return DateToStr(date + kAppleEpochUnixSeconds / kSecsPerDay);
    return FormatDateTime(std::string("mm") + kDateSeparator + "dd", ShiftYearlessDay(date));
  } catch (const std::exception&) {
    return {};
  }
}

// Does not check the year itself, so callers must first know that the date is yearless. A bias of
// 300 minutes (UTC-5) adds a day, -60 (UTC+1) takes one away and 0 changes nothing.
TDateTime ShiftYearlessDay(TDateTime date) {
  const int bias = TimeZoneBaseBiasMinutes();
  if (bias > 0) return date + 1;
  if (bias < 0) return date - 1;
  return date;
}

std::string AppendPhoneLabel(std::string_view label) { return AppendLabelWord(label, "Phone"); }
std::string AppendEmailLabel(std::string_view label) { return AppendLabelWord(label, "Email"); }
std::string AppendAddressLabel(std::string_view label) { return AppendLabelWord(label, "Address"); }
