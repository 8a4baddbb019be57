#include "recovery/notes_source.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_text.h"
#include "recovery/data_category.h"
#include "recovery/live_table.h"
#include "recovery/parser_notes.h"
#include "recovery/scan_database.h"
#include "recovery/source_helpers.h"

namespace {

// The columns read, with their places in the tables' layouts (for a damaged file whose schema
// cannot be read).
constexpr TLiveColumn kNoteColumns[] = {{"Z_PK", TLiveColumn::kRowIdColumn}, {"ZAUTHOR", 15},
                                        {"ZTITLE", 19},                      {"ZCREATIONDATE", 13},
                                        {"ZMODIFICATIONDATE", 14},           {"ZCONTENTTYPE", 4}};
constexpr TLiveColumn kNoteBodyColumns[] = {{"ZOWNER", 3}, {"ZCONTENT", 4}};
constexpr TLiveColumn kPrimaryKeyColumns[] = {{"Z_ENT", 0}, {"Z_NAME", 1}};
// The note store's objects. A note's title and creation date lie in the column that the store's
// layout gave that attribute of the note entity: the objects of every entity share the table,
// and each entity with such an attribute has a column of its own, numbered as they came (ZTITLE1
// and ZCREATIONDATE1 on iOS 11 to 14, ZCREATIONDATE3 from iOS 15, ZCREATIONDATE before iOS 11).
// A table has some of them, and a note's row fills one: the first filled in the order below is
// taken. The layout places are those of the older stores, for a file whose schema cannot be read.
constexpr int kNoLayoutPlace = 1 << 20;  // beyond any record: such a column reads NULL there
constexpr std::size_t kFirstTitleColumn = 5, kTitleColumns = 3;
constexpr std::size_t kFirstCreationColumn = kFirstTitleColumn + kTitleColumns, kCreationColumns = 4;
constexpr TLiveColumn kStoreObjectColumns[] = {{"Z_PK", TLiveColumn::kRowIdColumn},
                                               {"Z_ENT", 1},
                                               {"ZMARKEDFORDELETION", 3},
                                               {"ZMODIFICATIONDATE1", 7},
                                               {"ZNOTEDATA", 4},
                                               {"ZTITLE1", 9, true},
                                               {"ZTITLE", kNoLayoutPlace, true},
                                               {"ZTITLE2", kNoLayoutPlace, true},
                                               {"ZCREATIONDATE3", kNoLayoutPlace, true},
                                               {"ZCREATIONDATE2", kNoLayoutPlace, true},
                                               {"ZCREATIONDATE1", kNoLayoutPlace, true},
                                               {"ZCREATIONDATE", 6, true},
                                               // A note's folder, and a folder's type.
                                               {"ZFOLDER", 5, true},
                                               {"ZFOLDERTYPE", kNoLayoutPlace, true},
                                               // The objects of the notes' texts: an attachment
                                               // (ZNOTE, ZTYPEUTI) or an inline attachment
                                               // (ZNOTE1, ZTYPEUTI1, its text ZALTTEXT).
                                               {"ZIDENTIFIER", 8, true},
                                               {"ZNOTE", kNoLayoutPlace, true},
                                               {"ZNOTE1", kNoLayoutPlace, true},
                                               {"ZTYPEUTI", kNoLayoutPlace, true},
                                               {"ZTYPEUTI1", kNoLayoutPlace, true},
                                               {"ZALTTEXT", kNoLayoutPlace, true},
                                               // A note locked with a password (its text is
                                               // encrypted).
                                               {"ZISPASSWORDPROTECTED", kNoLayoutPlace, true}};
static_assert(std::size(kStoreObjectColumns) == kFirstCreationColumn + kCreationColumns + 9);
constexpr int kFolderColumn = 12, kFolderTypeColumn = 13, kIdentifierColumn = 14;
constexpr int kAttachmentNoteColumn = 15, kInlineNoteColumn = 16, kAttachmentTypeColumn = 17, kInlineTypeColumn = 18,
              kAltTextColumn = 19, kPasswordProtectedColumn = 20;
// The type of the folder "Recently Deleted": the notes the user deleted, kept for a while.
constexpr std::int64_t kRecentlyDeletedFolderType = 1;
constexpr TLiveColumn kNoteDataColumns[] = {{"Z_PK", TLiveColumn::kRowIdColumn}, {"ZDATA", 4}};

// The first of `count` columns from `first` on that the row fills ("" when none does).
std::string FirstFilled(const TLiveRow& row, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    const int index = static_cast<int>(i);
    if (row.FieldIsNull(index)) continue;
    std::string value = row.FieldAsString(index);
    if (!Trim(value).empty()) return value;
  }
  return {};
}

// The carved columns of the note table that hold its dates.
constexpr int kCreationColumn = 13;
constexpr int kModificationColumn = 14;

// A carved date column is used when its bytes are there and it holds a time these devices
// can have written.
bool IsKnownTime(const TNoteRecord& record, int column, double seconds) {
  return (record.UnknownColumns & (std::uint64_t{1} << column)) == 0 && IsPlausibleRecordTime(seconds);
}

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

// An object row of the note store: an attachment or an inline attachment of a note's text.
struct TStoreObjectRow {
  std::int64_t key = 0;   // Z_PK
  std::int64_t note = 0;  // the note's Z_PK
  std::string type_uti;
  TSharedText text;  // an inline attachment's ZALTTEXT, shared by the objects that name it
};

// The object rows, by identifier and by note (each note's in row order).
struct TStoreObjectRows {
  std::unordered_map<std::string, std::size_t> by_identifier;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> by_note;
  std::vector<TStoreObjectRow> rows;

  void Add(const TLiveRow& row) {
    const bool inline_text = !row.FieldIsNull(kInlineTypeColumn);
    const int type_column = inline_text ? kInlineTypeColumn : kAttachmentTypeColumn;
    if (row.FieldIsNull(type_column)) return;  // no object of a note's text
    TStoreObjectRow object;
    object.key = row.FieldAsInteger(0);
    object.note = LiveInteger(row, inline_text ? kInlineNoteColumn : kAttachmentNoteColumn, 0);
    object.type_uti = Trim(LiveText(row, type_column));
    if (inline_text) object.text = LiveText(row, kAltTextColumn);
    const std::string identifier = Trim(LiveText(row, kIdentifierColumn));
    if (!identifier.empty()) by_identifier.emplace(identifier, rows.size());
    if (object.note > 0) by_note[object.note].push_back(rows.size());
    rows.push_back(std::move(object));
  }

  TNoteObject ObjectOf(const TStoreObjectRow* row, const std::string& type_uti) const {
    TNoteObject object;
    object.Kind = NoteObjectKindOf(!type_uti.empty() ? type_uti : row != nullptr ? row->type_uti : std::string());
    if (object.Kind == TNoteObjectKind::Text && row != nullptr) object.Text = row->text;
    return object;
  }

  // The objects of a note's text, in the order they stand there: by the attachment infos of its
  // attribute runs, each found by its identifier; a text without them takes the note's object
  // rows in the order they were made.
  std::vector<TNoteObject> ObjectsOf(std::int64_t note, const TNoteStoreDocument& document) const {
    std::vector<TNoteObject> objects;
    if (!document.Attachments.empty()) {
      for (const TNoteStoreAttachment& attachment : document.Attachments) {
        const auto it = by_identifier.find(attachment.Identifier);
        objects.push_back(ObjectOf(it != by_identifier.end() ? &rows[it->second] : nullptr, attachment.TypeUti));
      }
      return objects;
    }
    if (const auto it = by_note.find(note); it != by_note.end()) {
      std::vector<const TStoreObjectRow*> own;
      for (const std::size_t index : it->second) own.push_back(&rows[index]);
      std::stable_sort(own.begin(), own.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
      for (const TStoreObjectRow* row : own) objects.push_back(ObjectOf(row, {}));
    }
    return objects;
  }
};

// Whether a note store's text holds nothing to show.
bool HoldsNoText(const std::string& text) { return Trim(StripControlCharacters(text)).empty(); }

}  // namespace

int GetTimeZoneBias() { return TimeZoneBaseBiasMinutes(); }

std::string NoteShownTitle(const TNotesObject& note, const TNoteObjectWords& words) {
  if (!note.PlainText) return HtmlToPlainText(note.Title);
  std::string title = NoteStoreShownText(note.Title, note.Objects, words);
  std::replace(title.begin(), title.end(), '\n', ' ');
  return title;
}

std::string NoteShownText(const TNotesObject& note, const TNoteObjectWords& words) {
  if (note.Locked) return words.Locked;
  if (!note.PlainText) return HtmlToPlainText(note.Content);
  return NoteStoreShownText(note.Content, note.Objects, words);
}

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
  // A date the store does not have (NULL reads as 0) or one beyond any calendar is unknown:
  // shown and saved as none.
  TDateTime utc = 0;
  if (note.ModificationDate != 0 && WholeSecondsToDateTime(note.ModificationDate, kAppleEpochUnixSeconds, utc)) {
    note.LocalModificationDate = utc - shift;
  } else {
    note.DateUnknown = true;
  }
}

std::int64_t NoteCreationUnixTime(const TNotesObject& note) {
  // Once read, a known creation date holds its date-time in UTC.
  return note.CreationDate != 0 ? DateTimeToUnix(note.CreationDate) : 0;
}

std::int64_t NoteModificationUnixTime(const TNotesObject& note) {
  // The modification date keeps the seconds since 2001 as read; known when its date-time is.
  TDateTime utc = 0;
  if (note.ModificationDate == 0 || !WholeSecondsToDateTime(note.ModificationDate, kAppleEpochUnixSeconds, utc)) return 0;
  return DateTimeToUnix(utc);
}

int TNotesParase::LoadFromFile(const std::string& path, const std::string& store_path) {
  notes_.clear();
  top_.clear();
  keys_.clear();
  bias_minutes_ = GetTimeZoneBias();
  damage_ = {};
  // The carvers go first: in a damaged file they know the tables' pages that the live notes
  // are read from.
  std::unique_ptr<TParserNotes> carved_notes;
  std::unique_ptr<TParserNoteBody> carved_bodies;
  int result = 0;
  if (FileExists(path)) {
    TLiveTableReader reader(path);
    if (reader.HasTable("znote")) {
      carved_notes = std::make_unique<TParserNotes>(path);
      carved_bodies = std::make_unique<TParserNoteBody>(path);
      result = LoadOldDatabase(reader, *carved_notes, *carved_bodies);
    }
    damage_.Merge(reader.Damage);
  }
  // Devices that never ran an older system keep their notes only in the note store.
  LoadNoteStore(store_path);
  if (carved_notes) LoadCarvedNotes(*carved_notes, *carved_bodies);
  return result;
}

int TNotesParase::LoadOldDatabase(TLiveTableReader& reader, TParserNotes& carved_notes,
                                  TParserNoteBody& carved_bodies) {
  // The notes, each with its bodies (a note without one once, with no content): the rows of
  // "znote left join znotebody on z_pk = zowner".
  struct TOldNote {
    std::int64_t key;
    std::string author, title, created, modified, content_type;
  };
  std::vector<TOldNote> notes;
  std::unordered_map<std::int64_t, std::vector<std::string>> bodies;  // by owner, in table order
  reader.Read(
      "znote", kNoteColumns,
      [&](const TLiveRow& row) {
        notes.push_back({row.FieldAsInteger(0), row.FieldAsString(1), row.FieldAsString(2), row.FieldAsString(3),
                         row.FieldAsString(4), row.FieldAsString(5)});
      },
      {}, carved_notes.Engine());
  reader.Read(
      "znotebody", kNoteBodyColumns,
      [&](const TLiveRow& row) {
        if (!row.FieldIsNull(0)) bodies[row.FieldAsInteger(0)].push_back(row.FieldAsString(1));
      },
      {}, carved_bodies.Engine());
  std::vector<const std::string*> contents;
  for (const TOldNote& old : notes) {
    contents.clear();
    if (const auto it = bodies.find(old.key); it != bodies.end())
      for (const std::string& body : it->second) contents.push_back(&body);
    static const std::string kNoContent;
    if (contents.empty()) contents.push_back(&kNoContent);
    for (const std::string* body : contents) {
      const std::string content = Trim(*body);
      const std::string title = Trim(old.title);
      if (HtmlToPlainText(title).empty() && HtmlToPlainText(content).empty()) continue;
      auto note = std::make_unique<TNotesObject>();
      note->Author = Trim(old.author);
      note->Content = content;
      note->Title = title;
      note->ContentType = StrToIntDef(Trim(old.content_type), 1);
      note->CreationDate = StrToFloatDef(Trim(old.created), 0);
      note->ModificationDate = StrToFloatDef(Trim(old.modified), 0);
      ConvertNoteDates(*note);
      Append(std::move(note));
    }
  }
  return GetCount();
}

void TNotesParase::LoadNoteStore(const std::string& path) {
  if (!FileExists(path)) return;
  try {
    TLiveTableReader reader(path);
    // The note entity's number as Z_PRIMARYKEY holds it; a value that is no whole number
    // selects no note.
    std::optional<std::int64_t> note_entity;
    reader.Read("Z_PRIMARYKEY", kPrimaryKeyColumns, [&](const TLiveRow& row) {
      if (note_entity || row.FieldAsString(1) != "ICNote") return;
      note_entity = row.FieldType(0) == TSQLiteFieldType::Integer ? row.FieldAsInteger(0)
                                                                  : StrToInt64Def(Trim(row.FieldAsString(0)), -1);
    });
    if (!note_entity || *note_entity < 0) {
      damage_.Merge(reader.Damage);
      FlushTop();
      return;
    }
    // The notes of that entity with their data, newest change first: "... left join ZICNOTEDATA
    // on ZNOTEDATA = Z_PK where Z_ENT = entity order by ZMODIFICATIONDATE1 desc". The same rows
    // give the folders "Recently Deleted" and the objects of the notes' texts.
    struct TStoreNote {
      std::int64_t key = 0;
      std::string marked, created, modified, title;
      double order = 0;
      std::int64_t data = 0;
      bool has_data = false;
      std::optional<std::int64_t> folder;
      bool locked = false;
    };
    std::vector<TStoreNote> notes;
    std::unordered_set<std::int64_t> recently_deleted;
    TStoreObjectRows objects;
    reader.Read("ZICCLOUDSYNCINGOBJECT", kStoreObjectColumns, [&](const TLiveRow& row) {
      if (!row.FieldIsNull(kFolderTypeColumn) && LiveInteger(row, kFolderTypeColumn, -1) == kRecentlyDeletedFolderType)
        recently_deleted.insert(row.FieldAsInteger(0));
      if (row.FieldType(1) == TSQLiteFieldType::Null || LiveInteger(row, 1, -1) != *note_entity) {
        objects.Add(row);
        return;
      }
      TStoreNote note{row.FieldAsInteger(0),
                      row.FieldAsString(2),
                      FirstFilled(row, kFirstCreationColumn, kCreationColumns),
                      row.FieldAsString(3),
                      FirstFilled(row, kFirstTitleColumn, kTitleColumns),
                      LiveReal(row, 3, -1e300),
                      row.FieldAsInteger(4),
                      !row.FieldIsNull(4),
                      std::nullopt};
      if (!row.FieldIsNull(kFolderColumn)) note.folder = LiveInteger(row, kFolderColumn, 0);
      note.locked = LiveInteger(row, kPasswordProtectedColumn, 0) != 0;
      notes.push_back(std::move(note));
    });
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TStoreNote& a, const TStoreNote& b) { return a.order > b.order; });
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> data;
    std::unordered_set<std::int64_t> wanted;
    // A locked note's data is encrypted: it is not read.
    for (const TStoreNote& note : notes)
      if (note.has_data && !note.locked) wanted.insert(note.data);
    reader.Read("ZICNOTEDATA", kNoteDataColumns, [&](const TLiveRow& row) {
      const std::int64_t key = row.FieldAsInteger(0);
      if (wanted.count(key) != 0 && row.FieldType(1) == TSQLiteFieldType::Blob) data.emplace(key, row.FieldAsBlob(1));
    });
    damage_.Merge(reader.Damage);
    for (const TStoreNote& stored : notes) {
      TNoteStoreDocument document;
      if (stored.has_data) {
        const auto it = data.find(stored.data);
        if (it != data.end()) document = DecodeNoteStoreDocument(it->second);
      }
      const std::string& text = document.Text;
      const std::string title = Trim(stored.title);
      // A locked note is listed even without a title: it is there, only its text is not known.
      if (!stored.locked && HoldsNoText(title) && HoldsNoText(text)) continue;
      auto note = std::make_unique<TNotesObject>();
      // A note whose text is gone (no data, or data that holds none) keeps its title alone: the
      // title never stands in as its text.
      note->Content = text;
      note->Title = title.empty() ? text : title;
      note->Locked = stored.locked;
      note->ContentType = 1;
      note->PlainText = true;
      note->Objects = objects.ObjectsOf(stored.key, document);
      note->CreationDate = StrToFloatDef(Trim(stored.created), 0);
      note->ModificationDate = StrToFloatDef(Trim(stored.modified), 0);
      ConvertNoteDates(*note);
      // Notes the user deleted: the device keeps them for a while in the folder "Recently
      // Deleted" (older systems mark them for deletion, newer ones know them by the folder).
      note->Deleted = stored.marked == "1" || (stored.folder && recently_deleted.count(*stored.folder) != 0);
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

void TNotesParase::LoadCarvedNotes(TParserNotes& notes, TParserNoteBody& bodies) {
  damage_.Merge(notes.Damage());
  damage_.Merge(bodies.Damage());
  const TDateTime now = Now();
  std::unordered_multimap<std::int64_t, std::size_t> bodies_by_owner;
  for (std::size_t i = 0; i < bodies.Records().size(); ++i) {
    const TNoteBodyRecord& body = bodies.Records()[i];
    if (body.Owner > 0) bodies_by_owner.emplace(body.Owner, i);
  }
  // A carved note shows its own dates when they are there; else its local dates are the time
  // of the scan, and it says that its date is unknown.
  const auto set_dates = [&](TNotesObject& note, const TNoteRecord* record) {
    note.LocalCreationDate = now;
    note.LocalModificationDate = now;
    note.DateUnknown = true;
    if (record == nullptr) return;
    TNotesObject dated;
    if (IsKnownTime(*record, kCreationColumn, record->CreationDate)) dated.CreationDate = record->CreationDate;
    if (IsKnownTime(*record, kModificationColumn, record->ModificationDate))
      dated.ModificationDate = record->ModificationDate;
    ConvertNoteDates(dated);
    if (dated.CreationDate != 0) {
      note.CreationDate = dated.CreationDate;
      note.LocalCreationDate = dated.LocalCreationDate;
    }
    if (dated.ModificationDate != 0) {
      note.ModificationDate = dated.ModificationDate;
      note.LocalModificationDate = dated.LocalModificationDate;
      note.DateUnknown = false;
    }
  };

  // A body whose content is no text holds nothing to show: it joins its note without one.
  // What was written over a body's tail after its note was deleted is no part of its text.
  for (TNoteBodyRecord& body : bodies.Records()) {
    body.Content = WithoutOverwrittenTail(body.Content);
    KeepReadableTexts({&body.Content});
  }
  for (const TNoteRecord& record : notes.Records()) {
    std::string title = record.Title;
    std::string author = record.Author;
    // A note record whose texts are no text was read out of bytes that held none: neither it
    // nor its row id (which its bodies would join) can be trusted.
    if (!KeepReadableTexts({&title, &author})) continue;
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
    // A note whose body is gone keeps its title alone (not when a note of that title without a
    // text, or of one line, is there).
    if (!matched && has_title && !NoteExists(title, {}) && !NoteExists(title, title)) {
      auto note = NewDeletedNote(author, title, {});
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
      if (HtmlToPlainText(line).empty() || !ReadsAsText(line)) continue;
      auto note = NewDeletedNote("", line, line);
      set_dates(*note, nullptr);
      PushTop(std::move(note));
    }
  }
  FlushTop();
}
