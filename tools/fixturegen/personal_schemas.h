#pragma once
// Fixture schemas of the personal databases: notes (notes.sqlite, NoteStore.sqlite), the
// address book and its images, Safari's bookmarks and history. Each marks the rows of one
// table (the marker lies in a text every reader shows) and plans deletions into every free
// area; rows of the other tables that belong to a deleted row go with it.
//
// The helpers below tell what row n holds, so tests can check what a reader gives back.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixturegen/schemas.h"

// The frame of each recipe below: the marked table and its tag, the options' row count (or
// `default_rows`), page size and seed, and deletions into every free area: the last rows of
// `pages` leaves (gap), two middle rows of as many (freeblocks), `pages - 1` whole leaves
// (freelist), every other row with overflow pages, and a tenth of the rest in runs.
TFixtureRecipe PersonalRecipe(const std::string& table, const std::string& tag, const TFixtureOptions& options,
                              int default_rows, int pages);

// notes.sqlite: ZNOTE (20 columns, marker in the title) and one ZNOTEBODY row a note.
TFixtureRecipe NotesFixture(const TFixtureOptions& options);
// NoteStore.sqlite: ZICCLOUDSYNCINGOBJECT (notes and folders, marker in the title),
// ZICNOTEDATA (gzip bodies), Z_PRIMARYKEY; in the layout of the systems before iOS 11 (a
// note's creation date in ZCREATIONDATE), of iOS 14/15 (in ZCREATIONDATE3, beside the
// ZCREATIONDATE, ZCREATIONDATE1 and ZTITLE columns of other entities) or the newest one (the
// same columns and more, none where it stood: numbers, links, dates, texts, blobs). Titles in
// ZTITLE1. The layouts from iOS 14 on also have the folder "Recently Deleted" (ZFOLDERTYPE 1)
// with notes in it that keep ZMARKEDFORDELETION 0, notes whose texts hold objects (hashtags, a
// mention, a table, a drawing, a picture) with their rows (after the marked rows, so that these
// keep their row ids), notes locked with a password (ZISPASSWORDPROTECTED 1, the crypto columns
// set, the data encrypted), and notes whose data is gone (see TNoteStoreBody).
enum class TNoteStoreLayout { Below11, Ios15, Newest };
TFixtureRecipe NoteStoreFixtureOf(const TFixtureOptions& options, TNoteStoreLayout layout);
// The store of iOS 14/15 holding one note whose text is `rows` object characters (10,000 by
// default), each with an attribute run naming the same inline text, whose ZALTTEXT is a megabyte.
TFixtureRecipe NoteStoreMultipliedInlineFixture(const TFixtureOptions& options);
std::string FixtureMultipliedInlineText();
TFixtureRecipe NoteStoreFixture(const TFixtureOptions& options);
TFixtureRecipe NoteStoreFixture15(const TFixtureOptions& options);
TFixtureRecipe NoteStoreFixtureNewest(const TFixtureOptions& options);
// AddressBook.sqlitedb with an ABPerson table of `person_columns` columns (36, 38, 44 or 46;
// marker in the organisation), its multi-values, entries, labels and entry keys.
// With `garbled`, some persons' texts are bytes that were never text (see FixturePersonTexts).
TFixtureRecipe AddressBookFixture(const TFixtureOptions& options, int person_columns, bool garbled = false);
TFixtureRecipe AddressBookFixture44(const TFixtureOptions& options);
TFixtureRecipe AddressBookGarbledFixture(const TFixtureOptions& options);
// The 44-column address book whose persons FixturePersonUpdated were changed after the
// deletions (a job title and a nickname added): older versions of their rows lie in free space.
TFixtureRecipe AddressBookUpdatedFixture(const TFixtureOptions& options);
// The 44-column address book whose deleted persons' values were wiped from the file (a book
// kept with secure deletion): the persons can be carved, their phones and addresses cannot.
TFixtureRecipe AddressBookWipedValuesFixture(const TFixtureOptions& options);
// The CREATE statement of ABPerson with its first `person_columns` columns (its row id an
// INTEGER PRIMARY KEY AUTOINCREMENT), and the name of a column of the widest layout ("" past it).
std::string AddressBookPersonTableSql(int person_columns);
const char* FixturePersonColumnName(int column);
// AddressBookImages.sqlitedb: ABFullSizeImage, one JPEG for every third person.
TFixtureRecipe AddressBookImagesFixture(const TFixtureOptions& options);
// Bookmarks.db: bookmarks (29 columns; folders, hidden rows, duplicates; marker in the title).
TFixtureRecipe BookmarksFixture(const TFixtureOptions& options);
// History.db: history_items (marker in the URL) with their history_visits.
TFixtureRecipe SafariHistoryFixture(const TFixtureOptions& options);
// BrowserState.db of iOS 14: tabs (marker in the title and the URL) of one browser window.
TFixtureRecipe SafariBrowserStateFixture(const TFixtureOptions& options);

// ---- notes.sqlite ----
// Primary key of note n (its body's owner).
std::int64_t FixtureNotePk(int n);
// The note's title and its body's content (HTML: two div lines; the first names the note's
// number as "N" and six digits).
std::string FixtureNoteTitle(int n, const std::string& marker);
std::string FixtureNoteBody(int n);
std::string FixtureNoteAuthor(int n);

// ---- NoteStore.sqlite ----
enum class TNoteStoreRowKind { Note, Folder };
TNoteStoreRowKind FixtureNoteStoreKind(int n);
// An object of a note's text, which stands there as U+FFFC: its row's identifier, its kind,
// and for an inline attachment (a hashtag, a mention) its text (ZALTTEXT).
struct TFixtureNoteObject {
  std::string identifier;
  std::string type_uti;
  std::string alt_text;
  bool inline_text = false;
};
// What note n's data is: a text; none (ZNOTEDATA NULL); a data row the note names but the store
// no longer holds (half the notes in "Recently Deleted"); a data row without ZDATA; bytes that
// are no gzip; or the encrypted text of a note locked with a password, whose title stays in the
// clear. The layouts before iOS 11 have the first, second and fifth kinds only.
enum class TNoteStoreBody { Text, NoData, DataGone, DataEmpty, Damaged, Locked };
TNoteStoreBody FixtureNoteStoreBody(int n, TNoteStoreLayout layout);
// The text the row's body holds ("" for every body but a text): lines separated by "\n"; in the
// layouts from iOS 14 on some hold objects (FixtureNoteStoreObjects).
std::string FixtureNoteStoreText(int n, TNoteStoreLayout layout = TNoteStoreLayout::Below11);
// The objects of row n's text in the order they stand there (none for most rows).
std::vector<TFixtureNoteObject> FixtureNoteStoreObjects(int n, TNoteStoreLayout layout);
// Whether the body's attribute runs name its objects (otherwise only their rows tell them).
bool FixtureNoteStoreRunsNameObjects(int n);
// Whether note n lies in the folder "Recently Deleted" (layouts from iOS 14 on;
// ZMARKEDFORDELETION 0).
bool FixtureNoteStoreRecentlyDeleted(int n, TNoteStoreLayout layout);
std::string FixtureNoteStoreTitle(int n, const std::string& marker);
bool FixtureNoteStoreMarkedForDeletion(int n);
bool FixtureNoteStoreBodyDamaged(int n);
// Apple absolute time of row n's creation (a note's; a folder's in the iOS 15 layout is a day
// earlier).
double FixtureNoteStoreCreated(int n);
// The body blob as the device writes it: the note's text in a protocol-buffers document,
// gzip-compressed; with objects, the text's attribute runs name each U+FFFC's object (its
// identifier and kind) in order.
std::vector<std::uint8_t> MakeNoteStoreBody(const std::string& text, const std::vector<TFixtureNoteObject>& objects = {});
// The protocol-buffers document alone.
std::string MakeNoteStoreDocument(const std::string& text, const std::vector<TFixtureNoteObject>& objects = {});

// ---- AddressBook.sqlitedb ----
// Row id of person n.
std::int64_t FixturePersonRowId(int n);
struct TFixturePersonValue {
  int property = 0;  // 3 phone, 4 e-mail, 5 address, 12 date, 13 IM, 22 URL, 23 related name
  int label = 0;     // label number (0: none)
  std::string value;
  // Entries of an address or an account: key name and value.
  std::vector<std::pair<std::string, std::string>> entries;
};
std::vector<TFixturePersonValue> FixturePersonValues(int n);
std::string FixturePersonFirstName(int n);
std::string FixturePersonLastName(int n);
std::string FixturePersonOrganization(int n, const std::string& marker);
// The labels (label number k is entry k − 1) and the entry keys (row id k is entry k − 1).
const std::vector<std::string>& FixtureContactLabels();
const std::vector<std::string>& FixtureEntryKeys();
// Whether a live person loses one of its values (the last one) to a deletion.
bool FixturePersonLosesValue(int n);
// The live persons of the updated address book that were changed (AddressBookUpdatedFixture).
bool FixturePersonUpdated(int n);
// What person n's texts are in an address book with garbled persons (all Plain without):
// Garbled: names and organisation are bytes that were never text, no marker, no values;
// GarbledName: first and last name are such bytes, the rest as usual; World: names in other
// scripts, an emoji, short and unusual ones (FixtureWorld*Name).
enum class TPersonTexts { Plain, Garbled, GarbledName, World };
TPersonTexts FixturePersonTexts(int n, bool garbled);
// The raw bytes of a garbled text of person n's column.
std::string FixtureGarbledText(int n, int column);
std::string FixtureWorldFirstName(int n);
std::string FixtureWorldLastName(int n);

// ---- AddressBookImages.sqlitedb ----
// The person (number) whose picture image row n holds.
int FixtureImagePerson(int n);
std::vector<std::uint8_t> FixtureImageJpeg(int n);

// ---- Bookmarks.db ----
enum class TBookmarkRowKind { Folder, Bookmark, Hidden, Duplicate };
TBookmarkRowKind FixtureBookmarkKind(int n);
std::string FixtureBookmarkTitle(int n, const std::string& marker);
std::string FixtureBookmarkUrl(int n, const std::string& marker);

// ---- History.db ----
std::string FixtureHistoryUrl(int n, const std::string& marker);
// The titles of item n's visits (none: the item was never visited).
std::vector<std::string> FixtureHistoryVisitTitles(int n);

// ---- BrowserState.db ----
// Tab n's title and URL. Every 25th tab (n % 25 == 1) shows the page "Open tab: train times"
// that the sample SuspendState.plist holds too; the tab after it has no title.
std::string FixtureTabTitle(int n, const std::string& marker);
std::string FixtureTabUrl(int n, const std::string& marker);
