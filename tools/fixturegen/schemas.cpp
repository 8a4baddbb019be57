/*
 * Keeps the table of fixture databases that can be asked for by name and writes the one wanted. A
 * name is looked up in the table, the entry's make function turns the options into a recipe, and
 * the recipe goes to the entry's own build step or, where it has none, to BuildFixture. Helper
 * functions make the entries that need more than a recipe: message histories, address books shaped
 * by use, and databases that lose a table or column after they are built. The table is filled on
 * first use and constant from then on, so pointers into it stay valid.
 */
#include "tools/fixturegen/schemas.h"

#include <sqlite3.h>

#include <functional>
#include <stdexcept>

#include "tools/fixturegen/addressbook_history.h"
#include "tools/fixturegen/personal_schemas.h"
#include "tools/fixturegen/sms_history.h"
#include "tools/fixturegen/sms_ios16.h"
#include "tools/fixturegen/sms_ios5.h"

namespace {

// A message history: its database of 1,500 messages (on 1,024-byte pages when a page of it is
// damaged, so that the message table has interior pages below its root).
TFixtureSchema History(std::string name, std::string description, TSmsHistory history,
                       TPageDamage damage = TPageDamage::None) {
  // The fields are name, description, make and build, in that order. The two functions capture
  // history and damage by value, since they run long after these parameters are gone.
  return {std::move(name), std::move(description),
          [damage](const TFixtureOptions& options) {
            // The caller's options are const, so the page size is changed in a copy.
            TFixtureOptions sized = options;
            // Only an unset page size is replaced: a damaged history asked for with 4096 keeps
            // 4096, and an undamaged one passes its 0 on to SmsHistoryRecipe.
            if (damage != TPageDamage::None && sized.page_size == 0) sized.page_size = 1024;
            // The row count goes in as an argument of its own; zero or a negative number gives
            // 1500.
            return SmsHistoryRecipe(sized, options.rows > 0 ? options.rows : 1500);
          },
          [history, damage](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions& options) {
            // These are the caller's options again, without the page size chosen in make, so that
            // choice can reach the build step only through the recipe. The seed is the same in
            // both.
            return BuildSmsHistory(recipe, path, history, damage, options.seed);
          }};
}

// A schema whose file then loses a table, as a trimmed or partly restored database has: the
// file is built as the schema builds it, then the table is dropped (its pages go to the
// freelist).
TFixtureSchema WithoutTable(std::string name, std::string description,
                            std::function<TFixtureRecipe(const TFixtureOptions&)> make, std::string table) {
  // make is taken over unchanged, so the recipe is that of the complete schema:
  // sms-38-no-chat-join starts from the same SmsFixture38 as sms-38.
  return {std::move(name), std::move(description), std::move(make),
          [table](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
            // The result is taken before the drop and returned as it is, so it describes the
            // database as first built, with the table still in it.
            TFixtureBuild build = BuildFixture(recipe, path);
            sqlite3* db = nullptr;
            // With secure_delete on, SQLite would overwrite the dropped content with zeros, and
            // some builds of the library have it on by default. The setting belongs to the
            // connection, so it must run on the same handle and before the DROP. The quotes let
            // the name be one that SQL would otherwise read as a keyword.
            const std::string sql = "PRAGMA secure_delete=OFF; DROP TABLE \"" + table + "\"";
            // Without the CREATE flag a missing file is an error instead of a new empty database.
            // The statements run only if the file was opened, and sqlite3_exec stops at the first
            // one that fails.
            const bool dropped = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                                 sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            // Closed before the throw, so that the handle is released on both paths. SQLite can
            // hand out a handle even when opening fails, and closing a null one does nothing.
            sqlite3_close(db);
            // The file is left on disk when this throws, with whatever state the failed step left
            // it in.
            if (!dropped) throw std::runtime_error("cannot drop " + table + " from " + path);
            return build;
          }};
}

// A schema whose file then loses a column of a table, as a database a tool rewrote has: the file
// is built as the schema builds it, the column dropped (its rows written anew) and the file
// vacuumed (no free space left).
TFixtureSchema WithoutColumn(std::string name, std::string description,
                             std::function<TFixtureRecipe(const TFixtureOptions&)> make, std::string table,
                             std::string column) {
  // Differs from WithoutTable in what stays behind: there the dropped pages keep their old
  // content, here the vacuum rebuilds the file, so remains of deleted rows go as well.
  return {std::move(name), std::move(description), std::move(make),
          [table, column](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
            // As in WithoutTable, the result describes the file before the change.
            TFixtureBuild build = BuildFixture(recipe, path);
            sqlite3* db = nullptr;
            // SQLite refuses to drop a column that is a primary key, is indexed, or is used by a
            // trigger or view; such a column ends in the exception below. VACUUM cannot run inside
            // a transaction, so the two statements must not be wrapped in one.
            const std::string sql = "ALTER TABLE \"" + table + "\" DROP COLUMN \"" + column + "\"; VACUUM";
            // A failed ALTER keeps VACUUM from running, and a failure of either one counts as not
            // dropped.
            const bool dropped = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                                 sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(db);
            if (!dropped) throw std::runtime_error("cannot drop " + table + "." + column + " from " + path);
            return build;
          }};
}

// An address book as a phone's use leaves it, in one of the layouts (800 persons by default).
TFixtureSchema PhoneAddressBook(std::string name, std::string description, TBookLayout layout) {
  // Only the build step captures the layout; the recipe is the same for each of the three.
  return {std::move(name), std::move(description),
          [](const TFixtureOptions& options) {
            // This recipe only carries numbers to the build step below. It has no setup SQL and no
            // row function, so it cannot stand in for one meant for BuildFixture.
            TFixtureRecipe recipe;
            recipe.table = "ABPerson";
            recipe.tag = "person";
            // The defaults are settled here because the build step ignores the options: 0 rows
            // become 800 persons, and 0 as page size becomes 4096.
            recipe.row_count = options.rows > 0 ? options.rows : 800;
            recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
            recipe.seed = options.seed;
            return recipe;
          },
          [layout](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
            // The count, page size and seed are read back from the recipe, so a recipe changed
            // after make still has its effect.
            TBookOptions options;
            options.layout = layout;
            options.persons = recipe.row_count;
            options.page_size = recipe.page_size;
            options.seed = recipe.seed;
            // BuildAddressBookHistory returns more than the build; the rest is dropped here.
            return BuildAddressBookHistory(options, path).build;
          }};
}

}  // namespace

const std::vector<TFixtureSchema>& FixtureSchemas() {
  // Being local, the table is filled on the first call, and C++ makes that happen once even with
  // several threads. An entry ending in {} has no build step and is written by BuildFixture. Names
  // must be unique, because the lookup stops at the first match and would never reach a second
  // entry of the same name.
  static const std::vector<TFixtureSchema> kSchemas = {
      {"carving", "generic table with deleted rows in every free area (engine tests)", CarvingFixture, {}},
      {"carving-bench", "large generic table, half its rows deleted (engine benchmark)", CarvingBenchFixture, {}},
      {"notes", "notes.sqlite: notes and their bodies, deleted ones in every free area", NotesFixture, {}},
      {"notestore", "NoteStore.sqlite: notes and folders with gzip bodies", NoteStoreFixture, {}},
      {"notestore-15",
       "NoteStore.sqlite of iOS 14/15: creation dates in ZCREATIONDATE3, titles in ZTITLE1, notes in \"Recently "
       "Deleted\", hashtags, a mention, tables and drawings in the texts, notes locked with a password, notes whose "
       "data is gone",
       NoteStoreFixture15, {}},
      {"notestore-newest", "NoteStore.sqlite of the newest layout: the notes of notestore-15 in columns laid out anew",
       NoteStoreFixtureNewest, {}},
      {"notestore-many-runs",
       "NoteStore.sqlite of iOS 14/15: one note of 10,000 runs that all name one inline text of a megabyte",
       NoteStoreMultipliedInlineFixture, {}},
      {"addressbook", "AddressBook.sqlitedb (44-column persons) with multi-values and entries", AddressBookFixture44, {}},
      {"addressbook-garbled", "AddressBook.sqlitedb: some persons' texts are garbled bytes, some names of other scripts",
       AddressBookGarbledFixture, {}},
      {"addressbook-wiped-values",
       "AddressBook.sqlitedb: the deleted persons' phones and addresses wiped from the file, the persons in free space",
       AddressBookWipedValuesFixture, {}},
      {"addressbook-updated",
       "AddressBook.sqlitedb: some persons changed after the deletions, older versions of their rows in free space",
       AddressBookUpdatedFixture, {}},
      PhoneAddressBook("addressbook-phone-8",
                       "AddressBook.sqlitedb of iOS 8 as a phone's use leaves it: each change a transaction, persons "
                       "renamed, renumbered and deleted (alone, in runs, sharing names, numbers or companies)",
                       TBookLayout::Ios8),
      PhoneAddressBook("addressbook-phone-9", "the same in the layout of iOS 9 (44-column persons)", TBookLayout::Ios9),
      PhoneAddressBook("addressbook-phone-10", "the same in the layout of iOS 10 and later (46-column persons)",
                       TBookLayout::Ios10),
      {"addressbook-images", "AddressBookImages.sqlitedb: full-size JPEG pictures", AddressBookImagesFixture, {}},
      {"bookmarks", "Bookmarks.db: Safari bookmarks and folders", BookmarksFixture, {}},
      {"safari-history", "History.db: Safari history items and visits", SafariHistoryFixture, {}},
      {"safari-browserstate", "BrowserState.db of iOS 14: Safari's open tabs", SafariBrowserStateFixture, {}},
      {"sms-38", "sms.db of iOS 6/7: message with 38 columns, chats, handles, attachments, joins", SmsFixture38, {}},
      {"sms-51", "sms.db of iOS 8-10: message grown from 38 to 51 columns (old rows keep 38)", SmsFixture51, {}},
      {"sms-fat-names", "sms.db of iOS 8-10 whose attachments have names a FAT stick refuses (\":\", \"?\", \"CON\" ...)",
       SmsFatNamesFixture, {}},
      {"sms-heic", "sms.db of iOS 8-10 whose picture attachments are in part HEIC photos of a current phone's camera",
       SmsHeicFixture, {}},
      {"sms-ios5", "sms.db of iOS 5: message with addresses, SMS, MMS (msg_pieces) and iMessages (madrid_*)",
       SmsFixtureIos5, {}},
      {"sms-ios5-many-parts", "sms.db of iOS 5 holding one MMS of 3,000 text parts and 3,000 pictures",
       SmsFixtureIos5ManyParts, {}},
      {"sms-16",
       "sms.db of iOS 16: 13 messages, 9 with their words only in attributedBody (a 2,359-byte text, a mention, a "
       "link, characters outside the BMP, 33,000 bytes), 3 of them deleted",
       SmsFixtureIos16,
       [](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
         // The lambda adds the one thing a recipe call has no place for, the set of messages. The
         // options are ignored, so a row count or seed can take effect only through the recipe.
         return BuildSmsIos16(recipe, path, TIos16Set::Everyday);
       }},
      {"sms-16-hostile",
       "sms.db of iOS 16 whose attributedBody values are damaged in every way (kept and deleted), between readable ones",
       SmsFixtureIos16Hostile,
       [](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
         // The set goes with the recipe function named above it; the two must be changed as a
         // pair.
         return BuildSmsIos16(recipe, path, TIos16Set::Hostile);
       }},
      {"sms-16-deleted-unreadable",
       "sms.db of iOS 16 whose deleted messages' words cannot be read: bodies damaged in each way (text \"\"), "
       "records cut inside their bodies by the later messages that took their cells' tails",
       SmsFixtureIos16DeletedUnreadable,
       [](const TFixtureRecipe& recipe, const std::string& path, const TFixtureOptions&) {
         // Same builder as the other two iOS 16 entries, told apart by the set alone.
         return BuildSmsIos16(recipe, path, TIos16Set::DeletedUnreadable);
       }},
      WithoutColumn("sms-51-no-text", "sms.db of iOS 8-10 whose message table lost its text column (file vacuumed)",
                    SmsFixture51, "message", "text"),
      {"sms-bench", "sms.db with 100,000 messages (about 20% deleted) in 5,000 chats (benchmark)", SmsBenchFixture, {}},
      {"sms-phone", "sms.db shaped like a phone's: 700,000 messages, every second one deleted (benchmark)",
       SmsPhoneFixture, {}},
      {"calendar-7", "Calendar.sqlitedb of iOS 7: CalendarItem with 52 columns, Calendar", CalendarFixture7, {}},
      {"calendar-8", "Calendar.sqlitedb of iOS 8: CalendarItem rebuilt from 52 to 59 columns", CalendarFixture8, {}},
      {"calendar-9", "Calendar.sqlitedb of iOS 9: CalendarItem rebuilt 52, 59, 61 columns", CalendarFixture9, {}},
      {"calendar-10", "Calendar.sqlitedb of iOS 10: 52, 59, 61 rebuilt, then grown to 67 columns", CalendarFixture10, {}},
      {"calls-7", "call_history.db of iOS 7: table call with 14 columns", CallsFixture7, {}},
      {"calls-8", "CallHistory.storedata of iOS 8: ZCALLRECORD with 17 columns", CallsFixture8, {}},
      {"calls-9", "CallHistory.storedata of iOS 9+: ZCALLRECORD rebuilt from 17 to 18 columns", CallsFixture9, {}},
      {"whatsapp", "ChatStorage.sqlite: ZWAMESSAGE with 29 columns, ZWACHATSESSION", WhatsappFixture, {}},
      {"whatsapp-no-sentdate", "ChatStorage.sqlite whose ZWAMESSAGE lacks ZSENTDATE (28 columns)",
       WhatsappNoSentDateFixture, {}},
      WithoutTable("sms-38-no-chat-join", "sms.db of iOS 6/7 without its chat_message_join table", SmsFixture38,
                   "chat_message_join"),
      WithoutTable("calendar-10-no-calendar", "Calendar.sqlitedb of iOS 10 without its Calendar table",
                   CalendarFixture10, "Calendar"),
      History("sms-history-scattered", "sms.db: single messages deleted here and there", TSmsHistory::Scattered),
      History("sms-history-conversations", "sms.db: whole conversations deleted", TSmsHistory::Conversations),
      History("sms-history-reuse", "sms.db: deletions, then new messages and read receipts in that space",
              TSmsHistory::Reuse),
      History("sms-history-overflow", "sms.db: long messages deleted, their overflow pages partly reused",
              TSmsHistory::Overflow),
      History("sms-history-freelist", "sms.db: a run of messages whose pages went to the freelist",
              TSmsHistory::Freelist),
      History("sms-history-edited", "sms.db: edited texts (old versions in free space), some deleted",
              TSmsHistory::Edited),
      History("sms-history-unicode", "sms.db: texts in CJK, right-to-left scripts and emoji, some long",
              TSmsHistory::Unicode),
      History("sms-history-foreign-cell", "sms.db: long texts deleted, later freed cells begun inside some of them",
              TSmsHistory::ForeignCell),
      History("sms-damaged-interior", "sms.db: scattered deletions, an interior page of message overwritten",
              TSmsHistory::Scattered, TPageDamage::Interior),
      History("sms-damaged-root", "sms.db: scattered deletions, the root page of message overwritten",
              TSmsHistory::Scattered, TPageDamage::Root),
      History("sms-damaged-schema", "sms.db: scattered deletions, the schema on page 1 overwritten",
              TSmsHistory::Scattered, TPageDamage::SchemaPage),
      History("sms-damaged-header", "sms.db: scattered deletions, all of page 1 (file header too) overwritten",
              TSmsHistory::Scattered, TPageDamage::Header),
      History("sms-freelisted-leaf", "sms.db: pages emptied onto the freelist, a live leaf of message listed there too",
              TSmsHistory::Freelist, TPageDamage::FreelistedLeaf),
      History("sms-root-typed-leaf", "sms.db: scattered deletions, the root page of message typed a leaf",
              TSmsHistory::Scattered, TPageDamage::RootTypedLeaf),
  };
  return kSchemas;
}

// The entry point for callers that know only a name. An unknown name throws before any recipe is
// made, so nothing is written at the path.
TFixtureBuild WriteFixtureDatabase(const std::string& schema, const std::string& path, const TFixtureOptions& options) {
  const TFixtureSchema* found = FindFixtureSchema(schema);
  if (found == nullptr) throw std::invalid_argument("no fixture schema " + schema);
  // make runs to its end before the build starts and is not given the path. Both get the same
  // options.
  return BuildSchemaFixture(*found, found->make(options), path, options);
}

// Takes the recipe apart from the schema, so that a caller can change what make returned before it
// is written. The recipe should come from the same schema, as a build step relies on what its own
// make filled in.
TFixtureBuild BuildSchemaFixture(const TFixtureSchema& schema, const TFixtureRecipe& recipe, const std::string& path,
                                 const TFixtureOptions& options) {
  // An empty std::function tests false, and calling it would throw, so the test must come first.
  // BuildFixture does not get the options: page size, seed and row count must already be in the
  // recipe.
  return schema.build ? schema.build(recipe, path, options) : BuildFixture(recipe, path);
}

// Compares whole names, case included, and returns null when none matches, which the caller has to
// check. The pointer refers to the static table, so it stays valid and must not be deleted.
const TFixtureSchema* FindFixtureSchema(const std::string& name) {
  // The loop variable must be a reference: with a copy, the returned pointer would refer to an
  // object that ends with the loop.
  for (const TFixtureSchema& schema : FixtureSchemas())
    if (schema.name == name) return &schema;
  return nullptr;
}
