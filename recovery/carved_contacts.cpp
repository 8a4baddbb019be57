#include "recovery/carved_contacts.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/text_helpers.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_persons.h"
#include "recovery/carved_record.h"
#include "recovery/carved_values.h"
#include "recovery/contact_held.h"
#include "recovery/carved_text.h"
#include "recovery/contact_fields.h"
#include "recovery/contacts_source.h"
#include "recovery/full_text_rows.h"
#include "recovery/parser_ab_full_text.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_contact.h"
#include "recovery/parser_info.h"
#include "recovery/row_id_ranges.h"
#include "recovery/source_helpers.h"
#include "recovery/sorted_pairs.h"

namespace {

// A number stands in a full-text row as evidence only with this many digits.
constexpr std::size_t kMinEvidenceDigits = 6;
// The row ids of values deleted after the last one the file shows lie no further beyond it.
constexpr std::int64_t kValueRowIdMargin = 4096;

std::string Digits(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::size_t TextHash(const std::string& text) { return std::hash<std::string>{}(text) | 1; }

// Orders pairs by their first member alone; finds a first member among them.

// A text that names something whole: read as text, not cut off.
bool WholeText(const std::string& text) { return !text.empty() && !IsFragmentText(text) && ReadsAsText(text); }

// A deleted row found: where its first record lies in the order found, the row, and the hash of
// its person's guid or ExternalUUID (0: none).
struct TFoundRow {
  std::size_t order = 0;
  std::unique_ptr<TContactObject> contact;
  std::size_t guid = 0;
};

class TBuilder {
 public:
  TBuilder(TCarvedBook& book, const std::vector<const TContactObject*>& live, TContactJoinCounts& counts)
      : book_(book), live_(live), counts_(counts) {}

  std::vector<std::unique_ptr<TContactObject>> Build();

 private:
  void ReadLive();
  void GroupPersons();
  void FindRowIds();
  void ReadFullText();
  void FindRowIdsByFullTextValues();
  void SortValues();
  void ResolveEntryParents();
  void ListEntriesApart();

  // A carved value merged into a contact (deduplicated against what it holds).
  void MergeValue(TContactObject& contact, const TABMultiValueRecord& value, std::int64_t parent);
  std::string Label(std::int64_t number) const;
  TContactObject& LostRow(const TContactObject& live);
  void Mark(std::int64_t parent) { used_parents_.insert(parent); }
  // The addresses and accounts whose value was not found that joined the row id's person.
  void MergeAttached(TContactObject& contact, std::int64_t row_id);
  // Lists a group of values whose person was not found, unless nothing tells whose it was
  // (`own` false) and one live card holds all of it, or a group listed before holds the same.
  void ListApart(std::unique_ptr<TContactObject> contact, std::size_t order, bool own, std::vector<TFoundRow>& found);
  // Whether a deleted row is listed: a row of its own always (`own`: its row id, guid,
  // ExternalUUID or creation date is no live person's), one that nothing tells whose it was
  // unless one live person holds all it holds. Counts each way.
  bool Listed(const TContactObject& contact, bool own);

  TCarvedBook& book_;
  const std::vector<const TContactObject*>& live_;
  TContactJoinCounts& counts_;

  // What names a live person: its guid, ExternalUUID and creation date.
  struct TLiveIdentity {
    std::size_t guid = 0, uuid = 0;  // the hashes of the texts (0: none)
    std::int64_t created = 0;
  };
  // Whether the part's guid, ExternalUUID or creation date names another person than the live
  // one of its row id.
  bool NamesAnother(const TCarvedPart& part, std::int64_t live_id) const;

  // The live persons by their row id (sorted).
  std::vector<std::pair<std::int64_t, const TContactObject*>> live_by_id_;
  // The live person of the row id, or nullptr.
  const TContactObject* LiveById(std::int64_t id) const {
    const auto* found = FirstPairOfKey(live_by_id_, id);
    return found != nullptr ? found->second : nullptr;
  }
  // Sorted lists (a book's live persons take little room): the hashes of the guids ("34:<guid>")
  // and ExternalUUIDs ("23:<text>") with the row id of the first live person of each, each live
  // person's identity by its row id, the creation dates with their row ids.
  std::vector<std::pair<std::size_t, std::int64_t>> live_by_guid_;
  std::vector<std::pair<std::int64_t, TLiveIdentity>> live_identity_;
  std::vector<std::pair<std::int64_t, std::int64_t>> live_by_created_;
  // The live person of a guid ("34:<guid>") or ExternalUUID ("23:<text>"); 0 when none.
  std::int64_t LiveOfGuid(const std::string& key) const;
  // Live row ids that a deleted person had before (the table gave them again): their values
  // the live person does not hold stay apart.
  std::unordered_set<std::int64_t> reused_ids_;
  // Whether live persons' guids (or ExternalUUIDs) and creation dates were read: only then does
  // a record's own one that no live person has tell that it is no live person's.
  bool live_guids_known_ = false, live_dates_known_ = false;
  // The person table keeps no AUTOINCREMENT sequence: it gives the row id of the newest person
  // deleted to the next one added, so a live row id alone does not tell whose a record was.
  bool row_ids_given_again_ = false;
  // Whether a full-text row of the live person's texts holds the value (a number or an e-mail
  // address): a row the person had before, that value then its own.
  bool FullTextTies(const TContactObject& live, const TABMultiValueRecord& value) const;
  // By part: its guid, ExternalUUID or creation date is no live person's (a row of its own).
  std::vector<bool> own_identity_;
  TRowIdSpace person_space_, value_space_;
  std::vector<TCarvedPart> parts_;
  std::vector<TCarvedPerson> persons_;
  std::unordered_map<std::int64_t, std::size_t> person_by_id_;
  TFullTextRows full_text_;
  // The row ids the ranges may look at, all told.
  std::int64_t range_budget_ = std::int64_t{1} << 22;
  // The carved values by record id (in the order found), and each one's entries' parent.
  std::map<std::int64_t, std::vector<std::size_t>> values_of_;
  std::vector<std::int64_t> parent_of_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> entries_of_;
  std::unordered_set<std::int64_t> used_parents_;
  std::int64_t highest_value_ = 0;  // the highest value row id the file shows (live or carved)
  std::unordered_set<std::int64_t> read_parents_;  // parents an entry read (not inferred)
  std::unordered_set<std::int64_t> text_parents_;  // parents joined by their texts in a full-text row
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> attached_;  // row id: parent, property
  std::map<std::int64_t, std::string> name_of_group_;  // record id: the texts of the full-text row naming it
  // Live persons' deleted values, by the live person's row id.
  std::map<std::int64_t, std::unique_ptr<TContactObject>> lost_;
  std::vector<std::int64_t> lost_order_;
  std::vector<std::unique_ptr<TContactObject>> apart_;  // addresses and accounts on their own
  // Made once the identities of the live persons are told and their room is free again.
  std::optional<TLiveHeldValues> held_;
  std::unordered_set<std::size_t> apart_keys_;  // the hashes of what the groups listed apart hold
};

bool HasLostContent(const TContactObject& row);
void DropIdenticalRows(std::vector<TFoundRow>& rows, int& dropped);

std::string TBuilder::Label(std::int64_t number) const {
  std::string label = book_.label_text ? book_.label_text(number) : std::to_string(number);
  return label == "0" ? "Other" : label;
}

void TBuilder::ReadLive() {
  std::vector<std::int64_t> ids;
  for (const TContactObject* contact : live_) {
    if (contact->RowId > 0) live_by_id_.emplace_back(contact->RowId, contact);
    ids.push_back(contact->RowId);
  }
  // (Of two live persons of one row id the last one counts.)
  SortByKey(live_by_id_);
  live_by_id_.erase(live_by_id_.begin(), std::unique(live_by_id_.rbegin(), live_by_id_.rend(),
                                                     [](const auto& a, const auto& b) { return a.first == b.first; })
                                             .base());
  person_space_.SetLive(ids);
  person_space_.SetHighest(book_.person_sequence);
  row_ids_given_again_ = book_.person_sequence <= 0;
  if (TParserInfo* engine = book_.persons.Engine()) {
    std::vector<std::pair<std::int64_t, std::int64_t>> times;
    engine->ReadLiveRecords([&](std::int64_t row_id, const TCarvedRecord& record) {
      if (LiveById(row_id) == nullptr) return;
      TLiveIdentity identity;
      std::string guid, uuid;
      for (const int column : {23, 34}) {
        const std::string text = record.Complete(column) ? record.Text(column) : std::string();
        if (!WholeText(text)) continue;
        live_by_guid_.emplace_back(TextHash(std::to_string(column) + ':' + text), row_id);
        (column == 34 ? guid : uuid) = text;
      }
      if (guid.empty()) {
        guid = GuidOfExternalUUID(uuid);
        if (!guid.empty()) live_by_guid_.emplace_back(TextHash("34:" + guid), row_id);
      }
      identity.guid = guid.empty() ? 0 : TextHash(guid);
      identity.uuid = uuid.empty() ? 0 : TextHash(uuid);
      if (record.Complete(18)) {
        times.emplace_back(row_id, record.Integer(18));
        identity.created = record.Integer(18);
        if (identity.created > 0) live_by_created_.emplace_back(identity.created, row_id);
      }
      live_identity_.emplace_back(row_id, identity);
    });
    // The first live person of a guid keeps it.
    SortByKey(live_by_guid_);
    SortByKey(live_identity_);
    std::sort(live_by_created_.begin(), live_by_created_.end());
    person_space_.SetWriteTimes(std::move(times));
    person_space_.SetLeaves(engine->LiveLeaves());
  }
  if (TParserInfo* engine = book_.values.Engine()) {
    // The live values' row ids as the table's leaves hold them (their records are not read).
    std::vector<std::int64_t> uids = engine->LiveRowIdList();
    for (const std::int64_t uid : uids) highest_value_ = std::max(highest_value_, uid);
    for (const TABMultiValueRecord& value : book_.values.Records()) highest_value_ = std::max(highest_value_, value.UID);
    value_space_.SetLive(std::move(uids));
    value_space_.SetLeaves(engine->LiveLeaves());
  }
}

std::int64_t TBuilder::LiveOfGuid(const std::string& key) const {
  const std::size_t hash = TextHash(key);
  const auto* found = FirstPairOfKey(live_by_guid_, hash);
  return found != nullptr ? found->second : 0;
}

bool TBuilder::NamesAnother(const TCarvedPart& part, std::int64_t live_id) const {
  const auto* found = FirstPairOfKey(live_identity_, live_id);
  if (found == nullptr) return false;
  const TLiveIdentity& live = found->second;
  return (!part.guid.empty() && live.guid != 0 && TextHash(part.guid) != live.guid) ||
         (!part.uuid.empty() && live.uuid != 0 && TextHash(part.uuid) != live.uuid) ||
         (part.created > 0 && live.created > 0 && part.created != live.created);
}

void TBuilder::GroupPersons() {
  // Older versions of live persons: their own row id, or their guid or ExternalUUID, is a live
  // person's. What they hold that the live person lacks is the live person's deleted value.
  std::vector<std::size_t> deleted;
  live_guids_known_ = !live_by_guid_.empty();
  live_dates_known_ = !live_by_created_.empty();
  own_identity_.assign(parts_.size(), false);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    TCarvedPart& part = parts_[i];
    // Its guid or ExternalUUID names the live person; else its row id does, where neither they
    // nor its creation date name another (a table without AUTOINCREMENT gives row ids again).
    std::int64_t live_id = 0;
    for (const std::string& key : {part.guid.empty() ? std::string() : "34:" + part.guid,
                                   part.uuid.empty() ? std::string() : "23:" + part.uuid}) {
      live_id = key.empty() ? 0 : LiveOfGuid(key);
      if (live_id != 0) {
        ++counts_.by_live_guid;
        break;
      }
    }
    // Else its creation date, where one live person's alone is that and its row id is no other's.
    if (live_id == 0 && part.created > 0 && (part.row_id <= 0 || LiveById(part.row_id) == nullptr)) {
      const auto [first, last] = PairsOfKey(live_by_created_, part.created);
      if (first != last && std::next(first) == last && !NamesAnother(part, first->second) &&
          (part.row_id <= 0 || part.row_id == first->second)) {
        live_id = first->second;
        ++counts_.by_live_created;
      }
    }
    if (live_id == 0 && part.row_id > 0 && LiveById(part.row_id) != nullptr) {
      // Where the table gives row ids again, a record of another name that keeps nothing but its
      // row id may be the earlier holder's.
      const bool unconfirmed = row_ids_given_again_ && part.guid.empty() && part.uuid.empty() && part.created <= 0 &&
                               ContactFullName(*part.contact) != ContactFullName(*LiveById(part.row_id));
      if (NamesAnother(part, part.row_id) || unconfirmed) {
        reused_ids_.insert(part.row_id);
        ++counts_.row_id_given_again;
      } else {
        live_id = part.row_id;
        ++counts_.by_live_row_id;
      }
    }
    if (live_id == 0) {
      deleted.push_back(i);
      own_identity_[i] =
          (live_guids_known_ && (!part.guid.empty() || !part.uuid.empty())) ||
          (live_dates_known_ && part.created > 0 && FirstPairOfKey(live_by_created_, part.created) == nullptr);
      continue;
    }
    ++counts_.older_versions;
    const TContactObject& live = *LiveById(live_id);
    const TContactObject& old = *part.contact;
    const std::string old_name = ContactFullName(old);
    std::vector<std::string> earlier;
    if (!old_name.empty() && old_name != ContactFullName(live) && !IsFragmentText(old_name)) earlier.push_back(old_name);
    // The texts it had that the live person no longer has.
    const auto lost_text = [](const std::string& had, const std::string& now) {
      return !had.empty() && had != now && !IsFragmentText(had) ? had : std::string();
    };
    const std::string organization = lost_text(old.Organization, live.Organization);
    const std::string department = lost_text(old.Department, live.Department);
    const std::string job_title = lost_text(old.JobTitle, live.JobTitle);
    const std::string nickname = lost_text(old.Nickname, live.Nickname);
    const std::string note = lost_text(old.Note, live.Note);
    const TDateTime birthday = old.Birthday != 0 && old.Birthday != live.Birthday ? old.Birthday : 0;
    if (earlier.empty() && organization.empty() && department.empty() && job_title.empty() && nickname.empty() &&
        note.empty() && birthday == 0) {
      ++counts_.live_history_held;
      continue;
    }
    TContactObject& row = LostRow(live);
    for (const std::string& name : earlier)
      if (std::find(row.EarlierNames.begin(), row.EarlierNames.end(), name) == row.EarlierNames.end())
        row.EarlierNames.push_back(name);
    if (row.Organization.empty()) row.Organization = organization;
    if (row.Department.empty()) row.Department = department;
    if (row.JobTitle.empty()) row.JobTitle = job_title;
    if (row.Nickname.empty()) row.Nickname = nickname;
    if (row.Note.empty()) row.Note = note;
    if (row.Birthday == 0) row.Birthday = birthday;
  }

  persons_ = GroupCarvedParts(parts_, deleted, counts_.copies, counts_.versions);
  for (TCarvedPerson& person : persons_)
    if (person.row_id != 0) {
      person.how = 1;
      ++counts_.row_id_read;
    }
}

void TBuilder::ReadFullText() {
  if (book_.full_text == nullptr) return;
  std::unordered_set<std::string> live_keys;
  for (const TContactObject* contact : live_)
    live_keys.insert(PersonTextKey(contact->FirstName, contact->LastName, contact->MiddleName, contact->Organization));
  full_text_.Read(*book_.full_text, live_keys);
  std::vector<TABFullTextRecord>().swap(book_.full_text->Records());
}

void TBuilder::FindRowIds() {
  std::unordered_set<std::int64_t> taken;
  for (const TCarvedPerson& person : persons_)
    if (person.row_id != 0) taken.insert(person.row_id);

  // The row ids its places in the b-tree and its write time leave each person without one.
  std::vector<std::size_t> open;
  std::vector<TRowIdRange> ranges;
  std::vector<bool> by_time;
  std::vector<std::int64_t> times;
  for (std::size_t p = 0; p < persons_.size(); ++p) {
    TCarvedPerson& person = persons_[p];
    if (person.row_id != 0) continue;
    TRowIdRange range;
    bool leaf = false;
    // A record that keeps no guid, ExternalUUID or creation date may be an older version of a
    // live row of its leaf: its place gives it no row id.
    const bool named = std::any_of(person.parts.begin(), person.parts.end(), [&](std::size_t i) {
      return !parts_[i].guid.empty() || !parts_[i].uuid.empty() || parts_[i].created > 0;
    });
    if (!named) continue;
    // A row freed on a live leaf whose freeblock still stands there was freed since the page
    // was last laid out anew: its row id lay in the leaf's range. (Bytes in a page's unused gap
    // may be left from an older layout of the page, whose range was another.)
    for (const std::size_t i : person.parts) {
      const TCarvedPlace& place = parts_[i].place;
      if (place.area != TCarveArea::Freeblock) continue;
      TRowIdRange on_leaf;
      if (!person_space_.LeafRange(place.page, on_leaf)) continue;
      range.Narrow(on_leaf);
      leaf = true;
    }
    TRowIdRange written;
    const std::int64_t created = parts_[person.parts.back()].created;
    // A row written when a live row was may be that row's older version, its guid lost: it takes
    // no row id from its place, unless its guid (or ExternalUUID) is no live person's (persons
    // imported in one second).
    const bool own_guid = std::any_of(person.parts.begin(), person.parts.end(), [&](std::size_t i) {
      return own_identity_[i] && !(parts_[i].guid.empty() && parts_[i].uuid.empty());
    });
    if (person_space_.HasLiveTime(created) && !own_guid) continue;
    const bool timed = person_space_.TimeRange(created, written);
    if (timed) range.Narrow(written);
    if (!leaf && !timed) continue;
    if (range.below - range.above < 2) continue;  // the place and the time disagree: neither is evidence
    person.range = range;
    person.ranged = range.Finite();
    open.push_back(p);
    ranges.push_back(range);
    by_time.push_back(timed);
    times.push_back(timed ? created : 0);
  }

  // The full-text row of the person's texts that kept its row id: one row id, no other carved
  // person's texts, and within the person's range (another person of those texts, whose row was
  // lost, may have had it).
  std::unordered_map<std::string, std::set<std::int64_t>> ids_of_key;
  for (const TFullTextRow& row : full_text_.rows)
    if (row.row_id > 0 && !row.text_key.empty() && !person_space_.IsLive(row.row_id))
      ids_of_key[row.text_key].insert(row.row_id);
  std::unordered_map<std::string, int> persons_of_key;
  for (const TCarvedPerson& person : persons_) {
    std::set<std::string> keys;
    for (const std::size_t i : person.parts) keys.insert(parts_[i].text_key);
    for (const std::string& key : keys) ++persons_of_key[key];
  }
  for (std::size_t k = 0; k < open.size(); ++k) {
    TCarvedPerson& person = persons_[open[k]];
    std::set<std::int64_t> ids;
    bool shared = false;
    for (const std::size_t i : person.parts) {
      const std::string& key = parts_[i].text_key;
      if (key.empty()) continue;
      shared = shared || persons_of_key[key] > 1;
      const auto it = ids_of_key.find(key);
      if (it != ids_of_key.end()) ids.insert(it->second.begin(), it->second.end());
    }
    if (shared || ids.size() != 1 || taken.count(*ids.begin()) != 0 || !person.Within(*ids.begin())) continue;
    person.row_id = *ids.begin();
    person.how = 2;
    taken.insert(person.row_id);
    ranges[k] = TRowIdRange{0, 0};  // no row id left to it
    times[k] = 0;
    ++counts_.row_id_full_text;
  }

  // Where the write times order the rows, then by the ranges alone.
  const std::vector<std::int64_t> ordered = AssignRowIdsInOrder(ranges, times, person_space_, taken, range_budget_);
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (ordered[k] == 0) continue;
    TCarvedPerson& person = persons_[open[k]];
    person.row_id = ordered[k];
    person.how = 4;
    taken.insert(person.row_id);
    ranges[k] = TRowIdRange{0, 0};
    ++counts_.row_id_write_order;
  }
  const std::vector<std::int64_t> assigned = AssignRowIds(ranges, person_space_, taken, range_budget_);
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (assigned[k] == 0) continue;
    TCarvedPerson& person = persons_[open[k]];
    person.row_id = assigned[k];
    person.how = by_time[k] ? 4 : 3;
    ++(by_time[k] ? counts_.row_id_write_order : counts_.row_id_leaf_range);
  }
}

void TBuilder::SortValues() {
  const std::vector<TABMultiValueRecord>& values = book_.values.Records();
  parent_of_.assign(values.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values_of_[values[i].RecordId].push_back(i);
    parent_of_[i] = values[i].UID;
  }
  const std::vector<TABMultiValueEntryRecord>& entries = book_.entries.Records();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries_of_[entries[i].ParentId].push_back(i);
    if (!entries[i].ParentInferred) read_parents_.insert(entries[i].ParentId);
  }
}

void TBuilder::FindRowIdsByFullTextValues() {
  // The values of a record id no live or listed person has, whose numbers and e-mail addresses
  // all stand in the full-text row of one person's texts (and in no other person's row), are
  // that person's when it has no row id yet.
  std::unordered_map<std::string, std::vector<std::size_t>> persons_of_key;
  for (std::size_t p = 0; p < persons_.size(); ++p) {
    std::set<std::string> keys;
    for (const std::size_t i : persons_[p].parts)
      if (!parts_[i].text_key.empty()) keys.insert(parts_[i].text_key);
    for (const std::string& key : keys) persons_of_key[key].push_back(p);
  }
  for (TCarvedPerson& person : persons_)
    if (person.row_id != 0) person_by_id_[person.row_id] = static_cast<std::size_t>(&person - persons_.data());
  const std::vector<TABMultiValueRecord>& values = book_.values.Records();
  // The numbers and e-mail addresses live persons have or had: a full-text row that may be a live
  // person's older row is no evidence for values among them.
  // (The hashes of their texts: a hash that two texts share only takes evidence away.)
  std::unordered_set<std::size_t> live_held;
  for (const TContactObject* contact : live_) {
    for (const auto& phone : contact->Phones) live_held.insert(TextHash(Digits(phone.Value)));
    for (const auto& email : contact->Emails) live_held.insert(TextHash(AsciiLower(email.Value)));
  }
  for (const auto& [record_id, indexes] : values_of_)
    if (LiveById(record_id) != nullptr)
      for (const std::size_t i : indexes)
        live_held.insert(
            TextHash(values[i].Property == kContactPhone ? Digits(values[i].Value) : AsciiLower(values[i].Value)));
  std::map<std::int64_t, std::set<std::string>> keys_of_group;  // record id -> the texts of the rows holding it
  for (const auto& [record_id, indexes] : values_of_) {
    if (record_id <= 0 || LiveById(record_id) != nullptr || person_by_id_.count(record_id) != 0) continue;
    std::vector<std::string> numbers, emails;
    for (const std::size_t i : indexes) {
      const TABMultiValueRecord& value = values[i];
      if (!WholeText(value.Value)) continue;
      if (value.Property == kContactPhone) {
        const std::string digits = Digits(value.Value);
        if (digits.size() >= kMinEvidenceDigits) numbers.push_back(digits);
      } else if (value.Property == kContactEmail) {
        emails.push_back(AsciiLower(value.Value));
      }
    }
    if (numbers.empty() && emails.empty()) continue;
    const auto held = [&](const std::string& text) { return live_held.count(TextHash(text)) != 0; };
    const bool shared = std::any_of(numbers.begin(), numbers.end(), held) || std::any_of(emails.begin(), emails.end(), held);
    // The rows holding every number (as a word of digits) and every e-mail address.
    std::vector<std::size_t> rows;
    bool first = true;
    const auto narrow = [&](const std::vector<std::size_t>* holding) {
      std::vector<std::size_t> both;
      if (holding != nullptr) {
        if (first) {
          both = *holding;
        } else {
          std::set_intersection(rows.begin(), rows.end(), holding->begin(), holding->end(), std::back_inserter(both));
        }
      }
      rows = std::move(both);
      first = false;
    };
    for (const std::string& number : numbers) narrow(full_text_.numbers.Candidates(number));
    for (const std::string& email : emails) narrow(full_text_.emails.Candidates(email));
    for (const std::size_t r : rows) {
      const TFullTextRow& row = full_text_.rows[r];
      if (row.text_key.empty() || (row.maybe_live && shared) || (row.row_id > 0 && row.row_id != record_id)) continue;
      keys_of_group[record_id].insert(row.text_key);
    }
  }
  std::map<std::size_t, std::vector<std::int64_t>> groups_of_person;
  std::map<std::string, std::vector<std::int64_t>> groups_of_key;
  for (const auto& [record_id, keys] : keys_of_group) {
    if (keys.size() != 1) continue;
    groups_of_key[*keys.begin()].push_back(record_id);
    const auto it = persons_of_key.find(*keys.begin());
    if (it == persons_of_key.end() || it->second.size() != 1) continue;
    groups_of_person[it->second.front()].push_back(record_id);
  }
  // Values whose person's row was not found are named by the one full-text row that holds them
  // (when its texts are no found person's and hold no other group).
  for (const auto& [key, groups] : groups_of_key)
    if (groups.size() == 1 && persons_of_key.count(key) == 0) name_of_group_[groups.front()] = key;
  // The values' record id must lie within the person's range: another person of its texts,
  // whose row was lost, may have had them.
  for (const auto& [p, groups] : groups_of_person) {
    TCarvedPerson& person = persons_[p];
    if (person.row_id != 0 || groups.size() != 1 || !person.Within(groups.front())) continue;
    person.row_id = groups.front();
    person.how = 5;
    person_by_id_[person.row_id] = p;
    ++counts_.row_id_full_text_values;
  }
}

void TBuilder::ResolveEntryParents() {
  const std::vector<TABMultiValueRecord>& values = book_.values.Records();
  std::unordered_set<std::int64_t> known;  // row ids of values read whole
  for (const TABMultiValueRecord& value : values)
    if (value.UID > 0) known.insert(value.UID);
  const std::vector<TABMultiValueEntryRecord>& entries = book_.entries.Records();
  const auto key_name = [&](std::int64_t key) -> std::string {
    if (book_.entry_keys == nullptr) return {};
    const auto it = book_.entry_keys->find(key);
    return it != book_.entry_keys->end() ? it->second : std::string();
  };
  // What a group of entries is: an account's (a user name or a service) or an address's.
  const auto group_property = [&](std::int64_t parent) -> std::int64_t {
    const auto it = entries_of_.find(parent);
    if (it == entries_of_.end()) return 0;
    const bool account = std::any_of(it->second.begin(), it->second.end(), [&](std::size_t e) {
      const std::string name = key_name(entries[e].Key);
      return SameText(name, "username") || SameText(name, "service");
    });
    return account ? kContactIM : kContactAddress;
  };
  // The values without a row id, each once (copies of one value share its guid and texts), by
  // the leaf range of their place.
  std::unordered_map<std::string, std::size_t> first_copy;
  std::vector<std::vector<std::size_t>> copies;  // the copies of each value of `open`
  std::vector<std::size_t> open;
  std::vector<TRowIdRange> ranges;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TABMultiValueRecord& value = values[i];
    if (value.UID > 0) continue;
    if (value.Place.area != TCarveArea::Freeblock) continue;
    TRowIdRange range;
    if (!value_space_.LeafRange(value.Place.page, range) || !range.Finite()) continue;
    const std::string key = CarvedValueCopyKey(value);
    if (const auto it = first_copy.find(key); it != first_copy.end()) {
      copies[it->second].push_back(i);
      ranges[it->second].Narrow(range);
      continue;
    }
    first_copy.emplace(key, open.size());
    open.push_back(i);
    copies.push_back({i});
    ranges.push_back(range);
  }
  const auto join = [&](std::size_t k, std::int64_t parent, int& count) {
    for (const std::size_t i : copies[k]) parent_of_[i] = parent;
    ++count;
  };
  // A value whose range leaves it one row id.
  const std::vector<std::int64_t> assigned = AssignRowIds(ranges, value_space_, known, range_budget_);
  for (std::size_t k = 0; k < open.size(); ++k) {
    const TABMultiValueRecord& value = values[open[k]];
    if (assigned[k] == 0 || (value.Property != kContactAddress && value.Property != kContactIM)) continue;
    if (group_property(assigned[k]) != value.Property || read_parents_.count(assigned[k]) == 0) continue;
    join(k, assigned[k], counts_.entries_by_leaf_range);
  }
  // Where the values of a page without a row id are as many as the row ids free in its range,
  // those row ids are theirs: a group of entries whose parent is one of them belongs to the one
  // value of the page that can have it (the page's only address, or only account, without
  // entries), when no other such group lies there.
  std::map<std::uint32_t, std::vector<std::size_t>> open_of_page;
  for (std::size_t k = 0; k < open.size(); ++k) open_of_page[values[open[k]].Place.page].push_back(k);
  for (const auto& [page, members] : open_of_page) {
    TRowIdRange range;
    if (!value_space_.LeafRange(page, range) || !range.Finite()) continue;
    std::vector<std::int64_t> free;
    if (!FreeRowIds(range, value_space_, known, range_budget_, free) || free.size() != members.size()) continue;
    for (const std::int64_t property : {std::int64_t{kContactAddress}, std::int64_t{kContactIM}}) {
      std::vector<std::size_t> lacking;
      for (const std::size_t k : members)
        if (values[open[k]].Property == property && parent_of_[open[k]] <= 0) lacking.push_back(k);
      std::vector<std::int64_t> groups;
      for (const std::int64_t id : free)
        if (group_property(id) == property) groups.push_back(id);
      // A parent only inferred is no evidence here.
      if (groups.size() == 1 && read_parents_.count(groups.front()) == 0) continue;
      if (lacking.size() == 1 && groups.size() == 1 &&
          std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.UID == groups.front(); }))
        join(lacking.front(), groups.front(), counts_.entries_by_leaf_range);
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].UID > 0 && (values[i].Property == kContactAddress || values[i].Property == kContactIM) &&
        entries_of_.count(values[i].UID) != 0)
      ++counts_.entries_by_row_id;

  // Entries no value claims whose texts stand in the full-text row of the person of an address
  // (or account) that still lacks them, and in no other person's row.
  if (full_text_.rows.empty()) return;
  std::unordered_set<std::int64_t> claimed;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (parent_of_[i] > 0) claimed.insert(parent_of_[i]);
  // The full-text rows of each person (by its row id, or its texts where only one person has them).
  std::unordered_map<std::string, int> persons_of_key;
  for (const TCarvedPerson& person : persons_) {
    std::set<std::string> keys;
    for (const std::size_t i : person.parts)
      if (!parts_[i].text_key.empty()) keys.insert(parts_[i].text_key);
    for (const std::string& key : keys) ++persons_of_key[key];
  }
  // Each row's person: by its row id, or, where that is lost, the one listed person of its texts
  // whose own numbers or e-mail addresses (its values of its row id) the row holds too (a name
  // alone is no evidence: another person of that name, whose row was lost, may have had it).
  std::vector<std::int64_t> person_of_row(full_text_.rows.size(), 0);
  for (std::size_t r = 0; r < full_text_.rows.size(); ++r)
    if (full_text_.rows[r].row_id > 0 && LiveById(full_text_.rows[r].row_id) == nullptr)
      person_of_row[r] = full_text_.rows[r].row_id;
  for (const TCarvedPerson& person : persons_) {
    if (person.row_id <= 0) continue;
    const auto it = values_of_.find(person.row_id);
    if (it == values_of_.end()) continue;
    std::set<std::string> keys;
    for (const std::size_t i : person.parts)
      if (!parts_[i].text_key.empty() && persons_of_key[parts_[i].text_key] == 1) keys.insert(parts_[i].text_key);
    if (keys.empty()) continue;
    for (const std::size_t v : it->second) {
      const TABMultiValueRecord& value = values[v];
      if (!WholeText(value.Value)) continue;
      const std::vector<std::size_t>* rows =
          value.Property == kContactPhone
              ? (Digits(value.Value).size() >= kMinEvidenceDigits ? full_text_.numbers.Candidates(Digits(value.Value))
                                                                  : nullptr)
          : value.Property == kContactEmail ? full_text_.emails.Candidates(AsciiLower(value.Value))
                                            : nullptr;
      if (rows == nullptr) continue;
      for (const std::size_t r : *rows)
        if (full_text_.rows[r].row_id <= 0 && keys.count(full_text_.rows[r].text_key) != 0)
          person_of_row[r] = person.row_id;
    }
  }
  // The streets and user names live persons have: a full-text row that may be a live person's
  // older row is no evidence for entries that name one of them.
  // (The hashes of their texts: a hash that two texts share only takes evidence away.)
  std::unordered_set<std::size_t> live_held;
  for (const TContactObject* contact : live_) {
    for (const auto& address : contact->Addresses) live_held.insert(TextHash(address.Street));
    for (const auto& account : contact->IMs) live_held.insert(TextHash(account.UserName));
  }
  // Which person's rows hold each unclaimed group of entries: one person, and no row that is not
  // known to be that person's.
  std::map<std::int64_t, std::int64_t> holders;  // parent -> person
  for (const auto& [parent, indexes] : entries_of_) {
    if (parent <= 0 || claimed.count(parent) != 0 || value_space_.IsLive(parent)) continue;
    const bool shared = std::any_of(indexes.begin(), indexes.end(), [&](std::size_t e) {
      return !entries[e].Value.empty() && live_held.count(TextHash(entries[e].Value)) != 0;
    });
    std::vector<std::pair<const std::string*, bool>> texts;  // text, of an account
    for (const std::size_t e : indexes) {
      const std::string name = key_name(entries[e].Key);
      if (SameText(name, "CountryCode") || SameText(name, "service") || !WholeText(entries[e].Value)) continue;
      texts.emplace_back(&entries[e].Value, SameText(name, "username"));
    }
    if (texts.empty()) continue;
    const std::vector<std::size_t>* candidates = full_text_.addresses.Candidates(*texts.front().first);
    if (candidates == nullptr) continue;
    std::int64_t holder = 0;
    bool unsure = false;
    for (const std::size_t r : *candidates) {
      const TFullTextRow& row = full_text_.rows[r];
      const bool all = std::all_of(texts.begin(), texts.end(), [&](const auto& text) {
        return (text.second ? row.accounts : row.address).find(*text.first) != std::string::npos;
      });
      if (!all || (row.maybe_live && shared)) continue;
      if (person_of_row[r] == 0 || (holder != 0 && holder != person_of_row[r])) unsure = true;
      holder = person_of_row[r];
    }
    if (!unsure && holder != 0) holders[parent] = holder;
  }
  // A person's one address (or account) without entries takes the one group only its rows hold.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::int64_t>> groups;  // (person, property)
  for (const auto& [parent, person] : holders) groups[{person, group_property(parent)}].push_back(parent);
  for (const auto& [key, parents] : groups) {
    if (parents.size() != 1) continue;
    // The person's values of that kind without entries (copies of one value are one).
    std::map<std::string, std::vector<std::size_t>> lacking;
    if (const auto it = values_of_.find(key.first); it != values_of_.end())
      for (const std::size_t i : it->second)
        if (values[i].Property == key.second && parent_of_[i] <= 0) lacking[CarvedValueCopyKey(values[i])].push_back(i);
    if (lacking.size() > 1) continue;
    if (lacking.empty()) {
      // Its value was not found: the entries join the person as an address (or account) of
      // their own.
      attached_[key.first].emplace_back(parents.front(), key.second);
    } else {
      for (const std::size_t i : lacking.begin()->second) parent_of_[i] = parents.front();
    }
    text_parents_.insert(parents.front());
    ++counts_.entries_by_full_text;
  }
}

bool TBuilder::FullTextTies(const TContactObject& live, const TABMultiValueRecord& value) const {
  if (!WholeText(value.Value)) return false;
  const std::string digits = Digits(value.Value);
  const std::vector<std::size_t>* rows =
      value.Property == kContactPhone
          ? (digits.size() >= kMinEvidenceDigits ? full_text_.numbers.Candidates(digits) : nullptr)
      : value.Property == kContactEmail ? full_text_.emails.Candidates(AsciiLower(value.Value))
                                        : nullptr;
  if (rows == nullptr) return false;
  const std::string key = PersonTextKey(live.FirstName, live.LastName, live.MiddleName, live.Organization);
  return std::any_of(rows->begin(), rows->end(), [&](std::size_t r) {
    const TFullTextRow& row = full_text_.rows[r];
    return row.text_key == key && (row.row_id <= 0 || row.row_id == live.RowId);
  });
}

void TBuilder::MergeAttached(TContactObject& contact, std::int64_t row_id) {
  const auto it = attached_.find(row_id);
  if (it == attached_.end()) return;
  for (const auto& [parent, property] : it->second) {
    TABMultiValueRecord value;
    value.RecordId = row_id;
    value.Property = property;
    MergeValue(contact, value, parent);
  }
}

TContactObject& TBuilder::LostRow(const TContactObject& live) {
  auto& row = lost_[live.RowId];
  if (!row) {
    row = std::make_unique<TContactObject>();
    row->RowId = live.RowId;
    row->FirstName = live.FirstName;
    row->MiddleName = live.MiddleName;
    row->LastName = live.LastName;
    row->DisplayName = live.DisplayName;
    row->Deleted = true;
    lost_order_.push_back(live.RowId);
  }
  return *row;
}

void TBuilder::MergeValue(TContactObject& contact, const TABMultiValueRecord& record, std::int64_t parent) {
  // The entries of a structured value, in the order they were found. Entries whose parent was
  // inferred (its serial type lost) join by their texts in the person's full-text row, or beside
  // an entry that read the parent.
  std::vector<std::pair<std::string, std::string>> fields;
  const auto it = parent > 0 ? entries_of_.find(parent) : entries_of_.end();
  if (it != entries_of_.end() && (record.Property == kContactAddress || record.Property == kContactIM)) {
    Mark(parent);
    const bool inferred_ok = read_parents_.count(parent) != 0 || text_parents_.count(parent) != 0;
    const std::vector<TABMultiValueEntryRecord>& entries = book_.entries.Records();
    for (const std::size_t index : it->second) {
      const TABMultiValueEntryRecord& entry = entries[index];
      if (book_.entry_keys == nullptr || (entry.ParentInferred && !inferred_ok)) continue;
      const auto key = book_.entry_keys->find(entry.Key);
      if (key != book_.entry_keys->end()) fields.emplace_back(key->second, entry.Value);
    }
  }
  AddCarvedValue(contact, record, Label(record.Label), fields);
}

std::vector<std::unique_ptr<TContactObject>> TBuilder::Build() {
  // The records go as soon as what matters of them is read: the full-text rows', the persons'.
  ReadFullText();
  parts_ = ReadCarvedParts(book_.persons.Records());
  const std::size_t after_persons = book_.persons.Records().size();
  std::vector<TABPersonRecord>().swap(book_.persons.Records());
  ReadLive();
  GroupPersons();
  // The live persons' identities are told.
  decltype(live_by_guid_)().swap(live_by_guid_);
  decltype(live_identity_)().swap(live_identity_);
  decltype(live_by_created_)().swap(live_by_created_);
  held_.emplace(live_);
  FindRowIds();
  person_space_ = TRowIdSpace();  // the persons' row ids are found
  SortValues();
  FindRowIdsByFullTextValues();
  person_by_id_.clear();
  for (std::size_t p = 0; p < persons_.size(); ++p)
    if (persons_[p].row_id != 0) person_by_id_.emplace(persons_[p].row_id, p);
  ResolveEntryParents();

  std::vector<TFoundRow> found;
  const std::vector<TABMultiValueRecord>& values = book_.values.Records();
  // The deleted persons, each once, with the values of their row id.
  std::unordered_set<std::int64_t> merged_groups;
  for (TCarvedPerson& person : persons_) {
    if (ScanAborted()) break;
    auto contact = std::move(parts_[person.parts.front()].contact);
    contact->RowId = person.row_id;
    const std::string name = ContactFullName(*contact);
    for (std::size_t k = 1; k < person.parts.size(); ++k) {
      const std::string earlier = ContactFullName(*parts_[person.parts[k]].contact);
      if (!earlier.empty() && earlier != name && !IsFragmentText(earlier) &&
          std::find(contact->EarlierNames.begin(), contact->EarlierNames.end(), earlier) == contact->EarlierNames.end())
        contact->EarlierNames.push_back(earlier);
    }
    // The values of a row id a live person has now are not told apart from the live person's.
    if (person.row_id > 0 && LiveById(person.row_id) == nullptr &&
        person_by_id_.at(person.row_id) == static_cast<std::size_t>(&person - persons_.data())) {
      const auto it = values_of_.find(person.row_id);
      if (it != values_of_.end()) {
        for (const std::size_t i : it->second) MergeValue(*contact, values[i], parent_of_[i]);
        merged_groups.insert(person.row_id);
        ++counts_.persons_with_values;
      }
      MergeAttached(*contact, person.row_id);
    }
    // A row of its own (its row id, or its guid, ExternalUUID or creation date no live person's)
    // is listed, a duplicate of a live card the user deleted too.
    const bool own = person.row_id > 0 || std::any_of(person.parts.begin(), person.parts.end(),
                                                      [&](std::size_t i) { return own_identity_[i]; });
    if (!Listed(*contact, own)) continue;
    ++counts_.persons;
    std::size_t guid = 0;
    for (const std::size_t i : person.parts)
      if (guid == 0 && !(parts_[i].guid.empty() && parts_[i].uuid.empty()))
        guid = TextHash(parts_[i].guid.empty() ? parts_[i].uuid : parts_[i].guid);
    found.push_back({person.order, std::move(contact), guid});
  }

  // The parts are listed: their memory goes back.
  std::vector<TCarvedPart>().swap(parts_);

  // Values of a live person's row id that it no longer has; values whose person was not found.
  for (const auto& [record_id, indexes] : values_of_) {
    if (ScanAborted()) break;
    if (merged_groups.count(record_id) != 0) continue;
    if (const TContactObject* live = LiveById(record_id)) {
      // A row id the table gave again: the values the live person does not hold may be the
      // deleted person's who had it before, and stay apart; so do those of a table that may
      // have given it again, unless a full-text row the live person had holds them.
      std::unique_ptr<TContactObject> earlier;
      const bool reused = reused_ids_.count(record_id) != 0;
      for (const std::size_t i : indexes) {
        if (LiveContactHolds(*live, values[i])) {
          if (parent_of_[i] > 0) Mark(parent_of_[i]);
          ++counts_.live_history_held;
          continue;
        }
        if (reused || (row_ids_given_again_ && !FullTextTies(*live, values[i]))) {
          if (!earlier) {
            earlier = std::make_unique<TContactObject>();
            earlier->Deleted = true;
          }
          MergeValue(*earlier, values[i], parent_of_[i]);
          continue;
        }
        TContactObject& row = LostRow(*live);
        MergeValue(row, values[i], parent_of_[i]);
      }
      if (earlier) ListApart(std::move(earlier), after_persons + indexes.front(), reused, found);
      continue;
    }
    auto contact = std::make_unique<TContactObject>();
    contact->RowId = record_id;
    contact->Deleted = true;
    for (const std::size_t i : indexes) MergeValue(*contact, values[i], parent_of_[i]);
    MergeAttached(*contact, record_id);
    // The full-text row that kept this row id, or the one that holds these values, names their
    // person.
    std::string key;
    for (const TFullTextRow& row : full_text_.rows)
      if (row.row_id == record_id && !row.text_key.empty()) {
        key = row.text_key;
        break;
      }
    if (const auto named = name_of_group_.find(record_id); key.empty() && named != name_of_group_.end())
      key = named->second;
    if (!key.empty() && !IsEmptyDeletedContact(*contact)) {
      std::vector<std::string> parts;
      std::size_t from = 0;
      for (std::size_t at = key.find('\x1F');; at = key.find('\x1F', from)) {
        parts.push_back(key.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
      }
      if (parts.size() == 4) {
        contact->FirstName = parts[0];
        contact->LastName = parts[1];
        contact->MiddleName = parts[2];
        contact->Organization = parts[3];
        ++counts_.values_named_by_full_text;
      }
    }
    // A record id no live person has is a deleted person's: its values are a row of their own.
    ListApart(std::move(contact), after_persons + indexes.front(), record_id > 0, found);
  }
  ListEntriesApart();
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  DropIdenticalRows(found, counts_.copies_apart);
  std::vector<std::unique_ptr<TContactObject>> contacts;
  contacts.reserve(found.size() + lost_.size() + apart_.size());
  // What a row lists, so that an address or account on its own that a row lists already is a
  // copy.
  std::unordered_set<std::size_t> listed;  // the hashes of their keys
  const auto list = [&](std::unique_ptr<TContactObject> contact) {
    if (!apart_.empty())
      for (const std::string& key : ContactValueKeys(*contact)) listed.insert(std::hash<std::string>{}(key));
    contacts.push_back(std::move(contact));
  };
  for (TFoundRow& row : found) list(std::move(row.contact));
  for (const std::int64_t id : lost_order_) {
    auto& row = lost_[id];
    DropHeldValues(*row, *LiveById(id));
    if (!HasLostContent(*row)) continue;
    ++counts_.live_persons_with_lost_values;
    list(std::move(row));
  }
  for (auto& contact : apart_) {
    const std::vector<std::string> keys = ContactValueKeys(*contact);
    if (std::all_of(keys.begin(), keys.end(),
                    [&](const std::string& key) { return listed.count(std::hash<std::string>{}(key)) != 0; })) {
      ++counts_.copies_apart;
      continue;
    }
    ++counts_.entries_apart;
    list(std::move(contact));
  }
  return contacts;
}

bool TBuilder::Listed(const TContactObject& contact, bool own) {
  if (!held_->OneHoldsAll(contact)) return true;
  ++(own ? counts_.own_rows_held : counts_.held_by_live);
  return own;
}

void TBuilder::ListApart(std::unique_ptr<TContactObject> contact, std::size_t order, bool own,
                         std::vector<TFoundRow>& found) {
  if (IsEmptyDeletedContact(*contact)) return;
  if (!Listed(*contact, own)) return;
  // Copies of one group (its values written under another record id): listed once.
  std::string key = ContactFullName(*contact) + '\x1E' + contact->Organization;
  for (const std::string& value : ContactValueKeys(*contact)) key += '\x1E' + value;
  if (!apart_keys_.insert(std::hash<std::string>{}(key)).second) {
    ++counts_.copies_apart;
    return;
  }
  ++counts_.values_apart;
  found.push_back({order, std::move(contact), 0});
}

void TBuilder::ListEntriesApart() {
  const std::vector<TABMultiValueEntryRecord>& entries = book_.entries.Records();
  // The live addresses and accounts by their value's row id.
  std::unordered_map<std::string, std::pair<const TContactObject*, const TContactAddressObject*>> live_addresses;
  std::unordered_map<std::string, std::pair<const TContactObject*, const TContactIMObject*>> live_accounts;
  for (const TContactObject* contact : live_) {
    for (const auto& address : contact->Addresses) live_addresses[address.UID] = {contact, &address};
    for (const auto& account : contact->IMs) live_accounts[account.UID] = {contact, &account};
  }
  for (const auto& [parent, indexes] : entries_of_) {
    if (ScanAborted()) return;
    if (parent <= 0 || used_parents_.count(parent) != 0) continue;
    TContactAddressObject address;
    TContactIMObject account;
    bool is_account = false, any = false;
    // Only entries that are whole, of distinct known keys and of text without a broken or
    // control character (no address or account has one), and more than one of them: a single
    // misread record is no address.
    // A parent inferred (its serial type lost) is evidence only beside an entry that read it; a
    // parent far beyond every value's row id the file shows is none; a text of one character is
    // no part of an address or account.
    std::set<std::int64_t> keys;
    bool clean = parent <= highest_value_ + kValueRowIdMargin, read = false;
    for (const std::size_t i : indexes) {
      const TABMultiValueEntryRecord& entry = entries[i];
      clean = clean && entry.UnknownColumns == 0 && IsCleanEntryText(entry.Value) && TextLength(entry.Value) >= 2 &&
              book_.entry_keys != nullptr && book_.entry_keys->count(entry.Key) != 0;
      read = read || !entry.ParentInferred;
      keys.insert(entry.Key);
    }
    if (!clean || !read || keys.size() < 2) continue;
    for (const std::size_t i : indexes) {
      const TABMultiValueEntryRecord& entry = entries[i];
      const auto key = book_.entry_keys->find(entry.Key);
      const std::string text = entry.Value;
      if (SameText(key->second, "username") || SameText(key->second, "service")) {
        is_account = true;
        SetIMField(account, key->second, text);
      } else {
        SetAddressField(address, key->second, text);
      }
      any = true;
    }
    if (!any) continue;
    const std::string uid = std::to_string(parent);
    address.UID = account.UID = uid;
    const bool has_address = !address.Street.empty() || !address.City.empty() || !address.State.empty() ||
                             !address.Country.empty() || !address.ZIP.empty();
    if (is_account ? account.UserName.empty() : !has_address) continue;
    // Entries of a live value: an older version of its address (or account), the live person's
    // deleted value where it differs.
    if (value_space_.IsLive(parent)) {
      if (!read) continue;
      if (!is_account) {
        const auto it = live_addresses.find(uid);
        if (it == live_addresses.end()) continue;
        const TContactAddressObject& now = *it->second.second;
        if (now.Street == address.Street && now.City == address.City && now.State == address.State &&
            now.ZIP == address.ZIP && now.Country == address.Country)
          continue;
        address.Label = now.Label;
        LostRow(*it->second.first).Addresses.push_back(std::move(address));
      } else {
        const auto it = live_accounts.find(uid);
        if (it == live_accounts.end() || it->second.second->UserName == account.UserName) continue;
        account.Label = it->second.second->Label;
        LostRow(*it->second.first).IMs.push_back(std::move(account));
      }
      continue;
    }
    auto contact = std::make_unique<TContactObject>();
    contact->Deleted = true;
    if (is_account) {
      contact->IMs.push_back(std::move(account));
    } else {
      contact->Addresses.push_back(std::move(address));
    }
    // A live person's current address or account (its value written anew since, under another
    // row id) is no deleted one: nothing tells whose it was.
    if (!Listed(*contact, false)) continue;
    apart_.push_back(std::move(contact));
  }
}

// All a row shows: its names and texts, its birthday, its earlier names and its values.
std::string ShownKey(const TContactObject& row) {
  std::string key = ContactFullName(row);
  for (const std::string* text : {&row.Organization, &row.Department, &row.JobTitle, &row.Nickname, &row.Note})
    key += '\x1E' + *text;
  key += '\x1E' + std::to_string(row.Birthday);
  for (const std::string& name : row.EarlierNames) key += "\x1E=" + name;
  for (const std::string& value : ContactValueKeys(row)) key += '\x1E' + value;
  return key;
}

// Rows that show the same are one person's listed twice, unless their row ids or guids tell two
// persons apart (two cards of one name and nothing else the user deleted): listed once, the
// first of them, with the row id one of them has.
void DropIdenticalRows(std::vector<TFoundRow>& rows, int& dropped) {
  const auto apart = [](const TFoundRow& a, const TFoundRow& b) {
    return (a.contact->RowId > 0 && b.contact->RowId > 0 && a.contact->RowId != b.contact->RowId) ||
           (a.guid != 0 && b.guid != 0 && a.guid != b.guid);
  };
  // By the hashes of what they show, each kept row's whole key compared where hashes meet.
  std::unordered_map<std::size_t, std::vector<std::size_t>> kept;
  std::size_t to = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string key = ShownKey(*rows[i].contact);
    auto& same_hash = kept[std::hash<std::string>{}(key)];
    const auto same = std::find_if(same_hash.begin(), same_hash.end(), [&](std::size_t k) {
      return !apart(rows[k], rows[i]) && ShownKey(*rows[k].contact) == key;
    });
    if (same != same_hash.end()) {
      TFoundRow& first = rows[*same];
      if (first.contact->RowId <= 0) first.contact->RowId = rows[i].contact->RowId;
      if (first.guid == 0) first.guid = rows[i].guid;
      ++dropped;
      continue;
    }
    same_hash.push_back(to);
    if (to != i) rows[to] = std::move(rows[i]);
    ++to;
  }
  rows.resize(to);
}

// Whether a live person's row of deleted values holds any (its names are the live person's).
bool HasLostContent(const TContactObject& row) {
  if (!row.EarlierNames.empty()) return true;
  TContactObject values;
  values.Deleted = true;
  values.Organization = row.Organization;
  values.Department = row.Department;
  values.JobTitle = row.JobTitle;
  values.Nickname = row.Nickname;
  values.Note = row.Note;
  values.Birthday = row.Birthday;
  values.Phones = row.Phones;
  values.Emails = row.Emails;
  values.URLs = row.URLs;
  values.RelatedNames = row.RelatedNames;
  values.Addresses = row.Addresses;
  values.Dates = row.Dates;
  values.IMs = row.IMs;
  return !IsEmptyDeletedContact(values);
}

}  // namespace

std::vector<std::unique_ptr<TContactObject>> CarveContacts(TCarvedBook& book,
                                                           const std::vector<const TContactObject*>& live,
                                                           TContactJoinCounts& counts) {
  return TBuilder(book, live, counts).Build();
}

std::string TContactJoinCounts::Text() const {
  // Phrases of counts, each left out where all its counts are 0.
  std::string text;
  const auto phrase = [&](const std::string& head, std::initializer_list<std::pair<const char*, int>> counts) {
    std::string parts;
    for (const auto& [what, count] : counts) {
      if (count == 0) continue;
      parts += (parts.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(count);
    }
    if (parts.empty()) return;
    text += (text.empty() ? "" : "; ") + head + parts;
  };
  phrase("deleted persons: ", {{"listed", persons}, {"further copies", copies}, {"earlier versions", versions},
                               {"with values of their row id", persons_with_values}});
  phrase("older versions of live persons by ",
         {{"row id", by_live_row_id}, {"guid or ExternalUUID", by_live_guid}, {"creation date", by_live_created}});
  phrase("", {{"live persons listed with deleted values", live_persons_with_lost_values}});
  phrase("row ids of deleted persons: ",
         {{"read", row_id_read},
          {"of their full-text row", row_id_full_text},
          {"the one their leaf leaves", row_id_leaf_range},
          {"the one their leaf and the write order leave", row_id_write_order},
          {"of the values their full-text row holds", row_id_full_text_values}});
  phrase("values apart: ", {{"groups", values_apart}, {"named by their full-text row", values_named_by_full_text}});
  phrase("addresses and accounts joined by ", {{"their value's row id", entries_by_row_id},
                                               {"the row id their value's leaf leaves", entries_by_leaf_range},
                                               {"their person's full-text row", entries_by_full_text}});
  phrase("", {{"addresses and accounts apart", entries_apart}});
  phrase("", {{"records of a live row id that name another person", row_id_given_again}});
  phrase("", {{"rows of their own listed though a live card holds all they hold", own_rows_held}});
  phrase("not listed: ", {{"nothing tells whose, all one live person's current card", held_by_live},
                          {"records of a live person's row, all it holds now", live_history_held},
                          {"copies of listed ones", copies_apart}});
  return text;
}
