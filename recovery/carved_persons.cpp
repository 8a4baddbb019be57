#include "recovery/carved_persons.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_text.h"
#include "recovery/contact_fields.h"
#include "recovery/full_text_rows.h"
#include "recovery/source_helpers.h"

namespace {

// Carved names longer than this are taken for garbage.
constexpr std::size_t kMaxCarvedNameLength = 50;

// A text that names something whole: read as text, not cut off.
bool WholeText(const std::string& text) { return !text.empty() && !IsFragmentText(text) && ReadsAsText(text); }

}  // namespace

std::string ContactFullName(const TContactObject& contact) {
  std::string name;
  for (const std::string* part : {&contact.FirstName, &contact.MiddleName, &contact.LastName}) {
    const std::string trimmed = Trim(*part);
    if (trimmed.empty()) continue;
    if (!name.empty()) name += ' ';
    name += trimmed;
  }
  return name;
}

std::vector<TCarvedPart> ReadCarvedParts(const std::vector<TABPersonRecord>& records) {
  std::vector<TCarvedPart> parts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TABPersonRecord& person = records[i];
    auto contact = std::make_unique<TContactObject>();
    contact->RowId = person.RowId;
    contact->DisplayName = person.DisplayName();
    contact->FirstName = person.FirstName();
    contact->MiddleName = person.MiddleName();
    contact->LastName = person.LastName();
    contact->Nickname = person.Nickname();
    contact->Organization = person.Organization();
    contact->Department = person.Department();
    contact->JobTitle = person.JobTitle();
    contact->Note = person.Note();
    std::string birthday = person.Birthday();
    // A person whose texts are no text was read out of bytes that held none: it is not listed
    // (values found for its row id make a contact of their own). The texts are judged with the
    // control characters that mark garbage, and shown without them.
    const std::initializer_list<std::string*> texts = {
        &contact->DisplayName, &contact->FirstName, &contact->MiddleName, &contact->LastName, &contact->Nickname,
        &contact->Organization, &contact->Department, &contact->JobTitle, &contact->Note, &birthday};
    if (!KeepReadableTexts(texts)) continue;
    for (std::string* text : texts) *text = StripControlCharacters(*text);
    if (person.RowId < 1 && contact->FirstName.empty() && contact->MiddleName.empty() && contact->LastName.empty() &&
        contact->Organization.empty() && contact->Department.empty() && contact->JobTitle.empty() &&
        contact->Note.empty() && birthday.empty())
      continue;
    for (std::string* name : {&contact->FirstName, &contact->MiddleName, &contact->LastName})
      if (TextLength(*name) > kMaxCarvedNameLength) name->clear();
    contact->Birthday = StoredSecondsToDate(birthday);
    contact->Deleted = true;
    TCarvedPart part;
    part.row_id = person.RowId > 0 ? person.RowId : 0;
    if (WholeText(person.Guid())) part.guid = person.Guid();
    if (WholeText(person.ExternalUUID())) part.uuid = person.ExternalUUID();
    part.created = person.CreationDate();
    part.modified = person.ModificationDate();
    part.place = person.Place;
    part.order = i;
    part.text_key = PersonTextKey(contact->FirstName, contact->LastName, contact->MiddleName, contact->Organization);
    for (const std::string* text : {&contact->DisplayName, &contact->FirstName, &contact->MiddleName,
                                    &contact->LastName, &contact->Nickname, &contact->Organization,
                                    &contact->Department, &contact->JobTitle, &contact->Note, &birthday, &part.guid,
                                    &part.uuid})
      part.copy_key += *text + '\x1F';
    part.copy_key += std::to_string(part.created) + '\x1F' + std::to_string(part.modified);
    part.cut = person.UnknownColumns != 0;
    if (part.created > 0 && !IsFragmentText(contact->FirstName) && !IsFragmentText(contact->LastName) &&
        !(contact->FirstName.empty() && contact->LastName.empty()))
      part.time_key = std::to_string(part.created) + '\x1F' + contact->FirstName + '\x1F' + contact->LastName;
    part.contact = std::move(contact);
    parts.push_back(std::move(part));
  }
  return parts;
}

std::vector<TCarvedPerson> GroupCarvedParts(const std::vector<TCarvedPart>& parts, const std::vector<std::size_t>& members,
                                            int& copies, int& versions) {
  std::vector<TCarvedPerson> persons;
  // Copies of one record are one person (also a copy cut short: the same write time and names);
  // records of one guid are versions of one person (each with the row id its cell kept, which
  // must agree).
  std::unordered_map<std::string, std::size_t> by_copy, by_guid, by_time;
  for (const std::size_t i : members) {
    const TCarvedPart& part = parts[i];
    std::size_t person = persons.size();
    bool copy = false;
    if (const auto it = by_copy.find(part.copy_key); it != by_copy.end()) {
      person = it->second;
      copy = true;
    } else if (const auto same = part.time_key.empty() ? by_time.end() : by_time.find(part.time_key);
               same != by_time.end()) {
      person = same->second;
      copy = true;
    } else {
      for (const std::string& key : {part.guid.empty() ? std::string() : "34:" + part.guid,
                                     part.uuid.empty() ? std::string() : "23:" + part.uuid}) {
        const auto found = key.empty() ? by_guid.end() : by_guid.find(key);
        if (found != by_guid.end()) {
          person = found->second;
          break;
        }
      }
    }
    if (person < persons.size() && part.row_id != 0 && persons[person].row_id != 0 &&
        persons[person].row_id != part.row_id)
      person = persons.size();  // two rows of one person cannot have two row ids
    if (person == persons.size()) {
      persons.push_back({});
      persons.back().order = part.order;
      copy = false;
    } else {
      ++(copy ? copies : versions);
    }
    TCarvedPerson& p = persons[person];
    p.parts.push_back(i);
    if (part.row_id != 0) p.row_id = part.row_id;
    by_copy.emplace(part.copy_key, person);
    if (!part.time_key.empty()) by_time.emplace(part.time_key, person);
    if (!part.guid.empty()) by_guid.emplace("34:" + part.guid, person);
    if (!part.uuid.empty()) by_guid.emplace("23:" + part.uuid, person);
  }
  // The newest version first (by its modification time), a whole record before one cut short.
  for (TCarvedPerson& person : persons)
    std::stable_sort(person.parts.begin(), person.parts.end(), [&](std::size_t a, std::size_t b) {
      if (parts[a].modified != parts[b].modified) return parts[a].modified > parts[b].modified;
      return !parts[a].cut && parts[b].cut;
    });
  return persons;
}
