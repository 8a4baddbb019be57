// The notes and Safari of a current phone as a user meets them, at scale 1 and at scale 2: a
// backup of iOS 14 whose note store holds notes of several lines, hashtags, a mention, tables,
// drawings, notes in "Recently Deleted", locked notes and notes whose text is gone, whose Safari
// keeps its history both in its own domain and beside Bookmarks.db, and its open tabs both in
// SuspendState.plist and in BrowserState.db. The walk scans it, looks at the Notes page (a note
// of several lines with a hashtag in the pane, the locked notes, a note without its text) and the
// Safari page, recovers everything to a folder and reads Notes.html and Bookmark.html. A backup of
// a phone of the newest note store's layout is walked for its locked notes and those whose text
// is gone.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/personal_schemas.h"
#include "tools/fixturegen/schemas.h"

namespace {

// The results page's category labels in the left column.
constexpr int kNotesLabelY = 418, kSafariLabelY = 498;
// A page's search box; its list (left edge, top and height of the rows looked at, first row) up to
// where the notes page's pane begins; the notes page's title and content columns.
constexpr int kSearchX = 815, kSearchY = 104;
constexpr int kListLeft = 232, kListTop = 130, kListHeight = 400, kFirstRowY = 168, kPaneLeft = 632;
constexpr int kTitleX = 330, kContentX = 550;
constexpr int kMessageOkX = 585, kMessageOkY = 392;
constexpr char kUdid[] = "fedcba9876543210fedcba9876543210fedcba98";
constexpr char kObjectCharacter[] = "\xEF\xBF\xBC";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// How many notes' first lines ("Store note S" and six digits) end with a line break element.
int FirstLinesBroken(const std::string& html) {
  int n = 0;
  const std::string line = "Store note S";
  for (std::size_t at = html.find(line); at != std::string::npos; at = html.find(line, at + line.size()))
    n += html.compare(at + line.size() + 6, 5, "<br/>") == 0 ? 1 : 0;
  return n;
}

// What Notes.html gives as the content of the note headed by this title; "(no note)" when no note
// is headed so.
std::string ContentUnder(const std::string& html, const std::string& heading) {
  const std::size_t at = html.find("<dt>" + heading + "</dt>");
  if (at == std::string::npos) return "(no note)";
  const std::string caption = "<span>Content</span>";
  const std::size_t row = html.find(caption, at);
  if (row == std::string::npos) return "(no content row)";
  const std::size_t cite = row + caption.size();
  if (html.compare(cite, 7, "<cite/>") == 0) return "";
  const std::size_t end = html.find("</cite>", cite);
  return end == std::string::npos ? "(cut)" : html.substr(cite + 6, end - cite - 6);
}

// The rows of an exported table page, each as its cells' markup joined.
std::vector<std::string> TableRows(const std::string& html) {
  std::vector<std::string> rows;
  const std::size_t body = html.find("<tbody>");
  for (std::size_t at = html.find("<tr", body); body != std::string::npos && at != std::string::npos;
       at = html.find("<tr", at + 3)) {
    const std::size_t end = html.find("</tr>", at);
    if (end == std::string::npos) break;
    const std::size_t cells = html.find("<td>", at);
    rows.push_back(html.substr(cells, end - cells));
  }
  return rows;
}

class NotesSafariWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  NotesSafariWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  // What the backup holds, as the generators tell it.
  struct TExpected {
    int notes = 0;
    int deleted_notes = 0;
    int recently_deleted = 0;
    int notes_with_text = 0;  // notes whose body holds a text (its first line "Store note S000123")
    std::vector<std::string> locked;          // the titles of the locked notes
    std::vector<std::string> without_text;    // of those whose text is gone
    std::string gone_from_recently_deleted;   // a note in "Recently Deleted" whose data row is gone
    std::vector<std::string> home_only_urls;  // pages only the home folder's History.db keeps
    std::vector<std::string> tab_urls;        // the open tabs of BrowserState.db
  };

  // The notes the note store of a layout holds.
  static void ExpectNotes(const TFixtureBuild& store, TNoteStoreLayout layout, TExpected& expected) {
    for (const TFixtureRow& row : store.rows) {
      if (row.deleted || FixtureNoteStoreKind(row.number) != TNoteStoreRowKind::Note) continue;
      ++expected.notes;
      const bool recently_deleted = FixtureNoteStoreRecentlyDeleted(row.number, layout);
      expected.recently_deleted += recently_deleted ? 1 : 0;
      expected.deleted_notes += recently_deleted || FixtureNoteStoreMarkedForDeletion(row.number) ? 1 : 0;
      expected.notes_with_text += FixtureNoteStoreText(row.number, layout).empty() ? 0 : 1;
      const TNoteStoreBody body = FixtureNoteStoreBody(row.number, layout);
      if (body == TNoteStoreBody::Locked) expected.locked.push_back(FixtureNoteStoreTitle(row.number, row.marker));
      if (body != TNoteStoreBody::Locked && body != TNoteStoreBody::Text)
        expected.without_text.push_back(FixtureNoteStoreTitle(row.number, row.marker));
      if (body == TNoteStoreBody::DataGone && expected.gone_from_recently_deleted.empty())
        expected.gone_from_recently_deleted = FixtureNoteStoreTitle(row.number, row.marker);
    }
  }

  // A backup of a phone of the newest note store's layout, with its notes alone.
  TExpected MakeNewestBackup() {
    TExpected expected;
    const std::string work = dir_.Path() + "fixtures/";
    ForceDirectories(work);
    const TFixtureBuild store = WriteFixtureDatabase("notestore-newest", work + "NoteStore.sqlite");
    EXPECT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "18.1",
                          "--name", "Walk iPhone", "--file", "AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite",
                          work + "NoteStore.sqlite"}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
    ExpectNotes(store, TNoteStoreLayout::Newest, expected);
    return expected;
  }

  // The backup of an iOS 14 phone in the default backup folder, and the recovery's folder in
  // the settings.
  TExpected MakeBackup() {
    TExpected expected;
    const std::string work = dir_.Path() + "fixtures/";
    ForceDirectories(work);
    const TFixtureBuild store = WriteFixtureDatabase("notestore-15", work + "NoteStore.sqlite");
    WriteFixtureDatabase("bookmarks", work + "Bookmarks.db");
    const TFixtureBuild app_history = WriteFixtureDatabase("safari-history", work + "AppHistory.db");
    // A shorter history of the same pages, whose deletions fell elsewhere: most of its pages
    // both files keep, some only this one.
    TFixtureOptions other;
    other.rows = 250;
    const TFixtureBuild home_history = WriteFixtureDatabase("safari-history", work + "HomeHistory.db", other);
    const TFixtureBuild tabs = WriteFixtureDatabase("safari-browserstate", work + "BrowserState.db");
    WriteStringToFile(work + "SuspendState.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>SafariStateDocuments</key><array><dict><key>SafariStateDocumentBackForwardList</key>"
                      "<dict><key>entries</key><array>"
                      "<dict><key></key><string>https://tabs.example.com/trains</string>"
                      "<key>title</key><string>Open tab: train times</string></dict>"
                      "<dict><key></key><string>https://tabs.example.com/weather</string>"
                      "<key>title</key><string>Open tab: weather today</string></dict>"
                      "</array></dict></dict></array></dict></plist>\n");
    const std::vector<std::string> files[] = {
        {"AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite", work + "NoteStore.sqlite"},
        {"HomeDomain", "Library/Safari/Bookmarks.db", work + "Bookmarks.db"},
        {"AppDomain-com.apple.mobilesafari", "Library/Safari/History.db", work + "AppHistory.db"},
        {"AppDomain-com.apple.mobilesafari", "Library/Safari/SuspendState.plist", work + "SuspendState.plist"},
        {"HomeDomain", "Library/Safari/History.db", work + "HomeHistory.db"},
        {"HomeDomain", "Library/Safari/BrowserState.db", work + "BrowserState.db"}};
    std::vector<std::string> command = {TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid,
                                        "--version", "14.3", "--name", "Walk iPhone"};
    for (const auto& file : files) command.insert(command.end(), {"--file", file[0], file[1], file[2]});
    EXPECT_EQ(RunProgram(command), 0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");

    ExpectNotes(store, TNoteStoreLayout::Ios15, expected);
    std::set<std::string> app_urls;
    for (const TFixtureRow& row : app_history.rows)
      if (!row.deleted) app_urls.insert(FixtureHistoryUrl(row.number, row.marker));
    for (const TFixtureRow& row : home_history.rows) {
      const std::string url = FixtureHistoryUrl(row.number, row.marker);
      if (!row.deleted && app_urls.count(url) == 0) expected.home_only_urls.push_back(url);
    }
    for (const TFixtureRow& row : tabs.rows)
      if (!row.deleted) expected.tab_urls.push_back(FixtureTabUrl(row.number, row.marker));
    return expected;
  }

  // Shows a category's page from its label in the left column; the pointer goes on to the
  // title bar, where it lights nothing up and calls up no hint.
  void ShowPage(TServerInput& input, int label_y) {
    const unsigned unmarked = PixelAt(150, label_y);
    input.Click(61, label_y);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(150, label_y) != unmarked; }, "the page's row marked"));
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "no hint while the pointer is off the labels"));
  }

  // Types a search into the page's search box, in place of what it held, and waits for the list
  // to change.
  void Search(TServerInput& input, const std::string& text) {
    const std::vector<unsigned> list = PixelsIn(kListLeft, kListTop, kPaneLeft - kListLeft, kListHeight);
    input.Click(kSearchX, kSearchY);
    input.Press("a", true);
    input.Type(text);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kListLeft, kListTop, kPaneLeft - kListLeft, kListHeight) != list; },
                        "the list to show what was searched for"));
    input.Move(400, 10);
  }

  // The tip of the first row's cell at x, once the pointer rests there (not shown: a failure that
  // names `what`).
  TShownTip TipOfFirstRow(TServerInput& input, int x, const std::string& what) {
    input.Move(x, kFirstRowY);
    input.Move(x + 2, kFirstRowY + 1);
    TShownTip tip;
    EXPECT_TRUE(WaitFor(
        [&] {
          tip = ShownTip();
          return tip.shown;
        },
        what));
    return tip;
  }

  // Scans the backup from the backup list up to the results page: every note of the store listed,
  // those in "Recently Deleted" among the deleted ones.
  void ScanTheBackup(TServerInput& input, const TExpected& expected) {
    ScanTheBackupToItsResults(input);
    if (HasFatalFailure()) return;
    const std::string log = Log().substr(log_start_);
    EXPECT_NE(log.find("Loaded FormNoteFrame: " + std::to_string(expected.notes) + " rows, " +
                       std::to_string(expected.deleted_notes) + " deleted"),
              std::string::npos)
        << log;
  }

  // Recovers everything to the folder; the saved Notes.html, kept beside the screenshots for a
  // look.
  std::string RecoverNotes(TServerInput& input, const std::string& kept_name) {
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
    input.Click(kMessageOkX, kMessageOkY);
    // The page takes clicks again once the message has closed.
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
    const std::string notes = RecoveredFile("Notes.html");
    if (notes.empty()) ADD_FAILURE() << "no Notes.html";
    WriteStringToFile(TestBinDir() + "../e2e_shots/" + kept_name + ".html", notes);
    return notes;
  }

  // The locked notes on the Notes page: their rows (searched for by the word their texts show)
  // with the title's tip; a note of "Recently Deleted" whose text is gone, found by its title, in
  // the pane.
  void LookAtLockedNotes(TServerInput& input, const TExpected& expected, const std::string& shots) {
    ASSERT_FALSE(expected.locked.empty());
    ASSERT_FALSE(expected.gone_from_recently_deleted.empty());
    Search(input, "[locked]");
    if (HasFatalFailure()) return;
    SteadyShot(shots + "_locked");
    const TShownTip tip = TipOfFirstRow(input, kTitleX, "the tip of a locked note's title");
    if (!tip.shown) return;
    EXPECT_NE(std::find(expected.locked.begin(), expected.locked.end(), tip.text), expected.locked.end()) << tip.text;
    Shot(shots + "_locked_title_tip");
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "no tip while the pointer is off the list"));
    Search(input, expected.gone_from_recently_deleted);
    if (HasFatalFailure()) return;
    SteadyShot(shots + "_without_text");
  }

  // Notes.html heads the locked notes and those whose text is gone by their titles, never "No
  // Subject" (no note of the store is its title alone); a locked one's content says it is locked,
  // that of the others is empty.
  void CheckLockedNotes(const std::string& notes, const TExpected& expected) {
    for (const std::string& title : expected.locked) EXPECT_EQ(ContentUnder(notes, title), "[locked]") << title;
    for (const std::string& title : expected.without_text) EXPECT_EQ(ContentUnder(notes, title), "") << title;
    EXPECT_EQ(Count(notes, "<cite>[locked]</cite>"), static_cast<int>(expected.locked.size()));
    EXPECT_EQ(Count(notes, "<dt>No Subject</dt>"), 0);
  }

  // The file of the recovery's folder whose name ends so ("/Notes.html"); "" when none.
  std::string RecoveredFile(const std::string& name) {
    for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/"))
      if (path.ends_with("/" + name)) return bytes;
    return {};
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    device_root_ = dir_.Path() + "no_device/";
    ForceDirectories(device_root_);
    const TExpected expected = MakeBackup();
    if (HasFailure()) return;
    ASSERT_GT(expected.recently_deleted, 0);
    ASSERT_FALSE(expected.home_only_urls.empty());
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanTheBackup(input, expected);
    if (HasFatalFailure()) return;

    // The Safari page, then the notes page (the results page opens on the notes, the first
    // category with records) with the first note's lines in the pane.
    ShowPage(input, kSafariLabelY);
    if (HasFatalFailure()) return;
    SteadyShot("notes_safari_safari_page");
    ShowPage(input, kNotesLabelY);
    if (HasFatalFailure()) return;
    SteadyShot("notes_safari_notes_page");

    // Everything recovered to the folder.
    const std::string notes = RecoverNotes(input, "notes_safari_Notes_scale" + std::to_string(scale));
    if (notes.empty()) return;
    // Lines are line breaks the browser shows ("Store note S000123", a break, its words);
    // hashtags, mentions and tables are words.
    EXPECT_EQ(FirstLinesBroken(notes), expected.notes_with_text);
    EXPECT_NE(notes.find("Packing for #travel with @Anna<br/>[table]<br/>Last line"), std::string::npos);
    EXPECT_NE(notes.find("Sketch [drawing] and photo [attachment]"), std::string::npos);
    EXPECT_EQ(notes.find(kObjectCharacter), std::string::npos);
    EXPECT_EQ(Count(notes, "<div class=\"detail\">"), expected.notes);
    CheckLockedNotes(notes, expected);

    const std::string bookmarks = RecoveredFile("Bookmark.html");
    ASSERT_FALSE(bookmarks.empty()) << "no Bookmark.html";
    for (const std::string& url : expected.home_only_urls) EXPECT_NE(bookmarks.find(url), std::string::npos) << url;
    for (const std::string& url : expected.tab_urls) EXPECT_NE(bookmarks.find(url), std::string::npos) << url;
    EXPECT_EQ(Count(bookmarks, ">https://tabs.example.com/trains<"), 1) << "a tab both files keep, once";
    EXPECT_EQ(Count(bookmarks, ">https://tabs.example.com/weather<"), 1);
    // No page twice: each row's title and URL once.
    const std::vector<std::string> rows = TableRows(bookmarks);
    std::map<std::string, int> seen;
    for (const std::string& row : rows) EXPECT_EQ(++seen[row], 1) << row;
    const std::string log = Log().substr(log_start_);
    EXPECT_NE(log.find("Loaded FormBookmarkFrame: " + std::to_string(rows.size()) + " rows"), std::string::npos) << log;

    // The notes with a hashtag (searched for after the recovery, which saves the notes listed):
    // the first one's lines in the pane, and in the tip of its cut content cell.
    Search(input, "#travel");
    if (HasFatalFailure()) return;
    SteadyShot("notes_safari_notes_hashtag");
    const TShownTip tip = TipOfFirstRow(input, kContentX, "the content cell's tip");
    if (!tip.shown) return;
    EXPECT_NE(tip.text.find("\nPacking for #travel with @Anna\n[table]\nLast line"), std::string::npos) << tip.text;
    Shot("notes_safari_notes_tip");
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return !ShownTip().shown; }, "no tip while the pointer is off the list"));
    LookAtLockedNotes(input, expected, "notes_safari_notes");
    if (HasFatalFailure()) return;

    // The open tabs on the Safari page.
    ShowPage(input, kSafariLabelY);
    if (HasFatalFailure()) return;
    Search(input, "open.example");
    if (HasFatalFailure()) return;
    SteadyShot("notes_safari_safari_tabs");
  }
};

TEST_F(NotesSafariWalk, LockedNotesAndNotesWithoutTheirTextOfTheNewestLayout) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  const TExpected expected = MakeNewestBackup();
  if (HasFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackup(input, expected);
  if (HasFatalFailure()) return;
  // The results page opens on the notes.
  SteadyShot("notes_newest_page");
  const std::string notes = RecoverNotes(input, "notes_newest_Notes");
  if (notes.empty()) return;
  EXPECT_EQ(Count(notes, "<div class=\"detail\">"), expected.notes);
  CheckLockedNotes(notes, expected);
  LookAtLockedNotes(input, expected, "notes_newest");
}

TEST_F(NotesSafariWalk, NotesAndSafariOfACurrentPhoneAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  std::filesystem::remove_all(dir_.Path() + "recovered");
  Walk(2);
}

}  // namespace
