// The page template: loading on its thread, the filter and search, check counts, and the export
// loop with its failures and stops. A small page over records held in memory stands in for a
// category.
#include "ui/page_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_combobox_list_form.h"
#include "controls/sk_image_button.h"
#include "foundation/check_helpers.h"
#include "foundation/flags.h"
#include "listview/items_bracket.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/window.h"
#include "recovery/scan_budget.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "ui/key_stops.h"
#include "ui/record_page.h"

namespace {

struct TMemoryRecord {
  std::string title;
  bool deleted;
  bool Checked = true;
};

// Records given in memory; the export writes their titles into one file.
class TMemoryPage : public TRecordPage<TMemoryRecord> {
 public:
  explicit TMemoryPage(TComponent* owner) : TRecordPage(owner) {
    lv->Columns()->Add()->SetCaption("Title");
    Reset();
  }
  std::vector<TMemoryRecord> source;
  bool fail_load = false;
  bool fail_fill = false;
  std::uint64_t record_bytes = 0;  // what each record read charges to the scan's budget
  std::vector<std::string> fail_titles;  // ExportItem answers a failure for these
  bool fail_save = false;
  std::vector<std::string> exported;
  // The part of the export's bar the records' handing takes (below 100: the document is written
  // at the end, telling its progress record by record).
  int records_share = 100;

  // Whether the rows come through the record page's row fill (a slice at a time at a load).
  bool by_rows = false;
  int records_searched = 0;  // the records whose texts the row fill's filter looked at
  // The furthest record (by its place) whose deleted mark was looked at (-1: none).
  mutable std::ptrdiff_t furthest_looked = -1;
  // Whether the fill holds once its first rows are there (the window's thread then runs no
  // further slice of it until the hold ends).
  bool hold_after_first_rows = false;
  const std::vector<TMemoryRecord>& Records() const { return records_; }

  int CountDeleted() override { return CountKeptDeleted(records_); }
  int StateNow() const { return State; }

 protected:
  void LoadData() override {
    SetProgress(10);
    if (fail_load) throw std::runtime_error("unreadable database");
    loaded_.clear();
    for (const TMemoryRecord& r : source) {
      if (record_bytes != 0) LoadBudget->Charge(record_bytes, r.title).Keep();
      loaded_.push_back(r);
    }
    SetProgress(50);
  }
  void FillList() override {
    if (fail_fill) throw std::runtime_error("list failed");
    records_ = loaded_;
    furthest_looked = -1;
    if (by_rows) {
      ListLoadedRecords();
    } else {
      ApplyFilter(kFilterAll, "");
    }
  }
  void ApplyFilter(std::uint8_t mode, const std::string& search_text) override {
    if (by_rows) {
      ShowRows(
          KeepChecksAndFilter(records_, mode, search_text,
                              [&](const TMemoryRecord& r) {
                                ++records_searched;
                                return r.title.find(search_text) != std::string::npos;
                              }),
          [](TListItem& row, const TMemoryRecord& r) { row.SetCaption(r.title); },
          [this] {
            if (hold_after_first_rows) HoldFill(true);
          });
      return;
    }
    InItemsBracket(lv->Items(), [&] {
      lv->Items()->Clear();
      for (TMemoryRecord& r : records_) {
        if ((mode == kFilterDeleted && !r.deleted) || (mode == kFilterExisting && r.deleted)) continue;
        if (!search_text.empty() && r.title.find(search_text) == std::string::npos) continue;
        TListItem* item = lv->Items()->Add();
        item->SetCaption(r.title);
        item->SetData(&r);
        SetItemChecked(item, true);
      }
    });
  }
  std::string GetSearchHint() override { return "Search"; }
  std::string GetNoDataText() override { return "Nothing here"; }
  bool IsDeleted(const TMemoryRecord& record) const override {
    furthest_looked = std::max(furthest_looked, &record - records_.data());
    return record.deleted;
  }
  void CreateExporter() override { exported.clear(); }
  int ExportItem(TMemoryRecord& record) override {
    const std::string& title = record.title;
    if (std::find(fail_titles.begin(), fail_titles.end(), title) != fail_titles.end()) return 1;
    exported.push_back(title);
    if (title == "stop here") ScanAbortFlag = 2;
    return 0;
  }
  int RecordsShareOfExport() const override { return records_share; }
  int SaveExporter() override {
    if (fail_save) return static_cast<int>(exported.size());
    std::string text;
    for (std::size_t i = 0; i < exported.size(); ++i) {
      text += exported[i] + "\n";
      ExporterProgress(i + 1, exported.size());
    }
    return WriteTextFile(ExportFolder.Path() + "Memory.html", text) ? 0 : static_cast<int>(exported.size());
  }

 private:
  static bool WriteTextFile(const std::string& path, const std::string& text) {
    try {
      WriteStringToFile(path, text);
      return true;
    } catch (...) {
      return false;
    }
  }
  std::vector<TMemoryRecord> loaded_;
  std::vector<TMemoryRecord> records_;
};

class PageTemplateTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 700, 500);
    page_ = MakeComponent<TMemoryPage>(form_);
    page_->SetParent(form_);
    page_->SetEvents([this](TObject*) { events_.push_back("start"); },
                     [this](TObject*, bool completed) { events_.push_back(completed ? "end" : "end-incomplete"); },
                     [this](TObject*) { events_.push_back("checks"); },
                     [this](TObject*, const std::string&) {
                       progress_.push_back(page_->GetProgress());
                       processed_.push_back(page_->GetProcessedCount());
                     });
    page_->source = {{"alpha", false}, {"beta gone", true}, {"gamma", false}, {"delta gone", true}, {"alphabet", false}};
  }
  void TearDown() override {
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }
  // Loads and waits (pumping the main thread) for the load's end.
  void Load(std::shared_ptr<TScanBudget> budget = nullptr) {
    events_.clear();
    page_->StartScan("/nonexistent/", nullptr, std::move(budget));
    for (int i = 0; i < 20000 && (events_.empty() || events_.back().rfind("end", 0) != 0); ++i)
      WaitAndPumpMainThreadQueue(10);
    ASSERT_FALSE(events_.empty());
  }
  void Search(const std::string& text) {
    page_->editSearchMouseDown(page_->editSearch);
    page_->editSearch->SetText(text);
  }

  TForm* form_ = nullptr;
  TMemoryPage* page_ = nullptr;
  std::vector<std::string> events_;
  std::vector<int> progress_;
  std::vector<int> processed_;  // the records counted at each progress report
};

TEST_F(PageTemplateTest, LoadRaisesStartThenEndAndFillsEveryRecordChecked) {
  Load();
  EXPECT_EQ(events_.front(), "start");
  EXPECT_EQ(events_.back(), "end");
  EXPECT_EQ(page_->GetProgress(), 100);
  // The first report reaches the window at once; the next one only when the page's pacer lets
  // it (a load reports a few dozen times a second at most).
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(), 10);
  EXPECT_LE(progress_.size(), 2u);
  EXPECT_EQ(page_->GetItemCount(), 5);
  EXPECT_EQ(page_->GetCheckedCount(), 5);
  EXPECT_EQ(page_->GetDeletedCount(), 2);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 2);
  EXPECT_TRUE(page_->skCombox->Enabled());
  EXPECT_TRUE(page_->editSearch->Enabled());
  EXPECT_EQ(page_->LoadError(), "");
}

TEST_F(PageTemplateTest, AFailingLoadStillEndsWithLoadEndAndFullProgress) {
  struct Case {
    bool fail_load;
    bool fail_fill;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    page_->fail_load = c.fail_load;
    page_->fail_fill = c.fail_fill;
    Load();
    EXPECT_EQ(events_.back(), "end");
    EXPECT_EQ(page_->GetProgress(), 100);
    EXPECT_FALSE(page_->LoadError().empty());
    EXPECT_EQ(page_->GetItemCount(), 0);
    EXPECT_TRUE(page_->pnlNoData->Visible());
  }
}

TEST_F(PageTemplateTest, ALoadPastTheScansBudgetShowsWhatItReadAndSaysSo) {
  // Five records of 100 bytes each against budgets shared by the scan's pages.
  struct Case {
    std::uint64_t limit;
    std::uint64_t taken_before;  // by another page of the scan
    int rows;
    TLoadOutcome outcome;
  } cases[] = {
      {500, 0, 5, TLoadOutcome::Read},
      {499, 0, 4, TLoadOutcome::OverBudget},
      {1000, 800, 2, TLoadOutcome::OverBudget},
      {50, 0, 0, TLoadOutcome::OverBudget},
  };
  page_->record_bytes = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.taken_before));
    auto budget = std::make_shared<TScanBudget>(c.limit);
    ASSERT_TRUE(budget->TryTake(c.taken_before));
    Load(budget);
    EXPECT_EQ(events_.back(), "end");
    EXPECT_EQ(page_->GetProgress(), 100);
    EXPECT_EQ(page_->LoadError(), "") << "a load past the budget is no failure";
    EXPECT_EQ(page_->GetItemCount(), c.rows);
    EXPECT_EQ(page_->GetLoadOutcome(), c.outcome);
    EXPECT_LE(budget->Peak(), c.limit);
  }
  // A page scanned without a budget makes one of its own: the least a scan has.
  page_->record_bytes = std::uint64_t{1} << 30;
  Load();
  EXPECT_EQ(page_->GetItemCount(), 2);
  EXPECT_EQ(page_->GetLoadOutcome(), TLoadOutcome::OverBudget);
}

TEST_F(PageTemplateTest, FilterAndSearchShowTheirRows) {
  Load();
  struct Case {
    int combo;
    std::string search;
    int rows;
    bool no_data;
  } cases[] = {
      {0, "", 5, false},     {1, "", 2, false},      {2, "", 3, false},     {0, "alpha", 2, false},
      {2, "gone", 0, true},  {1, "gone", 2, false},  {0, "zzz", 0, true},   {0, "   ", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " '" + c.search + "'");
    page_->skCombox->SetItemIndex(c.combo);
    page_->skComboxChange(page_->skCombox);
    Search(c.search);
    EXPECT_EQ(page_->GetItemCount(), c.rows);
    EXPECT_EQ(page_->pnlNoData->Visible(), c.no_data);
    EXPECT_EQ(page_->btnSearchClear->Visible(), !page_->SearchText().empty());
    // The deleted records loaded count whatever the filter shows.
    EXPECT_EQ(page_->GetDeletedCount(), 2);
  }
  // Clearing the search shows the whole list of the mode and hides the clear button.
  page_->skCombox->SetItemIndex(0);
  Search("alpha");
  page_->btnSearchClearClick(page_->btnSearchClear);
  EXPECT_EQ(page_->GetItemCount(), 5);
  EXPECT_FALSE(page_->btnSearchClear->Visible());
}

TEST_F(PageTemplateTest, FilterWhileTheSearchBoxShowsItsHintFiltersByModeOnly) {
  Load();
  ASSERT_EQ(page_->editSearch->Text(), "Search");
  page_->skCombox->SetItemIndex(2);
  page_->skComboxChange(page_->skCombox);
  EXPECT_EQ(page_->GetItemCount(), 3);
}

TEST_F(PageTemplateTest, TabIntoTheSearchBoxLeavesItEmptyWithTheMarkAroundItsBackground) {
  Load();
  form_->Show();
  Pump();
  ASSERT_EQ(page_->editSearch->Text(), "Search");
  // The focus as Tab gives it: the grey hint is no text to select.
  page_->editSearch->SetFocus();
  Pump();
  ASSERT_TRUE(page_->editSearch->Focused());
  EXPECT_EQ(page_->editSearch->Text(), "");
  EXPECT_EQ(page_->editSearch->SelLength(), 0);
  EXPECT_EQ(page_->SearchText(), "");
  EXPECT_EQ(page_->GetItemCount(), 5);
  // The box is lower than a mark clear of its text: the mark stands around its background.
  TRect around = page_->editSearch->FocusMarkAround();
  OffsetRect(around, page_->editSearch->Left(), page_->editSearch->Top());
  const TRect background = page_->ImgSearchBg->BoundsRect();
  EXPECT_LT(around.Left, background.Left);
  EXPECT_LT(around.Top, background.Top);
  EXPECT_GT(around.Right, background.Right);
  EXPECT_GT(around.Bottom, background.Bottom);
  // Left empty, the box shows its hint again.
  page_->lv->SetFocus();
  Pump();
  EXPECT_EQ(page_->editSearch->Text(), "Search");
}

TEST_F(PageTemplateTest, CheckAllAndCountsOfCheckedDeletedRows) {
  Load();
  page_->CheckAll(false);
  EXPECT_EQ(page_->GetCheckedCount(), 0);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 0);
  page_->CheckAll(true);
  EXPECT_EQ(page_->GetCheckedCount(), page_->GetItemCount());
  // Unchecked rows before a deleted one do not hide it.
  SetItemChecked(page_->lv->AllItems.GetItem(0), false);
  SetItemChecked(page_->lv->AllItems.GetItem(1), false);
  EXPECT_EQ(page_->GetCheckedCount(), 3);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 1);
}

// The counts the results page asks for again and again are taken once for each state of the
// rows: every way a mark or a row changes shows in the next count.
TEST_F(PageTemplateTest, CountsFollowEveryChangeOfTheRowsAndTheirMarks) {
  Load();
  ASSERT_EQ(page_->GetCheckedCount(), 5);
  ASSERT_EQ(page_->GetItemCount(), 5);
  // The row's own mark, set past the view's check routine.
  page_->lv->AllItems.GetItem(0)->SetChecked(false);
  EXPECT_EQ(page_->GetCheckedCount(), 4);
  // A mark set by the routine, twice on one row.
  SetItemChecked(page_->lv->AllItems.GetItem(1), false);
  EXPECT_EQ(page_->GetCheckedCount(), 3);
  SetItemChecked(page_->lv->AllItems.GetItem(1), true);
  EXPECT_EQ(page_->GetCheckedCount(), 4);
  // The filter keeps the deleted rows only; the marks go with their rows.
  page_->skCombox->SetItemIndex(1);
  page_->skComboxChange(page_->skCombox);
  EXPECT_EQ(page_->GetItemCount(), 2);
  EXPECT_EQ(page_->GetCheckedCount(), CountCheckedItems(page_->lv));
  page_->skCombox->SetItemIndex(0);
  page_->skComboxChange(page_->skCombox);
  EXPECT_EQ(page_->GetItemCount(), 5);
  EXPECT_EQ(page_->GetCheckedCount(), CountCheckedItems(page_->lv));
  // A row freed.
  page_->lv->AllItems.GetItem(4)->Free();
  EXPECT_EQ(page_->GetItemCount(), 4);
  EXPECT_EQ(page_->GetCheckedCount(), CountCheckedItems(page_->lv));
}

TEST_F(PageTemplateTest, ResetDisablesTheControlsUntilTheNextLoadEnds) {
  Load();
  Search("alpha");
  page_->Reset();
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_FALSE(page_->skCombox->Enabled());
  EXPECT_EQ(page_->skCombox->ItemIndex(), 0);
  EXPECT_FALSE(page_->editSearch->Enabled());
  EXPECT_EQ(page_->editSearch->Text(), "Search");
  EXPECT_FALSE(page_->btnSearchClear->Visible());
  EXPECT_FALSE(page_->pnlNoData->Visible());
}

// Many records, every third deleted, listed through the row fill.
void UseManyRecords(TMemoryPage& page, int count) {
  page.by_rows = true;
  page.source.clear();
  for (int i = 0; i < count; ++i) page.source.push_back({"record " + std::to_string(i), i % 3 == 0});
}

TEST_F(PageTemplateTest, ALoadsRowsComeASliceAtATimeAndAStopKeepsWhatTheyListed) {
  constexpr int kRecords = 3000;
  UseManyRecords(*page_, kRecords);
  Load();
  ASSERT_EQ(page_->GetItemCount(), kRecords);
  // Every slice adds the fewest rows it can: the fill takes many turns of the window's thread.
  page_->SetFillSlice(std::chrono::steady_clock::duration::zero());
  events_.clear();
  page_->StartScan("/nonexistent/", nullptr);
  while (page_->GetItemCount() == 0) WaitAndPumpMainThreadQueue(10);
  EXPECT_LT(page_->GetItemCount(), kRecords);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "end"), 0) << "the load goes on";

  // A stop ends the fill where it stands; the page keeps what it listed, no more.
  page_->StopLoad();
  while (page_->GetProgress() != 100) WaitAndPumpMainThreadQueue(10);
  for (int i = 0; i < 5; ++i) WaitAndPumpMainThreadQueue(10);
  const int listed = page_->GetItemCount();
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, kRecords);
  const int deleted = (listed + 2) / 3;
  EXPECT_EQ(page_->GetDeletedCount(), deleted);
  EXPECT_TRUE(page_->skCombox->Enabled());
  struct Case {
    int filter;
    int rows;
  } cases[] = {{1, deleted}, {2, listed - deleted}, {0, listed}};
  for (const Case& c : cases) {
    page_->skCombox->SetItemIndex(c.filter);
    page_->skComboxChange(page_->skCombox);
    EXPECT_EQ(page_->GetItemCount(), c.rows) << "filter " << c.filter;
  }
  EXPECT_EQ(page_->lv->AllItems.GetItem(listed - 1)->Caption(), "record " + std::to_string(listed - 1));

  // The next load lists every record again.
  page_->SetFillSlice(kFillSlice);
  Load();
  EXPECT_EQ(page_->GetItemCount(), kRecords);
  EXPECT_EQ(page_->GetDeletedCount(), (kRecords + 2) / 3);
}

// A load's fill looks at each record only as its row is added, checking it then: after the first
// slice the records past its rows are neither looked at nor checked, and a stop right then keeps
// the rows that slice listed, each checked.
TEST_F(PageTemplateTest, ALoadLooksAtEachRecordWithItsRowAndAStopAfterTheFirstSliceKeepsItsRows) {
  constexpr int kRecords = 3000;
  UseManyRecords(*page_, kRecords);
  for (TMemoryRecord& r : page_->source) r.Checked = false;
  page_->SetFillSlice(std::chrono::steady_clock::duration::zero());
  page_->hold_after_first_rows = true;
  page_->StartScan("/nonexistent/", nullptr);
  while (page_->lv->Items()->Count() == 0) WaitAndPumpMainThreadQueue(10);
  const auto listed = static_cast<std::size_t>(page_->lv->Items()->Count());
  ASSERT_LT(listed, static_cast<std::size_t>(kRecords));
  EXPECT_LT(page_->furthest_looked, static_cast<std::ptrdiff_t>(listed));
  const std::vector<TMemoryRecord>& records = page_->Records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecords));
  for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].Checked, i < listed) << "record " << i;

  page_->StopLoad();
  page_->HoldFill(false);
  while (page_->GetProgress() != 100) WaitAndPumpMainThreadQueue(10);
  EXPECT_EQ(page_->GetItemCount(), static_cast<int>(listed));
  EXPECT_EQ(page_->GetCheckedCount(), static_cast<int>(listed));
  EXPECT_EQ(page_->GetDeletedCount(), static_cast<int>((listed + 2) / 3));
  page_->SetFillSlice(kFillSlice);
}

// A load lists every record without looking at its texts (there is no search text yet); a search
// looks at each record's.
TEST_F(PageTemplateTest, OnlyASearchLooksAtTheRecordsTexts) {
  UseManyRecords(*page_, 30);
  Load();
  EXPECT_EQ(page_->GetItemCount(), 30);
  EXPECT_EQ(page_->records_searched, 0);
  Search("record 2");
  EXPECT_EQ(page_->GetItemCount(), 11);  // record 2 and record 20 to 29
  EXPECT_EQ(page_->records_searched, 30);
  page_->btnSearchClearClick(page_->btnSearchClear);
  EXPECT_EQ(page_->GetItemCount(), 30);
  EXPECT_EQ(page_->records_searched, 30);
}

TEST_F(PageTemplateTest, AResetEmptiesTheListASliceAtATimeBeforeTheNextLoadReads) {
  constexpr int kRecords = 20000;
  UseManyRecords(*page_, kRecords);
  Load();
  page_->SetFillSlice(std::chrono::steady_clock::duration::zero());
  page_->Reset();
  // The rows go over several turns of the window's thread; meanwhile the page counts none.
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_GT(page_->lv->AllItems.GetCount(), 0);
  EXPECT_LT(page_->lv->AllItems.GetCount(), kRecords);
  int turns = 0;
  for (; page_->lv->AllItems.GetCount() > 0; ++turns) WaitAndPumpMainThreadQueue(10);
  EXPECT_GT(turns, 1);
  EXPECT_EQ(page_->lv->Items()->Count(), 0);

  // A load begun while the last rows still go reads once they are gone, and lists its own.
  Load();
  page_->Reset();
  ASSERT_GT(page_->lv->AllItems.GetCount(), 0);
  Load();
  EXPECT_EQ(page_->GetItemCount(), kRecords);
  EXPECT_EQ(page_->lv->AllItems.GetCount(), kRecords);
}

TEST_F(PageTemplateTest, ExportSavesOnlyCheckedRecordsAndCountsFailures) {
  Load();
  const ScopedTempFolder dir;
  SetItemChecked(page_->lv->AllItems.GetItem(2), false);  // gamma
  struct Case {
    std::vector<std::string> fail_titles;
    bool fail_save;
    int failures;
    bool file;
  } cases[] = {
      {{}, false, 0, true},
      {{"alpha"}, false, 1, true},
      {{"alpha", "delta gone"}, false, 2, true},
      {{}, true, 4, false},          // the document could not be written: none of the four saved
      {{"alpha"}, true, 4, false},
  };
  for (const Case& c : cases) {
    const std::string folder = dir.Path() + std::to_string(&c - cases) + "/";
    ForceDirectories(folder);
    page_->fail_titles = c.fail_titles;
    page_->fail_save = c.fail_save;
    progress_.clear();
    EXPECT_EQ(page_->ExportTo(folder), c.failures);
    EXPECT_EQ(FileExists(folder + "Memory.html"), c.file);
    EXPECT_EQ(page_->GetProcessedCount(), 4);
    EXPECT_EQ(page_->GetProgress(), 100);
    // The first record is reported at once, the others as often as the pace allows, the end
    // always: rising steps of the four records, ending at 100.
    ASSERT_GE(progress_.size(), 2u);
    EXPECT_EQ(progress_.front(), 25);
    EXPECT_EQ(progress_.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    for (const int percent : progress_) EXPECT_EQ(percent % 25, 0) << percent;
    EXPECT_EQ(std::find(page_->exported.begin(), page_->exported.end(), "gamma"), page_->exported.end());
  }
}

// A page whose document is written at the end (the messages page) gives handing the records
// its share of the bar and the writing the rest: the bar moves on while the document is written,
// counting what is written, and ends at 100.
TEST_F(PageTemplateTest, AnExportWrittenAtItsEndMovesTheBarWhileItIsWritten) {
  Load();
  const ScopedTempFolder dir;
  page_->records_share = 20;
  progress_.clear();
  processed_.clear();
  EXPECT_EQ(page_->ExportTo(dir.Path()), 0);
  EXPECT_TRUE(FileExists(dir.Path() + "Memory.html"));
  EXPECT_EQ(page_->GetProgress(), 100);
  // The first record handed (a fifth of the share), the first record written (the share and a
  // fifth of the rest, one record counted), the end.
  ASSERT_GE(progress_.size(), 3u);
  EXPECT_EQ(progress_.front(), 4);
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  const auto writing = std::find(progress_.begin(), progress_.end(), 36);
  ASSERT_NE(writing, progress_.end());
  EXPECT_EQ(processed_[static_cast<std::size_t>(writing - progress_.begin())], 1);
  EXPECT_EQ(progress_.back(), 100);
}

TEST_F(PageTemplateTest, StoppingAnExportSavesNothingAndAnswersTheFailuresSoFar) {
  page_->source = {{"alpha", false}, {"stop here", false}, {"gamma", false}};
  Load();
  page_->fail_titles = {"alpha"};
  const ScopedTempFolder dir;
  EXPECT_EQ(page_->ExportTo(dir.Path()), 1);
  EXPECT_FALSE(FileExists(dir.Path() + "Memory.html"));
  EXPECT_EQ(page_->GetProcessedCount(), 2);
  EXPECT_EQ(page_->StateNow(), psSaving);
}

TEST_F(PageTemplateTest, APageWithoutDeviceWriteAnswersNoFailures) {
  Load();
  EXPECT_EQ(page_->RestoreToDevice(nullptr), 0);
  EXPECT_EQ(page_->GetProcessedCount(), 5);
}

TEST_F(PageTemplateTest, AnEmptyPageCountsNothing) {
  page_->source.clear();
  Load();
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_EQ(page_->GetCheckedCount(), 0);
  EXPECT_EQ(page_->GetDeletedCount(), 0);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
}

}  // namespace

// The filter's drop-down by keyboard: Tab reaches it, Space opens it (its list shows, the filter
// is unchanged), the arrow keys step the filter while it is open, Return closes it; Space opens
// it again and Escape closes it leaving the filter as it is.
TEST_F(PageTemplateTest, SpaceOpensTheFilterDropDownAndTheKeysWorkIt) {
  UseKeyStops(*form_, [this](std::vector<TKeyStop>& stops) { page_->KeyStops(stops); });
  form_->Show();
  Load();
  TSkComboBox& combo = *page_->skCombox;
  ASSERT_EQ(combo.ItemIndex(), 0);
  for (int i = 0; i < 8 && form_->KeyboardControl() != static_cast<TControl*>(combo.Face()); ++i) Key(VK_TAB, "\t");
  ASSERT_EQ(form_->KeyboardControl(), static_cast<TControl*>(combo.Face())) << "Tab never reached the filter";

  Key(VK_SPACE, " ");
  ASSERT_TRUE(combo.DroppedDown());
  EXPECT_TRUE(IsWindowVisible(combo.ListForm()->WindowHandle()));
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(page_->GetItemCount(), 5);

  Key(VK_DOWN);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(page_->GetItemCount(), 2) << "the deleted records only";
  Key(VK_DOWN);
  EXPECT_EQ(combo.ItemIndex(), 2);
  EXPECT_EQ(page_->GetItemCount(), 3) << "the existing records only";
  Key(VK_RETURN, "\r");
  EXPECT_FALSE(combo.DroppedDown());
  EXPECT_FALSE(IsWindowVisible(combo.ListForm()->WindowHandle()));
  EXPECT_EQ(combo.ItemIndex(), 2);
  EXPECT_EQ(form_->KeyboardControl(), static_cast<TControl*>(combo.Face())) << "the keyboard stays on the filter";

  Key(VK_SPACE, " ");
  ASSERT_TRUE(combo.DroppedDown());
  Key(VK_ESCAPE);
  EXPECT_FALSE(combo.DroppedDown());
  EXPECT_EQ(combo.ItemIndex(), 2);
  EXPECT_EQ(page_->GetItemCount(), 3);
}
