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

// The columns of a person's names and company: a part cut before them does not say who it is.
constexpr std::uint64_t kNameColumns = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7);

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the part cut short holds nothing but what the whole record holds: every column it kept
// the same, its cut text the start of the other's.
bool CutCopyOf(const TABPersonRecord& cut, const TABPersonRecord& whole) {
  for (std::size_t column = 1; column < cut.Texts.size(); ++column) {
    const bool unknown = column < 64 && (cut.UnknownColumns >> column & 1) != 0;
    const std::string& text = cut.Texts[column];
    if (unknown) {
      if (IsFragmentText(text) && !whole.Texts[column].starts_with(WithoutFragmentMark(text))) return false;
      continue;
    }
    if (text != whole.Texts[column] || cut.Integers[column] != whole.Integers[column]) return false;
  }
  return true;
}

// Whether the part's guid or ExternalUUID is another than one of the person's parts has: persons
// written in one second under one name (an import) are two.
bool NamedApart(const std::vector<TCarvedPart>& parts, const TCarvedPerson& person, const TCarvedPart& part) {
  return std::any_of(person.parts.begin(), person.parts.end(), [&](std::size_t i) {
    return (!part.guid.empty() && !parts[i].guid.empty() && parts[i].guid != part.guid) ||
           (!part.uuid.empty() && !parts[i].uuid.empty() && parts[i].uuid != part.uuid);
  });
}

}  // namespace

std::string GuidOfExternalUUID(std::string_view uuid) {
  // 8-4-4-4-12 hexadecimal digits, then the record's kind after a colon (or the cut).
  constexpr std::size_t kGuidLength = 36;
  if (uuid.size() <= kGuidLength) return {};
  const std::string_view rest = uuid.substr(kGuidLength);
  if (rest.front() != ':' && rest != kFragmentMark) return {};
  for (std::size_t i = 0; i < kGuidLength; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? uuid[i] != '-' : !IsHexDigit(uuid[i])) return {};
  }
  return std::string(uuid.substr(0, kGuidLength));
}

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
  std::vector<const TABPersonRecord*> records_of;  // each part's record
  parts.reserve(records.size());
  records_of.reserve(records.size());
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
    // An ExternalUUID of the person's guid and its kind tells the guid where the guid's own
    // column is gone.
    if (part.guid.empty()) part.guid = GuidOfExternalUUID(person.ExternalUUID());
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
    records_of.push_back(&person);
  }
  // The whole records each part cut short whose names it kept whole is a copy of (of its names).
  std::unordered_multimap<std::string, std::size_t> whole_by_text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].cut && !parts[i].text_key.empty()) whole_by_text.emplace(parts[i].text_key, i);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TCarvedPart& part = parts[i];
    if (!part.cut || part.text_key.empty() || (records_of[i]->UnknownColumns & kNameColumns) != 0) continue;
    const auto [first, last] = whole_by_text.equal_range(part.text_key);
    for (auto it = first; it != last; ++it)
      if (CutCopyOf(*records_of[i], *records_of[it->second])) part.copy_of.push_back(it->second);
  }
  return parts;
}

std::vector<TCarvedPerson> GroupCarvedParts(const std::vector<TCarvedPart>& parts, const std::vector<std::size_t>& members,
                                            int& copies, int& versions) {
  std::vector<TCarvedPerson> persons;
  // Copies of one record are one person (also a copy cut short: the same write time and names,
  // or every column it kept the whole record's); records of one guid are versions of one person
  // (each with the row id its cell kept, which must agree). Whole records go first, so that a
  // part cut short finds the whole one it is a copy of, wherever it lies.
  std::unordered_map<std::string, std::size_t> by_copy, by_guid, by_time;
  constexpr std::size_t kSeveral = static_cast<std::size_t>(-1);
  std::vector<bool> grouped_whole(parts.size(), false);  // whole parts grouped so far
  std::vector<std::size_t> person_of(parts.size(), 0);
  std::vector<std::size_t> ordered;
  ordered.reserve(members.size());
  for (const bool cut : {false, true})
    for (const std::size_t i : members)
      if (parts[i].cut == cut) ordered.push_back(i);
  for (const std::size_t i : ordered) {
    const TCarvedPart& part = parts[i];
    std::size_t person = persons.size();
    bool copy = false;
    if (const auto it = by_copy.find(part.copy_key); it != by_copy.end()) {
      person = it->second;
      copy = true;
    } else if (const auto same = part.time_key.empty() ? by_time.end() : by_time.find(part.time_key);
               same != by_time.end() && same->second != kSeveral && !NamedApart(parts, persons[same->second], part)) {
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
    // A part cut short whose names it kept whole: the one person whose whole record of those
    // names holds all it kept.
    if (person == persons.size() && part.cut && !part.copy_of.empty()) {
      std::size_t found = persons.size();
      bool several = false;
      for (const std::size_t whole : part.copy_of) {
        if (!grouped_whole[whole]) continue;
        const std::size_t of = person_of[whole];
        several = several || (found != persons.size() && found != of);
        found = of;
      }
      if (!several && found != persons.size()) {
        person = found;
        copy = true;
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
    p.order = std::min(p.order, part.order);
    person_of[i] = person;
    if (part.row_id != 0) p.row_id = part.row_id;
    by_copy.emplace(part.copy_key, person);
    if (!part.time_key.empty()) {
      // A write time and names two persons share tells neither.
      const auto [it, added] = by_time.emplace(part.time_key, person);
      if (!added && it->second != person) it->second = kSeveral;
    }
    if (!part.guid.empty()) by_guid.emplace("34:" + part.guid, person);
    if (!part.uuid.empty()) by_guid.emplace("23:" + part.uuid, person);
    if (!part.cut && !part.text_key.empty()) grouped_whole[i] = true;
  }
  // In the order of their first part.
  std::stable_sort(persons.begin(), persons.end(),
                   [](const TCarvedPerson& a, const TCarvedPerson& b) { return a.order < b.order; });
  // The newest version first (by its modification time), a whole record before one cut short.
  for (TCarvedPerson& person : persons)
    std::stable_sort(person.parts.begin(), person.parts.end(), [&](std::size_t a, std::size_t b) {
      if (parts[a].modified != parts[b].modified) return parts[a].modified > parts[b].modified;
      return !parts[a].cut && parts[b].cut;
    });
  return persons;
}
