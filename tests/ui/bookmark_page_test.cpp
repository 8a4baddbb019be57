// The bookmarks page over a generated backup: the list with its deleted rows, filter and search
// by title and address, kept check marks, Bookmark.html and bookmarks written to a device.
#include "ui/bookmark_page.h"

#include <gtest/gtest.h>

#include "controls/sk_label.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "foundation/check_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "recovery/bookmarks_source.h"
#include "recovery/data_category.h"
#include "tests/ui/record_page_support.h"
#include "ui/category_records.h"

namespace {

// The tests load the page from a backup and compare it with source_, which SetUp parses from the
// same backup's bookmark file, so expected counts come from the data and not from fixed numbers.
// Load comes before any look at page_->lv, and Filter then changes which rows are listed. Each row
// carries a pointer to its TBookmarkObject, and the tests use it to get from a row to its record.
// Saves and device writes run through OnWorker and answer a number that is 0 on success.
constexpr char kUntitledUrl[] = "https://tabs.example.com/untitled";

class BookmarkPageTest : public TRecordPageTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the page is made on form_, which this class does not
    // set itself.
    TRecordPageTest::SetUp();
    page_ = MakeComponent<TFormBookmarkFrame>(form_);
    page_->SetParent(form_);
    // The bookmarks as the source reads them, apart from the page.
    TManifestFile manifest;
    // The manifest is read before the bookmark file, since LoadFromFile takes it as its second
    // argument.
    manifest.LoadFromManifestDb(Backup() + "Manifest.db");
    source_.LoadFromFile(BackupFileOfId(Backup(), SourceOf(dcBookmark).FileId), manifest);
    for (const auto& b : source_.Bookmarks) deleted_ += b->Deleted ? 1 : 0;
  }
  // The cast is unchecked: it relies on every listed row holding a bookmark in Data. The row
  // counts within the rows now listed, so a filter can put another bookmark behind the same
  // number.
  TBookmarkObject* BookmarkOf(int row) { return static_cast<TBookmarkObject*>(page_->lv->Items()->Item(row)->Data()); }
  // Takes the first match from the top and passes over deleted rows, so a deleted bookmark with
  // the same address is not picked. Callers assert that the answer is not -1 before they use it as
  // an index.
  int RowOfUrl(const std::string& url) {
    for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
      if (BookmarkOf(i)->URL == url && !BookmarkOf(i)->Deleted) return i;
    }
    return -1;
  }

  TFormBookmarkFrame* page_ = nullptr;
  TBookmarkParase source_;
  int deleted_ = 0;
};

TEST_F(BookmarkPageTest, ListsEveryBookmarkCheckedWithDeletedOnesMarked) {
  Load(page_, Backup());
  // Both lists must be non-empty, or the comparisons below would pass without checking anything.
  ASSERT_GT(source_.Bookmarks.size(), 0u);
  ASSERT_GT(deleted_, 0);
  ASSERT_EQ(page_->GetItemCount(), static_cast<int>(source_.Bookmarks.size()));
  EXPECT_EQ(page_->GetDeletedCount(), deleted_);
  EXPECT_EQ(page_->GetCheckedCount(), page_->GetItemCount());
  EXPECT_EQ(page_->GetCheckedDeletedCount(), deleted_);
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    // Row i is compared with entry i, so the unfiltered list must keep the order of the source.
    // The count asserted above keeps the index in range.
    const TBookmarkObject& expected = *source_.Bookmarks[i];
    TListItem* item = page_->lv->Items()->Item(i);
    EXPECT_EQ(item->Caption(), expected.Title);
    EXPECT_EQ(item->SubItems()->Strings(0), expected.URL);
    EXPECT_EQ(BookmarkOf(i)->Deleted, expected.Deleted);
  }
  // A page without a title keeps its title cell empty.
  const int untitled = RowOfUrl(kUntitledUrl);
  ASSERT_GE(untitled, 0);
  EXPECT_EQ(page_->lv->Items()->Item(untitled)->Caption(), "");
  // Loading leaves the first row selected.
  EXPECT_EQ(page_->lv->Selected(), page_->lv->Items()->Item(0));
}

TEST_F(BookmarkPageTest, FilterAndSearchFindBookmarksByTitleAndAddress) {
  Load(page_, Backup());
  const int all = static_cast<int>(source_.Bookmarks.size());
  // Works out the expected rows straight from source_. The needle must be lower case, because just
  // the title and the address are lowered here. For deleted, -1 takes both kinds, 0 the existing
  // and 1 the deleted: count("tabs.example", 0) leaves deleted matches out.
  const auto count = [&](const std::string& needle, int deleted) {
    int n = 0;
    for (const auto& b : source_.Bookmarks) {
      const bool hit = AsciiLower(b->Title).find(needle) != std::string::npos ||
                       AsciiLower(b->URL).find(needle) != std::string::npos;
      if (hit && (deleted < 0 || b->Deleted == (deleted == 1))) ++n;
    }
    return n;
  };
  struct Case {
    // Index of the filter box: 0 lists everything, 1 the deleted and 2 the existing bookmarks, as
    // the first three cases show.
    int combo;
    std::string search;
    int rows;
  } cases[] = {
      {0, "", all},
      {1, "", deleted_},
      {2, "", all - deleted_},
      {0, "TABS.EXAMPLE.COM/TRAINS", count("tabs.example.com/trains", -1)},
      {0, "weather today", count("weather today", -1)},
      {2, "tabs.example", count("tabs.example", 0)},
      {0, "nothing like this anywhere", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " '" + c.search + "'");
    // The cases run on one page without a reload, so each call must fully replace the filter and
    // the search of the case before.
    Filter(page_, c.combo, c.search);
    EXPECT_EQ(page_->GetItemCount(), c.rows);
    EXPECT_EQ(page_->pnlNoData->Visible(), c.rows == 0);
    if (c.rows == 0) EXPECT_EQ(page_->lblNoData->Caption(), "No Safari Bookmark Found");
  }
  // The search by part of an address finds the page that only its address names.
  EXPECT_GT(count("tabs.example.com/trains", -1), 0);
}

TEST_F(BookmarkPageTest, RefilteringKeepsEveryBookmarksCheckMark) {
  Load(page_, Backup());
  SetItemChecked(page_->lv->Items()->Item(0), false);
  // The pointer and the deleted state are taken before filtering, while row 0 is still this
  // bookmark.
  const TBookmarkObject* unchecked = BookmarkOf(0);
  const bool was_deleted = unchecked->Deleted;
  Filter(page_, was_deleted ? 2 : 1, "");  // hides it
  Filter(page_, 0, "");
  EXPECT_EQ(page_->GetCheckedCount(), page_->GetItemCount() - 1);
  EXPECT_FALSE(GetItemChecked(page_->lv->Items()->Item(0)));
  // Compares addresses, not contents: after both filters the first row must again hold the very
  // same object.
  EXPECT_EQ(BookmarkOf(0), unchecked);
}

TEST_F(BookmarkPageTest, ABackupWithoutBookmarksShowsTheEmptyListText) {
  Load(page_, EmptyBackup());
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
  EXPECT_EQ(page_->lblNoData->Caption(), "No Safari Bookmark Found");
}

TEST_F(BookmarkPageTest, SafarisHistoryIsListedWithoutBookmarks) {
  // Safari's history in a backup without Bookmarks.db.
  Load(page_, PartialBackup());
  TManifestFile manifest;
  manifest.LoadFromManifestDb(PartialBackup() + "Manifest.db");
  TBookmarkParase source;
  // The answer is 0 although Bookmarks then holds more than 100 entries, so it must not be taken
  // for the number of entries read.
  EXPECT_EQ(source.LoadFromFile(BackupFileOfId(PartialBackup(), SourceOf(dcBookmark).FileId), manifest), 0);
  EXPECT_GT(source.Bookmarks.size(), 100u);
  EXPECT_EQ(page_->GetItemCount(), static_cast<int>(source.Bookmarks.size()));
  EXPECT_EQ(page_->GetDeletedCount(), 0);
  EXPECT_FALSE(page_->pnlNoData->Visible());
}

TEST_F(BookmarkPageTest, ExportSavesTheCheckedBookmarksAsBookmarkHtml) {
  Load(page_, Backup());
  const int row = RowOfUrl("https://tabs.example.com/trains");
  ASSERT_GE(row, 0);
  // Loading checks every row, so the marks are cleared first and the file can hold just the one
  // chosen bookmark.
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(row), true);
  ScopedTempFolder out;
  EXPECT_EQ(OnWorker([&] { return page_->ExportTo(out.Path()); }), 0);
  const std::string html = ReadFileToString(out.Path() + "Bookmark.html");
  EXPECT_NE(html.find("https://tabs.example.com/trains"), std::string::npos);
  EXPECT_EQ(html.find(kUntitledUrl), std::string::npos);
  // The folder was never made, so the save fails, and the answer is 1 with one bookmark checked.
  EXPECT_EQ(OnWorker([&] { return page_->ExportTo(out.Path() + "missing/"); }), 1);
}

class BookmarkDeviceTest : public BookmarkPageTest {
 protected:
  TWriteDevice device_;
};

TEST_F(BookmarkDeviceTest, ABookmarkWithoutTitleGoesToTheDeviceTitledWithItsAddress) {
  Load(page_, Backup());
  const int untitled = RowOfUrl(kUntitledUrl);
  const int titled = RowOfUrl("https://tabs.example.com/trains");
  ASSERT_GE(untitled, 0);
  ASSERT_GE(titled, 0);
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(untitled), true);
  SetItemChecked(page_->lv->Items()->Item(titled), true);
  TAMoblieDevice* device = device_.Plug("14.2");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(device); }), 0);
  // A copy taken before Refuse, so the checks below see what the successful write left.
  const std::string written = device_.Written();
  EXPECT_NE(written.find(device->DetailInfo().UniqueDeviceID), std::string::npos);
  EXPECT_NE(written.find("Open tab: train times"), std::string::npos);
  // The untitled page's address stands as its title and as its address.
  std::size_t hits = 0;
  // Each search resumes one character after the start of the last hit, and the loop ends when find
  // answers npos.
  for (std::size_t at = written.find(kUntitledUrl); at != std::string::npos; at = written.find(kUntitledUrl, at + 1))
    ++hits;
  EXPECT_EQ(hits, 2u) << written;

  // From here the device takes nothing, so both checked bookmarks fail and the answer is 2.
  // Passing no device at all gives the same count.
  device_.Refuse();
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(device); }), 2);
  EXPECT_EQ(OnWorker([&] { return page_->RestoreToDevice(nullptr); }), 2);
}

}  // namespace
