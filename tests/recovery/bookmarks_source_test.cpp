// The bookmarks source: the duplicate rule, Safari's history and open tabs found through
// either kind of manifest, and the bookmarks carved out of Bookmarks.db.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "device/manifest_file.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "recovery/bookmarks_source.h"
#include "recovery/safari_history.h"
#include "recovery/scan_budget.h"
#include "tests/recovery/support/personal_fixtures.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/fixture_db.h"
#include "tools/fixturegen/personal_schemas.h"

namespace {

// Checks how bookmarks, Safari's history and its open tabs end up in one list of titles and URLs.
// The Make functions write small databases and return their paths, TTestBackup packs those files
// into a backup, and the code under test finds them through the loaded manifest. Every file has to
// be added before the first Load, because that call writes the backup and later calls return the
// same manifest. Items then reduces the result to pairs that can be compared. The Generated tests
// take their data from prepared fixtures and check it against the oracle's rows instead of
// handwritten lists.
struct TBookmarkRow {
  std::string title;
  std::string url;
  // 0 is an ordinary bookmark and 1 a folder. Folders are expected neither among the live items
  // nor among the recovered ones.
  int type = 0;
  // A row with 1 here stays in the table but must not be listed.
  int hidden = 0;
};

// A Bookmarks.db written by hand with the fixtures' table; `deleted` rows are deleted again.
std::string MakeBookmarks(const std::string& path, const std::vector<TBookmarkRow>& rows,
                          const std::vector<TBookmarkRow>& deleted = {}) {
  // The database object is local, so it is gone by the time the caller gets the path and copies or
  // opens the file.
  TFixtureDb db(path);
  for (const std::string& sql : BookmarksFixture({}).setup_sql) db.Exec(sql);
  // One counter runs through the kept and the deleted rows alike, so no two rows of a file share a
  // position.
  std::int64_t order = 0;
  const auto insert = [&](const TBookmarkRow& row) {
    // Values are matched to the table's columns by position, so the 29 slots and the indexes below
    // must follow the fixture's table definition. Slots that are not assigned keep the default
    // value, slot 0 among them: the row's id is taken from what Insert returns.
    std::vector<TFixtureValue> values(29);
    values[1] = std::int64_t{0};
    // The parent's id. OneItemForEachTitleAndUrl expects this 1 back as Parent on each item.
    values[2] = std::int64_t{1};
    values[3] = std::int64_t{row.type};
    values[4] = row.title;
    values[5] = row.url;
    values[6] = std::int64_t{0};
    values[9] = std::int64_t{row.hidden};
    values[11] = order++;
    return db.Insert("bookmarks", values);
  };
  for (const TBookmarkRow& row : rows) insert(row);
  // All rows go in before the first one is deleted. If inserts and deletes alternated, SQLite
  // could put a new row into the space just freed and overwrite the remains that the carving tests
  // want to find.
  std::vector<std::int64_t> ids;
  for (const TBookmarkRow& row : deleted) ids.push_back(insert(row));
  for (const std::int64_t id : ids) db.DeleteRow("bookmarks", id);
  return path;
}

// A History.db written by hand: (url, visit titles) per item.
std::string MakeHistory(const std::string& path, const std::vector<std::pair<std::string, std::vector<std::string>>>& items) {
  TFixtureDb db(path);
  for (const std::string& sql : SafariHistoryFixture({}).setup_sql) db.Exec(sql);
  // An item without titles gets its history_items row but no visit. The tests expect such a page
  // to be listed once, with an empty title.
  for (const auto& [url, titles] : items) {
    // The id of the new item is what ties the visits below to it, so the item has to be inserted
    // first.
    const std::int64_t id = db.Insert("history_items", {std::monostate{}, url, std::monostate{}, std::int64_t{1},
                                                        TFixtureBlob{0}, std::monostate{}, std::monostate{},
                                                        std::int64_t{0}, std::int64_t{0}});
    for (const std::string& title : titles)
      db.Insert("history_visits", {std::monostate{}, id, 600000000.5, title, std::int64_t{1}, std::int64_t{0},
                                   std::int64_t{0}, std::monostate{}, std::monostate{}, std::int64_t{0},
                                   std::int64_t{0}, std::int64_t{0}, std::int64_t{0}});
  }
  return path;
}

// A BrowserState.db written by hand with the fixture's tables: (title, url) per tab. Without
// `with_url` its tabs table lacks the url column.
std::string MakeBrowserState(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tabs,
                             bool with_url = true) {
  TFixtureDb db(path);
  for (const std::string& sql : SafariBrowserStateFixture({}).setup_sql) db.Exec(sql);
  // Dropping the column after the setup leaves the rest of the table as the fixture defines it.
  // The rows below must then be one value shorter, since they are inserted by position.
  if (!with_url) db.Exec("ALTER TABLE tabs DROP COLUMN url");
  std::int64_t n = 0;
  for (const auto& [title, url] : tabs) {
    // The tab's number is read here and increased only in the second list, so the first tab is
    // TAB-0 with position 0 and the next TAB-1 with position 1.
    std::vector<TFixtureValue> values = {std::monostate{}, "TAB-" + std::to_string(n), title};
    if (with_url) values.push_back(url);
    // The URL goes into the column after url as well, and that one stays when url is dropped. The
    // test without the url column still expects an empty URL, so this second copy must not show up
    // in its place.
    for (const TFixtureValue& value : std::vector<TFixtureValue>{url, n++, 630000000.5, std::int64_t{0}, std::int64_t{0},
                                                                 std::int64_t{0}, std::int64_t{0}, std::int64_t{0},
                                                                 std::int64_t{0}, std::string("WINDOW-1"), std::int64_t{1}})
      values.push_back(value);
    db.Insert("tabs", values);
  }
  return path;
}

// A backup of one kind with the given files; its manifest loaded.
class TTestBackup {
 public:
  // Nothing is written yet: the builder collects files until Load is called.
  TTestBackup(const std::string& folder, TManifestKind kind) : builder_(folder, kind) {}
  TBackupBuilder& Builder() { return builder_; }
  // Writes the backup and reads its manifest on the first call only. A file added afterwards would
  // not be in the manifest returned. The reference points into this object, so the backup has to
  // outlive whatever uses the manifest.
  const TManifestFile& Load() {
    if (loaded_) return manifest_;
    loaded_ = true;
    builder_.Write();
    // The builder's kind decides which manifest was written, so the matching reader and file name
    // must be chosen from it.
    if (builder_.Kind() == TManifestKind::Mbdb) {
      manifest_.LoadFromMbdb(builder_.Folder() + "Manifest.mbdb");
    } else {
      manifest_.LoadFromManifestDb(builder_.Folder() + "Manifest.db");
    }
    return manifest_;
  }
  // Where Bookmarks.db lies in the backup's folder. The path is formed whether or not such a file
  // was added, which lets tests pass it for a backup that has none.
  std::string BookmarksPath() const { return builder_.ContentPath(kBookmarksSpot.domain, kBookmarksSpot.path); }

 private:
  TBackupBuilder builder_;
  TManifestFile manifest_;
  bool loaded_ = false;
};

// Keeps the order of the list, so a test that compares the result with == also checks the order,
// while one that uses is_permutation checks only the contents.
std::vector<std::pair<std::string, std::string>> Items(const TBookmarkList& list, bool deleted) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : list)
    if (item->Deleted == deleted) items.emplace_back(item->Title, item->URL);
  return items;
}

// Most of the handwritten backups are built once per kind, since the files are looked up through a
// manifest of either format.
constexpr TManifestKind kKinds[] = {TManifestKind::Mbdb, TManifestKind::ManifestDb};

}  // namespace

TEST(BookmarksSource, BookmarkExists) {
  TBookmarkList list;
  list.push_back(std::make_unique<TBookmarkObject>());
  list.back()->Title = "T";
  list.back()->URL = "u";
  list.push_back(std::make_unique<TBookmarkObject>());
  list.back()->Title = "D";
  list.back()->URL = "u";
  list.back()->Deleted = true;
  // The last argument is part of the match: T is live, so it is found with false and not with
  // true, and D the other way round.
  EXPECT_TRUE(BookmarkExists(list, "T", "u", false));
  EXPECT_FALSE(BookmarkExists(list, "T", "u", true));
  EXPECT_TRUE(BookmarkExists(list, "D", "u", true));
  EXPECT_FALSE(BookmarkExists(list, "t", "u", false));  // exact
  EXPECT_FALSE(BookmarkExists(list, "T", "U", false));
}

TEST(BookmarksSource, OneItemForEachTitleAndUrl) {
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  // Seven rows give four items: the second Same with the a.example URL, the folder and the hidden
  // row drop out. The spaces around Alpha and its URL are trimmed.
  const std::string path = MakeBookmarks(dir.Path() + "Bookmarks.db",
                                         {{"zeta", "https://z.example/"},
                                          {"Same", "https://a.example/"},
                                          {"Same", "https://a.example/"},  // the same twice: once
                                          {"Same", "https://b.example/"},  // another URL: kept
                                          {"  Alpha  ", " https://alpha.example/ "},
                                          {"Folder", "", 1},
                                          {"Hidden", "https://hidden.example/", 0, 1}});
  TBookmarkParase source;
  EXPECT_EQ(source.LoadFromFile(path, backup.Load()), 4);
  // The order is checked too: zeta is inserted first but expected last, so the items are listed by
  // title and not in the order of the table.
  EXPECT_EQ(Items(source.Bookmarks, false),
            (std::vector<std::pair<std::string, std::string>>{{"Alpha", "https://alpha.example/"},
                                                               {"Same", "https://a.example/"},
                                                               {"Same", "https://b.example/"},
                                                               {"zeta", "https://z.example/"}}));
  for (const auto& item : source.Bookmarks) {
    EXPECT_EQ(item->IsFolder, 0);
    EXPECT_EQ(item->Parent, 1);
  }
  // Missing: none of its own, and this backup has no history either.
  EXPECT_EQ(source.LoadFromFile(dir.Path() + "missing.db", backup.Load()), 0);
  // The same object is loaded a second time, so the four items of the first load have to be
  // cleared even when the new file does not exist.
  EXPECT_TRUE(source.Bookmarks.empty());
}

TEST(BookmarksSource, HistoryAndOpenTabsInBothKindsOfBackup) {
  for (const TManifestKind kind : kKinds) {
    SCOPED_TRACE(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db");
    const ScopedTempFolder dir;
    TTestBackup backup(dir.Path() + "backup", kind);
    // The one bookmark is also a page in the history below, which shows that the duplicate rule
    // reaches across sources.
    const std::string bookmarks = MakeBookmarks(dir.Path() + "b.db", {{"Known", "https://known.example/"}});
    backup.Builder().AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, bookmarks);
    // A file that only begins like History.db comes first: it is not the history.
    backup.Builder().AddFile(kSafariHistorySpot.domain, std::string(kSafariHistorySpot.path) + "-wal", "not a db");
    // The three visits to news.example carry two different titles and give two items. The known
    // page adds nothing, and the page without visits gives one with an empty title.
    backup.Builder().AddFileFrom(
        kSafariHistorySpot.domain, kSafariHistorySpot.path,
        MakeHistory(dir.Path() + "h.db", {{"https://news.example/", {"News", "News", "News again"}},
                                          {"https://known.example/", {"Known"}},  // a bookmark already
                                          {"https://never.example/", {}}}));
    // The plist holds four pages. News with the same URL is already listed from the history, so
    // three are added: 1 bookmark, 3 from the history and 3 open tabs make the 7 expected.
    backup.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path,
                             MakeSuspendStatePlist(SuspendStatePages("News", "https://news.example/")));
    TBookmarkParase source;
    // The result counts the live bookmarks of Bookmarks.db only. It stays 1 although the list
    // grows to seven items.
    EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), backup.Load()), 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Known", "https://known.example/"},
        {"News", "https://news.example/"},
        {"News again", "https://news.example/"},
        {"", "https://never.example/"},
        {"Open tab: weather today", "https://tabs.example.com/weather?city=Oslo&units=metric"},
        {"Open tab: train times", "https://tabs.example.com/trains"},
        {"", "https://tabs.example.com/untitled"}};
    // The bookmark first; the history and the open tabs in the order they come (the history
    // query fixes none).
    std::vector<std::pair<std::string, std::string>> items = Items(source.Bookmarks, false);
    // This must stop the test on a mismatch: the three-iterator is_permutation below takes the
    // length from items and would read past the end of expected if items were longer.
    ASSERT_EQ(items.size(), expected.size());
    EXPECT_EQ(items[0], expected[0]);
    EXPECT_TRUE(std::is_permutation(items.begin(), items.end(), expected.begin()));
    EXPECT_TRUE(Items(source.Bookmarks, true).empty());
  }
}

TEST(BookmarksSource, HistoryAndOpenTabsWithoutBookmarks) {
  // A device without Bookmarks.db (or one without its table) still has Safari's history.
  for (const TManifestKind kind : kKinds) {
    // Both ways of having no bookmarks are tried: no file at the path, and a valid database that
    // holds some other table.
    for (const bool empty_bookmarks : {false, true}) {
      SCOPED_TRACE(std::string(kind == TManifestKind::Mbdb ? "Manifest.mbdb" : "Manifest.db") +
                   (empty_bookmarks ? ", Bookmarks.db without its table" : ", no Bookmarks.db"));
      const ScopedTempFolder dir;
      TTestBackup backup(dir.Path() + "backup", kind);
      if (empty_bookmarks) {
        TFixtureDb db(dir.Path() + "b.db");
        db.Exec("CREATE TABLE other (a)");
        backup.Builder().AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, dir.Path() + "b.db");
      }
      backup.Builder().AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path,
                                   MakeHistory(dir.Path() + "h.db", {{"https://news.example/", {"News", "News again"}},
                                                                     {"https://never.example/", {}}}));
      backup.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path,
                               MakeSuspendStatePlist(SuspendStatePages("News", "https://news.example/")));
      TBookmarkParase source;
      // 0 says that no bookmark was read, not that the list is empty: six items from the history
      // and the open tabs are still expected.
      EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), backup.Load()), 0);
      const std::vector<std::pair<std::string, std::string>> expected = {
          {"News", "https://news.example/"},
          {"News again", "https://news.example/"},
          {"", "https://never.example/"},
          {"Open tab: weather today", "https://tabs.example.com/weather?city=Oslo&units=metric"},
          {"Open tab: train times", "https://tabs.example.com/trains"},
          {"", "https://tabs.example.com/untitled"}};
      const std::vector<std::pair<std::string, std::string>> items = Items(source.Bookmarks, false);
      // Given both end iterators, is_permutation compares the lengths itself, so no size check is
      // needed before it.
      EXPECT_TRUE(std::is_permutation(items.begin(), items.end(), expected.begin(), expected.end()));
      EXPECT_TRUE(Items(source.Bookmarks, true).empty());
    }
  }
}

TEST(BookmarksSource, GeneratedHistoryWithoutBookmarks) {
  // The generated history alone: each of its items with a title from its visits or none.
  const TPersonalFixture& history = PersonalFixture("safari-history");
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  backup.Builder().AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path, history.path);
  TBookmarkParase source;
  EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), backup.Load()), 0);
  // A set, because a page visited under several titles is listed once per title but has a single
  // URL.
  std::set<std::string> urls;
  for (const auto& item : source.Bookmarks) urls.insert(item->URL);
  int live = 0;
  for (const TOracleRow& row : history.oracle.rows) {
    if (row.deleted) continue;
    ++live;
    // Each live row's URL is worked out from its marker in the same way the fixture made it, so
    // the oracle need not store URLs.
    EXPECT_EQ(urls.count(FixtureHistoryUrl(FindMarker(row.marker, "visit").number, row.marker)), 1u) << row.marker;
  }
  EXPECT_GT(live, 0);
  // Together with the check above this rules out extra pages: every live URL is in the set, and
  // the set has no more entries than there are live rows. A deleted page that was listed would
  // make it larger.
  EXPECT_EQ(static_cast<int>(urls.size()), live);
}

TEST(BookmarksSource, HistoryOfSafarisDomainAndOfTheHomeFolderIsReadWithoutRepeats) {
  // Current systems keep History.db beside Bookmarks.db, older ones in Safari's domain; a backup
  // may hold both. A page (title and URL) that both hold is listed once.
  using TPages = std::vector<std::pair<std::string, std::vector<std::string>>>;
  const TPages app = {{"https://old.example/", {"Old"}}, {"https://both.example/", {"Both", "Both"}}};
  const TPages home = {{"https://new.example/", {"New", "New again"}},
                       {"https://both.example/", {"Both", "Both, retitled"}},
                       {"https://unvisited.example/", {}}};
  using TItems = std::vector<std::pair<std::string, std::string>>;
  const TItems from_app = {{"Old", "https://old.example/"}, {"Both", "https://both.example/"}};
  const TItems from_home = {{"New", "https://new.example/"},
                            {"New again", "https://new.example/"},
                            {"Both", "https://both.example/"},
                            {"Both, retitled", "https://both.example/"},
                            {"", "https://unvisited.example/"}};
  // Two pages from Safari's domain and four from the home folder. The home folder's Both is
  // dropped as a repeat, but Both, retitled stays: the URL is the same and the title differs, and
  // only the pair counts as a duplicate.
  const TItems from_both = {{"Old", "https://old.example/"},       {"Both", "https://both.example/"},
                            {"New", "https://new.example/"},       {"New again", "https://new.example/"},
                            {"Both, retitled", "https://both.example/"}, {"", "https://unvisited.example/"}};
  struct Case {
    const char* what;
    bool app, home;
    const TItems* expected;
    // How many history files should be found through the manifest, whatever they contribute to the
    // list.
    std::size_t files;
  };
  const TItems none;
  const Case cases[] = {{"Safari's domain alone", true, false, &from_app, 1},
                        {"the home folder alone", false, true, &from_home, 1},
                        {"both", true, true, &from_both, 2},
                        {"neither", false, false, &none, 0}};
  for (const TManifestKind kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == TManifestKind::Mbdb ? ", Manifest.mbdb" : ", Manifest.db"));
      const ScopedTempFolder dir;
      TTestBackup backup(dir.Path() + "backup", kind);
      if (c.app)
        backup.Builder().AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path,
                                     MakeHistory(dir.Path() + "app.db", app));
      if (c.home)
        backup.Builder().AddFileFrom(kHomeSafariHistorySpot.domain, kHomeSafariHistorySpot.path,
                                     MakeHistory(dir.Path() + "home.db", home));
      TBookmarkList list;
      TSafariHistory history;
      // The history reader is called directly on an empty list, without the bookmarks source, so
      // everything listed comes from the history files alone.
      history.Load(list, backup.Load());
      EXPECT_EQ(history.FileNames().size(), c.files);
      const TItems items = Items(list, false);
      EXPECT_TRUE(std::is_permutation(items.begin(), items.end(), c.expected->begin(), c.expected->end()))
          << items.size();
    }
  }
}

TEST(BookmarksSource, AHistoryNoDatabaseLeavesTheOtherOneRead) {
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  // Text in place of a database, at the spot where a History.db is expected. The failure to read
  // it must neither end the load nor keep the home folder's file from being read.
  backup.Builder().AddFile(kSafariHistorySpot.domain, kSafariHistorySpot.path, "no database at all");
  backup.Builder().AddFileFrom(kHomeSafariHistorySpot.domain, kHomeSafariHistorySpot.path,
                               MakeHistory(dir.Path() + "home.db", {{"https://new.example/", {"New"}}}));
  TBookmarkList list;
  TSafariHistory().Load(list, backup.Load());
  EXPECT_EQ(Items(list, false), (std::vector<std::pair<std::string, std::string>>{{"New", "https://new.example/"}}));
}

TEST(BookmarksSource, OpenTabsOfBrowserStateDbAndSuspendStatePlistWithoutRepeats) {
  using TItems = std::vector<std::pair<std::string, std::string>>;
  // Five tabs give three items. The second tab is trimmed to Maps, which makes the last one a
  // repeat of it, and the tab with neither title nor URL is left out. A tab that has only a URL is
  // kept.
  const TItems tabs = {{"Open tab: train times", "https://tabs.example.com/trains"},  // SuspendState.plist's too
                       {"  Maps  ", " https://maps.example/ "},
                       {"", "https://untitled.example/"},
                       {"", ""},  // a tab of nothing
                       {"Maps", "https://maps.example/"}};
  const TItems from_tabs = {{"Open tab: train times", "https://tabs.example.com/trains"},
                            {"Maps", "https://maps.example/"},
                            {"", "https://untitled.example/"}};
  const TItems from_plist = {{"Open tab: weather today", "https://tabs.example.com/weather?city=Oslo&units=metric"},
                             {"Open tab: train times", "https://tabs.example.com/trains"},
                             {"", "https://tabs.example.com/untitled"},
                             {"News", "https://news.example/"}};
  // The plist's four pages come first, then what the database adds. Its train times tab is already
  // listed, so two more follow and the list has six items.
  TItems from_both = from_plist;
  from_both.insert(from_both.end(), {{"Maps", "https://maps.example/"}, {"", "https://untitled.example/"}});
  struct Case {
    const char* what;
    bool plist, database;
    const TItems* expected;
  };
  const Case cases[] = {{"BrowserState.db alone", false, true, &from_tabs},
                        {"SuspendState.plist alone", true, false, &from_plist},
                        {"both", true, true, &from_both}};
  for (const TManifestKind kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (kind == TManifestKind::Mbdb ? ", Manifest.mbdb" : ", Manifest.db"));
      const ScopedTempFolder dir;
      TTestBackup backup(dir.Path() + "backup", kind);
      if (c.plist)
        backup.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path,
                                 MakeSuspendStatePlist(SuspendStatePages("News", "https://news.example/")));
      if (c.database)
        backup.Builder().AddFileFrom(kBrowserStateSpot.domain, kBrowserStateSpot.path,
                                     MakeBrowserState(dir.Path() + "tabs.db", tabs));
      TBookmarkList list;
      TBrowsingHistory open;
      open.Load(list, backup.Load());
      // Compared with ==, so the plist's tabs must stand before those of BrowserState.db and each
      // group must keep its own order.
      EXPECT_EQ(Items(list, false), *c.expected);
      // Leaving out repeats and empty tabs is ordinary filtering and must not be reported as
      // damage or as something unread.
      EXPECT_FALSE(open.Damage.Damaged);
      EXPECT_FALSE(open.Damage.AnyUnread());
    }
  }
}

TEST(BookmarksSource, OpenTabsOfABrowserStateDbThatLacksAColumnOrIsNone) {
  // Without its url column the tabs are listed with what is known of them, and the part not
  // read is said; a file that is no database leaves the other open tabs.
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  backup.Builder().AddFileFrom(kBrowserStateSpot.domain, kBrowserStateSpot.path,
                               MakeBrowserState(dir.Path() + "tabs.db", {{"Maps", "https://maps.example/"}}, false));
  TBookmarkList list;
  TBrowsingHistory open;
  open.Load(list, backup.Load());
  // The tab is kept for its title alone. An empty URL is not a reason to drop it as long as there
  // is a title.
  EXPECT_EQ(Items(list, false), (std::vector<std::pair<std::string, std::string>>{{"Maps", ""}}));
  // The missing column has to be reported, or the empty URL would look like a tab that never had
  // one.
  EXPECT_TRUE(open.Damage.AnyUnread());

  const ScopedTempFolder other;
  TTestBackup none(other.Path() + "backup", TManifestKind::Mbdb);
  none.Builder().AddFile(kBrowserStateSpot.domain, kBrowserStateSpot.path, "no database at all");
  none.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path,
                         MakeSuspendStatePlist(SuspendStatePages("News", "https://news.example/")));
  TBookmarkList tabs;
  TBrowsingHistory().Load(tabs, none.Load());
  // All four pages of the plist, News included: no history was loaded into this list that could
  // already hold it.
  EXPECT_EQ(tabs.size(), 4u);
}

TEST(BookmarksSource, GeneratedBrowserStateWithoutBookmarks) {
  // Every tab of the generated BrowserState.db once, in the table's order; deleted ones never.
  const TPersonalFixture& fixture = PersonalFixture("safari-browserstate");
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  backup.Builder().AddFileFrom(kBrowserStateSpot.domain, kBrowserStateSpot.path, fixture.path);
  TBookmarkParase source;
  EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), backup.Load()), 0);
  std::set<std::pair<std::string, std::string>> expected;
  for (const TOracleRow& row : fixture.oracle.rows) {
    // Title and URL are both derived from the number in the marker, so the expected pairs are
    // built without reading the database again.
    const int n = FindMarker(row.marker, "tab").number;
    if (!row.deleted) expected.insert({FixtureTabTitle(n, row.marker), FixtureTabUrl(n, row.marker)});
  }
  const std::vector<std::pair<std::string, std::string>> items = Items(source.Bookmarks, false);
  // The sets compare the contents whatever the order. A set also hides repeats, which is why the
  // size of the vector is checked separately.
  const std::set<std::pair<std::string, std::string>> listed(items.begin(), items.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(items.size(), expected.size()) << "each tab once";
  // Guards against a fixture with few or no live tabs, for which the checks above would pass while
  // proving little.
  EXPECT_GT(expected.size(), 100u);
}

TEST(BookmarksSource, OldHistoryListedFirstMeansNoHistory) {
  // The same two history files are added in both orders. Only their order in the manifest differs,
  // so it alone decides the result.
  for (const bool plist_first : {true, false}) {
    const ScopedTempFolder dir;
    TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
    backup.Builder().AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, MakeBookmarks(dir.Path() + "b.db", {}));
    const std::string history = MakeHistory(dir.Path() + "h.db", {{"https://news.example/", {"News"}}});
    // Captures the backup by reference so that one and the same call can run before or after
    // History.db is added.
    const auto add_plist = [&] {
      backup.Builder().AddFile(kSafariHistorySpot.domain, "Library/Safari/History.plist", "<plist/>");
    };
    if (plist_first) add_plist();
    backup.Builder().AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path, history);
    if (!plist_first) add_plist();
    TBookmarkParase source;
    source.LoadFromFile(backup.BookmarksPath(), backup.Load());
    // With History.plist ahead, the valid History.db behind it is not read and the list stays
    // empty. With History.db ahead, its one page is listed.
    EXPECT_EQ(source.Bookmarks.size(), plist_first ? 0u : 1u) << plist_first;
  }
}

TEST(BookmarksSource, DamagedHistoryKeepsTheBookmarks) {
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::Mbdb);
  backup.Builder().AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path,
                               MakeBookmarks(dir.Path() + "b.db", {{"Known", "https://known.example/"}}));
  // Both extra sources are unreadable here, one as a database and the other as a property list.
  // The bookmark is read all the same and the result still counts it.
  backup.Builder().AddFile(kSafariHistorySpot.domain, kSafariHistorySpot.path, "no database at all");
  backup.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path, "no property list");
  TBookmarkParase source;
  EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), backup.Load()), 1);
  EXPECT_EQ(source.Bookmarks.size(), 1u);
}

// Reading in Safari's history and open tabs is charged to the scan's budget, each while it is
// read: past the budget they are left out (a refused category stays stopped), the bookmarks
// read stay, and the account says it was refused.
TEST(BookmarksSource, HistoryAndOpenTabsAreChargedToTheBudgetAndLeftOutPastIt) {
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  backup.Builder().AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path,
                               MakeBookmarks(dir.Path() + "b.db", {{"Known", "https://known.example/"}}));
  backup.Builder().AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path,
                               MakeHistory(dir.Path() + "h.db", {{"https://visited.example/", {"Visited"}}}));
  backup.Builder().AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path,
                           MakeSuspendStatePlist(SuspendStatePages("News", "https://news.example/")));
  const TManifestFile& manifest = backup.Load();
  // These first loads only serve to find out which files are read, so that their sizes can be
  // measured. The scratch list is not looked at again.
  TBookmarkList scratch;
  TSafariHistory history;
  history.Load(scratch, manifest);
  TBrowsingHistory tabs;
  tabs.Load(scratch, manifest);
  ASSERT_EQ(history.FileNames().size(), 1u);
  ASSERT_EQ(tabs.FileNames().size(), 1u);
  const std::uint64_t history_bytes = FileDiskBytes(history.FileNames().front());
  const std::uint64_t tabs_bytes = FileDiskBytes(tabs.FileNames().front());
  // The second case depends on this: a limit one byte below the history's size refuses the history
  // and yet has room for the tabs. If the tabs were as large, they would be refused for their own
  // size and the case would show nothing.
  ASSERT_GT(history_bytes, tabs_bytes);
  ASSERT_GT(tabs_bytes, 0u);

  const std::pair<std::string, std::string> visited = {"Visited", "https://visited.example/"};
  const std::pair<std::string, std::string> open_tab = {"Open tab: train times", "https://tabs.example.com/trains"};
  struct Case {
    const char* name;
    std::uint64_t limit;
    bool history;
    bool tabs;
  };
  const Case cases[] = {
      {"room for each in turn", history_bytes, true, true},
      {"room for the open tabs, not for the history", history_bytes - 1, false, false},
      {"no room", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new budget and account for each case, since a refusal lasts and would otherwise carry over
    // into the next one.
    auto budget = std::make_shared<TScanBudget>(c.limit);
    TBudgetAccount account(budget, "Bookmarks");
    TBookmarkParase source;
    // The result is 1 in each case, even with a limit of a single byte: refusing the history and
    // the tabs does not touch the bookmarks.
    EXPECT_EQ(source.LoadFromFile(backup.BookmarksPath(), manifest, &account), 1);
    const std::vector<std::pair<std::string, std::string>> items = Items(source.Bookmarks, false);
    const auto has = [&](const std::pair<std::string, std::string>& item) {
      return std::find(items.begin(), items.end(), item) != items.end();
    };
    EXPECT_TRUE(has({"Known", "https://known.example/"}));
    EXPECT_EQ(has(visited), c.history);
    EXPECT_EQ(has(open_tab), c.tabs);
    // The account counts as spent as soon as one of the two was refused. In the first case the
    // limit is used to the last byte, and that alone must not mark it.
    EXPECT_EQ(account.Spent(), !(c.history && c.tabs));
    // One read-in at a time: the history's is given back before the tabs are read.
    EXPECT_EQ(budget->Peak(), c.history ? history_bytes : 0u);
    // Checked while the source still exists, so the bytes are returned when reading ends and not
    // when the source is destroyed.
    EXPECT_EQ(budget->Used(), 0u) << "everything is given back";
  }
}

TEST(BookmarksSource, CarvedBookmarksOnlyWithAUrlAndNotFolders) {
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::ManifestDb);
  // Of the five deleted rows two are expected back. The one with a URL of spaces, the folder and
  // the copy of the live bookmark drop out, and control characters are removed from titles and
  // URLs. The Control literal is split in two because the c of chars is a hex digit and would
  // otherwise become part of the escape before it.
  const std::string path =
      MakeBookmarks(dir.Path() + "Bookmarks.db", {{"Known", "https://known.example/"}},
                    {{"Lost page", "https://lost.example/"},
                     {"Blank", "     "},
                     {"A folder", "https://folder.example/", 1},
                     {"Known", "https://known.example/"},  // the same as a live one: not again
                     {"Control\x01" "chars\x7F", "https://ctl.example/\x02\x7F"}});
  TBookmarkParase source;
  // Recovered bookmarks are not part of the result: it is 1 for the live one, while the list holds
  // three items.
  EXPECT_EQ(source.LoadFromFile(path, backup.Load()), 1);
  std::vector<std::pair<std::string, std::string>> deleted = Items(source.Bookmarks, true);
  // Sorted before comparing, so the test does not depend on the order in which carving finds the
  // rows.
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::pair<std::string, std::string>>{{"Controlchars", "https://ctl.example/"},
                                                                        {"Lost page", "https://lost.example/"}}));
  EXPECT_TRUE(source.Bookmarks.front()->Deleted);  // recovered ones stand first
  EXPECT_FALSE(source.Bookmarks.back()->Deleted);
}

TEST(BookmarksSource, GeneratedBookmarks) {
  const TPersonalFixture& fixture = PersonalFixture("bookmarks");
  const ScopedTempFolder dir;
  TTestBackup backup(dir.Path() + "backup", TManifestKind::Mbdb);
  TBookmarkParase source;
  const int result = source.LoadFromFile(fixture.path, backup.Load());
  std::map<std::string, int> live_count;
  // The pointers refer to items owned by source.Bookmarks, so the source must not be loaded again
  // while this map is in use.
  std::map<std::string, const TBookmarkObject*> deleted;
  for (const auto& item : source.Bookmarks) {
    const TFoundMarker marker = FindMarker(item->URL, "bookmark");
    if (item->Deleted) {
      EXPECT_NE(marker.letter, 'L') << item->Title << " " << item->URL;
      // A recovered item whose URL yields no usable marker number cannot be matched to an oracle
      // row, so it is left out of the map rather than treated as an error.
      if (marker.number >= 0) deleted[marker.text] = item.get();
    } else {
      // Counted by title and URL together, the pair that makes two bookmarks the same.
      ++live_count[item->Title + "|" + item->URL];
    }
  }
  // Live: every visible bookmark once (the duplicate pairs once).
  int expected = 0;
  std::map<std::string, int> seen;
  for (const TOracleRow& row : fixture.oracle.rows) {
    const int n = FindMarker(row.marker, "bookmark").number;
    const TBookmarkRowKind kind = FixtureBookmarkKind(n);
    const std::string key = FixtureBookmarkTitle(n, row.marker) + "|" + FixtureBookmarkUrl(n, row.marker);
    if (row.deleted) {
      // Recovery is demanded only for ordinary bookmarks whose record is still intact. For a
      // damaged record either outcome is accepted.
      if (row.record_intact && kind == TBookmarkRowKind::Bookmark) {
        const auto it = deleted.find(row.marker);
        // Has to end the test when nothing is found, because the lines below dereference the
        // iterator.
        ASSERT_NE(it, deleted.end()) << row.marker;
        EXPECT_EQ(it->second->Title, FixtureBookmarkTitle(n, row.marker));
        // An Id of 0 is accepted for a recovered row, but any other value has to be the row's own
        // id.
        if (it->second->Id != 0) {
          EXPECT_EQ(it->second->Id, row.row_id);
        }
      }
      if (kind == TBookmarkRowKind::Folder) {
        EXPECT_EQ(deleted.count(row.marker), 0u) << row.marker;
      }
      continue;
    }
    if (kind == TBookmarkRowKind::Folder || kind == TBookmarkRowKind::Hidden) {
      EXPECT_EQ(live_count.count(key), 0u) << key;
      continue;
    }
    // A key counts only when first seen: of two rows with the same title and URL the first finds 0
    // and raises expected, the second finds 1 and does not. Both rows then check that the pair was
    // listed exactly once.
    if (seen[key]++ == 0) ++expected;
    EXPECT_EQ(live_count[key], 1) << key;
  }
  // Compares the result with the distinct visible bookmarks, so neither recovered rows nor repeats
  // may be counted in it.
  EXPECT_EQ(result, expected);
}
