// Safari's bookmarks (Bookmarks.db), history (History.db) and open tabs (BrowserState.db).
#include "tools/fixturegen/personal_schemas.h"

namespace {

// Topic() wraps at a literal 8, so the length of this list and that number must change together; a
// shorter list would be read past its end.
constexpr const char* kTopics[] = {"weather", "recipes", "travel", "science", "sports", "maps", "shop", "news"};

// Steps of 3 share no factor with 8, so eight consecutive rows get eight different words: rows 0,
// 1, 2 and 3 give weather, science, shop and recipes. The cast precedes the remainder so that a
// negative product cannot give a negative index.
std::string Topic(int n) { return kTopics[static_cast<unsigned>(n * 3) % 8]; }

// The folder that bookmark n lies in: the folder row at or before it.
int FolderOf(int n) { return n - n % 15; }

}  // namespace

// ---- Bookmarks.db ----

TBookmarkRowKind FixtureBookmarkKind(int n) {
  // The folder test must stay first, because a multiple of 15 can also match the duplicate test:
  // row 60 has 60 % 25 == 10 but is a folder, which leaves row 61 as the only Duplicate of its
  // group. Hidden rows (7, 27, 47) leave 2 when divided by 5, so they never meet the other two
  // tests.
  if (n % 15 == 0) return TBookmarkRowKind::Folder;
  if (n % 20 == 7) return TBookmarkRowKind::Hidden;
  if (n % 25 == 10 || n % 25 == 11) return TBookmarkRowKind::Duplicate;
  return TBookmarkRowKind::Bookmark;
}

// Hidden rows take the default branch and are titled like plain bookmarks. The shared titles leave
// the marker out, so such a row is recognised by its external_uuid instead.
std::string FixtureBookmarkTitle(int n, const std::string& marker) {
  switch (FixtureBookmarkKind(n)) {
    case TBookmarkRowKind::Folder: return "Folder " + Topic(n) + " " + marker;
    case TBookmarkRowKind::Duplicate: return "Shared page " + std::to_string(n / 25);
    default: break;
  }
  // Rows 10, 11 and 12 all divide to group 0 and read "Shared page 0", but row 12 is no Duplicate
  // and gets a URL of its own. The test comes before the long title: row 162 matches both and must
  // keep the shared one.
  if (n % 25 == 12) return "Shared page " + std::to_string(n / 25);  // the same title, another URL
  // Titles of 57 bytes and more have serial types of two bytes.
  if (n % 9 == 0) return "A rather long bookmark title about " + Topic(n) + " and more " + marker;
  return "Bookmark " + Topic(n) + " " + marker;
}

std::string FixtureBookmarkUrl(int n, const std::string& marker) {
  switch (FixtureBookmarkKind(n)) {
    // The empty string stands for "no URL"; make_row turns it into NULL.
    case TBookmarkRowKind::Folder: return "";
    // Both duplicates of a group must give the same URL, hence no marker here: rows 35 and 36 both
    // end in shared/1.
    case TBookmarkRowKind::Duplicate: return "https://example.org/shared/" + std::to_string(n / 25);
    default: break;
  }
  if (n % 4 == 0) return "https://www.example.org/a/long/path/to/" + Topic(n) + "/index.html?ref=" + marker;
  return "https://example.org/" + Topic(n) + "/" + marker;
}

TFixtureRecipe BookmarksFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = PersonalRecipe("bookmarks", "bookmark", options, 500, 4);
  // make_row lists its values by position, so a column added, dropped or moved here needs the same
  // change there.
  recipe.setup_sql = {
      "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0, parent INTEGER, "
      "type INTEGER, title TEXT, url TEXT, num_children INTEGER DEFAULT 0, editable INTEGER DEFAULT 1, "
      "deletable INTEGER DEFAULT 1, hidden INTEGER DEFAULT 0, hidden_ancestor_count INTEGER DEFAULT 0, "
      "order_index INTEGER NOT NULL, external_uuid TEXT, read INTEGER DEFAULT NULL, last_modified REAL DEFAULT NULL, "
      "server_id TEXT, sync_key TEXT, sync_data BLOB, added INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, "
      "extra_attributes BLOB DEFAULT NULL, local_attributes BLOB DEFAULT NULL, fetched_icon BOOL DEFAULT 0, "
      "icon BLOB DEFAULT NULL, dav_generation INTEGER DEFAULT 0, locally_added BOOL DEFAULT 0, "
      "archive_status INTEGER DEFAULT 0, syncable BOOL DEFAULT 1, web_filter_status INTEGER DEFAULT 0)",
      "CREATE INDEX parent_index ON bookmarks (parent, order_index)"};
  // Rows 18, 55, 92 and so on carry a 6000-byte icon, which cannot fit in a page of 4096 bytes and
  // so spills into overflow pages.
  recipe.is_big = [](int n) { return n % 37 == 18; };
  // The lambda keeps its own copy of is_big, so is_big has to be assigned before this line, and a
  // later change to recipe.is_big would not reach the rows.
  recipe.make_row = [is_big = recipe.is_big](int n, const std::string& marker) {
    const TBookmarkRowKind kind = FixtureBookmarkKind(n);
    const bool folder = kind == TBookmarkRowKind::Folder;
    const std::string url = FixtureBookmarkUrl(n, marker);
    // Row ids are n + 1, so a parent is its folder's row number plus one: row 17 lies in folder
    // row 15 and stores parent 16, with order_index 2. Folders themselves store parent 0.
    return std::vector<TFixtureValue>{
        std::monostate{},  // id: the row id, n + 1
        std::int64_t{0},
        std::int64_t{folder ? 0 : FolderOf(n) + 1},
        std::int64_t{folder ? 1 : 0},
        FixtureBookmarkTitle(n, marker),
        url.empty() ? TFixtureValue{} : TFixtureValue{url},
        std::int64_t{folder ? 14 : 0},
        std::int64_t{1},
        std::int64_t{1},
        std::int64_t{kind == TBookmarkRowKind::Hidden ? 1 : 0},
        std::int64_t{0},
        std::int64_t{n % 15},
        marker,  // external_uuid: every row carries its marker
        TFixtureValue{},
        600000000.5 + n,
        n % 4 == 1 ? TFixtureValue{"srv" + std::to_string(n)} : TFixtureValue{},
        TFixtureValue{},
        n % 3 == 0 ? TFixtureValue{TFixtureBlob(20, static_cast<std::uint8_t>(n))} : TFixtureValue{},
        std::int64_t{1},
        std::int64_t{0},
        TFixtureValue{},
        TFixtureValue{},
        std::int64_t{0},
        is_big(n) ? TFixtureValue{TFixtureBlob(6000, 0x5A)} : TFixtureValue{},
        std::int64_t{0},
        std::int64_t{0},
        std::int64_t{0},
        std::int64_t{1},
        std::int64_t{0}};
  };
  return recipe;
}

// ---- History.db ----

std::string FixtureHistoryUrl(int n, const std::string& marker) {
  // The url column is UNIQUE and the topics repeat every eight rows, so it is the marker that must
  // keep the URLs apart.
  return "https://news.example.net/" + Topic(n + 1) + "/" + marker;
}

std::vector<std::string> FixtureHistoryVisitTitles(int n) {
  // Rows 5, 11 and 17 have no visits. They also satisfy n % 3 == 2, so this test must come first;
  // what remains for the three-visit case is rows 2, 8, 14 and so on.
  if (n % 6 == 5) return {};
  const std::string title = "Page " + Topic(n) + " " + std::to_string(n);
  if (n % 3 == 2) return {title, title, "Other title " + std::to_string(n)};
  return {title};
}

TFixtureRecipe SafariHistoryFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = PersonalRecipe("history_items", "visit", options, 400, 3);
  recipe.setup_sql = {
      "CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE, "
      "domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL, "
      "weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL, "
      "should_recompute_derived_visit_counts INTEGER NOT NULL, visit_count_score INTEGER NOT NULL)",
      "CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, history_item INTEGER NOT NULL, "
      "visit_time REAL NOT NULL, title TEXT NULL, load_successful BOOLEAN NOT NULL DEFAULT 1, "
      "http_non_get BOOLEAN NOT NULL DEFAULT 0, synthesized BOOLEAN NOT NULL DEFAULT 0, redirect_source INTEGER NULL, "
      "redirect_destination INTEGER NULL, origin INTEGER NOT NULL DEFAULT 0, generation INTEGER NOT NULL DEFAULT 0, "
      "attributes INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0)",
      "CREATE INDEX history_visits__history_item ON history_visits (history_item)"};
  recipe.is_big = [](int n) { return n % 41 == 20; };
  recipe.make_row = [is_big = recipe.is_big](int n, const std::string& marker) {
    // The count comes from the same list that before_row inserts, so visit_count agrees with the
    // rows in history_visits: row 2 stores 3 visits and a score of 300.
    const int visits = static_cast<int>(FixtureHistoryVisitTitles(n).size());
    return std::vector<TFixtureValue>{std::monostate{},  // id: the row id, n + 1
                                      FixtureHistoryUrl(n, marker),
                                      Topic(n + 1),
                                      std::int64_t{visits},
                                      TFixtureBlob(is_big(n) ? 6000 : 8, static_cast<std::uint8_t>(visits)),
                                      TFixtureValue{},
                                      TFixtureValue{},
                                      std::int64_t{0},
                                      std::int64_t{visits * 100}};
  };
  // The visits name their item as n + 1 before that item need exist, which works because
  // history_item declares no foreign key. Times are 60 seconds apart per item and one second per
  // visit, so row 2 gets 600000120, 600000121 and 600000122.
  recipe.before_row = [](TFixtureDb& db, int n) {
    int i = 0;
    for (const std::string& title : FixtureHistoryVisitTitles(n))
      db.Insert("history_visits", {std::monostate{}, std::int64_t{n + 1}, 600000000.0 + n * 60 + i++, title,
                                   std::int64_t{1}, std::int64_t{0}, std::int64_t{0}, TFixtureValue{}, TFixtureValue{},
                                   std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}});
  };
  recipe.after_deletions = [](TFixtureDb& db, const std::vector<TFixtureRow>&) {
    // No cascade removes the visits of a deleted item, so this does. It looks at the whole table
    // and ignores the row list, so it must run once the items are gone; between before_row and the
    // item's insert it would drop valid visits.
    db.Exec("DELETE FROM history_visits WHERE history_item NOT IN (SELECT id FROM history_items)");
  };
  return recipe;
}

// ---- BrowserState.db ----

std::string FixtureTabTitle(int n, const std::string& marker) {
  // Rows 1, 26 and 51 share this title and one URL, neither with a marker; their uuid still
  // differs.
  if (n % 25 == 1) return "Open tab: train times";  // a page SuspendState.plist holds as well
  if (n % 25 == 2) return "";                       // a tab whose page has no title
  return "Tab about " + Topic(n) + " " + marker;
}

std::string FixtureTabUrl(int n, const std::string& marker) {
  // The condition must match the one in FixtureTabTitle, so that the fixed title and the fixed URL
  // stay on the same row.
  if (n % 25 == 1) return "https://tabs.example.com/trains";
  return "https://open.example.com/" + Topic(n + 2) + "/" + marker;
}

TFixtureRecipe SafariBrowserStateFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = PersonalRecipe("tabs", "tab", options, 200, 3);
  // The layout of iOS 14 (shared/layouts/safari-browserstate-ios14.sql), with one window.
  recipe.setup_sql = {
      "CREATE TABLE browser_windows (id INTEGER PRIMARY KEY AUTOINCREMENT,uuid TEXT NOT NULL,type INTEGER DEFAULT 0,"
      "active_document_index INTEGER DEFAULT 0,active_private_document_index INTEGER DEFAULT 0,"
      "active_document_is_valid BOOL DEFAULT 1,tab_state_successfully_loaded BOOL DEFAULT 0,"
      "legacy_plist_file_version INTEGER DEFAULT 0, scene_id TEXT,CONSTRAINT uuid_type_index UNIQUE(uuid, type))",
      "CREATE TABLE tabs (id INTEGER PRIMARY KEY AUTOINCREMENT,uuid TEXT NOT NULL UNIQUE,title TEXT,url TEXT COLLATE "
      "NOCASE,user_visible_url TEXT COLLATE NOCASE,order_index INTEGER NOT NULL,last_viewed_time REAL DEFAULT NULL,"
      "readinglist_bookmark_id INTEGER DEFAULT 0,opened_from_link BOOL DEFAULT 0,showing_reader BOOL DEFAULT 0,"
      "reader_view_top_scroll_offset INTEGER DEFAULT 0,private_browsing BOOL DEFAULT 0,displaying_standalone_image "
      "BOOL DEFAULT 0,browser_window_uuid TEXT NOT NULL,browser_window_id INTEGER NOT NULL,FOREIGN "
      "KEY(browser_window_id) REFERENCES browser_windows(id) ON DELETE CASCADE)",
      "CREATE TABLE tab_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT,tab_uuid TEXT NOT NULL UNIQUE,session_data BLOB "
      "DEFAULT NULL,uncompressed_session_data_size INTEGER NOT NULL DEFAULT 0,FOREIGN KEY(tab_uuid) REFERENCES "
      "tabs(uuid) ON DELETE CASCADE ON UPDATE CASCADE)",
      "CREATE INDEX tabs__uuid ON tabs (uuid)",
      "CREATE INDEX tab_sessions__uuid ON tab_sessions (tab_uuid)",
      "INSERT INTO browser_windows (uuid, scene_id) VALUES ('WINDOW-1', 'scene-1')"};
  recipe.is_big = [](int n) { return n % 43 == 21; };
  // Each tab points at the window that setup_sql inserts: 'WINDOW-1' is the first row of its table
  // and so has id 1. Both values must change with that insert.
  recipe.make_row = [is_big = recipe.is_big](int n, const std::string& marker) {
    // For big rows (21, 64, 107) only user_visible_url is lengthened, by "#" and 6000 characters;
    // the url column keeps the short form.
    const std::string url = FixtureTabUrl(n, marker);
    return std::vector<TFixtureValue>{std::monostate{},  // id: the row id, n + 1
                                      "TAB-" + std::to_string(n),
                                      FixtureTabTitle(n, marker),
                                      url,
                                      is_big(n) ? url + "#" + std::string(6000, 'v') : url,
                                      std::int64_t{n},
                                      630000000.5 + n * 90,
                                      std::int64_t{0},
                                      std::int64_t{n % 3 == 0 ? 1 : 0},
                                      std::int64_t{0},
                                      std::int64_t{0},
                                      std::int64_t{n % 7 == 3 ? 1 : 0},
                                      std::int64_t{0},
                                      "WINDOW-1",
                                      std::int64_t{1}};
  };
  return recipe;
}
