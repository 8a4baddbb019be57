/*
 * Turns a contact into the flat C record that cdx_mobilesync_add_contact takes and hands it over
 * for the device named by udid. The entries are gathered into local vectors, the record is pointed
 * at them, and one call sends it. The record owns nothing: its pointers lead into the contact, the
 * photo, those vectors and a store of made-up texts, so all of them must stay unchanged until the
 * call returns.
 */
#include "ui/contact_write.h"

#include <deque>
#include <vector>

#include "export/contact_export.h"
#include "foundation/text_helpers.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "recovery/contact_object.h"
#include "recovery/parser_helpers.h"

namespace {

constexpr std::int64_t kYearlessOffset = 11549736000;

bool SameText(const std::string& a, const char* b) { return AsciiLower(a) == AsciiLower(b); }

// Keeps the texts a record points into alive until the call is done.
class TRecordTexts {
 public:
  // The pointer stays good as more texts are added. In a vector, growth would move the strings,
  // and a short string keeps its characters inside itself, so earlier pointers would dangle.
  const char* Add(std::string text) { return texts_.emplace_back(std::move(text)).c_str(); }
  const char* Id() { return Add(NewGuidString(false)); }

 private:
  std::deque<std::string> texts_;  // a deque never moves what it holds
};

}  // namespace

std::int64_t ContactDateToUnix(TDateTime date) {
  if (date == 0) return 0;
  if (!IsYearlessBirthday(date)) return AppleToUnixSeconds(DateTimeToUnix(date));
  const TDateTimeParts parts = DecodeDateTime(ShiftYearlessDay(date));
  const TDateTime noon = EncodeTime(12, 0, 0, 0);
  // Both sides are taken at noon of the same year, so only whole days since January 1 remain: 0
  // for January 1, 1 for January 2.
  const double days = (EncodeDate(parts.year, parts.month, parts.day) + noon) - (EncodeDate(parts.year, 1, 1) + noon);
  // The cast cuts off fractions, so the half added first rounds to the nearest second. January 2
  // gives 86400 - 11549736000 = -11549649600.
  return static_cast<std::int64_t>(days * 86400.0 + (days >= 0 ? 0.5 : -0.5)) - kYearlessOffset;
}

int WriteContactToDevice(TContactObject& c, const std::string& udid, std::span<const std::uint8_t> photo) {
  if (udid.empty()) return CDX_MOBILESYNC_NO_DEVICE;
  TRecordTexts texts;
  std::vector<ContactLabeledValue> phones, emails, urls, related;
  std::vector<ContactPostalAddress> addresses;
  std::vector<ContactDatedValue> dates;
  std::vector<ContactInstantMessage> ims;
  for (auto& phone : c.Phones) {
    if (Trim(phone.Value).empty()) continue;
    // A number turned down here is left out alone; the rest of the contact is still written.
    if (!NormalizePhoneNumber(phone.Value)) continue;
    // An "iPhone" label, in any letter case, is passed on as it stands.
    const std::string label = SameText(phone.Label, "iPhone") ? phone.Label : AppendPhoneLabel(phone.Label);
    phones.push_back({texts.Id(), texts.Add(label), phone.Value.c_str()});
  }
  for (const auto& email : c.Emails) {
    if (!Trim(email.Value).empty())
      emails.push_back({texts.Id(), texts.Add(AppendEmailLabel(email.Label)), email.Value.c_str()});
  }
  for (const auto& a : c.Addresses) {
    addresses.push_back({texts.Id(), texts.Add(AppendAddressLabel(a.Label)), a.Country.c_str(), a.State.c_str(),
                         a.City.c_str(), a.Street.c_str(), a.ZIP.c_str()});
  }
  for (const auto& url : c.URLs) urls.push_back({texts.Id(), url.Label.c_str(), url.Value.c_str()});
  for (const auto& d : c.Dates) {
    if (d.Date != 0) dates.push_back({texts.Id(), d.Label.c_str(), ContactDateToUnix(d.Date)});
  }
  for (const auto& r : c.RelatedNames) {
    if (!Trim(r.Value).empty()) related.push_back({texts.Id(), r.Label.c_str(), r.Value.c_str()});
  }
  for (const auto& im : c.IMs) {
    // Either a user name or a service is enough to keep the entry; a service such as "Skype" goes
    // out as "skype".
    if (!Trim(im.UserName).empty() || !Trim(im.Service).empty())
      ims.push_back({texts.Id(), "home", texts.Add(AsciiLower(im.Service)), im.UserName.c_str()});
  }
  // Held in a local because the record keeps only a pointer to its characters.
  const std::string display = c.GetDisplayName();
  ContactInfo info{};
  info.identifier = texts.Id();
  info.display_name = display.c_str();
  info.first_name = c.FirstName.c_str();
  info.middle_name = c.MiddleName.c_str();
  info.last_name = c.LastName.c_str();
  info.nickname = c.Nickname.c_str();
  info.organization = c.Organization.c_str();
  info.department = c.Department.c_str();
  info.job_title = c.JobTitle.c_str();
  info.birthday = ContactDateToUnix(c.Birthday);
  info.note = c.Note.c_str();
  // Run only once the vectors are complete, since a later push_back could move the entries away
  // from the stored pointer.
  const auto list = [](const auto& entries, auto& pointer, std::uint32_t& count) {
    pointer = entries.empty() ? nullptr : entries.data();
    count = static_cast<std::uint32_t>(entries.size());
  };
  list(phones, info.phones, info.phone_count);
  list(emails, info.emails, info.email_count);
  list(addresses, info.addresses, info.address_count);
  list(urls, info.urls, info.url_count);
  list(dates, info.dates, info.date_count);
  list(related, info.related_names, info.related_name_count);
  list(ims, info.instant_messages, info.instant_message_count);
  info.photo = photo.empty() ? nullptr : photo.data();
  info.photo_size = photo.size();
  const ContactInfo* record = &info;
  return cdx_mobilesync_add_contact(udid.c_str(), &record);
}
