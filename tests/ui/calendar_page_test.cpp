// The calendar and reminders pages over one generated backup: each shows its own kind of item
// with deleted rows marked, saves its table, and the calendar page writes checked events to the
// device it is given.
#include "ui/calendar_page.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "controls/sk_combo_box.h"
#include "device/device_monitor.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "export/calendar_export.h"
#include "foundation/flags.h"
#include "listview/list_columns.h"
#include "listview/sk_list_view.h"
#include "listview/skin_parts.h"
#include "platform/vcl/img_list.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "platform/win/paint.h"
#include "recovery/parser_helpers.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/ui/own_bars_check.h"
#include "tests/support/test_support.h"
#include "tools/backupcontent/backup_content.h"

namespace {

// The calendar and reminders pages share one base class and are run on a backup that is built once
// for the suite. LoadPage starts a page's scan, pumps the main thread until the scan reports its
// end and notes the page in pages_, from which TearDown frees it. Saves and device writes go
// through OnSaveThread, which keeps the main thread pumping while they run. The time zone and
// ScanAbortFlag belong to the whole process, so SetUp sets both and a test that changes one puts
// it back.
void SetTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

class CalendarPageTest : public VclTest {
 protected:
  // The tests share this one backup, so none may change it. Write comes last, after both kinds of
  // content have been added to the builder.
  static void SetUpTestSuite() {
    root_ = new ScopedTempFolder();
    backup_ = root_->Path() + "backup/";
    TBackupBuilder builder(backup_, TManifestKind::ManifestDb);
    AddBasicContent(builder);
    AddCalendarContent(builder);
    builder.Write();
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    VclTest::SetUp();
    // A fixed zone keeps the results from depending on the setting of the machine.
    SetTimeZone("UTC");
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
  }
  void TearDown() override {
    // The pages are freed before the base fixture is torn down. A derived fixture that frees them
    // earlier must also empty pages_, or they would be freed twice here.
    for (TFrameCalendarAndRemider* page : pages_) page->Free();
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }
  // Returns a page whose list is already filled. The end callback refers to a local of this call,
  // so the wait below must not be dropped, and a second scan of the same page would need new
  // events first.
  template <class Page>
  Page* LoadPage() {
    auto* page = MakeComponent<Page>(form_);
    page->SetParent(form_);
    page->SetBounds(0, 0, 676, 455);
    bool ended = false;
    // The events are set before StartScan, so the end of the scan cannot be missed.
    page->SetEvents({}, [&ended](TObject*, bool) { ended = true; }, {}, {});
    page->SetLanguage("");
    auto manifest = std::make_shared<TManifestFile>();
    manifest->LoadFromManifestDb(backup_ + "Manifest.db");
    page->StartScan(backup_, manifest);
    PumpUntil([&] { return ended; });
    pages_.push_back(page);
    return page;
  }
  // Runs a save on a thread of its own, as the results page does.
  int OnSaveThread(const std::function<int()>& save) {
    int result = -1;
    // Written and read on the main thread alone, because the saver sets it through the queue, so
    // it needs no lock. The result is written on the other thread and read after join.
    bool ended = false;
    std::thread saver([&] {
      result = save();
      QueueOnMainThread([&ended] { ended = true; });
    });
    // The main thread must keep pumping: a plain join here would leave the queued end mark, and
    // any other work the save hands to this thread, waiting.
    PumpUntil([&] { return ended; });
    saver.join();
    return result;
  }
  // Finds the record through the row and not through Records(), so it stays right when a filter
  // has changed which rows are in the list. The row must be below AllItems.GetCount().
  static TDisplayCalendar& RecordOf(TFrameCalendarAndRemider* page, int row) {
    return *static_cast<TDisplayCalendar*>(page->GetListView()->AllItems.GetItem(row)->Data());
  }

  static ScopedTempFolder* root_;
  static std::string backup_;
  TForm* form_ = nullptr;
  std::vector<TFrameCalendarAndRemider*> pages_;
};

ScopedTempFolder* CalendarPageTest::root_ = nullptr;
std::string CalendarPageTest::backup_;

TEST_F(CalendarPageTest, EachPageShowsItsOwnKindWithTheDeletedMarked) {
  auto* calendar = LoadPage<TFrameCalendar>();
  auto* reminders = LoadPage<TFrameRemider>();
  for (TFrameCalendarAndRemider* page : {static_cast<TFrameCalendarAndRemider*>(calendar),
                                         static_cast<TFrameCalendarAndRemider*>(reminders)}) {
    SCOPED_TRACE(page->Name());
    ASSERT_FALSE(page->Records().empty());
    TSkListView* list = page->GetListView();
    ASSERT_EQ(list->AllItems.GetCount(), static_cast<int>(page->Records().size()));
    int deleted = 0;
    for (int i = 0; i < list->AllItems.GetCount(); ++i) {
      const TDisplayCalendar& item = RecordOf(page, i);
      // Compares two truth values: a record of EntityType 3 must stand on the reminders page, and
      // a record of another type on the calendar page.
      EXPECT_EQ(item.EntityType == 3, page->Mode() == kReminderMode);
      TkListItem* row = list->AllItems.GetItem(i);
      EXPECT_TRUE(GetItemChecked(row));
      // Cells show the text without control characters, so the expected title gets the same
      // treatment.
      EXPECT_EQ(row->Caption(), RemoveControlChars(item.Title));
      EXPECT_EQ(row->SubItems()->Strings(0), RemoveControlChars(item.CalendarName));
      if (page->Mode() == kCalendarMode) {
        ASSERT_EQ(row->SubItems()->Count(), 3);
        // A record marked with kUnknownDate is left out, since its start date gives no text to
        // compare with.
        if (!(item.Unknown & kUnknownDate)) EXPECT_EQ(row->SubItems()->Strings(1), EventDateText(item.StartDate, item.AllDay));
        if (item.EndDate == 0) EXPECT_EQ(row->SubItems()->Strings(2), "");
      } else {
        ASSERT_EQ(row->SubItems()->Count(), 4);
        // On this page the third extra column tells whether a reminder is done: a CompletionDate
        // of 0 leaves the cell empty.
        EXPECT_EQ(row->SubItems()->Strings(2), item.CompletionDate != 0 ? "Completed" : "");
      }
      deleted += item.Deleted ? 1 : 0;
    }
    EXPECT_EQ(page->GetDeletedCount(), deleted);
    EXPECT_EQ(page->GetCheckedDeletedCount(), deleted);
  }
  // The two pages are added up, so one of them may lack deleted items, but the backup as a whole
  // must hold some.
  EXPECT_GT(calendar->GetDeletedCount() + reminders->GetDeletedCount(), 0);

  // Only the deleted, then only the existing.
  calendar->skCombox->SetItemIndex(1);
  // The change handler is called directly, so the filter has run before the rows are read.
  calendar->skComboxChange(calendar->skCombox);
  for (int i = 0; i < calendar->GetListView()->AllItems.GetCount(); ++i) EXPECT_TRUE(RecordOf(calendar, i).Deleted);
  // The loop above would also pass on an empty list; this count makes sure that every deleted item
  // is listed.
  EXPECT_EQ(calendar->GetItemCount(), calendar->GetDeletedCount());
  calendar->skCombox->SetItemIndex(2);
  calendar->skComboxChange(calendar->skCombox);
  for (int i = 0; i < calendar->GetListView()->AllItems.GetCount(); ++i) EXPECT_FALSE(RecordOf(calendar, i).Deleted);
}

TEST_F(CalendarPageTest, RowsShowTheIconOfTheirKindAndTheHoveredLabelItsColour) {
  for (const int mode : {kCalendarMode, kReminderMode}) {
    // One page at a time on the form.
    TFrameCalendarAndRemider* page = mode == kCalendarMode ? static_cast<TFrameCalendarAndRemider*>(LoadPage<TFrameCalendar>())
                                                           : LoadPage<TFrameRemider>();
    SCOPED_TRACE(page->Name());
    TSkListView* list = page->GetListView();
    ASSERT_NE(list->IconImgList(), nullptr);
    EXPECT_EQ(list->IconImgList()->Count(), 2) << "the existing and the deleted item";
    EXPECT_EQ(list->Column(0)->ColumnType(), ltNormalIconCaption);
    for (int i = 0; i < list->AllItems.GetCount(); ++i)
      EXPECT_EQ(list->AllItems.GetItem(i)->ImageIndex(), RecordOf(page, i).Deleted ? 1 : 0) << i;
    // The mouse over the first deleted, then the first existing item.
    for (const int filter : {1, 2}) {
      // Index 1 lists the deleted items and 2 the existing ones, so the first row is of the wanted
      // kind.
      page->skCombox->SetItemIndex(filter);
      page->skComboxChange(page->skCombox);
      Pump();
      // A kind without rows has nothing to hover over and is passed over.
      if (list->Items()->Count() == 0) continue;
      const TRect rect = list->Items()->Item(0)->DisplayRect(drBounds);
      // Adding the filter number gives the two passes different heights: for a row from 0 to 20
      // the pointer goes to 11, then to 12. It therefore moves even when both first rows lie in
      // the same place.
      MoveTo(list, 10, (rect.Top + rect.Bottom) / 2 + filter);
      Pump();
      EXPECT_EQ(list->AllSkinItem()->LabelHoverColor(), filter == 1 ? kDeletedRowHoverColor : kExistingRowColor);
    }
    // Both pages cover the same area of the form, so this one is hidden before the next is loaded.
    page->SetVisible(false);
  }
}

TEST(CalendarItems, SearchAndDeviceTimes) {
  TDisplayCalendar item;
  item.Title = "Dentist";
  item.CalendarName = "Home";
  item.Description = "bring card";
  struct TSearch {
    const char* text;
    bool match;
  } searches[] = {{"", true}, {"DENT", true}, {"home", true}, {"Card", true}, {"office", false}};
  // The cases cover title, calendar name and description, each in another letter case than stored.
  // An empty search matches, and a word found in none of the three does not.
  for (const TSearch& s : searches) EXPECT_EQ(CalendarItemMatchesSearch(item, s.text), s.match) << s.text;

  struct TTime {
    const char* zone;
    // Seconds since the start of 2001 in UTC, which is 978307200 in Unix time: 86400 + 978307200 =
    // 978393600. The fraction of 86400.9 is dropped, and 1e12 gives a sum too large for 32 bits,
    // so 0 is expected.
    double apple;
    // With 1 the value names a day and not a moment, so midnight is taken in the local zone. EST5
    // lies five hours behind UTC, which adds 5 * 3600 = 18000 seconds.
    int all_day;
    std::int64_t unix_seconds;
  } times[] = {
      {"UTC", 86400, 1, 978393600},           // 2001-01-02, all day
      {"EST5", 86400, 1, 978393600 + 18000},  // the stored day in local standard time
      {"EST5", 86400.9, 0, 978393600},        // a moment is a moment in every zone
      {"UTC", 0, 0, 0},                       // no date
      {"UTC", 1e12, 0, 0},                    // beyond 32-bit Unix time
  };
  for (const TTime& t : times) {
    // The zone is set before each call, because the result for an all-day item depends on it.
    SetTimeZone(t.zone);
    EXPECT_EQ(EventUnixSeconds(t.apple, t.all_day), t.unix_seconds) << t.zone << " " << t.apple;
  }
  // This test has no fixture to set the zone again, so it puts UTC back itself.
  SetTimeZone("UTC");
}

TEST_F(CalendarPageTest, ASavedTableHoldsTheCheckedItemsAndAStoppedOneIsNotWritten) {
  auto* reminders = LoadPage<TFrameRemider>();
  const std::string folder = root_->Path() + "out/";
  ForceDirectories(folder);
  EXPECT_EQ(OnSaveThread([&] { return reminders->ExportTo(folder); }), 0);
  const std::string html = ReadFileToString(folder + "Reminders.html");
  // Titles that are empty or hold markup characters are passed over, because such characters may
  // stand escaped in the HTML and a plain search would miss them.
  for (const TDisplayCalendar& item : reminders->Records())
    if (!item.Title.empty() && item.Title.find_first_of("<>&\"'") == std::string::npos)
      EXPECT_NE(html.find(item.Title), std::string::npos) << item.Title;
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // A file that cannot be written counts every checked item as failed, not just one.
  EXPECT_EQ(OnSaveThread([&] { return reminders->ExportTo(root_->Path() + "missing/"); }),
            reminders->GetCheckedCount());

  auto* calendar = LoadPage<TFrameCalendar>();
  const std::string stopped = root_->Path() + "stopped/";
  // The folder is made, so a missing file below comes from the stop and not from a missing folder.
  ForceDirectories(stopped);
  // Set after the page has loaded, so that it stops the save and not the scan, and cleared right
  // after for whatever runs next.
  ScanAbortFlag = 2;
  OnSaveThread([&] { return calendar->ExportTo(stopped); });
  ScanAbortFlag = 0;
  EXPECT_FALSE(FileExists(stopped + "Calendar.html"));
}

class CalendarDeviceTest : public CalendarPageTest {
 protected:
  // The monitor subscribes before the device is plugged in, so the device arrives as a
  // notification, and the assertion on the count shows that it did. The environment variable is
  // already set by then, because env_ is made with the fixture object.
  void SetUp() override {
    CalendarPageTest::SetUp();
    VirtualControls();
    monitor_ = std::make_unique<TMobileDevice>();
    GlobalMobileDevice = monitor_.get();
    ASSERT_TRUE(monitor_->Subscribe());
    WaitForNotifications();
    folder_ = MakeDeviceFolder(device_root_.Path(), "device");
    plugged_ = std::make_unique<TPluggedDevice>(folder_);
    WaitForNotifications();
    ASSERT_EQ(monitor_->GetCount(), 1);
  }
  // The order matters: pages go first and pages_ is emptied so the base does not free them again,
  // then the device is unplugged. The global pointer is cleared before the monitor it points to is
  // destroyed.
  void TearDown() override {
    for (TFrameCalendarAndRemider* page : pages_) page->Free();
    pages_.clear();
    plugged_.reset();
    GlobalMobileDevice = nullptr;
    monitor_.reset();
    CalendarPageTest::TearDown();
  }
  // Answers an empty string while the device folder has no such file, so a test can tell that
  // nothing was written.
  std::string Written() {
    const std::string file = folder_ + "mobilesync.plist";
    return FileExists(file) ? ReadFileToString(file) : std::string();
  }
  // Checks the first rows of the list, which must hold at least that many.
  void CheckOnly(TFrameCalendarAndRemider* page, int rows) {
    page->CheckAll(false);
    for (int i = 0; i < rows; ++i) SetItemChecked(page->GetListView()->AllItems.GetItem(i), true);
  }

  ScopedTempFolder device_root_;
  // Declared after device_root_, whose path it needs when it is made.
  ScopedEnv env_{TOVALIN_VIRTUAL_DEVICE_ENV, device_root_.Path()};
  std::string folder_;
  std::unique_ptr<TMobileDevice> monitor_;
  std::unique_ptr<TPluggedDevice> plugged_;
};

TEST_F(CalendarDeviceTest, CheckedEventsGoToTheGivenDeviceAndNowhereWithoutOne) {
  auto* calendar = LoadPage<TFrameCalendar>();
  // CheckOnly and the loop below use rows 0 and 1, so the test stops here when the list is
  // shorter.
  ASSERT_GE(calendar->GetListView()->AllItems.GetCount(), 2);
  CheckOnly(calendar, 2);
  // Without a device nothing may be written to whichever device happens to be there.
  EXPECT_EQ(OnSaveThread([&] { return calendar->RestoreToDevice(nullptr); }), 2);
  EXPECT_EQ(Written(), "");

  TAMoblieDevice* device = monitor_->GetDevice(0);
  EXPECT_EQ(OnSaveThread([&] { return calendar->RestoreToDevice(device); }), 0);
  const std::string written = Written();
  for (int i = 0; i < 2; ++i) {
    const std::string title = Trim(RecordOf(calendar, i).Title);
    if (!title.empty() && title.find_first_of("<>&\"'") == std::string::npos)
      EXPECT_NE(written.find(title), std::string::npos) << title;
  }
  // The earlier call without a device adds nothing to this count.
  EXPECT_EQ(calendar->GetProcessedCount(), 2);

  auto* reminders = LoadPage<TFrameRemider>();
  const std::string before = Written();
  EXPECT_EQ(OnSaveThread([&] { return reminders->RestoreToDevice(device); }), 0);
  // Every reminder is still checked from loading, yet the call answers 0 and the file stays as it
  // was.
  EXPECT_EQ(Written(), before) << "reminders are not written back";
}

TEST_F(CalendarDeviceTest, EveryRefusedEventCountsAsAFailure) {
  auto* calendar = LoadPage<TFrameCalendar>();
  // Three events are checked, so an answer of 3 shows that the save goes on after the first
  // refusal and counts each one.
  CheckOnly(calendar, 3);
  ForceDirectories(folder_ + "mobilesync.plist");  // the device cannot take records
  EXPECT_EQ(OnSaveThread([&] { return calendar->RestoreToDevice(monitor_->GetDevice(0)); }), 3);
}

// Pictures of both loaded pages for a look by eye, written only when TOVALIN_LOOK_DIR names a folder.
TEST_F(CalendarPageTest, EachListScrollsWithItsOwnVerticalBarOnly) {
  for (int mode : {kCalendarMode, kReminderMode}) {
    SCOPED_TRACE(mode);
    TFrameCalendarAndRemider* page = mode == kCalendarMode ? static_cast<TFrameCalendarAndRemider*>(LoadPage<TFrameCalendar>())
                                                           : LoadPage<TFrameRemider>();
    ExpectOwnBarsFollowTheList(page->GetListView(), false, false);
    page->SetVisible(false);
  }
}

TEST_F(CalendarPageTest, PicturesForALook) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  // An empty value counts as not set, since the paths below would otherwise start at the root
  // folder.
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  auto* calendar = LoadPage<TFrameCalendar>();
  // Several rounds let pending painting finish before the window is saved.
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/calendar.png");
  // The calendar page is hidden first, because both pages take up the same area of the form.
  calendar->SetVisible(false);
  LoadPage<TFrameRemider>();
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/reminders.png");
}

}  // namespace
