// The notes source: note text helpers, note-store bodies, and the whole load against the
// generated notes databases (live notes once, deleted ones recovered with their own bodies,
// the note store's bodies inflated, nothing live marked deleted).
#include "recovery/notes_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/data_category.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/fixture_media.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Where the two note databases lie in a backup-like folder.
struct TNotePaths {
  std::string old_database;
  std::string store;
};

// Copies the generated databases into a backup-like folder: flat (Manifest.mbdb) or in
// subfolders named by the first two characters (Manifest.db), each only when asked for.
TNotePaths PlaceNotes(const std::string& folder, bool subfolders, bool with_old_database = true,
                      bool with_store = true) {
  const auto target = [&](const std::string& id) { return folder + (subfolders ? id.substr(0, 2) + "/" : "") + id; };
  const auto place = [&](const std::string& source, const std::string& id) {
    ForceDirectories(ExtractFilePath(target(id)));
    std::filesystem::copy_file(source, target(id));
  };
  if (with_store) place(PersonalFixture("notestore").path, SourceOf(dcNotes).CompanionFileId);
  if (with_old_database) place(PersonalFixture("notes").path, SourceOf(dcNotes).FileId);
  return {target(SourceOf(dcNotes).FileId), target(SourceOf(dcNotes).CompanionFileId)};
}

// A note store of its own: one note (entity 9) and one folder, with Z_PRIMARYKEY's entity
// column untyped so that it can hold a text.
std::string MakeSmallNoteStore(const std::string& path, const TFixtureValue& note_entity,
                               const TFixtureValue& marked_for_deletion) {
  TFixtureDb db(path);
  db.Exec("CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)");
  db.Exec("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
          "ZMARKEDFORDELETION, ZNOTEDATA INTEGER, ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE1 TIMESTAMP, "
          "ZTITLE1 VARCHAR)");
  db.Exec("CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER, ZDATA BLOB)");
  db.Insert("Z_PRIMARYKEY", {std::int64_t{7}, std::string("ICFolder"), std::int64_t{1}, std::int64_t{0}});
  db.Insert("Z_PRIMARYKEY", {note_entity, std::string("ICNote"), std::int64_t{1}, std::int64_t{0}});
  db.Insert("ZICCLOUDSYNCINGOBJECT", {std::monostate{}, std::int64_t{9}, std::int64_t{1}, marked_for_deletion,
                                      std::int64_t{1}, 600000000.5, 600000100.5, std::string("The note")});
  db.Insert("ZICCLOUDSYNCINGOBJECT", {std::monostate{}, std::int64_t{7}, std::int64_t{1}, std::int64_t{0},
                                      std::monostate{}, 600000000.5, 600000100.5, std::string("A folder")});
  db.Insert("ZICNOTEDATA", {std::monostate{}, std::int64_t{12}, std::int64_t{1}, std::int64_t{1},
                            MakeNoteStoreBody("The note's text")});
  return path;
}

std::string MakeOldNotes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& notes) {
  TFixtureDb db(path);
  db.Exec("CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, ZAUTHOR VARCHAR, ZTITLE VARCHAR, ZCREATIONDATE TIMESTAMP, "
          "ZMODIFICATIONDATE TIMESTAMP, ZCONTENTTYPE INTEGER)");
  db.Exec("CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, ZCONTENT VARCHAR)");
  std::int64_t pk = 0;
  for (const auto& [title, content] : notes) {
    ++pk;
    db.Insert("ZNOTE", {std::monostate{}, std::string("me"), title, 600000000.0 + pk, 600000000.0 + pk,
                        std::monostate{}});
    db.Insert("ZNOTEBODY", {std::monostate{}, pk, content});
  }
  return path;
}

}  // namespace

TEST(NoteText, HtmlToPlainText) {
  struct Case {
    const char* html;
    const char* plain;
  };
  const Case cases[] = {
      {"&lt;b&gt;", "<b>"},  // entities are decoded after the tags are removed
      {"a < b", "a < b"},    // no later ">": the "<" stays
      {"a<b>c>d", "ac>d"},
      {"<div>one</div><div>two</div>", "one\rtwo"},
      {"<div class=\"x\">one</div>two", "onetwo"},  // only the bare tag breaks the line
      {"<table><tr><td>a</td></tr></table>b", "ab"},
      {"x<table>y", "x\ry"},
      {"one&nbsp;two", "onetwo"},
      {"line\r\nnext\tend", "linenextend"},
      {"<div><div>x", "x"},
      {"a<div><div>b", "a\rb"},
      {"<DIV>x", "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.html), c.plain) << c.html;
  EXPECT_EQ(HtmlToPlainText(std::string("cut\0here", 8)), "cut");
}

TEST(NoteText, HtmlToPlainLinesKeepsTheLines) {
  struct Case {
    const char* html;
    const char* plain;
  };
  const Case cases[] = {
      {"<div>Body of note N000586</div><div>ideas &lt;and more&gt;</div>", "Body of note N000586\nideas <and more>"},
      {"<div>one</div><div><br></div><div>three</div>", "one\n\nthree"},  // an empty line is one break
      {"one<br>two<BR/>three", "one\ntwo\nthree"},
      {"<p class=\"x\">one</p><p>two</p>", "one\ntwo"},
      {"Store note S000001\nwords\r\nmore\rend", "Store note S000001\nwords\nmore\nend"},
      {"plain\n\nblank line kept", "plain\n\nblank line kept"},
      {"a&nbsp;b &amp; c\x01\x7F", "a b & c"},
      {"a < b", "a < b"},  // no later ">": the "<" stays
      {"<pre>x</pre>", "x"},
      {"  \n<div>x</div>\n ", "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainLines(c.html), c.plain) << c.html;
  EXPECT_EQ(HtmlToPlainLines(std::string("cut\0here", 8)), "cut");
}

TEST(NoteText, NoteStoreTextKeepsItsLinesAndShowsItsObjects) {
  const std::string obj = "\xEF\xBF\xBC";
  const TNoteObject hashtag{TNoteObjectKind::Text, "#travel"};
  const TNoteObject mention{TNoteObjectKind::Text, "@Anna"};
  const TNoteObject table{TNoteObjectKind::Table, ""};
  const TNoteObject drawing{TNoteObjectKind::Drawing, ""};
  const TNoteObject picture{TNoteObjectKind::Attachment, ""};
  struct Case {
    const char* what;
    std::string text;
    std::vector<TNoteObject> objects;
    std::string shown;
  };
  const Case cases[] = {
      {"lines", "This is a note\nIt is not in a folder", {}, "This is a note\nIt is not in a folder"},
      {"a checklist", "A checklist with 3 items\nItem 1\nItem 2\nItem 3", {},
       "A checklist with 3 items\nItem 1\nItem 2\nItem 3"},
      {"an empty line stays", "one\n\nthree", {}, "one\n\nthree"},
      {"other line ends", "a\r\nb\rc\xE2\x80\xA8" "d\xE2\x80\xA9" "e", {}, "a\nb\nc\nd\ne"},
      {"tabs stay, other controls go", "a\tb\x01\x1B[1mc\x7F", {}, "a\tb[1mc"},
      {"a NUL goes without cutting the text", std::string("before\0after", 12), {}, "beforeafter"},
      {"blanks and breaks round the text", "\n  text  \n\n", {}, "text"},
      {"markup is text", "a <b>bold</b> &lt; c", {}, "a <b>bold</b> &lt; c"},
      {"inline texts and a table", "Packing for " + obj + " with " + obj + "\n" + obj + "\nLast line",
       {hashtag, mention, table}, "Packing for #travel with @Anna\n[table]\nLast line"},
      {"a drawing and a picture", "Sketch " + obj + " and photo " + obj, {drawing, picture},
       "Sketch [drawing] and photo [attachment]"},
      {"an object beyond the list", obj + " and " + obj, {hashtag}, "#travel and [attachment]"},
      {"an inline text without text", "x " + obj, {TNoteObject{TNoteObjectKind::Text, " \n"}}, "x [attachment]"},
      {"an inline text on one line", obj, {TNoteObject{TNoteObjectKind::Text, "#two\nlines\x01" + obj}}, "#two lines"},
      {"only an object", obj, {table}, "[table]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteStoreShownText(c.text, c.objects, {}), c.shown) << c.what;
    EXPECT_EQ(NoteStoreShownText(c.text, c.objects, {}).find(obj), std::string::npos) << c.what;
  }
  // The words are the caller's (a language's).
  const TNoteObjectWords german{"[Tabelle]", "[Zeichnung]", "[Anhang]"};
  EXPECT_EQ(NoteStoreShownText(obj + obj + obj + obj, std::vector<TNoteObject>{table, drawing, picture}, german),
            "[Tabelle][Zeichnung][Anhang][Anhang]");
}

// Every appearance of an object's text counts against the note's budget, as its own characters
// do: a text beyond it ends at the last whole character within it, with "…" and the words that
// say it was cut on a line of their own.
TEST(NoteText, TextsBeyondTheirBudgetAreCutAndSaySo) {
  const std::string obj = "\xEF\xBF\xBC";
  const std::string cut = std::string("\xE2\x80\xA6") + "\n" + TNoteObjectWords().Cut;
  const TNoteObject hashtag{TNoteObjectKind::Text, "#travel"};
  const TNoteObject table{TNoteObjectKind::Table, ""};
  struct Case {
    const char* what;
    std::string text;
    std::vector<TNoteObject> objects;
    std::size_t budget;
    std::string shown;
  };
  const Case cases[] = {
      {"a text that fills its budget", "0123456789", {}, 10, "0123456789"},
      {"a text one byte beyond", "0123456789a", {}, 10, "0123456789" + cut},
      {"a line break beyond", "0123456789\nnext", {}, 10, "0123456789" + cut},
      {"a character of two bytes across the end", "\xC3\xA9\xC3\xA9\xC3\xA9", {}, 5, "\xC3\xA9\xC3\xA9" + cut},
      {"an inline text that fits", "ab " + obj, {hashtag}, 10, "ab #travel"},
      {"an inline text cut", "ab " + obj, {hashtag}, 6, "ab #tr" + cut},
      {"an inline text named twice", obj + obj, {hashtag, hashtag}, 10, "#travel#tr" + cut},
      {"a word that does not fit", "ab" + obj, {table}, 6, "ab" + cut},
      {"nothing fits", obj, {hashtag}, 0, cut},
  };
  for (const Case& c : cases) EXPECT_EQ(NoteStoreShownText(c.text, c.objects, {}, c.budget), c.shown) << c.what;

  // Ten thousand runs that all name one inline text of a megabyte: the objects share the text,
  // and the note shows no more than its budget.
  std::vector<TNoteObject> runs(10000, TNoteObject{TNoteObjectKind::Text, std::string(1 << 20, 'x')});
  EXPECT_TRUE(runs.front().Text.SharesWith(runs.back().Text));
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) text += obj;
  const std::string shown = NoteStoreShownText(text, runs, {});
  EXPECT_EQ(shown.size(), kNoteTextBudget + cut.size());
  EXPECT_TRUE(shown.ends_with(cut));
}

TEST(NoteText, ObjectKindsByTheirTypes) {
  struct Case {
    const char* uti;
    TNoteObjectKind kind;
  };
  const Case cases[] = {
      {"com.apple.notes.inlinetextattachment.hashtag", TNoteObjectKind::Text},
      {"com.apple.notes.inlinetextattachment.mention", TNoteObjectKind::Text},
      {"com.apple.notes.inlinetextattachment.link", TNoteObjectKind::Text},
      {"com.apple.notes.table", TNoteObjectKind::Table},
      {"com.apple.notes.table.other", TNoteObjectKind::Attachment},
      {"com.apple.drawing.2", TNoteObjectKind::Drawing},
      {"com.apple.drawing", TNoteObjectKind::Drawing},
      {"com.apple.notes.sketch", TNoteObjectKind::Drawing},
      {"com.apple.paper", TNoteObjectKind::Drawing},
      {"public.jpeg", TNoteObjectKind::Attachment},
      {"com.apple.notes.gallery", TNoteObjectKind::Attachment},
      {"", TNoteObjectKind::Attachment},
  };
  for (const Case& c : cases) EXPECT_EQ(NoteObjectKindOf(c.uti), c.kind) << c.uti;
}

TEST(NoteText, NotesOfTheOldDatabaseShowAsEver) {
  TNotesObject old;
  old.Title = "<b>Shopping</b>";
  old.Content = "<div>milk</div><div>bread &lt;2&gt;</div>";
  EXPECT_EQ(NoteShownTitle(old), HtmlToPlainText(old.Title));
  EXPECT_EQ(NoteShownText(old), HtmlToPlainText(old.Content));
  TNotesObject store;
  store.PlainText = true;
  store.Title = "Trip \xEF\xBF\xBC";
  store.Content = "Trip \xEF\xBF\xBC\nto <Oslo>";
  store.Objects = {{TNoteObjectKind::Text, "#travel"}};
  EXPECT_EQ(NoteShownTitle(store), "Trip #travel");
  EXPECT_EQ(NoteShownText(store), "Trip #travel\nto <Oslo>");
  // A title that is all the text is one line.
  store.Title = store.Content;
  EXPECT_EQ(NoteShownTitle(store), "Trip #travel to <Oslo>");
}

TEST(NoteText, TheOverwrittenTailOfACarvedBodyIsNoPartOfItsText) {
  const struct {
    std::string carved;
    std::string text;
  } cases[] = {
      {"<div>Body</div><div>more &lt;and more&gt;</\x05\xEF\xBF\xBD", "<div>Body</div><div>more &lt;and more&gt;"},
      {"<div>Body</div><div>more</div>\x01\x9F\xFF", "<div>Body</div><div>more</div>"},
      {"<div>Body</div><div>mo\xEF\xB7\x90\x02", "<div>Body</div><div>mo"},  // a noncharacter
      {"<div>Body</div><di\xE2\x80\xA6", "<div>Body</div>\xE2\x80\xA6"},  // cut off by the carve
      {"<div>Body</div>\x03\xE2\x80\xA6", "<div>Body</div>\xE2\x80\xA6"},
      // A whole end stays, broken characters inside the text too, and line breaks and tabs end it.
      {"<div>Body</div>", "<div>Body</div>"},
      {"a \xFF b", "a \xFF b"},
      {"Body\n\t", "Body\n\t"},
      {"2 < 3", "2 < 3"},
      {"\x05\xFF", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutOverwrittenTail(c.carved), c.text) << c.carved;
}

TEST(NoteText, SplitTextLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"line one\nab\nline three", {"line one", "line three"}},
      {"a\rbcd\n", {"a\rbcd"}},  // a carriage return stays inside its line
      {"abcd\nabcd", {"abcd"}},  // the last line only when not there yet
      {"abcd\nabcd\nxy", {"abcd", "abcd"}},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\nx", {}},  // three characters (six bytes) are not enough
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    SplitTextLines(c.text, lines);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(NoteStoreBody, TextsComeOutWhole) {
  const std::string texts[] = {"x", "Short", std::string(200, 'a') + "tail", "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93\nline",
                               std::string(70000, 'z')};
  for (const std::string& text : texts) EXPECT_EQ(DecodeNoteStoreBody(MakeNoteStoreBody(text)), text) << text.size();
  EXPECT_EQ(DecodeNoteStoreBody({}), "");
}

TEST(NoteStoreBody, DamagedBodiesGiveNoText) {
  // Not gzip at all, a gzip header followed by garbage, and invalid UTF-8 inside.
  EXPECT_EQ(DecodeNoteStoreBody(Bytes("plain text, no gzip")), "");
  EXPECT_EQ(DecodeNoteStoreBody(std::vector<std::uint8_t>{0x1F, 0x8B, 0x08, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0, 3, 1, 2}),
            "");
  EXPECT_EQ(DecodeNoteStoreBody(MakeNoteStoreBody("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  // A body that ends early keeps what inflated.
  std::string noisy;
  for (int i = 0; i < 5000; ++i) noisy += static_cast<char>('a' + (i * 7919 % 26));
  std::vector<std::uint8_t> body = MakeNoteStoreBody(noisy + std::to_string(noisy.size()));
  body.resize(body.size() / 2);
  EXPECT_TRUE(InflateGzip(body).has_value());
}

TEST(NoteStoreBody, AttributeRunsNameTheObjectsInOrder) {
  const std::string text = "Trip \xEF\xBF\xBC \xC3\xA9 \xEF\xBF\xBC\n\xEF\xBF\xBC end";
  const std::vector<TFixtureNoteObject> objects = {{"ID-1", "com.apple.notes.inlinetextattachment.hashtag", "#a", true},
                                                   {"ID-2", "com.apple.notes.table", "", false},
                                                   {"ID-3", "", "", false}};
  const TNoteStoreDocument document = DecodeNoteStoreDocument(MakeNoteStoreBody(text, objects));
  EXPECT_EQ(document.Text, text);
  ASSERT_EQ(document.Attachments.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(document.Attachments[i].Identifier, objects[i].identifier);
    EXPECT_EQ(document.Attachments[i].TypeUti, objects[i].type_uti);
  }
  // Runs that name nothing, a body of another shape, no body.
  EXPECT_TRUE(DecodeNoteStoreDocument(MakeNoteStoreBody(text)).Attachments.empty());
  std::string message(11, '\xFF');
  message += "\x12\x05hello";
  const TNoteStoreDocument by_position =
      ReadNoteStoreDocument(Bytes(message + std::string("\x1A\x10\x0A\x04\x08\x00\x10\x00", 8)));
  EXPECT_EQ(by_position.Text, "hello");
  EXPECT_TRUE(by_position.Attachments.empty());
  EXPECT_EQ(DecodeNoteStoreDocument({}).Text, "");
  // A message cut short is read within its bytes.
  const std::string whole = MakeNoteStoreDocument(text, objects);
  const TNoteStoreDocument cut = ReadNoteStoreDocument(Bytes(whole.substr(0, whole.size() - 4)));
  EXPECT_LE(cut.Attachments.size(), 3u);
}

TEST(NoteStoreBody, InflationIsCapped) {
  const std::vector<std::uint8_t> big = GzipBytes(std::string(100000, 'a'));
  EXPECT_FALSE(InflateGzip(big, 99999).has_value());
  ASSERT_TRUE(InflateGzip(big, 100000).has_value());
  EXPECT_EQ(InflateGzip(big, 100000)->size(), 100000u);
  EXPECT_GE(kMaxInflatedNoteBytes, 64u << 20);
}

TEST(NoteStoreBody, BodiesOfAnotherShapeAreReadByPosition) {
  // No protocol-buffers message: the text from offset 12 (after the key 0x12 at 11 and the
  // length), up to the marker; without a marker the last 7 bytes are lost.
  std::string message(11, '\xFF');
  message += '\x12';
  message += '\x05';
  message += "hello";
  const std::string marker("\x1A\x10\x0A\x04\x08\x00\x10\x00", 8);
  EXPECT_EQ(ReadNoteStoreText(Bytes(message + marker + "rest")), "hello");
  EXPECT_EQ(ReadNoteStoreText(Bytes(message + " and more text")), "hello and mo");
  // When byte 11 is not the key, one more byte comes before the length.
  std::string shifted(11, '\xFF');
  shifted += "\x01\x12\x05world";
  EXPECT_EQ(ReadNoteStoreText(Bytes(shifted + marker)), "world");
  // Too short to hold anything, or a length varint that runs off the end.
  EXPECT_EQ(ReadNoteStoreText(Bytes(std::string(11, '\xFF'))), "");
  EXPECT_EQ(ReadNoteStoreText(Bytes(std::string(11, '\xFF') + "\x12\x80\x80")), "");
}

TEST(NotesSource, GeneratedDatabasesOfBothLayouts) {
  const ScopedTimeZone zone("Europe/Berlin");
  const TPersonalFixture& notes = PersonalFixture("notes");
  const TPersonalFixture& store = PersonalFixture("notestore");
  for (const bool subfolders : {false, true}) {
    SCOPED_TRACE(subfolders ? "Manifest.db layout" : "Manifest.mbdb layout");
    const ScopedTempFolder dir;
    TNotesParase source;
    const TNotePaths paths = PlaceNotes(dir.Path(), subfolders);
    const int live_old = source.LoadFromFile(paths.old_database, paths.store);

    int expected_live_old = 0;
    for (const TOracleRow& row : notes.oracle.rows) expected_live_old += row.deleted ? 0 : 1;
    EXPECT_EQ(live_old, expected_live_old);

    std::map<std::string, std::vector<const TNotesObject*>> old_by_marker, store_by_marker;
    bool seen_live = false;
    for (const auto& note : source.Notes()) {
      const TFoundMarker old_marker = FindMarker(note->Title, "note");
      const TFoundMarker store_marker = FindMarker(note->Title, "store");
      if (old_marker.number >= 0) old_by_marker[old_marker.text].push_back(note.get());
      if (store_marker.number >= 0) store_by_marker[store_marker.text].push_back(note.get());
      // Deleted notes (recovered, or kept by the device as recently deleted) stand first.
      if (!note->Deleted) seen_live = true;
      EXPECT_FALSE(note->Deleted && seen_live) << note->Title << " is deleted but stands among the live notes";
      // No note of the old database is live and deleted at once; a carved body stays with its title.
      if (note->Deleted && old_marker.number >= 0) {
        EXPECT_EQ(old_marker.letter, 'D') << note->Title;
        const std::size_t body = note->Content.find("Body of note N");
        if (body != std::string::npos) {
          EXPECT_EQ(std::stoi(note->Content.substr(body + 14, 6)), old_marker.number) << note->Title;
        }
      }
    }

    // The old database: live notes once with their bodies and dates; the deleted ones that
    // survive, recovered.
    for (const TOracleRow& row : notes.oracle.rows) {
      const int n = FindMarker(row.marker, "note").number;
      const auto it = old_by_marker.find(row.marker);
      // Modified one minute after creation; Berlin is an hour ahead of UTC outside summer.
      const double created = 500000000.125 + n * 3637.25;
      const TDateTime modified =
          UnixToDateTime(static_cast<std::int64_t>(created + 60.5) + kAppleEpochUnixSeconds) + 1.0 / 24;
      if (!row.deleted) {
        ASSERT_NE(it, old_by_marker.end()) << row.marker;
        ASSERT_EQ(it->second.size(), 1u) << row.marker;
        const TNotesObject& note = *it->second.front();
        EXPECT_FALSE(note.Deleted);
        EXPECT_EQ(note.Title, FixtureNoteTitle(n, row.marker));
        EXPECT_EQ(note.Content, FixtureNoteBody(n));
        EXPECT_EQ(note.Author, FixtureNoteAuthor(n));
        EXPECT_EQ(note.ContentType, n % 2);
        EXPECT_NEAR(note.LocalModificationDate, modified, 1e-9);
        EXPECT_DOUBLE_EQ(note.ModificationDate, created + 60.5);
      } else if (row.record_intact) {
        ASSERT_NE(it, old_by_marker.end()) << row.marker << " was not recovered";
        for (const TNotesObject* note : it->second) {
          EXPECT_TRUE(note->Deleted);
          EXPECT_EQ(note->Title, FixtureNoteTitle(n, row.marker));
          // Its body (perhaps with an overwritten tail), or no text when the body was lost: its
          // title never stands in for it.
          EXPECT_TRUE(note->Content.substr(0, 30) == FixtureNoteBody(n).substr(0, 30) || note->Content.empty())
              << note->Content;
          // A carved note keeps its own dates.
          EXPECT_NEAR(note->LocalModificationDate, modified, 1e-9) << row.marker;
        }
      }
    }
    // The note store: every live note once with its inflated text; folders and deleted rows
    // never; the rows marked for deletion marked deleted.
    for (const TOracleRow& row : store.oracle.rows) {
      const int n = FindMarker(row.marker, "store").number;
      const auto it = store_by_marker.find(row.marker);
      if (row.deleted || FixtureNoteStoreKind(n) == TNoteStoreRowKind::Folder) {
        EXPECT_EQ(it, store_by_marker.end()) << row.marker;
        continue;
      }
      ASSERT_NE(it, store_by_marker.end()) << row.marker;
      ASSERT_EQ(it->second.size(), 1u) << row.marker;
      const TNotesObject& note = *it->second.front();
      // A note without a body, or with one that holds no text, keeps its title alone.
      EXPECT_EQ(note.Content, FixtureNoteStoreText(n)) << row.marker;
      EXPECT_EQ(note.Title, FixtureNoteStoreTitle(n, row.marker));
      EXPECT_EQ(note.Deleted, FixtureNoteStoreMarkedForDeletion(n)) << row.marker;
    }
  }
}

// The note stores of the layouts from iOS 14 on.
struct TCurrentStore {
  const char* schema;
  TNoteStoreLayout layout;
};
constexpr TCurrentStore kCurrentStores[] = {{"notestore-15", TNoteStoreLayout::Ios15},
                                            {"notestore-newest", TNoteStoreLayout::Newest}};

class CurrentNoteStores : public testing::TestWithParam<TCurrentStore> {
 protected:
  // The store of the layout read alone; its notes by their markers.
  std::map<std::string, const TNotesObject*> ReadStore() {
    source_.LoadFromFile(dir_.Path() + SourceOf(dcNotes).FileId, Store().path);
    std::map<std::string, const TNotesObject*> by_marker;
    for (const auto& note : source_.Notes()) by_marker[FindMarker(note->Title, "store").text] = note.get();
    return by_marker;
  }
  const TPersonalFixture& Store() const { return PersonalFixture(GetParam().schema); }

  const ScopedTempFolder dir_;
  TNotesParase source_;
};
INSTANTIATE_TEST_SUITE_P(Layouts, CurrentNoteStores, testing::ValuesIn(kCurrentStores), [](const auto& info) {
  return info.param.layout == TNoteStoreLayout::Ios15 ? "Ios15" : "Newest";
});

TEST_P(CurrentNoteStores, NoteStoreAlone) {
  // Titles in ZTITLE1, creation dates only in ZCREATIONDATE3 (ZCREATIONDATE and ZCREATIONDATE1
  // are other entities' and empty for notes), and no old notes database beside it.
  const ScopedTimeZone zone("Europe/Berlin");
  const TPersonalFixture& store = PersonalFixture(GetParam().schema);
  const ScopedTempFolder dir;
  TNotesParase source;
  EXPECT_EQ(source.LoadFromFile(dir.Path() + SourceOf(dcNotes).FileId, store.path), 0);
  std::map<std::string, std::vector<const TNotesObject*>> by_marker;
  for (const auto& note : source.Notes()) by_marker[FindMarker(note->Title, "store").text].push_back(note.get());
  int notes = 0;
  for (const TOracleRow& row : store.oracle.rows) {
    const int n = FindMarker(row.marker, "store").number;
    const auto it = by_marker.find(row.marker);
    if (row.deleted || FixtureNoteStoreKind(n) == TNoteStoreRowKind::Folder) {
      EXPECT_EQ(it, by_marker.end()) << row.marker;
      continue;
    }
    ++notes;
    ASSERT_NE(it, by_marker.end()) << row.marker;
    ASSERT_EQ(it->second.size(), 1u) << row.marker;
    const TNotesObject& note = *it->second.front();
    EXPECT_EQ(note.Title, FixtureNoteStoreTitle(n, row.marker));
    const std::int64_t created = static_cast<std::int64_t>(FixtureNoteStoreCreated(n)) + kAppleEpochUnixSeconds;
    EXPECT_EQ(NoteCreationUnixTime(note), created) << row.marker;
    // Berlin is an hour ahead of UTC outside summer.
    EXPECT_NEAR(note.LocalCreationDate, UnixToDateTime(created) + 1.0 / 24, 1e-9) << row.marker;
  }
  EXPECT_EQ(source.GetCount(), notes);
}

TEST_P(CurrentNoteStores, TextsKeepTheirLinesAndObjectsAndRecentlyDeletedNotesAreDeleted) {
  // Multi-line texts, hashtags, a mention, tables, drawings and pictures (named by the bodies'
  // attribute runs, or only by their rows), notes in "Recently Deleted" that keep
  // ZMARKEDFORDELETION 0.
  const TNoteStoreLayout layout = GetParam().layout;
  const std::map<std::string, const TNotesObject*> by_marker = ReadStore();
  int recently_deleted = 0, with_objects = 0, by_rows = 0;
  for (const TOracleRow& row : Store().oracle.rows) {
    const int n = FindMarker(row.marker, "store").number;
    if (row.deleted || FixtureNoteStoreKind(n) != TNoteStoreRowKind::Note) continue;
    const auto it = by_marker.find(row.marker);
    ASSERT_NE(it, by_marker.end()) << row.marker;
    const TNotesObject& note = *it->second;
    SCOPED_TRACE(row.marker);
    EXPECT_TRUE(note.PlainText);
    const bool in_recently_deleted = FixtureNoteStoreRecentlyDeleted(n, layout);
    recently_deleted += in_recently_deleted ? 1 : 0;
    EXPECT_EQ(note.Deleted, FixtureNoteStoreMarkedForDeletion(n) || in_recently_deleted);
    const std::string text = FixtureNoteStoreText(n, layout);
    if (text.empty()) continue;
    EXPECT_EQ(note.Content, text);
    // The lines stay lines: "Store note S000001" and its words are not glued.
    const std::string shown = NoteShownText(note);
    EXPECT_EQ(shown.substr(0, 19), text.substr(0, 19));
    EXPECT_EQ(shown.find("\xEF\xBF\xBC"), std::string::npos);
    if (n % 8 == 1) {
      ++with_objects;
      by_rows += FixtureNoteStoreRunsNameObjects(n) ? 0 : 1;
      EXPECT_NE(shown.find("\nPacking for #travel with @Anna\n[table]\nLast line"), std::string::npos) << shown;
    }
    if (n % 8 == 5) EXPECT_NE(shown.find("\nSketch [drawing] and photo [attachment]"), std::string::npos) << shown;
  }
  EXPECT_GT(recently_deleted, 3);
  EXPECT_GT(with_objects, 10);
  EXPECT_GT(by_rows, 3);
  // Deleted notes (marked, or in "Recently Deleted") stand first.
  bool seen_live = false;
  for (const auto& note : source_.Notes()) {
    if (!note->Deleted) seen_live = true;
    EXPECT_FALSE(note->Deleted && seen_live) << note->Title;
  }
}

TEST_P(CurrentNoteStores, LockedNotesAndNotesWhoseTextIsGoneKeepTheirTitlesAlone) {
  // A locked note: its title in the clear, its text encrypted, shown as the word for it. A note
  // whose data is gone (none named, the row gone, a row without ZDATA, bytes that are no gzip):
  // its title, no text. The title never stands in as the text.
  const TNoteStoreLayout layout = GetParam().layout;
  const std::map<std::string, const TNotesObject*> by_marker = ReadStore();
  std::map<TNoteStoreBody, int> seen;
  int gone_in_recently_deleted = 0;
  const TNoteObjectWords words{"[Tabelle]", "[Zeichnung]", "[Anhang]", "[gesperrt]"};
  for (const TOracleRow& row : Store().oracle.rows) {
    const int n = FindMarker(row.marker, "store").number;
    if (row.deleted || FixtureNoteStoreKind(n) != TNoteStoreRowKind::Note) continue;
    SCOPED_TRACE(row.marker);
    const auto it = by_marker.find(row.marker);
    ASSERT_NE(it, by_marker.end());
    const TNotesObject& note = *it->second;
    const TNoteStoreBody body = FixtureNoteStoreBody(n, layout);
    ++seen[body];
    EXPECT_EQ(note.Title, FixtureNoteStoreTitle(n, row.marker));
    EXPECT_EQ(note.Locked, body == TNoteStoreBody::Locked);
    if (body == TNoteStoreBody::Text) continue;
    EXPECT_EQ(note.Content, "");
    EXPECT_EQ(NoteShownText(note, words), body == TNoteStoreBody::Locked ? "[gesperrt]" : "");
    EXPECT_EQ(NoteShownTitle(note, words), note.Title);
    if (body == TNoteStoreBody::DataGone && note.Deleted) ++gone_in_recently_deleted;
  }
  for (const TNoteStoreBody body : {TNoteStoreBody::Locked, TNoteStoreBody::NoData, TNoteStoreBody::DataGone,
                                    TNoteStoreBody::DataEmpty, TNoteStoreBody::Damaged})
    EXPECT_GE(seen[body], 3) << static_cast<int>(body);
  EXPECT_GE(gone_in_recently_deleted, 3) << "notes of \"Recently Deleted\" whose data is gone";
  // A locked note's encrypted data is no text that could be read, and nothing is said missing.
  EXPECT_FALSE(source_.Damage().Damaged);
}

TEST(NotesSource, NotesInTheFolderRecentlyDeletedAreDeleted) {
  // A note's folder by ZFOLDER; "Recently Deleted" by its ZFOLDERTYPE 1, in any layout that
  // has the column.
  struct Case {
    const char* what;
    bool folder_type_column;
    TFixtureValue folder_type;
    TFixtureValue note_folder;
    std::int64_t marked;
    bool deleted;
  };
  const Case cases[] = {
      {"in Recently Deleted, not marked", true, std::int64_t{1}, std::int64_t{2}, 0, true},
      {"in Recently Deleted and marked", true, std::int64_t{1}, std::int64_t{2}, 1, true},
      {"in an ordinary folder", true, std::int64_t{0}, std::int64_t{2}, 0, false},
      {"in an ordinary folder, marked", true, std::int64_t{0}, std::int64_t{2}, 1, true},
      {"in no folder", true, std::int64_t{1}, std::monostate{}, 0, false},
      {"in a folder that is not there", true, std::int64_t{1}, std::int64_t{77}, 0, false},
      {"the type as text", true, std::string("1"), std::int64_t{2}, 0, true},
      {"a layout without folder types", false, std::monostate{}, std::int64_t{2}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder dir;
    const std::string path = dir.Path() + SourceOf(dcNotes).CompanionFileId;
    {
      TFixtureDb db(path);
      db.Exec("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)");
      db.Exec("INSERT INTO Z_PRIMARYKEY VALUES (7, 'ICFolder', 1, 0), (9, 'ICNote', 1, 0)");
      db.Exec(std::string("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
                          "ZMARKEDFORDELETION INTEGER, ZNOTEDATA INTEGER, ZFOLDER INTEGER, ZMODIFICATIONDATE1 "
                          "TIMESTAMP, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR") +
              (c.folder_type_column ? ", ZFOLDERTYPE)" : ")"));
      db.Exec("CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, ZDATA BLOB)");
      const auto object = [&](std::vector<TFixtureValue> values, const TFixtureValue& type) {
        if (c.folder_type_column) values.push_back(type);
        db.Insert("ZICCLOUDSYNCINGOBJECT", values);
      };
      object({std::int64_t{1}, std::int64_t{7}, std::int64_t{0}, std::monostate{}, std::monostate{}, 600000000.5,
              std::monostate{}, std::string("Notes")},
             std::int64_t{0});
      object({std::int64_t{2}, std::int64_t{7}, std::int64_t{0}, std::monostate{}, std::monostate{}, 600000000.5,
              std::monostate{}, std::string("Recently Deleted")},
             c.folder_type);
      object({std::int64_t{3}, std::int64_t{9}, c.marked, std::int64_t{1}, c.note_folder, 600000100.5,
              std::string("Groceries"), std::monostate{}},
             std::monostate{});
      db.Insert("ZICNOTEDATA", {std::int64_t{1}, MakeNoteStoreBody("Groceries\nmilk\nbread")});
    }
    TNotesParase source;
    source.LoadFromFile(dir.Path() + SourceOf(dcNotes).FileId, path);
    ASSERT_EQ(source.GetCount(), 1);
    EXPECT_EQ(source.Notes()[0]->Deleted, c.deleted);
    EXPECT_EQ(NoteShownText(*source.Notes()[0]), "Groceries\nmilk\nbread");
    // A column the layout lacks is no part missing: the store is read whole.
    EXPECT_FALSE(source.Damage().Damaged);
    EXPECT_FALSE(source.Damage().AnyUnread()) << (source.Damage().Unread.empty() ? "" : source.Damage().Unread[0]);
  }
}

TEST(NotesSource, AModificationDateTheStoreDoesNotHaveIsUnknown) {
  // NULL (read as 0), 0 and a time beyond any calendar give no date; a real one is kept.
  struct Case {
    const char* what;
    TFixtureValue modified;
    bool unknown;
  };
  const Case cases[] = {
      {"NULL", std::monostate{}, true},
      {"zero", 0.0, true},
      {"beyond any calendar", 1e300, true},
      {"a real date", 600000100.0, false},
  };
  for (const bool store : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (store ? " in the note store" : " in the old database"));
      const ScopedTempFolder dir;
      const std::string path = dir.Path() + (store ? SourceOf(dcNotes).CompanionFileId : SourceOf(dcNotes).FileId);
      {
        TFixtureDb db(path);
        if (store) {
          db.Exec("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)");
          db.Exec("INSERT INTO Z_PRIMARYKEY VALUES (9, 'ICNote', 1, 0)");
          db.Exec("CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNOTEDATA INTEGER, "
                  "ZMODIFICATIONDATE1 TIMESTAMP, ZTITLE1 VARCHAR)");
          db.Exec("CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, ZDATA BLOB)");
          db.Insert("ZICCLOUDSYNCINGOBJECT",
                    {std::int64_t{1}, std::int64_t{9}, std::int64_t{1}, c.modified, std::string("Groceries")});
          db.Insert("ZICNOTEDATA", {std::int64_t{1}, MakeNoteStoreBody("Groceries\nmilk")});
        } else {
          db.Exec("CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, ZAUTHOR VARCHAR, ZTITLE VARCHAR, "
                  "ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZCONTENTTYPE INTEGER)");
          db.Exec("CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, ZCONTENT VARCHAR)");
          db.Insert("ZNOTE", {std::int64_t{1}, std::string("me"), std::string("Groceries"), std::monostate{},
                              c.modified, std::monostate{}});
          db.Insert("ZNOTEBODY", {std::int64_t{1}, std::int64_t{1}, std::string("milk")});
        }
      }
      TNotesParase source;
      source.LoadFromFile(store ? "" : path, store ? path : "");
      ASSERT_EQ(source.GetCount(), 1);
      EXPECT_EQ(source.Notes()[0]->DateUnknown, c.unknown);
      EXPECT_FALSE(source.Notes()[0]->Deleted);
    }
  }
}

TEST(NotesSource, LiveNotesAreNeverCopiedAsDeleted) {
  // Six live notes give six notes, none of them deleted.
  const ScopedTempFolder dir;
  std::vector<std::pair<std::string, std::string>> six;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) six.push_back({std::string("Note ") + name, "text"});
  TNotesParase source;
  EXPECT_EQ(source.LoadFromFile(MakeOldNotes(dir.Path() + SourceOf(dcNotes).FileId, six), ""), 6);
  ASSERT_EQ(source.GetCount(), 6);
  for (const auto& note : source.Notes()) EXPECT_FALSE(note->Deleted) << note->Title;
  EXPECT_EQ(source.Notes().front()->Title, "Note A");
}

TEST(NotesSource, NoteStoreEntityAndDeletionMarks) {
  struct Case {
    const char* what;
    TFixtureValue entity;
    TFixtureValue marked;
    int notes;
    bool deleted;
  };
  const Case cases[] = {
      {"a plain note", std::int64_t{9}, std::int64_t{0}, 1, false},
      {"marked for deletion", std::int64_t{9}, std::int64_t{1}, 1, true},
      {"the mark \"01\" does not count", std::int64_t{9}, std::string("01"), 1, false},
      {"the entity as text", std::string("9"), std::int64_t{0}, 1, false},
      // The entity text would select every row if it were written into the statement.
      {"an entity that would inject SQL", std::string("9 OR 1=1"), std::int64_t{0}, 0, false},
      {"an entity that would inject SQL (2)", std::string("0 OR a.Z_ENT=7"), std::int64_t{0}, 0, false},
  };
  for (const Case& c : cases) {
    const ScopedTempFolder dir;
    const std::string store = MakeSmallNoteStore(dir.Path() + SourceOf(dcNotes).CompanionFileId, c.entity, c.marked);
    TNotesParase source;
    // No old database: the note store is read all the same.
    EXPECT_EQ(source.LoadFromFile(dir.Path() + SourceOf(dcNotes).FileId, store), 0) << c.what;
    ASSERT_EQ(source.GetCount(), c.notes) << c.what;
    if (c.notes == 0) continue;
    EXPECT_EQ(source.Notes()[0]->Title, "The note") << c.what;
    EXPECT_EQ(source.Notes()[0]->Content, "The note's text") << c.what;
    EXPECT_EQ(source.Notes()[0]->Deleted, c.deleted) << c.what;
  }
}

TEST(NotesSource, EachDatabaseIsReadWithoutTheOther) {
  // A device keeps the old database, the note store or both, by the systems it ran.
  struct Case {
    const char* what;
    bool old_database, store;
  };
  const Case cases[] = {{"both", true, true},
                        {"the old database alone", true, false},
                        {"the note store alone", false, true},
                        {"neither", false, false}};
  for (const bool subfolders : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (subfolders ? ", Manifest.db layout" : ", Manifest.mbdb layout"));
      const ScopedTempFolder dir;
      const TNotePaths paths = PlaceNotes(dir.Path(), subfolders, c.old_database, c.store);
      TNotesParase source;
      const int live_old = source.LoadFromFile(paths.old_database, paths.store);
      int old_notes = 0, store_notes = 0;
      for (const auto& note : source.Notes()) {
        old_notes += FindMarker(note->Title, "note").number >= 0 ? 1 : 0;
        store_notes += FindMarker(note->Title, "store").number >= 0 ? 1 : 0;
      }
      EXPECT_EQ(live_old > 400, c.old_database) << live_old;
      EXPECT_EQ(old_notes > 400, c.old_database) << old_notes;
      EXPECT_EQ(store_notes > 100, c.store) << store_notes;
      if (!c.old_database && !c.store) {
        EXPECT_EQ(source.GetCount(), 0);
      }
    }
  }
}

// A note whose ten thousand attribute runs all name one inline text of a megabyte: its objects
// share that text, and the note shows no more than its budget, cut and saying so.
TEST(NotesSource, RunsThatNameOneInlineTextShareItAndTheNoteStopsAtItsBudget) {
  const ScopedTempFolder dir;
  const std::string store = dir.Path() + "NoteStore.sqlite";
  WriteFixtureDatabase("notestore-many-runs", store);
  TNotesParase source;
  source.LoadFromFile(dir.Path() + SourceOf(dcNotes).FileId, store);
  const TNotesObject* many = nullptr;
  for (const auto& note : source.Notes())
    if (note->Objects.size() > 1000) many = note.get();
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->Objects.size(), 10000u);
  EXPECT_EQ(many->Objects.front().Text, FixtureMultipliedInlineText());
  EXPECT_TRUE(many->Objects.front().Text.SharesWith(many->Objects.back().Text));
  const std::string cut = std::string("\xE2\x80\xA6") + "\n" + TNoteObjectWords().Cut;
  const std::string shown = NoteShownText(*many, {});
  EXPECT_LE(shown.size(), kNoteTextBudget + cut.size());
  EXPECT_TRUE(shown.starts_with("Runs of one inline text\n#xxx"));
  EXPECT_TRUE(shown.ends_with(cut));
}

