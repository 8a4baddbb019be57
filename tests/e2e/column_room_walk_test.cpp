// The room of a list's columns as a user meets it, at the window's default width and maximised:
// a column that no listed row has a text in is as narrow as its heading and the columns with
// text take its room, and it takes its width back when rows with text are listed again. The
// Notes page of the sample backup lists notes with dates and, first, deleted notes recovered
// without one: its Date column keeps its width, also for the deleted notes alone (some have
// dates), until a search lists an undated note alone, at scale 1 and at scale 2. The contacts' deleted list of an address book that kept hardly any of its
// deleted persons' phones and addresses keeps its Phone and Email columns; a search that lists
// deleted contacts without any gives their room to the names. Each step leaves a screenshot.
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/schemas.h"

namespace {

// The results page's category labels in the left column.
constexpr int kContactsLabelY = 289, kNotesLabelY = 418;
// The filter's drop-down and its "Only show the deleted"; the search box.
constexpr int kFilterX = 300, kFilterY = 105, kOnlyDeletedY = 145;
constexpr int kSearchX = 815, kSearchY = 104, kSearchClearX = 883;
// The list: its rows, the text band of its first row and of its header (window pixels).
constexpr int kListLeft = 232, kListTop = 160, kListWidth = 380, kListHeight = 300;
constexpr int kFirstRowTextY = 158, kHeaderTextY = 128, kTextBand = 20;
// Where the Notes page's Date column stands as laid out (right of Title, left of Content).
constexpr int kDateLeft = 378, kDateRight = 490;
// Where the contacts page's Phone heading stands as laid out, and the room right of it.
constexpr int kPhoneHeadingLeft = 360, kPhoneHeadingRight = 420;
// Texts of deleted rows (0x3784FD, red in the low byte) and of headings (0x9D9B99).
constexpr unsigned kDeletedText = 0xFD8437, kHeadingText = 0x999B9D;
constexpr char kUdid[] = "10ab20cd30ef40ab50cd60ef70ab80cd90ef10ab";

class ColumnRoomWalk : public ProgramWalk {
 protected:
  int FromScreenX(int x) const { return x - WindowLeft() / scale_; }
  int FromScreenY(int y) const { return y - WindowTop() / scale_; }
  static bool Blue(unsigned p) { return p != 0xFFFFFFFFu && (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x60; }

  // Pixels of a deleted row's text in the first row between two x, and of headings.
  int RowText(int left, int right) { return PixelsNear(left, kFirstRowTextY, right - left, kTextBand, kDeletedText); }
  int HeadingText(int left, int right) { return PixelsNear(left, kHeaderTextY, right - left, kTextBand, kHeadingText); }

  // Maximises with the title bar's button, shoots the screen (logical 1280 x 800), restores.
  void MaximisedShot(TServerInput& input, const std::string& name) {
    const auto maximised = [&] {
      return Blue(PixelAt(FromScreenX(kScreenWidth - 30), FromScreenY(kScreenHeight - 45)));
    };
    input.Click(861, 18);  // Maximize
    ASSERT_TRUE(WaitFor(maximised, "the maximised layout"));
    input.Move(400, 10);
    SteadyPixels(FromScreenX(0), FromScreenY(0), kScreenWidth, kScreenHeight);
    Shot("maximised_" + name);
    // The restore button sits where the maximise button was, at the screen's right edge.
    input.Click(FromScreenX(kScreenWidth - 39), FromScreenY(18));
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return !maximised(); }, "the restored window"));
    SteadyWindow();
  }

  // Types a search into the page's search box (which shows its hint) and waits for the list to
  // change.
  void Search(TServerInput& input, const std::string& text) {
    const std::vector<unsigned> list = PixelsIn(kListLeft, kListTop, kListWidth, kListHeight);
    input.Click(kSearchX, kSearchY);
    input.Type(text);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kListLeft, kListTop, kListWidth, kListHeight) != list; },
                        "the list to show what was searched for"));
    input.Move(400, 10);
    SteadyWindow();
  }

  // Chooses "Only show the deleted" in the page's filter and waits for the list to change.
  void OnlyTheDeleted(TServerInput& input) {
    const std::vector<unsigned> all = PixelsIn(kListLeft, kListTop, kListWidth, kListHeight);
    const std::vector<unsigned> closed = PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60);
    input.Click(kFilterX, kFilterY);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60) != closed; }, "the filter's list"));
    input.Click(kFilterX, kOnlyDeletedY);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kListLeft, kListTop, kListWidth, kListHeight) != all; },
                        "the page to show only the deleted records"));
    input.Move(400, 10);
    SteadyWindow();
  }

  // The sample device's scan; its Notes page (all notes, then the deleted ones) and its contacts'
  // deleted list.
  void WalkTheSample() {
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanToResultsPage(input, false);
    if (HasFatalFailure()) return;

    ShowCategoryPage(input, kNotesLabelY);
    if (HasFatalFailure()) return;
    SteadyShot("column_room_notes");
    // The first rows are deleted notes without a date; later ones have dates: the Date column
    // keeps its width, and nothing is written in it in the first row.
    EXPECT_GT(RowText(kListLeft, kDateLeft), 0) << "the first row's title";
    EXPECT_EQ(RowText(kDateLeft, kDateRight), 0) << "the Date column as laid out, empty in the first row";
    OnlyTheDeleted(input);
    if (HasFatalFailure()) return;
    SteadyShot("column_room_deleted_notes");
    EXPECT_EQ(RowText(kDateLeft, kDateRight), 0) << "some deleted notes have dates: the Date column as laid out";
    // The first deleted note, recovered without a date, searched for: the title and the content
    // take the Date column's room.
    Search(input, "N000586");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor([&] { return RowText(kDateLeft, kDateRight) > 0; }, "texts where the Date column stood"));
    SteadyShot("column_room_undated_note");
    MaximisedShot(input, "column_room_undated_note");
    if (HasFatalFailure()) return;
    // The search cleared: the dated notes are listed again, and the Date column is as laid out.
    input.Click(kSearchClearX, kSearchY);
    input.Move(400, 10);
    EXPECT_TRUE(WaitFor([&] { return RowText(kDateLeft, kDateRight) == 0; }, "the Date column as laid out again"));
    SteadyShot("column_room_search_cleared");

    ShowCategoryPage(input, kContactsLabelY);
    if (HasFatalFailure()) return;
    OnlyTheDeleted(input);
    if (HasFatalFailure()) return;
    SteadyShot("column_room_deleted_contacts");
    MaximisedShot(input, "column_room_deleted_contacts");
  }
};

// The other walks' screen at scale 2.
class ColumnRoomWalkAtScale2 : public ColumnRoomWalk {
 protected:
  ColumnRoomWalkAtScale2() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
    scale_ = 2;
  }
};

}  // namespace

TEST_F(ColumnRoomWalk, TheSamplesNotesGiveTheRoomOfAnEmptyDateColumnToTheirTexts) { WalkTheSample(); }

TEST_F(ColumnRoomWalkAtScale2, TheSamplesNotesGiveTheRoomOfAnEmptyDateColumnToTheirTexts) { WalkTheSample(); }

TEST_F(ColumnRoomWalk, DeletedContactsWithoutPhonesAndAddressesGiveTheirRoomToTheNames) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  const std::string work = dir_.Path() + "fixtures/";
  ForceDirectories(work);
  WriteFixtureDatabase("addressbook-wiped-values", work + "AddressBook.sqlitedb");
  ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3", "--name",
                        "Walk iPhone", "--file", "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb",
                        work + "AddressBook.sqlitedb"}),
            0);
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanTheBackupToItsResults(input);
  if (HasFatalFailure()) return;
  // The results open on the contacts, the one category with records.
  OnlyTheDeleted(input);
  if (HasFatalFailure()) return;
  SteadyShot("column_room_wiped_deleted_contacts");
  // A few deleted persons kept their values: the columns keep their widths.
  EXPECT_GT(HeadingText(kPhoneHeadingLeft, kPhoneHeadingRight), 0) << "the Phone heading where it was laid out";

  // The deleted Annas kept none: the names take the room of the Phone and Email columns.
  Search(input, "Anna");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return HeadingText(kPhoneHeadingLeft, kPhoneHeadingRight) == 0; },
                      "no heading where Phone stood"));
  EXPECT_GT(HeadingText(kPhoneHeadingRight, kListLeft + kListWidth), 0) << "the narrow headings at the right";
  SteadyShot("column_room_wiped_deleted_annas");
  MaximisedShot(input, "column_room_wiped_deleted_annas");
}
