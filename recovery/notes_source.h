#pragma once
// The notes of a backup: the live notes of the old notes database (notes.sqlite), the notes
// of the newer note store (NoteStore.sqlite, with those the device keeps as recently
// deleted), and the deleted notes carved out of the old database's free space.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/tobject.h"
#include "recovery/database_damage.h"
#include "recovery/note_store_body.h"
#include "recovery/note_text.h"

class TLiveTableReader;
class TParserNotes;
class TParserNoteBody;

class TNotesObject : public TObject {
 public:
  std::string Author;
  std::string Content;  // the note's text (HTML for the old database)
  std::int32_t ContentType = 0;
  // Seconds since 2001-01-01 as read; when not 0, replaced by its date-time value in UTC.
  double CreationDate = 0;
  TDateTime LocalCreationDate = 0;      // local standard time
  TDateTime LocalModificationDate = 0;  // local standard time: the date shown and exported
  double ModificationDate = 0;          // seconds since 2001-01-01 as read
  std::string Title;
  bool Deleted = false;  // recovered from free space, or kept by the device as recently deleted
  bool Checked = false;  // the notes page's check mark
  // A note whose store gives no modification date (NULL or 0, or no calendar date), or one
  // recovered from free space whose record gives none (its bytes are gone, or hold no time these
  // devices can have written; its local dates are then the time of the scan): no date is shown
  // or saved for it.
  bool DateUnknown = false;
  // A note of the note store: Content and Title are plain text, lines separated by line feeds,
  // and each object of the text stands there as U+FFFC, described by Objects in the order they
  // stand (an object beyond them is not known). The old database's notes hold HTML.
  bool PlainText = false;
  std::vector<TNoteObject> Objects;
  // A note of the note store locked with a password: its title is kept in the clear, its text
  // only encrypted, so Content is empty and the note shows the word that says it is locked.
  bool Locked = false;
};

using TNotesList = std::vector<std::unique_ptr<TNotesObject>>;

class TNotesParase : public TObject {
 public:
  // Clears the list and loads it from the old notes database at `path` and the note store at
  // `store_path` (backup files; either may be missing: a device keeps the one, the other or
  // both, by the systems it ran), and the old database's free space. The result is the number
  // of notes in the list after the old database's live notes (0 when that database is missing
  // or has no table znote; the note store is read all the same). A damaged database is read as
  // far as its pages allow (Damage() says so); other errors of the old database reach the
  // caller.
  int LoadFromFile(const std::string& path, const std::string& store_path);

  TNotesList& Notes() { return notes_; }
  const TNotesList& Notes() const { return notes_; }
  int GetCount() const { return static_cast<int>(notes_.size()); }
  // Set when a database was damaged: the notes listed are what its readable pages hold.
  const TDatabaseDamage& Damage() const { return damage_; }

 private:
  struct TNoteKeyHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const;
  };

  bool NoteExists(const std::string& title, const std::string& content) const;
  void ConvertNoteDates(TNotesObject& note) const;
  // Appends a note, or puts it on top of the list (see FlushTop).
  void Append(std::unique_ptr<TNotesObject> note);
  void PushTop(std::unique_ptr<TNotesObject> note);
  // Moves the notes pushed on top into the list: the last one pushed first.
  void FlushTop();
  int LoadOldDatabase(TLiveTableReader& reader, TParserNotes& carved_notes, TParserNoteBody& carved_bodies);
  void LoadNoteStore(const std::string& path);
  void LoadCarvedNotes(TParserNotes& notes, TParserNoteBody& bodies);

  TNotesList notes_;
  TNotesList top_;
  std::unordered_set<std::pair<std::string, std::string>, TNoteKeyHash> keys_;
  int bias_minutes_ = 0;
  TDatabaseDamage damage_;
};

// A note's creation and modification times as Unix seconds (UTC), as they were found; 0 for a
// time that is not known (a carved note whose record gives none).
std::int64_t NoteCreationUnixTime(const TNotesObject& note);
std::int64_t NoteModificationUnixTime(const TNotesObject& note);

// A note's title and text as the notes page and "Notes.html" show them. A note of the old
// database: HtmlToPlainText of its HTML, as ever. A note of the note store: its text as
// NoteStoreShownText makes it, lines kept ("\n"); its title on one line (a line break is a
// blank), its objects resolved as the text's first ones (the title is the text's first line).
// A locked note's text is the word for it; a note whose text is gone has none.
std::string NoteShownTitle(const TNotesObject& note, const TNoteObjectWords& words = {});
std::string NoteShownText(const TNotesObject& note, const TNoteObjectWords& words = {});

// The time zone's bias in minutes outside daylight saving (UTC = local time + bias).
int GetTimeZoneBias();
