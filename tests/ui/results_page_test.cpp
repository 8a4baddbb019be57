// The results page over a whole generated backup: the scan with its counts and progress, STOP,
// scans that follow each other, and recovery to a dated folder and to a virtual device.
#include "ui/results_page.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <thread>

#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "device/device_monitor.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/shared_fixture.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/ui/category_counts.h"
#include "tests/ui/record_page_support.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/category_records.h"
#include "ui/key_stops.h"
#include "ui/message_export_save.h"
#include "ui/msg_box.h"
#include "ui/page_template.h"

namespace {

constexpr int kTableOrder[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
// Owns the queued answers to message boxes, so a test takes back the ones no box took.
const int kAnswerOwner = 0;

struct TExpected {
  int count = 0;
  int deleted = 0;
};

// Every file of a folder tree with its bytes.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (DirectoryExists(path)) {
      Snapshot(path, files);
    } else {
      files[path] = ReadFileToString(path);
    }
  }
  closedir(dir);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class ResultsPageTest : public VclTest {
 protected:
  static void SetUpTestSuite() {
    // Written once for each build of this program (it takes long under the sanitizers) and
    // shared by the tests, which only read it.
    backup_ = SharedFixtureFolder("whole-backup-db", GetExecutablePath(), [](const std::string& folder) {
                WriteWholeBackup(folder + "backup/", TManifestKind::ManifestDb);
              }) + "backup/";
  }

  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 898, 589);
    form_->Show();
    page_ = MakeComponent<TFrameHoardexShowForm>(form_);
    page_->SetParent(form_);
    page_->OnPercentShown = [this](int percent) { percents_.push_back(percent); };
    Pump();
  }
  void TearDown() override {
    RemoveQueuedCalls(&kAnswerOwner);
    if (page_ != nullptr) page_->Free();
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }

  void ScanAndWait() {
    percents_.clear();
    page_->Scan(backup_, false);
    PumpUntil([this] { return page_->ShowsResults(); });
  }
  // What each category's reader finds in the backup, read apart from the page.
  std::map<int, TExpected> Expected() {
    std::map<int, TExpected> expected;
    bool ready = false;
    std::thread reader([&] {
      TManifestFile manifest;
      manifest.LoadFromManifestDb(backup_ + "Manifest.db");
      for (int category : kTableOrder) {
        const TCategoryCount counted = CountCategory(category, backup_, manifest);
        expected[category] = {counted.count, counted.deleted};
      }
      QueueOnMainThread([&ready] { ready = true; });
    });
    PumpUntil([&ready] { return ready; });
    reader.join();
    return expected;
  }
  // Answers the next message box that opens with OK and keeps its text.
  static void AnswerNextBox(std::string* text) {
    QueueOnMainThread([text] {
      const auto boxes = OpenMsgBoxes();
      if (boxes.empty() || !boxes.back()->Visible()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        AnswerNextBox(text);
        return;
      }
      if (text != nullptr) *text = boxes.back()->lbl_Des->Caption();
      PostMessage(boxes.back()->Handle(), WM_MSGBOX_OK, 0, 0);
    }, &kAnswerOwner);
  }
  // Unchecks every category but the ones named.
  void KeepChecked(std::initializer_list<int> categories) {
    for (auto& item : page_->Categories()) {
      if (std::find(categories.begin(), categories.end(), item->Category) == categories.end())
        item->Frame->CheckAll(false);
    }
  }
  // Checks the first rows of a category's list.
  void CheckFirstRows(int category, int count) {
    TSkListView* list = page_->FindCategory(category)->Frame->GetListView();
    ASSERT_GE(list->AllItems.GetCount(), count);
    for (int i = 0; i < count; ++i) SetItemChecked(list->AllItems.GetItem(i), true);
  }
  void WaitForRecoveryEnd() {
    PumpUntil([this] { return !page_->Recovering() && page_->RecoveryMode() == rmNone && !page_->pnlRestore->Visible(); });
  }

  static std::string backup_;
  TForm* form_ = nullptr;
  TFrameHoardexShowForm* page_ = nullptr;
  std::vector<int> percents_;
};

std::string ResultsPageTest::backup_;

TEST_F(ResultsPageTest, ScanCountsEveryCategoryInTableOrderWithProgressToTheEnd) {
  const std::map<int, TExpected> expected = Expected();
  std::map<std::string, std::string> before;
  Snapshot(backup_, before);
  ScanAndWait();
  ASSERT_EQ(page_->Categories().size(), std::size(kTableOrder));
  int deleted = 0;
  for (std::size_t i = 0; i < std::size(kTableOrder); ++i) {
    TSaveFrameItem& item = *page_->Categories()[i];
    SCOPED_TRACE(item.Title);
    EXPECT_EQ(item.Category, kTableOrder[i]);
    EXPECT_TRUE(item.Loaded);
    EXPECT_EQ(item.Frame->GetItemCount(), expected.at(item.Category).count);
    EXPECT_EQ(item.Frame->GetDeletedCount(), expected.at(item.Category).deleted);
    EXPECT_EQ(item.Frame->GetCheckedCount(), item.Frame->GetItemCount());
    EXPECT_EQ(item.CountButton->Visible(), item.Frame->GetCheckedCount() > 0);
    if (item.CountButton->Visible()) {
      EXPECT_EQ(item.CountButton->Caption(), std::to_string(item.Frame->GetCheckedCount()));
    }
    deleted += item.Frame->GetDeletedCount();
  }
  // The sample holds records of every kind, and deleted ones among them.
  for (int category : {dcContact, dcMessage, dcNotes, dcBookmark, dcCallLog}) EXPECT_GT(expected.at(category).count, 0);
  EXPECT_GT(deleted, 0);
  EXPECT_EQ(page_->TotalDeleted(), deleted);
  EXPECT_TRUE(page_->btnRecover->Visible());
  EXPECT_TRUE(page_->btnRecover->Enabled());
  ASSERT_FALSE(percents_.empty());
  EXPECT_TRUE(std::is_sorted(percents_.begin(), percents_.end()));
  EXPECT_EQ(percents_.back(), 100);
  std::map<std::string, std::string> after;
  Snapshot(backup_, after);
  EXPECT_EQ(before, after);
}

// The scan's progress line names the device's files as the device writes their paths, with "/"
// between the folders.
TEST_F(ResultsPageTest, TheProgressLineShowsDevicePathsWithSlashes) {
  const std::string path = "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_5005.JPG/5005.jpg";
  page_->LoadProgress(page_->FindCategory(dcPhoto)->Page, path);
  PumpUntil([&] { return page_->lblScanStatus->Caption() != "..."; });
  EXPECT_EQ(page_->lblScanStatus->Caption(), path);
}

// The bar fills to its end once every page has loaded, even after a stop; a stop that comes
// while it fills (here the scanned device going, as the device handler says it) stays in force
// for whatever work still runs, and is not undone when the bar is full.
TEST_F(ResultsPageTest, TheDevicesNameAndTheScannedFilesAreShownAsTheyAre) {
  // A device named "AT&T" is no accelerator mark: it is drawn wider than "ATT".
  for (TSkLabel* label : {page_->lblScanTitle, page_->lblScanStatus, page_->lblScanComplete})
    EXPECT_GT(DrawnTextWidth(*label, "AT&T"), DrawnTextWidth(*label, "ATT")) << label->Name();
}

TEST_F(ResultsPageTest, AStopWhileTheBarFillsToItsEndStaysInForce) {
  page_->OnPercentShown = [this](int percent) {
    percents_.push_back(percent);
    if (percent == 100 && ScanAbortFlag == 0) ScanAbortFlag = 3;
  };
  ScanAndWait();
  ASSERT_FALSE(percents_.empty());
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_EQ(ScanAbortFlag.load(), 3) << "the stop was undone";
}

// Space on a list's focused row is a click on its check box: the row, the category's badge and
// "Selected N files" all follow, in every category (the photos grid too), and a second Space
// takes the check back.
TEST_F(ResultsPageTest, SpaceOnARowTogglesItsCheckAndTheCountsFollow) {
  ScanAndWait();
  const auto selected_text = [this] {
    return "Selected <a>" + std::to_string(page_->TotalChecked()) + "</a> files.";
  };
  for (auto& entry : page_->Categories()) {
    TSaveFrameItem& item = *entry;
    SCOPED_TRACE(item.Title);
    if (item.Frame->GetItemCount() == 0) continue;
    page_->lblMenuPhotoClick(item.MenuLabel);
    Pump();
    TSkListView* list = item.Frame->GetListView();
    TListItem* row = nullptr;
    for (int i = 0; i < list->Items()->Count() && row == nullptr; ++i) {
      TListItem* candidate = list->Items()->Item(i);
      if (!IsGroupItem(candidate) && candidate->Data() != nullptr) row = candidate;
    }
    ASSERT_NE(row, nullptr);
    list->ClearSelection();
    row->SetSelected(true);
    row->SetFocused(true);
    list->SetFocus();
    Pump();
    ASSERT_TRUE(list->Focused());
    const int before = item.Frame->GetCheckedCount();
    const int total = page_->TotalChecked();
    ASSERT_TRUE(GetItemChecked(row));
    Key(VK_SPACE, " ");
    Pump();
    EXPECT_FALSE(GetItemChecked(row));
    EXPECT_EQ(item.Frame->GetCheckedCount(), before - 1);
    EXPECT_EQ(page_->TotalChecked(), total - 1);
    EXPECT_EQ(item.CountButton->Visible(), before - 1 > 0);
    if (before > 1) {
      EXPECT_EQ(item.CountButton->Caption(), std::to_string(before - 1));
    }
    EXPECT_EQ(page_->lblSelectedCount->Caption(), selected_text());
    Key(VK_SPACE, " ");
    Pump();
    EXPECT_TRUE(GetItemChecked(row));
    EXPECT_EQ(item.Frame->GetCheckedCount(), before);
    EXPECT_EQ(item.CountButton->Caption(), std::to_string(before));
    EXPECT_EQ(page_->lblSelectedCount->Caption(), selected_text());
  }
}

// The results page by keyboard, in the order the page shows its parts. The category column is one
// stop for Tab, as a desktop's tab list is: Tab enters it at the category shown and goes on to
// that category's filter, search box and list (the controls above the list before it, from left
// to right), then RECOVER and Back. Within the column Up and Down go to the category above and
// below as they stand on the screen, Home and End to the first and the last, and each category
// reached is shown; Return shows the one that holds the keyboard and Space unchecks it as a click
// on its check image does.
TEST_F(ResultsPageTest, TheCategoryColumnIsOneTabStopWhoseArrowsShowTheCategoryReached) {
  UseKeyStops(*form_, [this](std::vector<TKeyStop>& stops) { page_->KeyStops(stops); });
  ScanAndWait();
  const auto held = [this]() -> std::string {
    TControl* control = form_->KeyboardControl();
    if (control == nullptr) return "";
    if (auto* combo = dynamic_cast<TSkComboBoxPanel*>(control)) return combo->ComboBox()->Name();
    return control->Name();
  };
  const auto BackTab = [this] {
    KeyDown(VK_SHIFT);
    Key(VK_TAB, "\t");
    KeyUp(VK_SHIFT);
  };
  const auto shown = [this]() -> TSaveFrameItem* {
    for (auto& item : page_->Categories()) {
      if (item->Current) return item.get();
    }
    return nullptr;
  };
  ASSERT_NE(shown(), nullptr);
  ASSERT_GT(shown()->Frame->GetItemCount(), 0) << "the whole backup has rows in the category shown first";
  const std::string first_shown = shown()->MenuLabel->Name();
  const std::vector<std::string> expected = {first_shown, "skCombox", "editSearch", "lv", "btnRecover",
                                             "btnBackHome"};
  std::vector<std::string> walked;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Key(VK_TAB, "\t");
    walked.push_back(held());
  }
  EXPECT_EQ(walked, expected) << "one Tab from the category shown to its filter";
  Key(VK_TAB, "\t");
  EXPECT_EQ(held(), expected.front()) << "round again";
  // Shift+Tab from the filter comes back to the column at the category shown.
  Key(VK_TAB, "\t");
  ASSERT_EQ(held(), "skCombox");
  BackTab();
  EXPECT_EQ(held(), first_shown);

  // Up and Down from each category to the one above and below it on the screen, which shows.
  struct TStep {
    const char* from;
    WORD key;
    const char* to;
  };
  const TStep steps[] = {
      {"lblMenuMessage", VK_HOME, "lblMenuPhoto"},   {"lblMenuPhoto", VK_UP, "lblMenuPhoto"},
      {"lblMenuPhoto", VK_DOWN, "lblMenuVideo"},     {"lblMenuVideo", VK_DOWN, "lblMenuMessage"},
      {"lblMenuMessage", VK_DOWN, "lblMenuContact"}, {"lblMenuContact", VK_DOWN, "lblMenuCallog"},
      {"lblMenuCallog", VK_DOWN, "lblMenuWhatsapp"}, {"lblMenuWhatsapp", VK_DOWN, "lblMenuNote"},
      {"lblMenuNote", VK_END, "lblMenuBookmark"},    {"lblMenuBookmark", VK_DOWN, "lblMenuBookmark"},
      {"lblMenuBookmark", VK_UP, "lblMenuReminder"}, {"lblMenuReminder", VK_HOME, "lblMenuPhoto"},
      {"lblMenuPhoto", VK_DOWN, "lblMenuVideo"},     {"lblMenuVideo", VK_UP, "lblMenuPhoto"},
  };
  // From the category shown first (Messages, with checked records) to Home.
  ASSERT_EQ(first_shown, "lblMenuMessage");
  for (const TStep& step : steps) {
    ASSERT_EQ(held(), step.from);
    Key(step.key);
    EXPECT_EQ(held(), step.to) << step.key << " from " << step.from;
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->MenuLabel->Name(), step.to) << "the category reached is shown";
  }
  // Tab leaves the column for the shown category's filter at once.
  Key(VK_TAB, "\t");
  EXPECT_EQ(held(), "skCombox");
  BackTab();
  EXPECT_EQ(held(), "lblMenuPhoto");

  // Down to the category below, which shows; Space unchecks it with its badge.
  TSaveFrameItem& videos = *page_->FindCategory(dcVideo);
  Key(VK_DOWN);
  ASSERT_EQ(form_->KeyboardControl(), videos.MenuLabel);
  EXPECT_TRUE(videos.Current);
  TSaveFrameItem& messages = *page_->FindCategory(dcMessage);
  Key(VK_DOWN);
  ASSERT_EQ(form_->KeyboardControl(), messages.MenuLabel);
  EXPECT_TRUE(messages.Current);
  Key(VK_RETURN, "\r");
  EXPECT_TRUE(messages.Current);
  Key(VK_SPACE, " ");
  EXPECT_EQ(messages.Frame->GetCheckedCount(), 0);
  EXPECT_FALSE(messages.CountButton->Visible());
  EXPECT_EQ(form_->KeyboardControl(), messages.MenuLabel) << "the keyboard stays on the category";
  Pump();
  // The frame stands clear of the category's name: a pixel wide, two pixels left of it.
  EXPECT_EQ(PixelAt(messages.MenuLabel, -3, messages.MenuLabel->Height() / 2), ColorToRGB(kFocusMarkColour));
  EXPECT_NE(PixelAt(messages.MenuLabel, 0, messages.MenuLabel->Height() / 2), ColorToRGB(kFocusMarkColour));
}

// A click on a category (on its name or its check box) gives it the keyboard and the frame,
// wherever the keyboard was before (in the list shown, on another category reached by the
// keyboard): Down and Up go on from the category clicked, and the frame they move to is whole
// on its four sides with a gap all round the category's name.
TEST_F(ResultsPageTest, AClickOnACategoryGivesItTheKeyboardAndDownAndUpGoOnFromIt) {
  UseKeyStops(*form_, [this](std::vector<TKeyStop>& stops) { page_->KeyStops(stops); });
  ScanAndWait();
  const COLORREF mark = ColorToRGB(kFocusMarkColour);
  // The names are drawn light on the dark menu (and on the shown category's bar).
  const auto ink = [](COLORREF c) { return GetRValue(c) > 0x70 && GetGValue(c) > 0x70 && GetBValue(c) > 0x70; };
  const auto clear = [&](COLORREF c) { return c != mark && !ink(c); };
  // The frame of a category that is not the one shown: around the name, a pixel wide, its four
  // sides whole, with two clear pixels beside the name and one above and below the row; the name
  // itself drawn within.
  const auto framed_clear = [&](TSkLabel* label) {
    const int h = label->Height();
    int right = -3;  // the frame's right side, found along its top
    while (right < label->Width() + 3 && PixelAt(label, right + 1, -2) == mark) ++right;
    if (right < 10 || right > label->Width() + 2) return false;
    for (int x = -3; x <= right; ++x) {
      if (PixelAt(label, x, -2) != mark || PixelAt(label, x, h + 1) != mark) return false;
    }
    for (int y = -2; y <= h + 1; ++y) {
      if (PixelAt(label, -3, y) != mark || PixelAt(label, right, y) != mark) return false;
    }
    for (int y = -1; y <= h; ++y) {
      for (int x : {-2, -1, right - 2, right - 1}) {
        if (!clear(PixelAt(label, x, y))) return false;
      }
    }
    for (int x = -2; x < right; ++x) {
      if (!clear(PixelAt(label, x, -1)) || !clear(PixelAt(label, x, h))) return false;
    }
    bool named = false;
    for (int x = 0; x < right - 2 && !named; ++x) {
      for (int y = 0; y < h && !named; ++y) named = ink(PixelAt(label, x, y));
    }
    return named;
  };
  enum TBefore { kInTheList, kOnCallLogsByKeys };
  struct TCase {
    TBefore before;
    TDataCategory clicked;
    bool on_check_box;
    WORD key;
    TDataCategory reached;
  };
  const TCase cases[] = {
      {kInTheList, dcPhoto, false, VK_DOWN, dcVideo},
      {kOnCallLogsByKeys, dcMessage, false, VK_DOWN, dcContact},
      {kInTheList, dcMessage, false, VK_UP, dcVideo},
      {kOnCallLogsByKeys, dcWhatsApp, false, VK_UP, dcCallLog},
      {kInTheList, dcCallLog, false, VK_DOWN, dcWhatsApp},
      {kInTheList, dcNotes, true, VK_DOWN, dcCalendar},
      {kOnCallLogsByKeys, dcBookmark, false, VK_UP, dcReminder},
  };
  for (const TCase& c : cases) {
    TSaveFrameItem& clicked = *page_->FindCategory(c.clicked);
    TSaveFrameItem& reached = *page_->FindCategory(c.reached);
    SCOPED_TRACE(clicked.Title + (c.key == VK_DOWN ? " then Down" : " then Up"));
    ASSERT_TRUE(clicked.MenuLabel->Enabled());
    if (c.before == kInTheList) {
      TSkListView* list = nullptr;
      for (auto& item : page_->Categories()) {
        if (item->Current) list = item->Frame->GetListView();
      }
      ASSERT_NE(list, nullptr);
      list->SetFocus();
      Pump();
      ASSERT_TRUE(list->Focused());
    } else {
      // Tab into the column, Home to its top, Down to Call Logs.
      TSaveFrameItem& call_logs = *page_->FindCategory(dcCallLog);
      const auto in_column = [&] {
        for (auto& item : page_->Categories()) {
          if (form_->KeyboardControl() == item->MenuLabel) return true;
        }
        return false;
      };
      for (int i = 0; i < 20 && !in_column(); ++i) Key(VK_TAB, "\t");
      ASSERT_TRUE(in_column());
      Key(VK_HOME);
      for (int i = 0; i < 12 && form_->KeyboardControl() != call_logs.MenuLabel; ++i) Key(VK_DOWN);
      ASSERT_EQ(form_->KeyboardControl(), call_logs.MenuLabel);
    }
    const bool checked = clicked.Frame->GetCheckedCount() > 0;
    // Apart from the last click (on the same category, it would make a double click).
    Advance(1000);
    if (c.on_check_box) {
      Click(clicked.CheckImage, 8, 8);
    } else {
      Click(clicked.MenuLabel, 10, clicked.MenuLabel->Height() / 2);
    }
    Pump();
    EXPECT_EQ(form_->KeyboardControl(), clicked.MenuLabel) << "the click gave the category the keyboard";
    if (c.on_check_box) {
      EXPECT_NE(clicked.Frame->GetCheckedCount() > 0, checked) << "and the click on its box checked it as ever";
    } else {
      EXPECT_TRUE(clicked.Current);
    }
    EXPECT_EQ(PixelAt(clicked.MenuLabel, -3, clicked.MenuLabel->Height() / 2), mark) << "and its frame";
    Key(c.key);
    EXPECT_EQ(form_->KeyboardControl(), reached.MenuLabel);
    Pump();
    EXPECT_TRUE(framed_clear(reached.MenuLabel)) << reached.Title << " framed whole and clear of its name";
  }
}

TEST_F(ResultsPageTest, StopMidScanEndsEveryCategoryAndANewScanFindsEverything) {
  const std::map<int, TExpected> expected = Expected();
  page_->Scan(backup_, false);
  AnswerNextBox(nullptr);
  page_->btnScanStopClick(page_->btnScanStop);
  // The scan ends at once: with what was loaded and checked by then in the result view, or,
  // with nothing checked yet, back in the scanning view with every page reset.
  EXPECT_EQ(ScanAbortFlag.load(), 1);
  if (page_->ShowsResults()) {
    EXPECT_TRUE(page_->AllLoaded());
    EXPECT_GT(page_->TotalChecked(), 0);
  } else {
    for (auto& item : page_->Categories()) EXPECT_EQ(item->Frame->GetItemCount(), 0);
  }
  // A new scan right after the stop, and another while that one runs: the last one counts.
  page_->Scan(backup_, false);
  ScanAndWait();
  for (auto& item : page_->Categories()) {
    SCOPED_TRACE(item->Title);
    EXPECT_EQ(item->Frame->GetItemCount(), expected.at(item->Category).count);
  }
}

TEST_F(ResultsPageTest, RecoveryToTheComputerSavesOnlyCheckedRecordsIntoTheDatedFolder) {
  ScanAndWait();
  KeepChecked({dcNotes, dcPhoto});
  TSaveFrameItem* notes = page_->FindCategory(dcNotes);
  TSaveFrameItem* photos = page_->FindCategory(dcPhoto);
  ASSERT_GT(notes->Frame->GetItemCount(), 1);
  ASSERT_GT(photos->Frame->GetItemCount(), 0);
  TSkListView* list = notes->Frame->GetListView();
  SetItemChecked(list->AllItems.GetItem(0), false);
  const int checked_notes = notes->Frame->GetCheckedCount();
  // A filter that hides rows and shows them again keeps their check marks.
  auto* notes_page = dynamic_cast<TRestoreFrameTemplate*>(notes->Page);
  ASSERT_NE(notes_page, nullptr);
  for (int filter : {1, 2, 0}) {
    notes_page->skCombox->SetItemIndex(filter);
    notes_page->skComboxChange(notes_page->skCombox);
  }
  EXPECT_EQ(notes->Frame->GetCheckedCount(), checked_notes);
  std::map<std::string, std::string> before;
  Snapshot(backup_, before);

  const ScopedTempFolder out;
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path() + "chosen");
  WaitForRecoveryEnd();
  EXPECT_EQ(message, "Data recovered successfully!");
  const std::string device_folder = out.Path() + "chosen/Sample iPhone/";
  const std::vector<std::string> dated = Names(device_folder);
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(page_->TargetFolder(), device_folder + dated[0] + "/");
  EXPECT_EQ(Names(page_->TargetFolder()), (std::vector<std::string>{"Notes.html", "Photos"}));
  EXPECT_EQ(static_cast<int>(Names(page_->TargetFolder() + "Photos").size()), photos->Frame->GetCheckedCount());
  EXPECT_EQ(notes->Frame->GetProcessedCount(), checked_notes);
  const std::string html = ReadFileToString(page_->TargetFolder() + "Notes.html");
  EXPECT_FALSE(html.empty());
  std::map<std::string, std::string> after;
  Snapshot(backup_, after);
  EXPECT_EQ(before, after);
}

TEST_F(ResultsPageTest, TheRecoveredMessagesPageHoldsExactlyTheCheckedMessages) {
  ScanAndWait();
  KeepChecked({dcMessage});
  TSaveFrameItem* messages = page_->FindCategory(dcMessage);
  TSkListView* list = messages->Frame->GetListView();
  // Every other message stays checked, also in the conversations whose rows are folded away.
  std::vector<const TDisplaySMSRecord*> kept;
  int rows = 0;
  for (int i = 0; i < list->AllItems.GetCount(); ++i) {
    TkListItem* item = list->AllItems.GetItem(i);
    if (item->GroupItem || item->Data() == nullptr) continue;
    const bool keep = rows++ % 2 == 0;
    SetItemChecked(item, keep);
    if (keep) kept.push_back(static_cast<const TDisplaySMSRecord*>(item->Data()));
  }
  ASSERT_GT(rows, 3);
  ASSERT_EQ(messages->Frame->GetCheckedCount(), static_cast<int>(kept.size()));

  const ScopedTempFolder out;
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path() + "chosen");
  WaitForRecoveryEnd();
  EXPECT_EQ(message, "Data recovered successfully!");
  EXPECT_EQ(messages->Frame->GetProcessedCount(), static_cast<int>(kept.size()));
  const std::string html = ReadFileToString(page_->TargetFolder() + "Messages.html");
  std::size_t bubbles = 0;
  for (std::size_t at = html.find("class=\"triangle-isosceles"); at != std::string::npos;
       at = html.find("class=\"triangle-isosceles", at + 1))
    ++bubbles;
  EXPECT_EQ(bubbles, kept.size());
  // The exporter alone, given the kept records, writes the very same page.
  const ScopedTempFolder alone;
  ASSERT_EQ(SaveMessagesHtml(TTargetFolder::Open(alone.Path()), "Sample iPhone", kept), 0);
  EXPECT_EQ(html, ReadFileToString(alone.Path() + "Messages.html"));
  // The same attachment copies; the page adds its icons for videos and audio beside them.
  std::vector<std::string> copies = Names(page_->TargetFolder() + "Messages");
  std::erase_if(copies, [](const std::string& name) { return name == "video.png" || name == "amr.png"; });
  EXPECT_EQ(copies, Names(alone.Path() + "Messages"));
}

// An attachment whose file the backup does not hold is said missing on the saved page, and the
// message at the end counts the files missing; the recovery itself succeeded.
TEST_F(ResultsPageTest, AnAttachmentMissingFromTheBackupIsSaidOnThePageAndCountedAtTheEnd) {
  ScanAndWait();
  KeepChecked({dcMessage});
  TSkListView* list = page_->FindCategory(dcMessage)->Frame->GetListView();
  int missing = 0;
  for (int i = 0; i < list->AllItems.GetCount(); ++i) {
    TkListItem* item = list->AllItems.GetItem(i);
    if (item->GroupItem || item->Data() == nullptr) continue;
    auto* row = const_cast<TDisplaySMSRecord*>(static_cast<const TDisplaySMSRecord*>(item->Data()));
    const bool keep = !row->IsText && missing < 2;
    SetItemChecked(item, keep);
    if (!keep) continue;
    // As a backup whose copy of the file was lost gives it.
    row->AttachFile = backup_ + "00/00no-such-file";
    ++missing;
  }
  ASSERT_EQ(missing, 2) << "the sample backup has attachments";

  const ScopedTempFolder out;
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path() + "chosen");
  WaitForRecoveryEnd();
  EXPECT_EQ(message, "Data recovered successfully! Files missing from the backup, so not recovered: 2.");
  const std::string html = ReadFileToString(page_->TargetFolder() + "Messages.html");
  std::size_t said = 0;
  for (std::size_t at = html.find("(missing from the backup)"); at != std::string::npos;
       at = html.find("(missing from the backup)", at + 1))
    ++said;
  EXPECT_EQ(said, 2u);
}

TEST_F(ResultsPageTest, RecoveryNeverFollowsALinkPlantedInTheChosenFolder) {
  ScanAndWait();
  KeepChecked({dcNotes, dcContact});
  const ScopedTempFolder out, elsewhere;
  // Somebody who shares the chosen folder planted a link where the device's folder goes, and
  // keeps pages of their own where it leads.
  WriteTestFile(elsewhere.Path() + "Contacts.html", "somebody's contacts");
  WriteTestFile(elsewhere.Path() + "Notes.html", "somebody's notes");
  std::map<std::string, std::string> theirs;
  Snapshot(elsewhere.Path(), theirs);
  ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(elsewhere.Path()).c_str(), (out.Path() + "Sample iPhone").c_str()), 0);
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path());
  WaitForRecoveryEnd();
  EXPECT_EQ(message, "Data recovered successfully!");
  std::map<std::string, std::string> after;
  Snapshot(elsewhere.Path(), after);
  EXPECT_EQ(after, theirs);
  const std::vector<std::string> dated = Names(out.Path() + "Sample iPhone (2)");
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(page_->TargetFolder(), out.Path() + "Sample iPhone (2)/" + dated[0] + "/");
  EXPECT_EQ(Names(page_->TargetFolder()), (std::vector<std::string>{"Contacts.html", "Notes.html"}));
}

TEST_F(ResultsPageTest, RecoveryOntoAFullDiskNamesWhatWasNotSaved) {
  ScanAndWait();
  KeepChecked({dcNotes, dcContact});
  const ScopedTempFolder out;
  // The recovery's own thread, started from here, writes onto the small disk too.
  if (!MountSmallDiskHere(out.Path(), 256 * 1024, 64)) GTEST_SKIP() << "no small file system can be mounted here";
  ASSERT_EQ(FillDisk(out.Path()), ENOSPC);
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path());
  WaitForRecoveryEnd();
  EXPECT_TRUE(message.starts_with("Failed to recover ")) << message;
  for (int category : {dcNotes, dcContact}) {
    EXPECT_NE(message.find(page_->FindCategory(category)->Title), std::string::npos) << message;
  }
  // The files not saved are named, with why.
  EXPECT_NE(message.find("Not saved: "), std::string::npos) << message;
  for (const char* page : {"Notes.html", "Contacts.html"}) EXPECT_NE(message.find(page), std::string::npos) << message;
  EXPECT_NE(message.find(" (the disk is full)."), std::string::npos) << message;
  // Nothing half written is left: the folders made, and no file in them.
  EXPECT_EQ(Names(page_->TargetFolder()), std::vector<std::string>{});
}

TEST_F(ResultsPageTest, RecoveryWithoutItsFolderStopsWithAnError) {
  ScanAndWait();
  const ScopedTempFolder out;
  WriteTestFile(out.Path() + "file", "not a folder");
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToComputer(out.Path() + "file");
  EXPECT_NE(message.find("Cannot create the folder"), std::string::npos) << message;
  EXPECT_FALSE(page_->Recovering());
  EXPECT_EQ(page_->RecoveryMode(), rmNone);
  EXPECT_FALSE(page_->pnlRestore->Visible());
}

class ResultsDeviceTest : public ResultsPageTest {
 protected:
  void SetUp() override {
    ResultsPageTest::SetUp();
    VirtualControls();
    monitor_ = std::make_unique<TMobileDevice>();
    GlobalMobileDevice = monitor_.get();
    ASSERT_TRUE(monitor_->Subscribe());
    WaitForNotifications();
    PlugDevice("device", "");
    page_->DeviceMonitor = monitor_.get();
  }
  // A device that keeps its data on the device, but syncs the named data class with iCloud.
  void PlugDevice(const std::string& name, const std::string& icloud_class) {
    plugged_.reset();
    WaitForNotifications();
    folder_ = MakeDeviceFolder(root_.Path(), name, [&](TVirtualDeviceBuilder& b) {
      for (const char* data_class : {"Contacts", "Notes", "Bookmarks", "Calendars"}) {
        const char* account = data_class == icloud_class ? "iCloud" : "On My iPhone";
        b.SetPlistValue(data_class,
                        std::string("<dict><key>AccountNames</key><array><string>") + account + "</string></array></dict>",
                        "com.apple.mobile.data_sync");
      }
    });
    plugged_ = std::make_unique<TPluggedDevice>(folder_);
    WaitForNotifications();
    ASSERT_EQ(monitor_->GetCount(), 1);
  }
  void TearDown() override {
    page_->Free();
    page_ = nullptr;
    plugged_.reset();
    monitor_.reset();
    ResultsPageTest::TearDown();
  }
  // The records the virtual device received.
  int WrittenRecords() {
    const std::string file = folder_ + "mobilesync.plist";
    if (!FileExists(file)) return 0;
    const std::string xml = ReadFileToString(file);
    cdl_plist_t node = nullptr;
    cdlapi_plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    const int count = node == nullptr ? -1 : static_cast<int>(cdlapi_plist_array_get_size(node));
    cdlapi_plist_free(node);
    return count;
  }

  ScopedTempFolder root_;
  ScopedEnv env_{TOVALIN_VIRTUAL_DEVICE_ENV, root_.Path()};
  std::string folder_;
  std::unique_ptr<TMobileDevice> monitor_;
  std::unique_ptr<TPluggedDevice> plugged_;
};

TEST_F(ResultsDeviceTest, RecoveryToTheDeviceAppendsTheCheckedRecordsOfItsCategories) {
  ScanAndWait();
  KeepChecked({dcPhoto});
  // A few notes and bookmarks: every record rewrites the virtual device's record file.
  for (int category : {dcNotes, dcBookmark}) CheckFirstRows(category, 3);
  const int expected = page_->FindCategory(dcNotes)->Frame->GetCheckedCount() +
                       page_->FindCategory(dcBookmark)->Frame->GetCheckedCount();
  ASSERT_EQ(expected, 6);
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToDevice(kTestUdid);
  ASSERT_TRUE(page_->pnlRestore->Visible()) << message;
  WaitForRecoveryEnd();
  // The message says what went to the device (not that data was saved): the device, the notes
  // and bookmarks with their counts, no photos.
  EXPECT_EQ(message.find("Written to your iOS device "), 0u) << message;
  for (int category : {dcNotes, dcBookmark})
    EXPECT_NE(message.find(page_->FindCategory(category)->Title + " (3)"), std::string::npos) << message;
  EXPECT_EQ(message.find(page_->FindCategory(dcPhoto)->Title), std::string::npos) << message;
  // Photos cannot go to a device: only notes and bookmarks were written.
  EXPECT_EQ(WrittenRecords(), expected);
}

TEST_F(ResultsDeviceTest, FailedDeviceWritesAreCountedAndNamed) {
  ScanAndWait();
  KeepChecked({});
  CheckFirstRows(dcNotes, 3);
  ForceDirectories(folder_ + "mobilesync.plist");  // the device cannot take records
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToDevice(kTestUdid);
  ASSERT_TRUE(page_->pnlRestore->Visible()) << message;
  WaitForRecoveryEnd();
  EXPECT_NE(message.find("Failed to recover Notes."), std::string::npos) << message;
}

TEST_F(ResultsDeviceTest, ACategorySyncedWithICloudStopsTheWholeRecovery) {
  PlugDevice("icloud", "Notes");
  ScanAndWait();
  KeepChecked({dcNotes, dcContact});
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToDevice(kTestUdid);
  EXPECT_EQ(message.find("Failed to recover Notes to your iOS device."), 0u) << message;
  EXPECT_FALSE(page_->Recovering());
  EXPECT_EQ(WrittenRecords(), 0);
}

TEST_F(ResultsDeviceTest, OnlyPhotosCheckedWritesNothingAndSaysWhatCanGoToADevice) {
  ScanAndWait();
  KeepChecked({dcPhoto});
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToDevice(kTestUdid);
  EXPECT_NE(message.find("only recover the data of"), std::string::npos) << message;
  EXPECT_FALSE(page_->Recovering());
  EXPECT_EQ(WrittenRecords(), 0);
}

TEST_F(ResultsDeviceTest, TheTargetIsKnownByItsUdid) {
  ScanAndWait();
  TAMoblieDevice* device = monitor_->GetDevice(0);
  EXPECT_FALSE(page_->IsRecoveryTarget(device));
  std::string message;
  AnswerNextBox(&message);
  page_->RecoverToDevice("no-such-device");
  EXPECT_NE(message.find("disconnected"), std::string::npos) << message;
  EXPECT_FALSE(page_->IsRecoveryTarget(device));
}

}  // namespace
