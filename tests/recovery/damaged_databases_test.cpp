// Every table parser and source on a copy of its fixture database with one page overwritten
// (the table's root page, the schema on page 1, or all of page 1 with the file header), held
// against the same parser on the whole file: it says that the database was damaged, lists
// every existing record whose page can still be read as existing, and still recovers every
// deleted record it recovers from the whole file, unless that record lay on the damaged page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "device/manifest_file.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/bookmarks_source.h"
#include "recovery/contacts_source.h"
#include "recovery/notes_source.h"
#include "recovery/parser_calendar.h"
#include "recovery/parser_callhistory.h"
#include "recovery/parser_whatsapp.h"
#include "recovery/safari_history.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/fixture_damage.h"

namespace {

// What a reader listed: each record by the row its marker names (-1: none), deleted or not.
struct TListing {
  std::multimap<int, bool> rows;  // row number, deleted
  TDatabaseDamage damage;
};

struct TCase {
  const char* schema;
  const char* table;
  const char* tag;
  // Reads the database at the path; `marker_row` turns a listed text into its row.
  std::function<TListing(const std::string& path, const std::function<int(const std::string&)>& marker_row)> read;
};

TListing ReadCalendar(const std::string& path, const std::function<int(const std::string&)>& row) {
  const TParserCalendar parser(path, "9.0");
  TListing listing{{}, parser.Damage};
  for (const TCalendarItem& item : parser.Items) listing.rows.emplace(row(item.Summary), item.Deleted);
  return listing;
}

TListing ReadWhatsapp(const std::string& path, const std::function<int(const std::string&)>& row) {
  const TParserWhatsapp parser(path);
  TListing listing{{}, parser.Damage};
  for (const TZwamessage& message : parser.Items) listing.rows.emplace(row(message.Text), message.Deleted);
  return listing;
}

TListing ReadNotes(const std::string& path, const std::function<int(const std::string&)>& row) {
  TNotesParase source;
  source.LoadFromFile(path, "");
  TListing listing{{}, source.Damage()};
  for (const auto& note : source.Notes()) listing.rows.emplace(row(note->Title), note->Deleted);
  return listing;
}

TListing ReadContacts(const std::string& path, const std::function<int(const std::string&)>& row) {
  TContactParase source;
  source.LoadFromFile(path, "");
  TListing listing{{}, source.Damage};
  for (const auto& contact : source.Contacts) listing.rows.emplace(row(contact->Organization), contact->Deleted);
  return listing;
}

TListing ReadBookmarks(const std::string& path, const std::function<int(const std::string&)>& row) {
  TBookmarkParase source;
  source.LoadFromFile(path, TManifestFile());
  TListing listing{{}, source.Damage};
  for (const auto& bookmark : source.Bookmarks) listing.rows.emplace(row(bookmark->Title), bookmark->Deleted);
  return listing;
}

TListing ReadHistory(const std::string& path, const std::function<int(const std::string&)>& row) {
  // History.db is found through a backup's manifest.
  const ScopedTempFolder dir;
  TBackupBuilder builder(dir.Path() + "backup/", TManifestKind::ManifestDb);
  builder.AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path, path);
  builder.Write();
  TManifestFile manifest;
  manifest.LoadFromManifestDb(dir.Path() + "backup/Manifest.db");
  TBookmarkList list;
  TSafariHistory history;
  history.Load(list, manifest);
  TListing listing{{}, history.Damage};
  for (const auto& page : list) listing.rows.emplace(row(page->URL), page->Deleted);
  return listing;
}

// The calls show no marker: a call is known by its address, one of its own for each row.
TListing ReadCalls(const std::string& path, const std::function<int(const std::string&)>& row) {
  const TParserCallHistory parser(path, "9.0");
  TListing listing{{}, parser.Damage};
  for (const TZCallRecord& call : parser.Items) listing.rows.emplace(row(call.ZAddress), call.Deleted);
  return listing;
}

const TCase kCases[] = {
    {"calendar-9", "CalendarItem", "cal", ReadCalendar},
    {"calls-9", "ZCALLRECORD", "", ReadCalls},
    {"whatsapp", "ZWAMESSAGE", "wa", ReadWhatsapp},
    {"notes", "ZNOTE", "note", ReadNotes},
    {"addressbook", "ABPerson", "person", ReadContacts},
    {"bookmarks", "bookmarks", "bookmark", ReadBookmarks},
    {"safari-history", "history_items", "visit", ReadHistory},
};

// The fixture's file and oracle, and how a listed text names a row.
struct TFixtureFile {
  std::string path;
  const TFixtureOracle* oracle;
  std::function<int(const std::string&)> row;
};

TFixtureFile FixtureOf(const TCase& c) {
  if (std::string(c.schema) == "calls-9") {
    const TTableFixture& fixture = TableFixture(c.schema);
    std::map<std::string, int> by_address;
    for (std::size_t n = 0; n < fixture.build.rows.size(); ++n)
      by_address[fixture.Text(static_cast<int>(n), "ZADDRESS")] = static_cast<int>(n);
    return {fixture.path, &fixture.oracle, [by_address](const std::string& address) {
              const auto it = by_address.find(address);
              return it != by_address.end() ? it->second : -1;
            }};
  }
  if (std::string(c.schema) == "calendar-9" || std::string(c.schema) == "whatsapp") {
    const TTableFixture& fixture = TableFixture(c.schema);
    const std::string tag = c.tag;
    return {fixture.path, &fixture.oracle, [tag](const std::string& text) { return FindMarker(text, tag).number; }};
  }
  const TPersonalFixture& fixture = PersonalFixture(c.schema);
  const std::string tag = c.tag;
  return {fixture.path, &fixture.oracle, [tag](const std::string& text) { return FindMarker(text, tag).number; }};
}

// Whether any of the row's bytes that the oracle found lie on the page.
bool OnPage(const TOracleRow& row, int page) {
  return std::any_of(row.marker_locations.begin(), row.marker_locations.end(),
                     [&](const TOracleLocation& l) { return static_cast<int>(l.page) == page; });
}

bool Listed(const TListing& listing, int row, bool deleted) {
  const auto [first, last] = listing.rows.equal_range(row);
  return std::any_of(first, last, [&](const auto& entry) { return entry.second == deleted; });
}

class DamagedDatabases : public ::testing::TestWithParam<std::tuple<int, TPageDamage>> {};

}  // namespace

TEST_P(DamagedDatabases, ReadableRecordsAreListedAndTheDamageIsReported) {
  const TCase& c = kCases[std::get<0>(GetParam())];
  const TPageDamage damage = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(c.schema) + ", " + FixtureDamageName(damage));
  const TFixtureFile fixture = FixtureOf(c);
  const TListing whole = c.read(fixture.path, fixture.row);
  ASSERT_FALSE(whole.damage.Damaged) << whole.damage.Text;

  const ScopedTempFolder dir;
  const std::string copy = dir.Path() + "damaged.db";
  std::filesystem::copy_file(fixture.path, copy);
  const int page = static_cast<int>(DamageFixtureFile(copy, c.table, damage));
  const TListing damaged = c.read(copy, fixture.row);
  EXPECT_TRUE(damaged.damage.Damaged);

  int existing = 0, deleted = 0;
  for (const auto& [n, was_deleted] : whole.rows) {
    if (n < 0) continue;
    const TOracleRow& row = fixture.oracle->rows.at(static_cast<std::size_t>(n));
    if (OnPage(row, page)) continue;
    (was_deleted ? deleted : existing) += 1;
    EXPECT_TRUE(Listed(damaged, n, was_deleted))
        << row.marker << (was_deleted ? " (deleted)" : " (existing)") << " is not listed from the damaged file";
  }
  // No existing record is taken for a deleted one.
  for (const auto& [n, is_deleted] : damaged.rows) {
    if (n < 0 || !is_deleted) continue;
    EXPECT_TRUE(fixture.oracle->rows.at(static_cast<std::size_t>(n)).deleted)
        << fixture.oracle->rows.at(static_cast<std::size_t>(n)).marker << " is listed as deleted";
  }
  EXPECT_GT(existing, 0);
  RecordProperty("existing", existing);
  RecordProperty("deleted", deleted);
}

INSTANTIATE_TEST_SUITE_P(Readers, DamagedDatabases,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCases))),
                                            ::testing::Values(TPageDamage::Root, TPageDamage::SchemaPage, TPageDamage::Header)));
