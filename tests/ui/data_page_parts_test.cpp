// What the data pages share, page by page: the usage counts of their filter changes (each page
// its own pair of counters, one pair while the records come from a device and another while they
// come from a backup, sent only for the change the page counts: a click on a hidden check image,
// or a change of the filter combo on the pages whose filter is the combo alone), their list
// columns, their own empty-list picture, the search hint a click in the list puts back, and the
// record icons of the notes, bookmarks and contacts lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/image_note.h"
#include "device/manifest_file.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/usage_statistics.h"
#include "listview/list_columns.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/graphic.h"
#include "recovery/scan_budget.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/own_bars_check.h"
#include "tests/ui/record_page_support.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/bookmark_page.h"
#include "ui/calendar_page.h"
#include "ui/call_history_page.h"
#include "ui/contact_page.h"
#include "ui/messages_page.h"
#include "ui/note_page.h"
#include "ui/photos_page.h"
#include "ui/videos_page.h"
#include "ui/whatsapp_page.h"

namespace {

// Gives each page class a factory of one and the same signature, so that a table can hold pages of
// different classes as plain function pointers and a loop can treat them all through the template
// base. The owner passed in is the test's form, yet the tests free each page themselves before
// they make the next one.
template <class Page>
TRestoreFrameTemplate* Make(TComponent* owner) {
  return MakeComponent<Page>(owner);
}

// Holds the first number of each counter pair only; Counted derives the second, so a pair is
// changed here by changing one number.
struct TPageCounters {
  const char* page;
  TRestoreFrameTemplate* (*make)(TComponent*);
  bool combo;       // the page counts its combo's changes, not its check images' clicks
  int from_device;  // counters n and n + 1 while the records come from a device
  int from_backup;  // ... and while they come from a backup
};

// The pairs do not overlap, and in each row the backup pair lies 278 above the device pair: photos
// use 74 and 75 for a device, 352 and 353 for a backup. The scan budget test walks this table too,
// so a row added here must also name a page that can load the whole backup.
const TPageCounters kPages[] = {
    {"photos", Make<TFrameRePhoto>, false, 74, 352},
    {"videos", Make<TFrameVideo>, false, 76, 354},
    {"contacts", Make<TFormContactFrame>, false, 78, 356},
    {"messages", Make<TFrameSMS>, true, 80, 358},
    {"call history", Make<TFrameCallHistory>, true, 82, 360},
    {"notes", Make<TFormNoteFrame>, false, 86, 364},
    {"calendar", Make<TFrameCalendar>, true, 88, 366},
    {"reminders", Make<TFrameRemider>, true, 90, 368},
    {"bookmarks", Make<TFormBookmarkFrame>, false, 92, 370},
    {"whatsapp", Make<TFrameWhatsApp>, false, 94, 372},
};

// Builds the exact text the stub library logs for one counted change: the first counter with 0,
// then the next one with 7. Counted(74) gives a line for 74 ending in |0|0|0|0 and a line for 75
// ending in |7|0|0|0. The whole string is compared, so the order of the two calls and a repeated
// pair matter as well.
std::string Counted(int counter) {
  return "DoStatistic|tovalinpc|" + std::to_string(counter) + "|0|0|0|0\n" + "DoStatistic|tovalinpc|" +
         std::to_string(counter + 1) + "|7|0|0|0\n";
}

// Puts the pages on a shown form of fixed size and sends their usage counts to a stub library,
// whose log the tests read back as text. ScanAbortFlag and ScanFromDevice are globals, so they are
// reset here rather than in the single tests.
class DataPage : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    // A failed load ends SetUp here with form_ still null; the test body is then skipped, but
    // TearDown still runs.
    ASSERT_TRUE(LoadStatisticLib(TestBinDir() + kTestStatisticLibrary));
    // Taking the calls also empties the log, so what loading the library may have sent is not
    // counted against the test.
    TakeUsageStubCalls();
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
  }
  void TearDown() override {
    // The counter test changes this global; without the reset its last value could reach the tests
    // that run later.
    ScanFromDevice = false;
    FreeStatisticLib();
    VclTest::TearDown();
  }

  TForm* form_ = nullptr;
};

TEST_F(DataPage, EachPageCountsItsFilterChangesWithItsOwnCounters) {
  for (const TPageCounters& c : kPages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_);
    page->SetParent(form_);
    Pump();
    // Drops whatever making and showing the page sent, so that the comparisons below see the
    // filter changes alone.
    TakeUsageStubCalls();
    for (const bool device : {true, false}) {
      // The flag changes while the page exists, so the page has to look at it when the change
      // happens; a page that remembered it from its construction would fail in the second round.
      ScanFromDevice = device;
      const std::string expected = Counted(device ? c.from_device : c.from_backup);
      // The change the page counts sends one pair ...
      page->skCombox->SetItemIndex(1);
      // The handler is called directly and must send its pair once per call. In the second round
      // the index is already 1, so the count has to follow the call and not a difference in the
      // index.
      page->skComboxChange(page->skCombox);
      EXPECT_EQ(TakeUsageStubCalls(), c.combo ? expected : "") << "combo, device " << device;
      // ... the other one none.
      page->chkShowAllClick(page->chkShowDelete);
      // The log was emptied by the check above, so this one sees the click's calls only. On a page
      // that counts its combo the click must add nothing, and the other way round.
      EXPECT_EQ(TakeUsageStubCalls(), c.combo ? "" : expected) << "check image, device " << device;
    }
    page->Free();
    Pump();
  }
}

// The bytes a picture saves, to compare pictures.
std::string PictureBytes(TPicture& picture) {
  // Compares pictures by their saved form. The string is built from a range and not from a C
  // string, so zero bytes inside the picture data do not cut it short.
  TMemoryStream stream;
  picture.SaveToStream(stream);
  const auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// One page's expected columns in display order, as caption, width, least width and whether the
// column sizes itself; an entry without the last value expects a fixed column.
struct TPageColumns {
  const char* page;
  TRestoreFrameTemplate* (*make)(TComponent*);
  std::vector<TColumnLayout> columns;
  const char* empty_picture;
};

// A width of 0 leaves the size to the least width: the Name column of the calls starts from 0 but
// may not fall below 150. The language and search hint tests use this table as their list of pages
// too.
const TPageColumns kColumnPages[] = {
    {"notes", Make<TFormNoteFrame>, {{"Title", 150, 80, true}, {"Date", 120, 80}, {"Content", 119, 80, true}},
     "FormNoteFrame/ImgNoDataIco"},
    {"bookmarks", Make<TFormBookmarkFrame>, {{"Title", 250, 150, true}, {"URL", 400, 200, true}},
     "FormBookmarkFrame/ImgNoDataIco"},
    {"contacts", Make<TFormContactFrame>, {{"Name", 130, 80, true}, {"Phone", 110, 80}, {"Email", 140, 80, true}},
     "FormContactFrame/ImgNoDataIco"},
    {"messages", Make<TFrameSMS>, {{"Name", 0, 380, true}}, "FrameSMS/ImgNoDataIco"},
    {"call history", Make<TFrameCallHistory>,
     {{"Name", 0, 150, true}, {"Phone Number", 120, 90}, {"Date", 150, 150}, {"Type", 100, 80}, {"Duration", 90, 50}},
     "FrameCallHistory/ImgNoDataIco"},
    {"calendar", Make<TFrameCalendar>,
     {{"Title", 0, 140, true}, {"Tag", 129, 100}, {"Start Date", 169, 150}, {"End Date", 169, 150}},
     "FrameCalendar/ImgNoDataIco"},
    {"reminders", Make<TFrameRemider>,
     {{"Title", 0, 205, true}, {"Tag", 120, 80}, {"Date", 117, 100}, {"Status", 117, 100}, {"Notes", 0, 100, true}},
     "FrameRemider/ImgNoDataIco"},
};

TEST_F(DataPage, EveryPageStopsAloneWhenTheScansBudgetCannotGiveWhatItReadsIn) {
  // Each page of a whole backup against a budget smaller than any of its databases takes on
  // disk: the page reads in, copies or decodes nothing, ends as past the budget (the results
  // page then names it), fails nothing, and gives everything back; the same page against the
  // least budget of a scan reads its records.
  const std::string backup = SharedFixtureFolder("whole-backup-db", GetExecutablePath(),
                                                 [](const std::string& folder) {
                                                   WriteWholeBackup(folder + "backup/", TManifestKind::ManifestDb);
                                                 }) +
                             "backup/";
  // One manifest is read once and shared by all the scans below; only the budget is new for each.
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(backup + "Manifest.db");
  for (const TPageCounters& p : kPages) {
    SCOPED_TRACE(p.page);
    // The small limit has to stay below what any page needs to read, the other one has to be
    // enough for each page alone.
    for (const std::uint64_t limit : {std::uint64_t{4096}, TScanBudget::kLeastBytes}) {
      TRestoreFrameTemplate* page = p.make(form_);
      page->SetParent(form_);
      int ends = 0;
      // Only the second event is set; it counts the ends of the scan. It refers to a local
      // variable, so the page must be freed before this round of the loop is over.
      page->SetEvents({}, [&ends](TObject*, bool) { ++ends; }, {}, {});
      page->SetLanguage("");
      // A fresh budget for each scan lets Peak start from nothing, so no page is charged for what
      // another one read.
      auto budget = std::make_shared<TScanBudget>(limit);
      page->StartScan(backup, manifest, budget);
      // The outcome, the error and the peak are read only after the end event, when they are
      // final.
      PumpUntil([&] { return ends > 0; });
      // Holds for both limits: running past the budget is an outcome of its own and leaves the
      // error text empty.
      EXPECT_EQ(page->LoadError(), "");
      if (limit == TScanBudget::kLeastBytes) {
        EXPECT_NE(page->GetLoadOutcome(), TLoadOutcome::OverBudget);
        EXPECT_GT(budget->Peak(), 0u) << "what the page read in was charged";
      } else {
        EXPECT_EQ(page->GetLoadOutcome(), TLoadOutcome::OverBudget);
      }
      // Also checked for the scan that was refused: the charge may not pass the limit even for a
      // moment, since Peak keeps the highest value.
      EXPECT_LE(budget->Peak(), limit);
      page->Free();
      Pump();
    }
  }
}

TEST_F(DataPage, ColumnsKeepTheirWidthsAndAutoSizedOnesTakeWhatTheOthersLeave) {
  // The picture a page would show if it kept the template's; it serves as the counterexample at
  // the end of the loop.
  TPicture template_picture;
  ASSERT_TRUE(LoadSkinPicture(template_picture, "RestoreFrameTemplate/ImgNoDataIco"));
  for (const TPageColumns& c : kColumnPages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_);
    page->SetParent(form_);
    Pump();
    TSkListView* list = page->GetListView();
    // Stops the test at a wrong count, because the loop below reaches the columns by index.
    ASSERT_EQ(list->Columns()->Count(), static_cast<int>(c.columns.size()));
    bool auto_sized = false;
    int total = 0;
    int least = 0;  // the columns' widths as given: an auto-sized one takes no less
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const TColumnLayout& expected = c.columns[i];
      TListColumn* column = list->Columns()->Items(static_cast<int>(i));
      EXPECT_EQ(column->Caption(), expected.caption);
      EXPECT_EQ(column->MinWidth(), expected.min_width) << expected.caption;
      EXPECT_EQ(column->AutoSize(), expected.auto_size) << expected.caption;
      // An auto-sized column may have grown into free space, so only its lower bound is known
      // here; the sum after the loop settles the rest.
      if (expected.auto_size)
        EXPECT_GE(column->Width(), std::max(expected.width, expected.min_width)) << expected.caption;
      else
        EXPECT_EQ(column->Width(), expected.width) << expected.caption;
      auto_sized = auto_sized || expected.auto_size;
      total += column->Width();
      least += std::max(expected.width, expected.min_width);
    }
    // The empty list has no bar: the auto-sized columns fill the list's width exactly, or keep
    // the widths they were given where the list is narrower.
    if (auto_sized) EXPECT_EQ(total, std::max(least, list->ClientWidth()));
    EXPECT_EQ(static_cast<TkListColumn*>(list->Columns()->Items(0))->ColumnType(), ltNormalIconCaption)
        << "the first column shows the record's icon";
    // The empty-list panel shows the page's own picture.
    TPicture own;
    ASSERT_TRUE(LoadSkinPicture(own, c.empty_picture));
    EXPECT_EQ(PictureBytes(*page->ImgNoDataIco->Picture()), PictureBytes(own));
    // Without this the check above would also pass for a page that never replaced the template's
    // picture, if both resources held the same one.
    EXPECT_NE(PictureBytes(own), PictureBytes(template_picture));
    page->Free();
    Pump();
  }
}

TEST_F(DataPage, ListFontsOfThePagesThatChangeTheTemplates) {
  const struct {
    const char* page;
    TRestoreFrameTemplate* (*make)(TComponent*);
    int row_height;  // font heights in pixels, negative as fonts keep them
    int header_height;
    // TColor keeps blue in the high byte and red in the low one, so 0x9D9B99 is red 0x99, green
    // 0x9B and blue 0x9D.
    TColor header_color;
    int group_height;
    TColor group_color;
  } pages[] = {
      {"notes", Make<TFormNoteFrame>, -12, -12, static_cast<TColor>(0x9D9B99), -13, static_cast<TColor>(0x988E85)},
      {"messages", Make<TFrameSMS>, -12, -13, kExistingRowColor, -13, kExistingRowColor},
      {"call history", Make<TFrameCallHistory>, -13, -12, kExistingRowColor, -13, static_cast<TColor>(0x988E85)},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    // The page gets no parent and no language here, so the fonts must already be in place once it
    // is made.
    TRestoreFrameTemplate* page = c.make(form_);
    TSkListView* list = page->GetListView();
    EXPECT_EQ(list->Font()->Height(), c.row_height);
    EXPECT_EQ(list->HeaderFont()->Height(), c.header_height);
    EXPECT_EQ(list->HeaderFont()->Color(), c.header_color);
    EXPECT_EQ(list->GroupFont()->Height(), c.group_height);
    EXPECT_EQ(list->GroupFont()->Color(), c.group_color);
    EXPECT_EQ(list->HeaderFont()->Name(), "Tahoma");
    page->Free();
  }
}

TEST_F(DataPage, ALanguageChangeKeepsTheFilterInForce) {
  for (const TPageColumns& c : kColumnPages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_);
    page->SetParent(form_);
    page->skCombox->SetItemIndex(1);
    page->skComboxChange(page->skCombox);
    // Setting the language renews the combo's texts, and that must lose neither the selection nor
    // the filter behind it. The count of 3 also catches entries added a second time instead of
    // replaced.
    page->SetLanguage("");
    EXPECT_EQ(page->skCombox->ItemIndex(), 1);
    EXPECT_EQ(page->GetFilterMode(), kFilterDeleted);
    EXPECT_EQ(page->skCombox->Items()->Count(), 3);
    page->Free();
    Pump();
  }
}

TEST_F(DataPage, AClickInTheListPutsTheHintBackIntoAnEmptiedSearchBox) {
  for (const TPageColumns& c : kColumnPages) {
    const std::string page_name = c.page;
    // Leaves the messages, call history, calendar and reminders pages. The name is copied into a
    // std::string first, because comparing two const char pointers would compare addresses.
    if (page_name == "notes" || page_name == "bookmarks" || page_name == "contacts") continue;
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_);
    page->SetParent(form_);
    Pump();
    const std::string hint = page->editSearch->Hint();
    // With an empty hint the check after the click would hold even if the click did nothing.
    ASSERT_FALSE(hint.empty());
    page->editSearch->SetEnabled(true);
    page->editSearchMouseDown(page->editSearch);  // the box empties for typing
    EXPECT_EQ(page->editSearch->Text(), "");
    page->GetListView()->OnClick(page->GetListView());
    EXPECT_EQ(page->editSearch->Text(), hint);
    // A typed search stays.
    page->editSearchMouseDown(page->editSearch);
    page->editSearch->SetText("abc");
    // The same click as before, now with text in the box: only an empty box may get the hint back,
    // or a click on a record would wipe the user's search.
    page->GetListView()->OnClick(page->GetListView());
    EXPECT_EQ(page->editSearch->Text(), "abc");
    page->Free();
    Pump();
  }
}

// A page whose language folder the test chooses.
template <class Page>
class TLanguagePage : public Page {
 public:
  using Page::Page;
  // Deriving from the page gives access to its Language member; the this-> is required because the
  // name belongs to a base that depends on the template parameter.
  void UseLanguageFolder(const std::string& folder) { this->Language->ScanFolder(folder, false); }
};

// Scans the folder before the page is handed out, so that a later SetLanguage can find the test's
// languages by name.
template <class Page>
TRestoreFrameTemplate* MakeInFolder(TComponent* owner, const std::string& folder) {
  auto* page = MakeComponent<TLanguagePage<Page>>(owner);
  page->UseLanguageFolder(folder);
  return page;
}

TEST_F(DataPage, TheMessagesCallsCalendarAndRemindersPagesTakeTheirTextsFromTheProgramsOwnSections) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "English.lng", "[Main]\nDisplayName=English\n");
  // The Velmora_M section offers the same search keys with the value falsch, so a page that read
  // the wrong section would show it. The umlaut is written as its two UTF-8 bytes, and the literal
  // is split after it because the c that follows would otherwise be taken as part of the hex
  // escape.
  WriteTestFile(dir.Path() + "Deutsch.lng",
                "[Main]\nDisplayName=Deutsch\n"
                "[Velmora_M]\nSearchMessage=falsch\nSearchCallLog=falsch\n"
                "[Tovalin_M]\nSearchMessage=Nachrichten suchen\nSearchCallLog=Anrufe suchen\n"
                "SearchCalendar=Kalender suchen\nSearchReminder=Erinnerungen suchen\n"
                "[Tovalin_FrameSMS]\nlv.Columns[0].Caption=Gespr\xC3\xA4""ch\nlblShowAll.Caption=Alle\n"
                "[Tovalin_FrameCallHistory]\nlv.Columns[1].Caption=Nummer\nlblShowAll.Caption=Alle\n"
                "[Tovalin_FrameCalendar]\nlv.Columns[2].Caption=Beginn\nlblShowAll.Caption=Alle\n"
                "[Tovalin_FrameRemider]\nlv.Columns[3].Caption=Stand\nlblShowAll.Caption=Alle\n");
  const struct {
    const char* page;
    TRestoreFrameTemplate* (*make)(TComponent*, const std::string&);
    const char* hint;
    // The index has to match the one in that page's lv.Columns[n].Caption key above; each page is
    // tried with a different column.
    int column;
    const char* caption;
  } pages[] = {
      {"messages", MakeInFolder<TFrameSMS>, "Nachrichten suchen", 0, "Gespr\xC3\xA4""ch"},
      {"call history", MakeInFolder<TFrameCallHistory>, "Anrufe suchen", 1, "Nummer"},
      {"calendar", MakeInFolder<TFrameCalendar>, "Kalender suchen", 2, "Beginn"},
      {"reminders", MakeInFolder<TFrameRemider>, "Erinnerungen suchen", 3, "Stand"},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_, dir.Path());
    page->SetParent(form_);
    page->SetLanguage("Deutsch");
    EXPECT_EQ(page->editSearch->Hint(), c.hint);
    // The box has not been touched, so it shows the hint as its text and has to follow the new
    // language as well.
    EXPECT_EQ(page->editSearch->Text(), c.hint);
    EXPECT_EQ(page->GetListView()->Columns()->Items(c.column)->Caption(), c.caption);
    // The first entry of the combo takes its text from the page section's lblShowAll.Caption.
    EXPECT_EQ(page->skCombox->Items()->Strings(0), "Alle");
    page->Free();
    Pump();
  }
}

TEST_F(DataPage, ThePhotosAndVideosPagesTakeTheirTextsFromTheProgramsOwnSections) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "English.lng", "[Main]\nDisplayName=English\n");
  // Both the shared section and the page sections have a falsch twin here, so the hint, the
  // empty-list text and the filter's first entry are each checked against the wrong source.
  WriteTestFile(dir.Path() + "Deutsch.lng",
                "[Main]\nDisplayName=Deutsch\n"
                "[Velmora_M]\nSearchPhoto=falsch\nNO_Photo=falsch\nSearchVideo=falsch\nNO_Video=falsch\n"
                "[Tovalin_M]\nSearchPhoto=Fotos suchen\nNO_Photo=Keine Fotos gefunden\n"
                "SearchVideo=Videos suchen\nNO_Video=Keine Videos gefunden\n"
                "[Velmora_FrameRePhoto]\nlblShowAll.Caption=falsch\n"
                "[Tovalin_FrameRePhoto]\nlblShowAll.Caption=Alle Fotos\n"
                "[Velmora_FrameVideo]\nlblShowAll.Caption=falsch\n"
                "[Tovalin_FrameVideo]\nlblShowAll.Caption=Alle Videos\n");
  const struct {
    const char* page;
    TRestoreFrameTemplate* (*make)(TComponent*, const std::string&);
    const char* hint;
    const char* no_data;
    const char* all;
  } pages[] = {
      {"photos", MakeInFolder<TFrameRePhoto>, "Fotos suchen", "Keine Fotos gefunden", "Alle Fotos"},
      {"videos", MakeInFolder<TFrameVideo>, "Videos suchen", "Keine Videos gefunden", "Alle Videos"},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_, dir.Path());
    page->SetParent(form_);
    page->SetLanguage("Deutsch");
    EXPECT_EQ(page->editSearch->Hint(), c.hint);
    EXPECT_EQ(page->editSearch->Text(), c.hint);
    EXPECT_EQ(page->skCombox->Items()->Strings(0), c.all);
    // The empty list shows the page's own text.
    page->skComboxChange(page->skCombox);
    EXPECT_TRUE(page->pnlNoData->Visible());
    EXPECT_EQ(page->lblNoData->Caption(), c.no_data);
    page->Free();
    Pump();
  }
}

using RecordPageList = TRecordPageTest;

// The notes, bookmarks and contacts lists: the deleted icon is the first of their strips, and they
// scroll with their own bars, their columns fitting beside the vertical one.
TEST_F(RecordPageList, IconsAndOwnBars) {
  for (TRestoreFrameTemplate* (*make)(TComponent*) :
       {Make<TFormNoteFrame>, Make<TFormBookmarkFrame>, Make<TFormContactFrame>}) {
    TRestoreFrameTemplate* page = make(form_);
    // The name is read from the page itself, so the trace can only be set once the page has been
    // made.
    SCOPED_TRACE(page->Name());
    page->SetParent(form_);
    Load(page, Backup());
    TSkListView* list = page->GetListView();
    ASSERT_NE(list->IconImgList(), nullptr);
    int deleted = 0, existing = 0;
    for (int i = 0; i < list->Items()->Count(); ++i) {
      // The index points into the list's icon strip: 0 for a deleted record, 1 for an existing
      // one.
      const int icon = list->Items()->Item(i)->ImageIndex();
      EXPECT_TRUE(icon == 0 || icon == 1) << icon;
      (icon == 0 ? deleted : existing) += 1;
    }
    // Makes sure the backup gives the page a deleted record; otherwise the next comparison could
    // hold as 0 against 0.
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(deleted, page->GetDeletedCount());
    // Existing records are the page's total less its deleted ones, so together with the check
    // above each record must have a row with the right icon.
    EXPECT_EQ(existing, page->GetItemCount() - page->GetDeletedCount());
    ExpectOwnBarsFollowTheList(list, true, false);
    // The columns have to leave room for the vertical bar; if they took the full width, its share
    // would be cut off and the horizontal bar would be needed.
    EXPECT_FALSE(list->OwnBarShowing(sbHorizontal));
    page->Free();
    Pump();
  }
}

}  // namespace
