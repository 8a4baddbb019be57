// The call history page over generated backups of systems before and after iOS 8: the table's
// texts, deleted rows, checks kept through filters, search, and the saved "Call Logs.html".
#include "ui/call_history_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "controls/sk_combo_box.h"
#include "device/manifest_file.h"
#include "export/call_history_export.h"
#include "foundation/flags.h"
#include "listview/list_columns.h"
#include "listview/sk_list_view.h"
#include "listview/skin_parts.h"
#include "platform/vcl/img_list.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/paint.h"
#include "platform/base/utf.h"
#include "recovery/parser_helpers.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/ui/single_page_test.h"
#include "tests/ui/own_bars_check.h"
#include "tools/backupcontent/backup_content.h"

namespace {

// The bytes E3 80 80 are the UTF-8 form of U+3000, the wide space between the date and the time.
// The last escape ends before "h" because h is no hex digit; a "d" put there would be read as part
// of the escape.
constexpr char kCallDateFormat[] = "yyyy-m-d\xE3\x80\x80h:mm:ss";

// Adds all content before Write and returns the folder as it was given. The folder must end with
// "/", because Load appends "Manifest.db" or "Manifest.mbdb" to it directly.
std::string WriteCallBackup(const std::string& folder, TManifestKind kind, const std::string& version) {
  TBackupBuilder builder(folder, kind);
  builder.Device().ProductVersion = version;
  AddBasicContent(builder);
  AddCallHistoryContent(builder);
  builder.Write();
  return folder;
}

// The name becomes the suffix of each test's name and of the picture's file name, so it must be
// unique and hold letters, digits and underscores alone.
struct TBackupCase {
  const char* name;
  TManifestKind kind;
  const char* version;
  bool unix_time;  // dates count from 1970
};

class CallHistoryPageTest : public TSinglePageTest<TFrameCallHistory>, public ::testing::WithParamInterface<TBackupCase> {
 protected:
  // Returns once the page has reported the end of its scan, so a test may read Records and the
  // rows straight after it. The manifest's loader must fit the kind the backup was written in.
  void Load(const TBackupCase& backup) {
    backup_ = WriteCallBackup(root_.Path() + "backup/", backup.kind, backup.version);
    auto manifest = std::make_shared<TManifestFile>();
    if (backup.kind == TManifestKind::ManifestDb)
      manifest->LoadFromManifestDb(backup_ + "Manifest.db");
    else
      manifest->LoadFromMbdb(backup_ + "Manifest.mbdb");
    // Taken before StartScan, so that neither the end of an earlier load passes for this one nor
    // an early end of this one is missed.
    const int before = load_ends_;
    page_->Reset();
    page_->StartScan(backup_, manifest);
    PumpUntil([&] { return load_ends_ > before; });
  }
  TSkListView* List() { return page_->GetListView(); }
  TkListItem* Row(int i) { return List()->AllItems.GetItem(i); }
  // A row's Data points at the record inside the page's Records, so the tests compare addresses to
  // tell one call from another. Filters and searches change the rows and leave the records in
  // place; a pointer must not be kept across another Load.
  const TDisplayCallHistory& RecordOf(int i) { return *static_cast<TDisplayCallHistory*>(Row(i)->Data()); }
  void Search(const std::string& text) {
    page_->editSearch->SetText(text);
    Pump();
  }
  // Index 0 lists all calls, 1 the deleted ones and 2 the existing ones. The handler is called by
  // hand, after the index it acts on has been set.
  void Filter(int index) {
    page_->skCombox->SetItemIndex(index);
    page_->skComboxChange(page_->skCombox);
    Pump();
  }
  // Saves the checked calls on a thread of its own, as the results page does.
  int Export(const std::string& folder) {
    int failures = -1;
    bool ended = false;
    std::thread saver([&] {
      failures = page_->ExportTo(folder);
      // The end is posted to the main thread's queue, so "ended" is written and read on that
      // thread alone and needs no lock. The queued call runs only while the main thread handles
      // its queue, hence the pump before the join.
      QueueOnMainThread([&ended] { ended = true; });
    });
    PumpUntil([&] { return ended; });
    // Joined before "failures" is read and before the locals the thread refers to go out of scope.
    saver.join();
    return failures;
  }

  ScopedTempFolder root_;
  std::string backup_;
};

TEST_P(CallHistoryPageTest, ShowsEveryCallWithItsTextsAndMarksTheDeleted) {
  const TBackupCase& backup = GetParam();
  Load(backup);
  ASSERT_GT(page_->Records().size(), 2u);
  EXPECT_EQ(page_->IsUnixTime(), backup.unix_time);
  ASSERT_EQ(List()->AllItems.GetCount(), static_cast<int>(page_->Records().size()));
  EXPECT_EQ(page_->GetItemCount(), List()->AllItems.GetCount());
  int deleted = 0;
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
    SCOPED_TRACE(i);
    const TDisplayCallHistory& call = RecordOf(i);
    EXPECT_EQ(&call, &page_->Records()[i]) << "rows keep the reader's order";
    EXPECT_EQ(Row(i)->Caption(), RemoveControlChars(call.Name));
    ASSERT_EQ(Row(i)->SubItems()->Count(), 4);
    EXPECT_EQ(Row(i)->SubItems()->Strings(0), RemoveControlChars(call.Number));
    // A date of 0, or one flagged kUnknownDate, is left out of the comparison. For the others the
    // backup's own epoch goes into the expected text, so a page that took the wrong epoch would
    // fail here.
    if (call.Date != 0 && !(call.Unknown & kUnknownDate))
      EXPECT_EQ(Row(i)->SubItems()->Strings(1), FormatAppleTime(kCallDateFormat, backup.unix_time, call.Date));
    EXPECT_EQ(Row(i)->SubItems()->Strings(2), call.Outgoing != 0 ? "Outgoing" : "Incoming");
    EXPECT_EQ(Row(i)->SubItems()->Strings(3), FormatCallDuration(call.Duration));
    EXPECT_TRUE(GetItemChecked(Row(i))) << "every call is checked after a load, deleted ones too";
    deleted += call.Deleted ? 1 : 0;
  }
  EXPECT_GT(deleted, 0) << "the generated call database holds deleted calls";
  EXPECT_EQ(page_->GetDeletedCount(), deleted);
  // Equal to the count of all deleted calls only because a load leaves each row checked.
  EXPECT_EQ(page_->GetCheckedDeletedCount(), deleted);
  // No failure is counted although every call is checked and the device is null: calls are not a
  // category written to devices. The contacts page, with a contact checked, answers 1 to the same
  // null.
  EXPECT_EQ(page_->RestoreToDevice(nullptr), 0);
}

TEST_P(CallHistoryPageTest, FiltersKeepTheUsersChecksAndCountOnlyCheckedDeletedRows) {
  Load(GetParam());
  page_->CheckAll(false);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 0);
  int deleted_row = -1;
  for (int i = 0; i < List()->AllItems.GetCount() && deleted_row < 0; ++i)
    if (RecordOf(i).Deleted) deleted_row = i;
  ASSERT_GE(deleted_row, 0);
  // The record's address is kept, not the row's index, since each filter numbers the rows anew.
  const TDisplayCallHistory* checked = &RecordOf(deleted_row);
  SetItemChecked(Row(deleted_row), true);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 1);

  Filter(2);  // only the existing
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) EXPECT_FALSE(RecordOf(i).Deleted);
  // Checks are counted over the listed rows alone: the one checked call is deleted and so hidden
  // here, yet its check must come back with the next filter.
  EXPECT_EQ(page_->GetCheckedCount(), 0);
  Filter(1);  // only the deleted
  ASSERT_GT(List()->AllItems.GetCount(), 0);
  int checked_rows = 0;
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
    EXPECT_TRUE(RecordOf(i).Deleted);
    if (GetItemChecked(Row(i))) {
      ++checked_rows;
      EXPECT_EQ(&RecordOf(i), checked);
    }
  }
  EXPECT_EQ(checked_rows, 1);
  Filter(0);
  EXPECT_EQ(List()->AllItems.GetCount(), static_cast<int>(page_->Records().size()));
  // The single check has now outlived three refills of the list, one of which did not show its
  // row.
  EXPECT_EQ(page_->GetCheckedCount(), 1);
}

TEST_P(CallHistoryPageTest, RowsShowTheirKindsIconTheHoveredLabelItsColourAndKeepTheirOrderInASort) {
  Load(GetParam());
  ASSERT_NE(List()->IconImgList(), nullptr);
  EXPECT_EQ(List()->IconImgList()->Count(), 2) << "the existing and the deleted call";
  EXPECT_EQ(List()->Column(0)->ColumnType(), ltNormalIconCaption);
  for (int i = 0; i < List()->AllItems.GetCount(); ++i)
    EXPECT_EQ(Row(i)->ImageIndex(), RecordOf(i).Deleted ? 1 : 0) << i;
  SetItemChecked(Row(0), false);
  EXPECT_EQ(Row(0)->ImageIndex(), RecordOf(0).Deleted ? 1 : 0) << "a check change keeps the icon";

  // The mouse over a deleted call, then over an existing one.
  struct THover {
    int filter;
    int row;
    TColor colour;
  } hovers[] = {{1, 0, kDeletedRowHoverColor}, {2, 1, kExistingRowColor}, {1, 1, kDeletedRowHoverColor}};
  // The last case returns to row 1, which held an existing call in the case before and holds a
  // deleted one now, so the colour has to follow the row's record and not its position.
  for (const THover& h : hovers) {
    Filter(h.filter);
    // Guards the Item call below: the backup needs two deleted and two existing calls for these
    // cases.
    ASSERT_GT(List()->Items()->Count(), h.row);
    const TRect rect = List()->Items()->Item(h.row)->DisplayRect(drBounds);
    MoveTo(List(), 10, (rect.Top + rect.Bottom) / 2);
    Pump();
    EXPECT_EQ(List()->AllSkinItem()->LabelHoverColor(), h.colour) << h.filter << "/" << h.row;
  }

  // A sort leaves the calls as they were read: deleted ones first, then the newest first.
  Filter(0);
  // With filter 0 the row i must be record i, so a sort that compared captions would show up as a
  // difference in the addresses.
  ASSERT_TRUE(List()->AlphaSort());
  for (int i = 0; i < List()->Items()->Count(); ++i)
    EXPECT_EQ(List()->Items()->Item(i)->Data(), &page_->Records()[i]) << i;
}

// An empty text matches every call. "7946" is found in the number; "BERG" is not, so the name is
// tried and matches "Berg"; "8888" is in neither.
TEST(CallSearch, MatchesTheNumberElseTheNameWithoutCase) {
  struct TCase {
    const char* name;
    const char* number;
    const char* text;
    bool match;
  } cases[] = {
      {"Anna Berg", "+44 20 7946 0958", "", true},        {"Anna Berg", "+44 20 7946 0958", "7946", true},
      {"Anna Berg", "+44 20 7946 0958", "BERG", true},    {"Anna Berg", "+44 20 7946 0958", "anna b", true},
      {"Anna Berg", "+44 20 7946 0958", "8888", false},   {"", "mail@example.org", "EXAMPLE", true},
      {"Zoe", "", "zoe", true},                            {"Zoe", "", "x", false},
  };
  for (const TCase& c : cases) {
    TDisplayCallHistory call;
    call.Name = c.name;
    call.Number = c.number;
    EXPECT_EQ(CallMatchesSearch(call, c.text), c.match) << c.name << " / " << c.number << " / " << c.text;
  }
}

TEST_P(CallHistoryPageTest, SearchShowsOnlyTheMatchingCalls) {
  Load(GetParam());
  const TDisplayCallHistory* sought = nullptr;
  // There is no break, so the last call with a long enough number is taken. The size test also
  // keeps the substr below from starting at a wrapped-around position.
  for (const TDisplayCallHistory& call : page_->Records())
    if (call.Number.size() >= 4) sought = &call;
  ASSERT_NE(sought, nullptr);
  // The last four characters: "+44 20 7946 0958" would give "0958".
  const std::string text = sought->Number.substr(sought->Number.size() - 4);
  Search(text);
  ASSERT_GT(List()->AllItems.GetCount(), 0);
  // Some calls must be hidden, or a search that did nothing would pass the loop below.
  ASSERT_LT(List()->AllItems.GetCount(), static_cast<int>(page_->Records().size()));
  bool found = false;
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
    EXPECT_TRUE(CallMatchesSearch(RecordOf(i), text));
    found = found || &RecordOf(i) == sought;
  }
  EXPECT_TRUE(found);
  Search("no call has this text");
  EXPECT_EQ(List()->AllItems.GetCount(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
}

TEST_P(CallHistoryPageTest, SavesTheCheckedCallsIntoCallLogsHtml) {
  Load(GetParam());
  // The folder is made first, because the export does not make it: a missing one fails every call.
  const std::string folder = root_.Path() + "out/";
  ForceDirectories(folder);
  EXPECT_EQ(Export(folder), 0);
  EXPECT_EQ(page_->GetProcessedCount(), static_cast<int>(page_->Records().size()));
  EXPECT_EQ(page_->GetProgress(), 100);
  const std::string html = ReadFileToString(folder + "Call Logs.html");
  // Calls without a number are skipped, as an empty text is found in any page and would prove
  // nothing.
  for (const TDisplayCallHistory& call : page_->Records())
    if (!call.Number.empty()) EXPECT_NE(html.find(call.Number), std::string::npos) << call.Number;
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST_P(CallHistoryPageTest, AnExportIntoAMissingFolderCountsEveryCallAsFailed) {
  Load(GetParam());
  EXPECT_EQ(Export(root_.Path() + "missing/"), static_cast<int>(page_->Records().size()));
  EXPECT_FALSE(FileExists(root_.Path() + "missing/Call Logs.html"));
}

TEST_P(CallHistoryPageTest, AStoppedExportWritesNoFile) {
  Load(GetParam());
  const std::string folder = root_.Path() + "out/";
  ForceDirectories(folder);
  // Set after Load, so that it stops the export and not the scan. The flag is global and must be 0
  // again before another test loads a page.
  ScanAbortFlag = 2;
  Export(folder);
  ScanAbortFlag = 0;
  EXPECT_FALSE(FileExists(folder + "Call Logs.html"));
}

// A picture of the loaded page for a look by eye, written only when TOVALIN_LOOK_DIR names a folder.
TEST_P(CallHistoryPageTest, TheListScrollsWithItsOwnBarsBothWays) {
  Load(GetParam());
  ExpectOwnBarsFollowTheList(List(), true, false);
}

TEST_P(CallHistoryPageTest, PictureForALook) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  Load(GetParam());
  // Gives messages still queued after the load a chance to be handled before the window is drawn
  // into, for example, "calls_ios7.png".
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/calls_" + GetParam().name + ".png");
}

// The first two backups share the Mbdb manifest and differ in their epoch, the last two share the
// epoch and differ in the manifest, so a failure in one case points to the version or to the
// manifest format.
INSTANTIATE_TEST_SUITE_P(Backups, CallHistoryPageTest,
                         ::testing::Values(TBackupCase{"ios7", TManifestKind::Mbdb, "7.1.2", true},
                                           TBackupCase{"ios8", TManifestKind::Mbdb, "8.4", false},
                                           TBackupCase{"ios12", TManifestKind::ManifestDb, "12.4", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
