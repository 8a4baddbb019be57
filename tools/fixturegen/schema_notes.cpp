// The two notes databases: the old notes.sqlite (ZNOTE with one ZNOTEBODY row each) and the
// newer NoteStore.sqlite (notes and folders in ZICCLOUDSYNCINGOBJECT, gzip bodies in
// ZICNOTEDATA).
#include <cstdio>
#include <map>
#include <random>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_media.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

// Words takes its index modulo a literal 12, the number of entries here, so adding or removing a
// word means changing that 12 too.
constexpr const char* kWords[] = {"groceries", "meeting", "holiday", "recipe", "garden", "books",
                                  "train",     "ideas",   "music",   "school", "budget", "repair"};

// Pads with zeros to at least six digits, so 42 gives "000042". Larger numbers just grow wider,
// and 16 characters hold any 32-bit int with its sign and terminator.
std::string Number6(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", n);
  return digits;
}

// Picks words by arithmetic instead of a random generator, so the text for a given n can be worked
// out again by whoever checks the fixture. For n = 1 and count = 2 the indexes are 7 and 12 % 12 =
// 0, giving "ideas groceries". A count of zero gives an empty text.
std::string Words(int n, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    // The step of 5 shares no factor with 12, so up to 12 words in one text are all different. The
    // cast to unsigned keeps the index from going negative.
    text += kWords[static_cast<unsigned>(n * 7 + i * 5) % 12];
  }
  return text;
}

// Apple absolute time of a note's creation.
// Never a whole number: a whole one would be stored as an integer.
double NoteCreated(int n) { return 500000000.125 + n * 3637.25; }

// The object table of the note store in each layout: notes and folders share it, and each
// entity with a title or a creation date has its own column for it.
constexpr const char* kStoreObjectsBelow11 =
    "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
    "ZMARKEDFORDELETION INTEGER, ZNOTEDATA INTEGER, ZFOLDER INTEGER, ZCREATIONDATE TIMESTAMP, "
    "ZMODIFICATIONDATE1 TIMESTAMP, ZIDENTIFIER VARCHAR, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR, ZSNIPPET VARCHAR)";
// iOS 14/15, with the columns of a note locked with a password (its text encrypted).
const TFixtureLayout& StoreObjects15() {
  // Built on the first call and then shared, so callers may keep the reference. The same layout
  // goes to CreateTableSql for the table and to ValuesInLayout for its rows, which keeps the two
  // in step.
  static const TFixtureLayout layout = {{"Z_PK", "INTEGER PRIMARY KEY"},
                                        {"Z_ENT", "INTEGER"},
                                        {"Z_OPT", "INTEGER"},
                                        {"ZMARKEDFORDELETION", "INTEGER"},
                                        {"ZNOTEDATA", "INTEGER"},
                                        {"ZFOLDER", "INTEGER"},
                                        {"ZCREATIONDATE", "TIMESTAMP"},
                                        {"ZCREATIONDATE1", "TIMESTAMP"},
                                        {"ZCREATIONDATE3", "TIMESTAMP"},
                                        {"ZMODIFICATIONDATE1", "TIMESTAMP"},
                                        {"ZIDENTIFIER", "VARCHAR"},
                                        {"ZTITLE", "VARCHAR"},
                                        {"ZTITLE1", "VARCHAR"},
                                        {"ZTITLE2", "VARCHAR"},
                                        {"ZSNIPPET", "VARCHAR"},
                                        {"ZFOLDERTYPE", "INTEGER"},
                                        {"ZNOTE", "INTEGER"},
                                        {"ZNOTE1", "INTEGER"},
                                        {"ZTYPEUTI", "VARCHAR"},
                                        {"ZTYPEUTI1", "VARCHAR"},
                                        {"ZALTTEXT", "VARCHAR"},
                                        {"ZISPASSWORDPROTECTED", "INTEGER"},
                                        {"ZPASSWORDHINT", "VARCHAR"},
                                        {"ZCRYPTOITERATIONCOUNT", "INTEGER"},
                                        {"ZCRYPTOSALT", "BLOB"},
                                        {"ZCRYPTOWRAPPEDKEY", "BLOB"}};
  return layout;
}
// The newest layout: the same attributes and more, in the order the store lays its columns out
// (numbers, links to other rows, dates, texts, blobs), so that none stands where it stood.
const TFixtureLayout& StoreObjectsNewest() {
  // ZTITLE1 is at index 12 in StoreObjects15 and at 21 here, so a reader that relies on fixed
  // positions instead of the table's own column list gets wrong values. ZISPINNED is the one
  // column that StoreObjects15 lacks, and CurrentStoreRow does not set it.
  static const TFixtureLayout layout = {{"Z_PK", "INTEGER PRIMARY KEY"},
                                        {"Z_ENT", "INTEGER"},
                                        {"Z_OPT", "INTEGER"},
                                        {"ZCRYPTOITERATIONCOUNT", "INTEGER"},
                                        {"ZFOLDERTYPE", "INTEGER"},
                                        {"ZISPASSWORDPROTECTED", "INTEGER"},
                                        {"ZISPINNED", "INTEGER"},
                                        {"ZMARKEDFORDELETION", "INTEGER"},
                                        {"ZFOLDER", "INTEGER"},
                                        {"ZNOTE", "INTEGER"},
                                        {"ZNOTE1", "INTEGER"},
                                        {"ZNOTEDATA", "INTEGER"},
                                        {"ZCREATIONDATE", "TIMESTAMP"},
                                        {"ZCREATIONDATE1", "TIMESTAMP"},
                                        {"ZCREATIONDATE3", "TIMESTAMP"},
                                        {"ZMODIFICATIONDATE1", "TIMESTAMP"},
                                        {"ZALTTEXT", "VARCHAR"},
                                        {"ZIDENTIFIER", "VARCHAR"},
                                        {"ZPASSWORDHINT", "VARCHAR"},
                                        {"ZSNIPPET", "VARCHAR"},
                                        {"ZTITLE", "VARCHAR"},
                                        {"ZTITLE1", "VARCHAR"},
                                        {"ZTITLE2", "VARCHAR"},
                                        {"ZTYPEUTI", "VARCHAR"},
                                        {"ZTYPEUTI1", "VARCHAR"},
                                        {"ZCRYPTOSALT", "BLOB"},
                                        {"ZCRYPTOWRAPPEDKEY", "BLOB"}};
  return layout;
}
// The note data of those layouts: a locked note's is encrypted, with its vector and tag.
const TFixtureLayout& StoreNoteData(TNoteStoreLayout layout) {
  // ZDATA comes before the two crypto columns here and after them in the newest layout, so its
  // position differs between the two.
  static const TFixtureLayout ios15 = {{"Z_PK", "INTEGER PRIMARY KEY"},
                                       {"Z_ENT", "INTEGER"},
                                       {"Z_OPT", "INTEGER"},
                                       {"ZNOTE", "INTEGER"},
                                       {"ZDATA", "BLOB"},
                                       {"ZCRYPTOINITIALIZATIONVECTOR", "BLOB"},
                                       {"ZCRYPTOTAG", "BLOB"}};
  static const TFixtureLayout newest = {
      {"Z_PK", "INTEGER PRIMARY KEY"},         {"Z_ENT", "INTEGER"},   {"Z_OPT", "INTEGER"}, {"ZNOTE", "INTEGER"},
      {"ZCRYPTOINITIALIZATIONVECTOR", "BLOB"}, {"ZCRYPTOTAG", "BLOB"}, {"ZDATA", "BLOB"}};
  // Anything but Newest gets the iOS 15 columns, Below11 included. The older layout has its own
  // CREATE TABLE text, so callers test for it before they come here.
  return layout == TNoteStoreLayout::Newest ? newest : ios15;
}
// Meant for the two current layouts only: Below11 would get the iOS 15 columns, which do not match
// kStoreObjectsBelow11.
const TFixtureLayout& StoreObjects(TNoteStoreLayout layout) {
  return layout == TNoteStoreLayout::Newest ? StoreObjectsNewest() : StoreObjects15();
}

// Bytes that stand for what only a key reads (a locked note's text, its salt and key).
TFixtureBlob Sealed(int n, std::size_t size) {
  // Both n and size go into the seed, so a note's 16-byte salt is not just the start of its
  // 24-byte key, while the same pair gives the same bytes on each run. The size must be at least
  // 1, because the first byte is overwritten below.
  std::mt19937 random(static_cast<std::uint32_t>(n) * 7841 + static_cast<std::uint32_t>(size));
  TFixtureBlob bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  bytes[0] = 0xA5;  // never the start of gzip data
  return bytes;
}
// The entities of the objects of the notes' texts in that layout.
constexpr std::int64_t kAttachmentEntity = 5, kInlineAttachmentEntity = 6;
// The object character as UTF-8.
constexpr const char* kObjectCharacter = "\xEF\xBF\xBC";

// Writes a protobuf varint: seven bits per byte, lowest first, with the high bit set on all bytes
// but the last. 300 becomes 0xAC 0x02, and zero still takes one byte.
void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Writes a length-delimited protobuf field (wire type 2): the key, the payload's size in bytes,
// then the payload. Field 5 has the key 5 << 3 | 2 = 0x2A. The payload must be complete
// beforehand, since its size precedes it, so nested messages are built from the inside out.
void AppendField(std::string& out, int number, const std::string& payload) {
  AppendVarint(out, static_cast<std::uint64_t>(number) << 3 | 2);
  AppendVarint(out, payload.size());
  out += payload;
}

// Wire type 0 is a plain varint, so nothing has to be or'ed into the key: field 1 gives 0x08.
void AppendNumber(std::string& out, int number, std::uint64_t value) {
  AppendVarint(out, static_cast<std::uint64_t>(number) << 3);
  AppendVarint(out, value);
}

// The length of a UTF-8 text in UTF-16 units, as the attribute runs count.
std::uint64_t Utf16Units(std::string_view text) {
  // Counts the bytes that start a character, skipping continuation bytes (10xxxxxx). A lead byte
  // from 0xF0 up starts a four-byte character, which UTF-16 stores as a surrogate pair, so it
  // counts twice. The five bytes of "\xC3\xA9\xE2\x9C\x93" give 2 units. The text has to be valid
  // UTF-8.
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

// The attribute runs of a text: a run for each stretch between objects, and one of length 1
// for each object, naming it (field 12: identifier, kind) when `objects` does.
std::string AttributeRuns(const std::string& text, const std::vector<TFixtureNoteObject>& objects) {
  // The run lengths add up to the UTF-16 length of the whole text, because the object character is
  // a single unit. A text of two letters, an object and one letter gives runs of 2, 1 and 1.
  std::string runs;
  const auto plain_run = [&](std::string_view stretch) {
    // Two objects side by side, or one at either end of the text, leave an empty stretch, which
    // must not produce a run of length 0.
    if (stretch.empty()) return;
    std::string run;
    AppendNumber(run, 1, Utf16Units(stretch));
    AppendField(runs, 5, run);
  };
  std::size_t start = 0, object = 0;
  for (std::size_t at = text.find(kObjectCharacter); at != std::string::npos;
       at = text.find(kObjectCharacter, start)) {
    plain_run(std::string_view(text).substr(start, at - start));
    std::string run;
    AppendNumber(run, 1, 1);
    // Objects are matched to object characters by order alone. If the list is shorter than the
    // number of characters, the remaining ones still get their run of length 1, but without field
    // 12.
    if (object < objects.size()) {
      std::string info;
      AppendField(info, 1, objects[object].identifier);
      AppendField(info, 2, objects[object].type_uti);
      AppendField(run, 12, info);
    }
    ++object;
    AppendField(runs, 5, run);
    // The object character is three bytes long in UTF-8, so this steps past it. Positions here are
    // byte offsets, and only the run lengths are in UTF-16 units.
    start = at + 3;
  }
  plain_run(std::string_view(text).substr(start));
  return runs;
}

}  // namespace

// ---- notes.sqlite ----

std::int64_t FixtureNotePk(int n) { return n + 1; }

// The marker stands in the title as well as in ZGUID, so it occurs twice in a ZNOTE row.
std::string FixtureNoteTitle(int n, const std::string& marker) {
  return "Note about " + Words(n, 2) + " " + marker;
}

// The body is HTML with escaped angle brackets, so a reader has to strip the tags and also decode
// the entities. The number N000000 and up ties a body to its note without needing the marker.
std::string FixtureNoteBody(int n) {
  return "<div>Body of note N" + Number6(n) + "</div><div>" + Words(n + 3, 4) + " &lt;and more&gt;</div>";
}

// An empty result means no author, and NotesFixture stores it as NULL. That holds for each n
// divisible by 4; the others cycle through five authors.
std::string FixtureNoteAuthor(int n) { return n % 4 == 0 ? "" : "author" + std::to_string(n % 5) + "@example.com"; }

TFixtureRecipe NotesFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = PersonalRecipe("ZNOTE", "note", options, 600, 4);
  // The entity numbers 5 and 6 registered at the end must agree with the Z_ENT values that
  // make_row and before_row write.
  recipe.setup_sql = {
      "CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTAINSCJK INTEGER, "
      "ZCONTENTTYPE INTEGER, ZDELETEDFLAG INTEGER, ZEXTERNALFLAGS INTEGER, ZEXTERNALSERVERINTID INTEGER, "
      "ZINTEGERID INTEGER, ZISBOOKKEEPINGENTRY INTEGER, ZBODY INTEGER, ZSTORE INTEGER, ZFOLDER INTEGER, "
      "ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZAUTHOR VARCHAR, ZGUID VARCHAR, ZSERVERID VARCHAR, "
      "ZSUMMARY VARCHAR, ZTITLE VARCHAR)",
      "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER, "
      "ZCONTENT VARCHAR, ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB)",
      "CREATE INDEX ZNOTEBODY_ZOWNER_INDEX ON ZNOTEBODY (ZOWNER)",
      "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)",
      "INSERT INTO Z_PRIMARYKEY VALUES (5, 'Note', 0, 0), (6, 'NoteBody', 0, 0)"};
  const int page_size = recipe.page_size;
  // Picks n = 14, 43, 72 and so on. make_row captures a copy of this function, so replacing
  // recipe.is_big later does not change the rows it builds.
  recipe.is_big = [](int n) { return n % 29 == 14; };
  recipe.make_row = [page_size, is_big = recipe.is_big](int n, const std::string& marker) {
    // One and a half pages of text cannot fit on one page, so SQLite has to spill the row onto
    // overflow pages. With 4096-byte pages the filler is 6144 characters.
    const std::string summary = is_big(n) ? std::string("Long summary ") + std::string(page_size * 3 / 2, 'x')
                                          : Words(n + 1, 3);
    const double created = NoteCreated(n);
    const std::string author = FixtureNoteAuthor(n);
    // The values go in by position and must follow the column order of CREATE TABLE ZNOTE. Z_PK is
    // NULL, so SQLite assigns one more than the largest id; that equals FixtureNotePk(n) only when
    // the rows are inserted in order from n = 0 into an empty table.
    return std::vector<TFixtureValue>{
        std::monostate{},  // Z_PK: the row id, FixtureNotePk(n)
        std::int64_t{5},                          // Z_ENT
        std::int64_t{n % 3 == 0 ? 1 : 2 + n % 3},  // Z_OPT: 1 is stored as the constant 1
        std::int64_t{0},
        std::int64_t{n % 2},                      // ZCONTENTTYPE
        std::int64_t{0},
        std::int64_t{0},
        std::int64_t{100000 + n},
        std::int64_t{n + 1},
        std::int64_t{0},
        FixtureNotePk(n),                         // ZBODY
        std::int64_t{1},
        std::int64_t{1},
        created,
        created + 60.5,
        author.empty() ? TFixtureValue{} : TFixtureValue{author},
        marker,                                   // ZGUID
        n % 5 == 0 ? TFixtureValue{} : TFixtureValue{"srv-" + std::to_string(n)},
        summary,
        FixtureNoteTitle(n, marker)};
  };
  recipe.before_row = [](TFixtureDb& db, int n) {
    // ZOWNER refers to the note by the id computed for it, as ZBODY in the note refers to this
    // row. Both tables number themselves, so the links hold only while one body is inserted per
    // note and in the same order.
    db.Insert("ZNOTEBODY", {std::monostate{}, std::int64_t{6}, std::int64_t{n % 2 == 0 ? 1 : 3}, FixtureNotePk(n),
                            FixtureNoteBody(n), std::monostate{}, std::monostate{}});
  };
  // A deleted note's body goes with it.
  recipe.after_deletions = [](TFixtureDb& db, const std::vector<TFixtureRow>&) {
    // Z_PK is an INTEGER PRIMARY KEY and cannot be NULL. A NULL in the subquery would make NOT IN
    // match no row at all.
    db.Exec("DELETE FROM ZNOTEBODY WHERE ZOWNER NOT IN (SELECT Z_PK FROM ZNOTE)");
  };
  return recipe;
}

// ---- NoteStore.sqlite ----

namespace {
// The note of the store whose runs all name one inline text, and that text's identifier.
constexpr int kMultipliedInlineNote = 1;
// The attribute runs and the single object row of NoteStoreMultipliedInlineFixture both use this
// constant, since the runs find their text through the identifier.
constexpr char kMultipliedInlineIdentifier[] = "INLINE-MANY-RUNS";
}  // namespace

// Rows 0, 10, 20 and so on are folders, so the store begins with one.
TNoteStoreRowKind FixtureNoteStoreKind(int n) { return n % 10 == 0 ? TNoteStoreRowKind::Folder : TNoteStoreRowKind::Note; }

// Applies to folders too: n = 40 is both a folder and marked.
bool FixtureNoteStoreMarkedForDeletion(int n) { return n % 9 == 4; }
bool FixtureNoteStoreBodyDamaged(int n) {
  // Asking for Below11 is enough, because FixtureNoteStoreBody tests for damage before any case
  // that depends on the layout, so the answer is the same for all of them.
  return FixtureNoteStoreBody(n, TNoteStoreLayout::Below11) == TNoteStoreBody::Damaged;
}

// The order of the tests decides where several match. A folder has no data whatever else holds, so
// n = 30 is NoData although 30 % 23 is 7, and damage comes before locking. In a current layout n =
// 5 is Locked, 8 is DataGone and 13 is DataEmpty; in Below11 all three are Text.
TNoteStoreBody FixtureNoteStoreBody(int n, TNoteStoreLayout layout) {
  if (FixtureNoteStoreKind(n) != TNoteStoreRowKind::Note || n % 19 == 3) return TNoteStoreBody::NoData;
  if (n % 23 == 7) return TNoteStoreBody::Damaged;
  if (layout == TNoteStoreLayout::Below11) return TNoteStoreBody::Text;
  if (n % 11 == 5) return TNoteStoreBody::Locked;
  // Half the notes in "Recently Deleted" lost their data row, as the device's clean-up leaves them.
  if (FixtureNoteStoreRecentlyDeleted(n, layout) && n % 2 == 0) return TNoteStoreBody::DataGone;
  if (n % 29 == 13) return TNoteStoreBody::DataEmpty;
  return TNoteStoreBody::Text;
}

std::string FixtureNoteStoreText(int n, TNoteStoreLayout layout) {
  // Empty for all kinds but Text. FixtureNoteStoreObjects relies on this to give no objects to
  // notes that cannot be read.
  if (FixtureNoteStoreBody(n, layout) != TNoteStoreBody::Text) return "";
  // Short texts (one-byte lengths), long ones (two-byte lengths) and very long ones.
  std::string text = "Store note S" + Number6(n) + "\n" + Words(n, n % 3 == 0 ? 2 : 9);
  if (n % 13 == 6) text += "\n" + std::string(9000, 'y');
  // These ten bytes are only six UTF-16 units, so run lengths counted in bytes would be wrong for
  // such notes. For n = 65 the text also has objects after this point, and a miscount would shift
  // them.
  if (n % 7 == 2) text += " \xC3\xA9t\xC3\xA9 \xE2\x9C\x93";  // not ASCII only
  if (layout == TNoteStoreLayout::Below11) return text;
  const std::string object = kObjectCharacter;
  // The number and order of the object characters must match the list in FixtureNoteStoreObjects
  // for the same n: three when n % 8 is 1, two when it is 5.
  if (n % 8 == 1) text += "\nPacking for " + object + " with " + object + "\n" + object + "\nLast line";
  if (n % 8 == 5) text += "\nSketch " + object + " and photo " + object;
  return text;
}

// Lists a text's objects in the order their characters appear, which is how AttributeRuns pairs
// them. Identifiers contain the note number and position, as in "OBJ-17-0" for the first object of
// note 17. The last member tells inline texts, which carry a text of their own here, from
// attachments.
std::vector<TFixtureNoteObject> FixtureNoteStoreObjects(int n, TNoteStoreLayout layout) {
  if (layout == TNoteStoreLayout::Below11 || FixtureNoteStoreText(n, layout).empty()) return {};
  const auto id = [n](int i) { return "OBJ-" + std::to_string(n) + "-" + std::to_string(i); };
  if (n % 8 == 1)
    return {{id(0), "com.apple.notes.inlinetextattachment.hashtag", "#travel", true},
            {id(1), "com.apple.notes.inlinetextattachment.mention", "@Anna", true},
            {id(2), "com.apple.notes.table", "", false}};
  if (n % 8 == 5) return {{id(0), "com.apple.drawing.2", "", false}, {id(1), "public.jpeg", "", false}};
  return {};
}

// False for n = 9, 25, 41 and so on, which all have n % 8 == 1, so it affects only notes with
// three objects. Their body is written with no attribute runs at all, while the object rows are
// still inserted, leaving the link from row to note as the only connection.
bool FixtureNoteStoreRunsNameObjects(int n) { return n % 16 != 9; }

// Notes marked for deletion are left out, so a note is not in both states: n = 76 has 76 % 17 == 8
// but also 76 % 9 == 4. It must not call FixtureNoteStoreBody, which calls this function.
bool FixtureNoteStoreRecentlyDeleted(int n, TNoteStoreLayout layout) {
  return layout != TNoteStoreLayout::Below11 && FixtureNoteStoreKind(n) == TNoteStoreRowKind::Note && n % 17 == 8 &&
         !FixtureNoteStoreMarkedForDeletion(n);
}

std::string FixtureNoteStoreTitle(int n, const std::string& marker) {
  return (FixtureNoteStoreKind(n) == TNoteStoreRowKind::Folder ? "Folder " : "Store title ") + Words(n, 1) + " " +
         marker;
}

std::string MakeNoteStoreDocument(const std::string& text, const std::vector<TFixtureNoteObject>& objects) {
  // The text, the structure of its edits (field 3), then its attribute runs.
  std::string note;
  AppendField(note, 2, text);
  // The length is given because the bytes contain zeros, and a string built from the literal alone
  // would stop at the first one. The same goes for the two literals below.
  AppendField(note, 3, std::string("\x0A\x04\x08\x00\x10\x00\x10\x01\x2A\x06\x08\x01\x10\x01\x18\x01", 16));
  // With no objects the note has no runs, not even one covering its plain text.
  if (!objects.empty()) note += AttributeRuns(text, objects);
  std::string document("\x08\x00\x10\x00", 4);
  AppendField(document, 3, note);
  std::string message("\x08\x00", 2);
  AppendField(message, 2, document);
  return message;
}

std::vector<std::uint8_t> MakeNoteStoreBody(const std::string& text, const std::vector<TFixtureNoteObject>& objects) {
  return GzipBytes(MakeNoteStoreDocument(text, objects));
}

// In the current layouts a folder's row holds a date 86400 seconds before this one, so there the
// value fits notes only.
double FixtureNoteStoreCreated(int n) {
  return NoteCreated(n);
}

TFixtureRecipe NoteStoreFixture(const TFixtureOptions& options) {
  return NoteStoreFixtureOf(options, TNoteStoreLayout::Below11);
}

TFixtureRecipe NoteStoreFixture15(const TFixtureOptions& options) {
  return NoteStoreFixtureOf(options, TNoteStoreLayout::Ios15);
}

TFixtureRecipe NoteStoreFixtureNewest(const TFixtureOptions& options) {
  return NoteStoreFixtureOf(options, TNoteStoreLayout::Newest);
}

namespace {

// The gzip body of a note that has a text, or the bytes of its other kinds.
TFixtureBlob NoteStoreData(int n, TNoteStoreLayout layout) {
  switch (FixtureNoteStoreBody(n, layout)) {
    case TNoteStoreBody::Damaged:
      // Begins with the gzip signature and method (1F 8B 08), so a check of the first bytes
      // accepts it and the failure only shows when the data is unpacked.
      return {0x1F, 0x8B, 0x08, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x03, 0x01, 0x02, 0x03};  // no valid gzip
    // Between 96 and 145 bytes, depending on n: note 5 gets 101.
    case TNoteStoreBody::Locked: return Sealed(n, 96 + static_cast<std::size_t>(n % 50));
    // DataGone also comes through here. Its text and objects are empty, so it gets a valid gzip
    // body of an empty text, in a row that after_deletions removes.
    default: break;
  }
  const std::vector<TFixtureNoteObject> objects = FixtureNoteStoreObjects(n, layout);
  return MakeNoteStoreBody(FixtureNoteStoreText(n, layout),
                           FixtureNoteStoreRunsNameObjects(n) ? objects : std::vector<TFixtureNoteObject>{});
}

// A row of the note store's objects in the layouts of iOS 14 on. A note fills ZCREATIONDATE3 and
// ZTITLE1, a folder ZCREATIONDATE1 (a day earlier) and ZTITLE2; ZCREATIONDATE and ZTITLE belong
// to other entities. A locked note keeps its title in the clear and its key's salt and wrapping.
std::map<std::string, TFixtureValue> CurrentStoreRow(int n, const std::string& marker, bool big,
                                                     TNoteStoreLayout layout) {
  const bool folder = FixtureNoteStoreKind(n) == TNoteStoreRowKind::Folder;
  const TNoteStoreBody body = FixtureNoteStoreBody(n, layout);
  const bool locked = body == TNoteStoreBody::Locked;
  const double created = NoteCreated(n);
  const std::string title = FixtureNoteStoreTitle(n, marker);
  // Z_ENT 7 and 9 are the folder and note entities registered in Z_PRIMARYKEY. The lock is tested
  // before the size, so a locked note has a NULL snippet even when `big` is set, as for n = 16.
  std::map<std::string, TFixtureValue> row = {
      {"Z_ENT", std::int64_t{folder ? 7 : 9}},
      {"Z_OPT", std::int64_t{1 + n % 4}},
      {"ZMARKEDFORDELETION", std::int64_t{FixtureNoteStoreMarkedForDeletion(n) ? 1 : 0}},
      {"ZMODIFICATIONDATE1", created + 120.0},
      {"ZIDENTIFIER", "ID-" + std::to_string(n)},
      {"ZSNIPPET", locked ? TFixtureValue{} : TFixtureValue{big ? std::string(6000, 's') : Words(n, 3)}},
  };
  if (folder) {
    row["ZCREATIONDATE1"] = created - 86400.0;
    row["ZTITLE2"] = title;
    row["ZFOLDERTYPE"] = std::int64_t{0};
    return row;
  }
  // The id that before_row gives the data row. DataGone notes have it too, so their link points at
  // nothing once that row is deleted, unlike NoData notes, whose link is not set.
  if (body != TNoteStoreBody::NoData) row["ZNOTEDATA"] = std::int64_t{n + 1};
  row["ZFOLDER"] = std::int64_t{1};
  row["ZCREATIONDATE3"] = created;
  row["ZTITLE1"] = title;
  row["ZISPASSWORDPROTECTED"] = std::int64_t{locked ? 1 : 0};
  if (locked) {
    row["ZPASSWORDHINT"] = std::string("the usual one");
    row["ZCRYPTOITERATIONCOUNT"] = std::int64_t{20000};
    // Sealed depends on its size as well as on n, so the salt and the wrapped key are unrelated
    // bytes.
    row["ZCRYPTOSALT"] = Sealed(n, 16);
    row["ZCRYPTOWRAPPEDKEY"] = Sealed(n, 24);
  }
  return row;
}

}  // namespace

TFixtureRecipe NoteStoreFixtureOf(const TFixtureOptions& options, TNoteStoreLayout layout) {
  TFixtureRecipe recipe = PersonalRecipe("ZICCLOUDSYNCINGOBJECT", "store", options, 400, 3);
  const bool current = layout != TNoteStoreLayout::Below11;
  recipe.setup_sql = {
      "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)",
      "INSERT INTO Z_PRIMARYKEY VALUES (1, 'ICCloudSyncingObject', 0, 0), (7, 'ICFolder', 1, 0), "
      "(9, 'ICNote', 1, 0), (12, 'ICNoteData', 0, 0)",
      current ? CreateTableSql("ZICCLOUDSYNCINGOBJECT", StoreObjects(layout)) : kStoreObjectsBelow11,
      current ? CreateTableSql("ZICNOTEDATA", StoreNoteData(layout))
              : "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER, "
                "ZDATA BLOB)"};
  // The entities of attachment rows, equal to kAttachmentEntity and kInlineAttachmentEntity.
  // Below11 stores get no such rows and so do not register them.
  if (current)
    recipe.setup_sql.push_back("INSERT INTO Z_PRIMARYKEY VALUES (5, 'ICAttachment', 1, 0), (6, 'ICInlineAttachment', 1, 0)");
  // Folders are excluded because a big row is a note with a long snippet: n = 140 has 140 % 31 ==
  // 16 but is a folder.
  recipe.is_big = [](int n) { return FixtureNoteStoreKind(n) == TNoteStoreRowKind::Note && n % 31 == 16; };
  recipe.make_row = [is_big = recipe.is_big, layout, current](int n, const std::string& marker) {
    // Current layouts fill columns by name, so a new column order needs no change here. The older
    // layout below lists its values by position, in the order of kStoreObjectsBelow11.
    if (current) return ValuesInLayout(StoreObjects(layout), CurrentStoreRow(n, marker, is_big(n), layout));
    const bool folder = FixtureNoteStoreKind(n) == TNoteStoreRowKind::Folder;
    const double created = NoteCreated(n);
    // Repeats the NoData test of FixtureNoteStoreBody. The two must change together, or notes
    // would link to data rows that before_row did not insert.
    const bool has_body = !folder && n % 19 != 3;
    const std::string title = FixtureNoteStoreTitle(n, marker);
    return std::vector<TFixtureValue>{
        std::monostate{},  // Z_PK: the row id, n + 1
        std::int64_t{folder ? 7 : 9},
        std::int64_t{1 + n % 4},
        std::int64_t{FixtureNoteStoreMarkedForDeletion(n) ? 1 : 0},
        has_body ? TFixtureValue{std::int64_t{n + 1}} : TFixtureValue{},
        folder ? TFixtureValue{} : TFixtureValue{std::int64_t{1}},
        created,
        created + 120.0,
        "ID-" + std::to_string(n),
        folder ? TFixtureValue{} : TFixtureValue{title},
        folder ? TFixtureValue{title} : TFixtureValue{},
        is_big(n) ? std::string(6000, 's') : Words(n, 3)};
  };
  recipe.before_row = [layout, current](TFixtureDb& db, int n) {
    const TNoteStoreBody body = FixtureNoteStoreBody(n, layout);
    // Folders and NoData notes get no row in ZICNOTEDATA. Automatic ids would therefore fall
    // behind the notes' ids, which is why Z_PK is given explicitly as n + 1 below.
    if (body == TNoteStoreBody::NoData) return;
    if (!current) {
      db.Insert("ZICNOTEDATA", {std::int64_t{n + 1}, std::int64_t{12}, std::int64_t{1}, std::int64_t{n + 1},
                                NoteStoreData(n, layout)});
      return;
    }
    std::map<std::string, TFixtureValue> data = {{"Z_PK", std::int64_t{n + 1}},
                                                 {"Z_ENT", std::int64_t{12}},
                                                 {"Z_OPT", std::int64_t{1}},
                                                 {"ZNOTE", std::int64_t{n + 1}}};
    // A DataEmpty note keeps its data row, with its link to the note, but no ZDATA is set for it.
    // That differs from DataGone, where the row itself disappears.
    if (body != TNoteStoreBody::DataEmpty) data["ZDATA"] = NoteStoreData(n, layout);
    if (body == TNoteStoreBody::Locked) {
      data["ZCRYPTOINITIALIZATIONVECTOR"] = Sealed(n, 16);
      // Sealed returns the same bytes for the same n and size, so n + 1 is what makes the tag
      // differ from the vector.
      data["ZCRYPTOTAG"] = Sealed(n + 1, 16);
    }
    db.Insert("ZICNOTEDATA", ValuesInLayout(StoreNoteData(layout), data));
  };
  recipe.after_deletions = [layout, current](TFixtureDb& db, const std::vector<TFixtureRow>& rows) {
    // Has to run before new object rows are added. SQLite numbers a new row one past the largest
    // id, so it could take the id of a deleted last note and keep that note's data alive.
    db.Exec("DELETE FROM ZICNOTEDATA WHERE ZNOTE NOT IN (SELECT Z_PK FROM ZICCLOUDSYNCINGOBJECT)");
    if (!current) return;
    // The folder "Recently Deleted" with its notes, some of whose data is gone, and the objects
    // of the notes' texts: rows after the marked ones.
    const TFixtureLayout& objects = StoreObjects(layout);
    // Takes the values by value and overwrites the three common columns, so callers give only what
    // is particular to the row. The result of the insert serves as the new row's id.
    const auto row_of = [&](std::int64_t entity, std::map<std::string, TFixtureValue> values) {
      values["Z_ENT"] = entity;
      values["Z_OPT"] = std::int64_t{1};
      values["ZMARKEDFORDELETION"] = std::int64_t{0};
      return db.Insert("ZICCLOUDSYNCINGOBJECT", ValuesInLayout(objects, values));
    };
    // Inserted before the loop because the notes' ZFOLDER needs its id. ZFOLDERTYPE is 1 here and
    // 0 in the ordinary folders, which tells it apart without relying on the title.
    const std::int64_t recently_deleted = row_of(7, {{"ZCREATIONDATE1", 500000000.5},
                                                     {"ZMODIFICATIONDATE1", 500000100.5},
                                                     {"ZIDENTIFIER", std::string("RECENTLY-DELETED")},
                                                     {"ZTITLE2", std::string("Recently Deleted")},
                                                     {"ZFOLDERTYPE", std::int64_t{1}}});
    for (const TFixtureRow& row : rows) {
      // A deleted note gets no update and no object rows, so each object inserted below belongs to
      // a note that still exists.
      if (row.deleted) continue;
      if (FixtureNoteStoreRecentlyDeleted(row.number, layout))
        db.Exec("UPDATE ZICCLOUDSYNCINGOBJECT SET ZFOLDER = " + std::to_string(recently_deleted) +
                " WHERE Z_PK = " + std::to_string(row.row_id));
      // The data row is found by number + 1, the key before_row set, while the note itself is
      // found by its actual row id. The row is written first and removed here, so it did exist in
      // the database for a time.
      if (FixtureNoteStoreBody(row.number, layout) == TNoteStoreBody::DataGone)
        db.Exec("DELETE FROM ZICNOTEDATA WHERE Z_PK = " + std::to_string(row.number + 1));
      for (const TFixtureNoteObject& object : FixtureNoteStoreObjects(row.number, layout)) {
        std::map<std::string, TFixtureValue> values = {{"ZIDENTIFIER", object.identifier}};
        // The two kinds of object use separate columns for the same things: inline texts link to
        // their note through ZNOTE1 and name their type in ZTYPEUTI1, attachments use ZNOTE and
        // ZTYPEUTI. Only inline texts set ZALTTEXT.
        if (object.inline_text) {
          values["ZNOTE1"] = row.row_id;
          values["ZTYPEUTI1"] = object.type_uti;
          values["ZALTTEXT"] = object.alt_text;
        } else {
          values["ZNOTE"] = row.row_id;
          values["ZTYPEUTI"] = object.type_uti;
        }
        row_of(object.inline_text ? kInlineAttachmentEntity : kAttachmentEntity, std::move(values));
      }
    }
  };
  return recipe;
}

// Builds one note whose many runs all name the same large inline text. A reader that copies the
// text for each run would need 10000 × 1048576 characters, about 10 GB, from a small database.
// options.rows is taken as the number of runs, not of rows.
TFixtureRecipe NoteStoreMultipliedInlineFixture(const TFixtureOptions& options) {
  TFixtureOptions two = options;
  two.rows = 2;  // a folder and the note
  TFixtureRecipe recipe = NoteStoreFixtureOf(two, TNoteStoreLayout::Ios15);
  recipe.plan = TDeletionPlan();
  recipe.is_big = [](int) { return false; };
  const int runs = options.rows > 0 ? options.rows : 10000;
  // Copied out before the member is replaced, so that the new hook can call the old one for other
  // rows. The same is done with after_deletions below.
  const auto before_row = recipe.before_row;
  recipe.before_row = [before_row, runs](TFixtureDb& db, int n) {
    // Row 0, the folder, goes to the ordinary hook, which inserts nothing for it.
    if (n != kMultipliedInlineNote) {
      before_row(db, n);
      return;
    }
    std::string text = "Runs of one inline text\n";
    for (int i = 0; i < runs; ++i) text += kObjectCharacter;
    // One entry per object character, so no run is left without a name. The text gives one plain
    // run of 24 units, then `runs` runs of length 1. The alternative text is empty because the
    // document does not use it; the real one is in the object row.
    const std::vector<TFixtureNoteObject> named(
        static_cast<std::size_t>(runs),
        {kMultipliedInlineIdentifier, "com.apple.notes.inlinetextattachment.hashtag", "", true});
    db.Insert("ZICNOTEDATA", ValuesInLayout(StoreNoteData(TNoteStoreLayout::Ios15),
                                            {{"Z_PK", std::int64_t{n + 1}},
                                             {"Z_ENT", std::int64_t{12}},
                                             {"Z_OPT", std::int64_t{1}},
                                             {"ZNOTE", std::int64_t{n + 1}},
                                             {"ZDATA", MakeNoteStoreBody(text, named)}}));
  };
  const auto after_deletions = recipe.after_deletions;
  recipe.after_deletions = [after_deletions](TFixtureDb& db, const std::vector<TFixtureRow>& rows) {
    // Runs first and adds the "Recently Deleted" folder. As 1 % 8 is 1, it also gives a surviving
    // note 1 its three usual objects, which the replaced body does not name.
    after_deletions(db, rows);
    // A single row serves all the runs. ZNOTE1 is the note's expected id, n + 1 = 2, set without
    // checking for deletion, so the plan must leave that note in place.
    std::map<std::string, TFixtureValue> values = {
        {"Z_ENT", std::int64_t{kInlineAttachmentEntity}},
        {"Z_OPT", std::int64_t{1}},
        {"ZMARKEDFORDELETION", std::int64_t{0}},
        {"ZIDENTIFIER", std::string(kMultipliedInlineIdentifier)},
        {"ZNOTE1", std::int64_t{kMultipliedInlineNote + 1}},
        {"ZTYPEUTI1", std::string("com.apple.notes.inlinetextattachment.hashtag")},
        {"ZALTTEXT", FixtureMultipliedInlineText()}};
    db.Insert("ZICCLOUDSYNCINGOBJECT", ValuesInLayout(StoreObjects(TNoteStoreLayout::Ios15), values));
  };
  return recipe;
}

// With the "#" the text is exactly 1048576 characters long, 2 to the power of 20.
std::string FixtureMultipliedInlineText() { return "#" + std::string((1u << 20) - 1, 'x'); }

