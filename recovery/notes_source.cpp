#include "recovery/notes_source.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/parser_notes.h"
#include "recovery/scan_database.h"
#include "recovery/source_helpers.h"

namespace {

constexpr const char* kOldNotesQuery =
    "select n.z_pk,n.zauthor,n.ztitle,n.zcreationdate,n.zmodificationdate,n.ZCONTENTTYPE,b.zcontent "
    "from znote as n left join znotebody as b on n.z_pk=b.zowner";
constexpr const char* kNoteEntityQuery = "SELECT Z_ENT FROM \"Z_PRIMARYKEY\" where Z_NAME='ICNote'";
// The note entity's number is bound, never written into the statement.
constexpr const char* kNoteStoreQuery =
    "SELECT a.Z_PK,a.Z_OPT,a.ZMARKEDFORDELETION,a.ZCREATIONDATE, a.ZMODIFICATIONDATE1,a.ZTITLE1,b.ZDATA "
    "FROM ZICCLOUDSYNCINGOBJECT AS a  LEFT JOIN ZICNOTEDATA AS b ON a.ZNOTEDATA=b.Z_PK  where a.Z_ENT=?1 "
    "ORDER BY a.ZMODIFICATIONDATE1 desc";

// Carved date columns are used when they hold a time between 2001 and 2128.
bool IsPlausibleAppleTime(double seconds) { return seconds > 0 && seconds < 4.0e9; }

std::unique_ptr<TNotesObject> NewDeletedNote(const std::string& author, const std::string& title,
                                             const std::string& content) {
  auto note = std::make_unique<TNotesObject>();
  note->Deleted = true;
  note->Author = author;
  note->Title = title;
  note->Content = content;
  note->ContentType = 1;
  return note;
}

}  // namespace

int GetTimeZoneBias() { return TimeZoneBaseBiasMinutes(); }

std::size_t TNotesParase::TNoteKeyHash::operator()(const std::pair<std::string, std::string>& key) const {
  const std::size_t h = std::hash<std::string>()(key.first);
  return h ^ (std::hash<std::string>()(key.second) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
}

bool TNotesParase::NoteExists(const std::string& title, const std::string& content) const {
  return keys_.count({title, content}) != 0;
}

void TNotesParase::Append(std::unique_ptr<TNotesObject> note) {
  keys_.insert({note->Title, note->Content});
  notes_.push_back(std::move(note));
}

void TNotesParase::PushTop(std::unique_ptr<TNotesObject> note) {
  keys_.insert({note->Title, note->Content});
  top_.push_back(std::move(note));
}

void TNotesParase::FlushTop() {
  notes_.insert(notes_.begin(), std::make_move_iterator(top_.rbegin()), std::make_move_iterator(top_.rend()));
  top_.clear();
}

void TNotesParase::ConvertNoteDates(TNotesObject& note) const {
  const double shift = static_cast<double>(bias_minutes_) / 1440.0;
  if (note.CreationDate != 0) {
    TDateTime utc = 0;
    if (WholeSecondsToDateTime(note.CreationDate, kAppleEpochUnixSeconds, utc)) {
      note.CreationDate = utc;
      note.LocalCreationDate = utc - shift;
    } else {
      note.CreationDate = 0;  // no calendar date
    }
  }
  if (note.ModificationDate != 0) {
    TDateTime utc = 0;
    if (WholeSecondsToDateTime(note.ModificationDate, kAppleEpochUnixSeconds, utc))
      note.LocalModificationDate = utc - shift;
  }
}

std::string TNotesParase::NoteStorePathFor(const std::string& old_database_path) {
  const std::string folder = ExtractFilePath(old_database_path);
  const std::string name = ExtractFileName(old_database_path);
  const std::string folder_name = ExtractFileName(ExcludeTrailingPathDelimiter(folder));
  const std::string store_name = kNoteStoreFileId;
  if (name.size() >= 2 && folder_name == name.substr(0, 2))
    return ExtractFilePath(ExcludeTrailingPathDelimiter(folder)) + store_name.substr(0, 2) + "/" + store_name;
  return folder + store_name;
}

int TNotesParase::LoadFromFile(const std::string& path) {
  notes_.clear();
  top_.clear();
  keys_.clear();
  bias_minutes_ = GetTimeZoneBias();
  bool has_notes_table = false;
  const int result = FileExists(path) ? LoadOldDatabase(path, has_notes_table) : 0;
  // Devices that never ran an older system keep their notes only in the note store.
  LoadNoteStore(NoteStorePathFor(path));
  if (has_notes_table) LoadCarvedNotes(path);
  return result;
}

int TNotesParase::LoadOldDatabase(const std::string& path, bool& has_notes_table) {
  TSQLiteDatabase db(path, ScanInterrupt());
  has_notes_table = db.TableExists("znote");
  if (!has_notes_table) return 0;
  for (auto table = db.GetTable(kOldNotesQuery); !table->Eof(); table->Next()) {
    const std::string content = Trim(table->FieldAsString(6));
    const std::string title = Trim(table->FieldAsString(2));
    if (HtmlToPlainText(title).empty() && HtmlToPlainText(content).empty()) continue;
    auto note = std::make_unique<TNotesObject>();
    note->Author = Trim(table->FieldAsString(1));
    note->Content = content;
    note->Title = title;
    note->ContentType = StrToIntDef(Trim(table->FieldAsString(5)), 1);
    note->CreationDate = StrToFloatDef(Trim(table->FieldAsString(3)), 0);
    note->ModificationDate = StrToFloatDef(Trim(table->FieldAsString(4)), 0);
    ConvertNoteDates(*note);
    Append(std::move(note));
  }
  return GetCount();
}

void TNotesParase::LoadNoteStore(const std::string& path) {
  if (!FileExists(path)) return;
  try {
    TSQLiteDatabase db(path, ScanInterrupt());
    const auto entity = db.GetTable(kNoteEntityQuery);
    if (entity->Eof()) return;
    // The entity number as the table holds it; a value that is no whole number selects no note.
    const std::int64_t note_entity = entity->FieldType(0) == TSQLiteFieldType::Integer
                                         ? entity->FieldAsInteger(0)
                                         : StrToInt64Def(Trim(entity->FieldAsString(0)), -1);
    if (note_entity < 0) return;
    for (auto table = db.GetTable(kNoteStoreQuery, {note_entity}); !table->Eof(); table->Next()) {
      std::string text;
      if (table->FieldType(6) == TSQLiteFieldType::Blob) text = DecodeNoteStoreBody(table->FieldAsBlob(6));
      const std::string title = Trim(table->FieldAsString(5));
      if (HtmlToPlainText(title).empty() && HtmlToPlainText(text).empty()) continue;
      auto note = std::make_unique<TNotesObject>();
      note->Content = text.empty() ? title : text;
      note->Title = title.empty() ? text : title;
      note->ContentType = 1;
      note->CreationDate = StrToFloatDef(Trim(table->FieldAsString(3)), 0);
      note->ModificationDate = StrToFloatDef(Trim(table->FieldAsString(4)), 0);
      ConvertNoteDates(*note);
      // The device keeps notes the user deleted for a while, marked for deletion.
      note->Deleted = table->FieldAsString(2) == "1";
      if (note->Deleted) {
        PushTop(std::move(note));
      } else {
        Append(std::move(note));
      }
    }
  } catch (const ESQLiteException& e) {
    // The notes found elsewhere stay.
    WriteLog("Cannot read the note store " + path + ": " + e.Message());
  }
  FlushTop();
}

void TNotesParase::LoadCarvedNotes(const std::string& path) {
  TParserNotes notes(path);
  TParserNoteBody bodies(path);
  const TDateTime now = Now();
  std::unordered_multimap<std::int64_t, std::size_t> bodies_by_owner;
  for (std::size_t i = 0; i < bodies.Records().size(); ++i) {
    const TNoteBodyRecord& body = bodies.Records()[i];
    if (body.Owner > 0) bodies_by_owner.emplace(body.Owner, i);
  }
  // A carved note shows its own dates when they are there, else the time of the scan.
  const auto set_dates = [&](TNotesObject& note, const TNoteRecord* record) {
    note.LocalCreationDate = now;
    note.LocalModificationDate = now;
    if (record == nullptr) return;
    TNotesObject dated;
    if (IsPlausibleAppleTime(record->CreationDate)) dated.CreationDate = record->CreationDate;
    if (IsPlausibleAppleTime(record->ModificationDate)) dated.ModificationDate = record->ModificationDate;
    ConvertNoteDates(dated);
    if (dated.CreationDate != 0) {
      note.CreationDate = dated.CreationDate;
      note.LocalCreationDate = dated.LocalCreationDate;
    }
    if (dated.ModificationDate != 0) {
      note.ModificationDate = dated.ModificationDate;
      note.LocalModificationDate = dated.LocalModificationDate;
    }
  };

  for (const TNoteRecord& record : notes.Records()) {
    const std::string& title = record.Title;
    const std::string& author = record.Author;
    const bool has_title = !HtmlToPlainText(title).empty();
    bool matched = false;
    // Bodies join their note only by a row id the engine read for sure: a body never lands
    // under another note's title.
    if (record.RowId > 0) {
      const auto [first, last] = bodies_by_owner.equal_range(record.RowId);
      std::vector<std::size_t> matches;
      for (auto it = first; it != last; ++it) matches.push_back(it->second);
      std::sort(matches.begin(), matches.end());
      for (const std::size_t index : matches) {
        TNoteBodyRecord& body = bodies.Records()[index];
        if (body.Used) continue;
        matched = true;
        if (has_title || (!HtmlToPlainText(body.Content).empty() && !NoteExists(title, body.Content))) {
          auto note = NewDeletedNote(author, title, body.Content);
          set_dates(*note, &record);
          PushTop(std::move(note));
        }
        body.Used = true;
      }
    }
    if (!matched && has_title && !NoteExists(title, title)) {
      auto note = NewDeletedNote(author, title, title);
      set_dates(*note, &record);
      PushTop(std::move(note));
    }
  }

  // Bodies whose note was not found: each line of their text becomes a note.
  std::vector<std::string> lines;
  for (const TNoteBodyRecord& body : bodies.Records()) {
    if (body.Used || body.Content.empty() || NoteExists(body.Content, body.Content)) continue;
    lines.clear();
    SplitTextLines(body.Content, lines);
    for (const std::string& line : lines) {
      if (HtmlToPlainText(line).empty()) continue;
      auto note = NewDeletedNote("", line, line);
      set_dates(*note, nullptr);
      PushTop(std::move(note));
    }
  }
  FlushTop();
}
