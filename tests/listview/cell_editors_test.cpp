// The in-place editors of edit and combo-box cells: where they open, what their events report,
// what leaving them writes back (the cell's kind character kept), and the combo box's drop-down
// list: its window (id 1000) taken over and given back, Enter swallowed, its frame and the hints
// of entries too wide to read.
#include <functional>
#include <string>
#include <vector>

#include "listview/inplace_combo_box.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// The kind characters of edit and combo-box cells.
const std::string kEditMark(1, static_cast<char>(ltEdit + 1));
// A mark stands first in a cell's raw text and decides that cell's kind over its column's type:
// the write-back test opens an edit box in the combo-box column this way.
const std::string kComboMark(1, static_cast<char>(ltComboBox + 1));

// A view of three rows with a plain, an edit and a combo-box column. The tests drive it by window
// messages at points worked out from the cells' rectangles, then read the editors' state and the
// items' raw text.
class CellEditorsTest : public SkListViewTest {
 protected:
  // The base set-up must run first, since the lines after it use the view. Each row has "Sub n" as
  // its first sub-item, and "Medium" is added as the second, so a combo-box cell starts on entry 1
  // of the three.
  void SetUp() override {
    SkListViewTest::SetUp();
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
    AddColumns({100, 140, 140});
    view_->SetColumnType(1, ltEdit);
    view_->SetColumnType(2, ltComboBox);
    TStringList entries;
    entries.Add("Low");
    entries.Add("Medium");
    entries.Add("High");
    view_->Column(2)->SetComboBoxItems(&entries);
    items_ = AddItems(3);
    for (TkListItem* item : items_) item->SubItems()->Add("Medium");
    Pump();
  }
  // The message takes its arguments from the rectangle it later fills: Left holds the wanted part
  // and Top the sub-item's index, so both must be set before the call.
  TRect Cell(int row, int column) {
    TRect r{LVIR_LABEL, column, 0, 0};
    SendMessage(view_->Handle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  TPoint Middle(int row, int column) {
    const TRect r = Cell(row, column);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // A press and its release on the view, the release waiting in the queue.
  void Click(TPoint p) {
    // The release is posted before the press is sent, because SendMessage returns only when the
    // press has been handled. A handler that waits for the button to come up finds the release in
    // the queue.
    PostMessage(view_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
    SendMessage(view_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
    Pump();
  }
  // Types over the whole text of the open edit box.
  void Type(const std::string& text) {
    // Replacing the whole selection counts as an edit: the event test below sees one change event
    // for it.
    TEdit* edit = view_->FInplaceEdit;
    edit->SelectAll();
    edit->SetSelText(text);
  }
  TkInplaceComboBox* Combo() { return view_->FInplaceCombo; }
  HWND List() { return Combo()->ListHandle(); }
  // A press and release on a list entry.
  void PickEntry(int index) {
    // Aims at the middle of the entry, counted from the top of the list: with entries 20 pixels
    // high, entry 2 is pressed at 2 * 20 + 10 = 50. This holds only while the list is not
    // scrolled.
    const int y = index * Combo()->ItemHeight() + Combo()->ItemHeight() / 2;
    SendMessage(List(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
    SendMessage(List(), WM_LBUTTONUP, 0, MAKELPARAM(5, y));
    Pump();
  }
  // The text as stored, kind character included. Column 0 is the caption, so column n reads
  // sub-item n - 1.
  std::string Raw(int row, int column) {
    TListItem* item = items_[static_cast<std::size_t>(row)];
    return column == 0 ? item->Caption() : item->SubItems()->Get(column - 1);
  }

  // Filled by SetUp in row order and read by Raw, which therefore doesn't go through the view's
  // own list of items.
  std::vector<TkListItem*> items_;
};

}  // namespace

TEST_F(CellEditorsTest, APressOnAnEditCellOpensTheEditBoxOverItsBox) {
  Click(Middle(1, 1));
  TEdit* edit = view_->FInplaceEdit;
  ASSERT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Text(), "Sub 1");
  // The tag carries the column being edited, and the help keyword the cell's kind character, empty
  // here as "Sub 1" has none.
  EXPECT_EQ(edit->Tag(), 1);
  EXPECT_EQ(edit->HelpKeyword(), "");
  EXPECT_EQ(view_->FEditItem, items_[1]);
  EXPECT_TRUE(edit->Focused());
  EXPECT_FALSE(Combo()->Visible());
  // Inside the cell's frame, two pixels in from the inner box on each side.
  const TRect cell = Cell(1, 1);
  EXPECT_EQ(edit->Left(), cell.Left + 10 + 2);
  // The margin of 10 and the inset of 2 come off on both sides: a cell 140 pixels wide leaves 140
  // - 20 - 4 = 116.
  EXPECT_EQ(edit->Width(), cell.Width() - 20 - 4);
  EXPECT_GT(edit->Top(), cell.Top);
  EXPECT_LT(edit->Top() + edit->Height(), cell.Bottom);
  // The press selected the row.
  EXPECT_EQ(view_->Selected(), items_[1]);
}

TEST_F(CellEditorsTest, WhereAPressOpensNoEditor) {
  struct TCase {
    const char* what;
    int row;
    int column;
    int dx;  // from the cell's left edge; -1: the middle
    TShiftState shift;
    bool answer;
  };
  // With both ssLeft and ssMiddle in the shift state the call is a mere question: it tells whether
  // the point lies in an editor's box and opens nothing. That is why the last two cases answer
  // true while the checks below still find both editors hidden.
  const TCase cases[] = {
      {"a plain cell", 0, 0, -1, {}, false},
      {"the margin left of the edit box", 0, 1, 4, {}, false},
      {"a probe inside the edit box", 0, 1, -1, {ssLeft, ssMiddle}, true},
      {"a probe inside the combo box", 0, 2, -1, {ssLeft, ssMiddle}, true},
  };
  for (const TCase& c : cases) {
    const TRect cell = Cell(c.row, c.column);
    const TPoint p{c.dx < 0 ? (cell.Left + cell.Right) / 2 : cell.Left + c.dx, (cell.Top + cell.Bottom) / 2};
    view_->FEditItem = items_[2];
    // Null and -1 leave the item and column open, so the answer has to come from the point alone.
    EXPECT_EQ(view_->StartCellEditor(nullptr, c.shift, p.X, p.Y, -1), c.answer) << c.what;
    EXPECT_FALSE(view_->FInplaceEdit->Visible()) << c.what;
    EXPECT_FALSE(Combo()->Visible()) << c.what;
    EXPECT_FALSE(view_->EditorShown) << c.what;
  }
  // A cell the item has no text for is not edited.
  items_[0]->SubItems()->Delete(1);
  // Column 2 reads sub-item 1, which is gone after the deletion, so the call refuses although the
  // item, the column and a point inside the cell are all given.
  EXPECT_FALSE(view_->StartCellEditor(items_[0], {}, Middle(0, 2).X, Middle(0, 2).Y, 2));
}

TEST_F(CellEditorsTest, LeavingTheEditBoxWritesTheTextBackWithTheKindCharacter) {
  struct TCase {
    const char* what;
    int column;
    std::string before;
    std::string after;
  };
  // The cases share row 0 and cover the three columns, with and without a mark. In the last two
  // the mark alone makes the cell an edit cell.
  const TCase cases[] = {
      {"an edit column", 1, "Plain", "Typed"},
      {"an edit column, marked", 1, kEditMark + "Marked", kEditMark + "Typed"},
      {"the caption made an edit cell by its mark", 0, kEditMark + "Name", kEditMark + "Typed"},
      {"a combo column made an edit cell by its mark", 2, kEditMark + "Other", kEditMark + "Typed"},
  };
  for (const TCase& c : cases) {
    if (c.column == 0) {
      items_[0]->SetCaption(c.before);
    } else {
      items_[0]->SubItems()->Put(c.column - 1, c.before);
    }
    Click(Middle(0, c.column));
    ASSERT_TRUE(view_->FInplaceEdit->Visible()) << c.what;
    // The expected keyword is the first character if it is the edit mark and empty otherwise:
    // "Plain" gives substr(0, 0). The mark is held apart from the text, so typing over the whole
    // text can't lose it.
    EXPECT_EQ(view_->FInplaceEdit->HelpKeyword(), c.before.substr(0, c.before[0] == kEditMark[0] ? 1 : 0)) << c.what;
    Type("Typed");
    // Moving the focus back to the view is what leaves the edit box and starts the write-back.
    view_->SetFocus();
    Pump();
    EXPECT_EQ(Raw(0, c.column), c.after) << c.what;
    EXPECT_FALSE(view_->FInplaceEdit->Visible()) << c.what;
    EXPECT_EQ(view_->FEditItem, nullptr) << c.what;
  }
}

TEST_F(CellEditorsTest, TheEditBoxReportsItsItemAndColumnAndEnterClosesIt) {
  std::vector<std::string> events;
  // Makes a handler that logs its name, the item's caption and the column. The name is copied into
  // the handler because the parameter ends when this call returns, while the log is shared by
  // reference so that the order across all handlers shows.
  auto note = [&](const char* what) {
    return [&events, what](TObject*, TListItem* item, int column) {
      events.push_back(std::string(what) + " " + item->Caption() + " " + std::to_string(column));
    };
  };
  view_->EditOnEnter = note("enter");
  view_->EditOnChange = note("change");
  view_->EditOnExit = note("exit");
  view_->Column(1)->OnColumnEditChange = note("column change");
  view_->EditOnKeyPress = [&](TObject*, char32_t& key) { events.push_back("key " + std::to_string(key)); };
  Click(Middle(2, 1));
  Type("x");
  SendMessage(view_->FInplaceEdit->Handle(), WM_CHAR, '\r', 0);
  Pump();
  // The order matters: the view hears of a change before the column does, and the Enter key (13)
  // is reported before the exit it causes.
  const std::vector<std::string> expected = {"enter Item 2 1", "change Item 2 1", "column change Item 2 1", "key 13",
                                             "exit Item 2 1"};
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(view_->FInplaceEdit->Visible());
  EXPECT_EQ(Raw(2, 1), "x");
  // Setting the text when the editor opens is no change.
  events.clear();
  Click(Middle(1, 1));
  EXPECT_EQ(events, std::vector<std::string>{"enter Item 1 1"});
}

TEST_F(CellEditorsTest, AnOwnerWhoDropsTheItemOnExitGetsNothingWrittenBack) {
  // The exit event comes before the write-back, which goes to the item still set as the edited
  // one. Clearing that item in the handler is thus how an owner refuses the new text.
  view_->EditOnExit = [&](TObject*, TListItem*, int) { view_->FEditItem = nullptr; };
  Click(Middle(0, 1));
  Type("Lost");
  view_->SetFocus();
  Pump();
  EXPECT_EQ(Raw(0, 1), "Sub 0");
  EXPECT_FALSE(view_->FInplaceEdit->Visible());
}

TEST_F(CellEditorsTest, APressOnAComboCellDropsItsListDown) {
  std::vector<std::string> events;
  view_->OnColumnComboBoxDropDown = [&](TObject* sender, TListItem* item, int column, int index) {
    EXPECT_EQ(sender, Combo());
    events.push_back("drop " + item->Caption() + " " + std::to_string(column) + " " + std::to_string(index));
  };
  // The event is expected to read "drop Item 1 2 1": the caption "Item 1", column 2, and index 1,
  // as the cell's "Medium" is the second entry.
  Click(Middle(1, 2));
  ASSERT_TRUE(Combo()->Visible());
  EXPECT_TRUE(Combo()->DroppedDown());
  EXPECT_EQ(events, std::vector<std::string>{"drop Item 1 2 1"});
  EXPECT_EQ(Combo()->ItemIndex(), 1);
  EXPECT_EQ(Combo()->LastItemIndex, 1);
  EXPECT_EQ(Combo()->Tag(), 2);
  EXPECT_EQ(Combo()->HelpContext(), 3);
  EXPECT_EQ(view_->InplaceComboItems()->Count(), 3);
  // The list: control id 1000, shown right under the cell's box, as wide as the box.
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(GetWindowLongPtr(List(), GWLP_ID), 1000);
  EXPECT_TRUE(IsWindowVisible(List()));
  TRect list_rect;
  GetWindowRect(List(), &list_rect);
  const TRect cell = Cell(1, 2);
  // The box is centred in the 24-pixel row, so (24 - EditHeight) / 2 pixels lie below it. At an
  // edit height of 18 that is 3, which puts the point at cell.Bottom - 5. GetWindowRect answers in
  // screen coordinates, so the point is converted before the two are compared.
  TPoint box_bottom_left{cell.Left + 10 - 1, cell.Bottom - (24 - view_->EditHeight()) / 2 - 2};
  ClientToScreen(view_->Handle(), &box_bottom_left);
  EXPECT_EQ(list_rect.Left, box_bottom_left.X);
  // One pixel wider than the box on each side, in step with the - 1 in the left edge above: 140 -
  // 20 + 2 = 122.
  EXPECT_EQ(list_rect.Width(), cell.Width() - 20 + 2);
  EXPECT_EQ(list_rect.Top, box_bottom_left.Y + 1);
  // Its frame takes one pixel on every side.
  TRect client;
  GetClientRect(List(), &client);
  EXPECT_EQ(client.Width(), list_rect.Width() - 2);
  EXPECT_EQ(client.Height(), list_rect.Height() - 2);
}

TEST_F(CellEditorsTest, PickingAnEntryReportsItOnceAndWritesItBackWithTheKindCharacter) {
  struct TCase {
    const char* what;
    std::string before;
    int pick;
    std::string after;
  };
  const TCase cases[] = {
      {"a combo column", "Low", 2, "High"},
      {"a combo column, marked", kComboMark + "Low", 1, kComboMark + "Medium"},
      {"a text that is no entry", "Other", 0, "Low"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> events;
    // Both handlers are set anew for each case because they refer to the log, which lives for one
    // turn of the loop. Sharing one log shows that the view is told before the column, and each of
    // them once.
    view_->OnColumnComboBoxChange = [&](TObject*, TListItem* item, int column, int index) {
      events.push_back("view " + item->Caption() + " " + std::to_string(column) + " " + std::to_string(index));
    };
    view_->Column(2)->OnColumnComboBoxChange = [&](TObject*, TListItem*, int column, int index) {
      events.push_back("column " + std::to_string(column) + " " + std::to_string(index));
    };
    items_[0]->SubItems()->Put(1, c.before);
    Click(Middle(0, 2));
    ASSERT_NE(List(), nullptr) << c.what;
    // As with the edit box, the mark waits in the help keyword and comes back in front of the
    // picked entry's text. A text that matches no entry, like "Other", still opens the list and is
    // replaced by the pick.
    EXPECT_EQ(Combo()->HelpKeyword(), c.before.substr(0, c.before[0] == kComboMark[0] ? 1 : 0)) << c.what;
    PickEntry(c.pick);
    const std::vector<std::string> expected = {"view Item 0 2 " + std::to_string(c.pick),
                                               "column 2 " + std::to_string(c.pick)};
    EXPECT_EQ(events, expected) << c.what;
    EXPECT_EQ(Raw(0, 2), c.after) << c.what;
    EXPECT_FALSE(Combo()->Visible()) << c.what;
    EXPECT_FALSE(Combo()->DroppedDown()) << c.what;
    EXPECT_EQ(view_->FEditItem, nullptr) << c.what;
  }
}

TEST_F(CellEditorsTest, ClosingTheListWithoutAPickChangesNothing) {
  int changes = 0;
  view_->OnColumnComboBoxChange = [&](TObject*, TListItem*, int, int) { ++changes; };
  // Closed by the list itself (Esc), and by the model.
  for (int way = 0; way < 2; ++way) {
    Click(Middle(2, 2));
    ASSERT_NE(List(), nullptr);
    // Enter in the list is swallowed: the list stays.
    SendMessage(List(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(Combo()->DroppedDown());
    if (way == 0) {
      // The list sits in a popup window, and closing that popup with the escape reason stands for
      // the user pressing Esc.
      auto* popup = dynamic_cast<TPopupWindow*>(Combo()->List()->Parent());
      ASSERT_NE(popup, nullptr);
      popup->ClosePopup(pcEscape);
    } else {
      Combo()->SetDroppedDown(false);
    }
    Pump();
    EXPECT_FALSE(Combo()->Visible()) << way;
    EXPECT_EQ(Raw(2, 2), "Medium") << way;
  }
  // Counted over both ways of closing, so neither may report a change.
  EXPECT_EQ(changes, 0);
}

TEST_F(CellEditorsTest, AnArrowKeyInTheListReportsTheNewEntry) {
  std::vector<int> picks;
  view_->OnColumnComboBoxChange = [&](TObject*, TListItem*, int, int index) { picks.push_back(index); };
  Click(Middle(0, 2));
  // The cell starts on entry 1, so one step down gives entry 2, reported at once while the list is
  // still open. Closing the list then writes "High" back without a second report, as the unchanged
  // log shows.
  SendMessage(List(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(picks, std::vector<int>{2});
  EXPECT_EQ(Combo()->LastItemIndex, 2);
  Combo()->SetDroppedDown(false);
  Pump();
  EXPECT_EQ(picks, std::vector<int>{2});
  EXPECT_EQ(Raw(0, 2), "High");
}

TEST_F(CellEditorsTest, TheListWindowIsTakenOverWhileItExists) {
  Click(Middle(0, 2));
  const HWND first = List();
  ASSERT_NE(first, nullptr);
  // Kept for comparison: the new window having the same procedure shows that it was taken over
  // like the first.
  const WNDPROC ours = GetWindowProc(first);
  // A list made anew is taken over anew; the old one is let go.
  Combo()->List()->Parent()->RecreateWnd();
  Combo()->List()->HandleNeeded();
  const HWND second = List();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(GetWindowProc(second), ours);
  // Enter being swallowed again shows that the takeover works on the new window and isn't just in
  // place.
  SendMessage(second, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(Combo()->DroppedDown());
  // A list that goes is forgotten.
  Combo()->List()->Parent()->DestroyHandle();
  // After the popup's window is destroyed the combo box must give a null handle, not the old one;
  // closing it after that has to work without a list window.
  EXPECT_EQ(List(), nullptr);
  Combo()->SetDroppedDown(false);
  Pump();
}

TEST_F(CellEditorsTest, OnlyEntriesTooWideForTheBoxShowTheirTextAsHint) {
  // Sixty wide letters are far more than the 140-pixel column can show, while "Low" fits easily.
  const std::string wide(60, 'W');
  TStringList entries;
  entries.Add("Low");
  entries.Add(wide);
  view_->Column(2)->SetComboBoxItems(&entries);
  Click(Middle(0, 2));
  ASSERT_NE(List(), nullptr);
  struct TCase {
    int entry;
    std::string hint;
  };
  const TCase cases[] = {{0, ""}, {1, wide}};
  for (const TCase& c : cases) {
    // The mouse over the entry makes it the hint entry.
    const int y = c.entry * Combo()->ItemHeight() + 2;
    SendMessage(List(), WM_MOUSEMOVE, 0, MAKELPARAM(5, y));
    EXPECT_EQ(Combo()->HintItem, c.entry);
    THintInfo info;
    // Both fields start with values the handler must replace. An entry that fits has to empty the
    // hint text, so leaving "before" in place would fail the check just as a wrong text would.
    info.ReshowTimeout = 500;
    info.HintStr = "before";
    Combo()->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.HintStr, c.hint) << c.entry;
    EXPECT_EQ(info.ReshowTimeout, 0) << c.entry;
  }
  // Below the entries there is none.
  SendMessage(List(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5 * Combo()->ItemHeight()));
  EXPECT_EQ(Combo()->HintItem, -1);
  Combo()->SetDroppedDown(false);
  Pump();
}

TEST_F(CellEditorsTest, TheListTakesTheSkinColours) {
  TkLVSkinItem* skin = view_->AllSkinItem();
  // Colours are laid out as 0x00BBGGRR, so 0x0000FF is red and 0x00FF00 is green. The list isn't
  // opened here: the skin's values must reach the combo box without it.
  skin->SetComboBoxListFrameColor(static_cast<TColor>(0x0000FF));
  skin->SetComboBoxItemBgColor(clDefault);
  view_->SetColor(static_cast<TColor>(0x00FF00));
  EXPECT_EQ(Combo()->ListFrameColor(), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(skin->ComboBoxListFrameColor(), static_cast<TColor>(0x0000FF));
  // clDefault: the view's colour.
  EXPECT_EQ(Combo()->ListBackColor(), static_cast<TColor>(0x00FF00));
}

TEST_F(CellEditorsTest, TheListIsDrawnInTheSkinColoursInsideItsFrame) {
  const TColor frame = static_cast<TColor>(0x0000FF);
  const TColor hot = static_cast<TColor>(0x00FF00);
  const TColor back = static_cast<TColor>(0x404040);
  TkLVSkinItem* skin = view_->AllSkinItem();
  skin->SetComboBoxListFrameColor(frame);
  skin->SetComboBoxItemHotBgColor(hot);
  skin->SetComboBoxItemBgColor(back);
  Click(Middle(0, 2));
  ASSERT_NE(List(), nullptr);
  Pump();
  // The list is a child of the popup, so the back buffer is taken from the top-level window. The
  // points below count from the popup's corner and use the list's size, which works because the
  // list fills the popup.
  const HWND popup = GetAncestor(List(), GA_ROOT);
  const TSurfacePtr pixels = GetWindowBackBuffer(popup);
  ASSERT_NE(pixels, nullptr);
  TRect list_rect;
  GetWindowRect(List(), &list_rect);
  // Entry n is probed at 1 + n * row + row / 2, where the 1 skips the frame: with entries 20
  // pixels high that gives 11, 31 and 51. The probes stay 8 pixels from the right edge, clear of
  // the short texts on the left.
  const int row = Combo()->ItemHeight();
  struct TCase {
    const char* what;
    int x;
    int y;
    TColor colour;
  };
  // The cell reads "Medium": the second entry is the selected one.
  const TCase cases[] = {
      {"the frame's top left", 0, 0, frame},
      {"the frame's bottom", list_rect.Width() / 2, list_rect.Height() - 1, frame},
      {"the first entry", list_rect.Width() - 8, 1 + row / 2, back},
      {"the selected entry", list_rect.Width() - 8, 1 + row + row / 2, hot},
      {"the third entry", list_rect.Width() - 8, 1 + 2 * row + row / 2, back},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(PixelColor(pixels->At(c.x, c.y)), ColorToRGB(c.colour)) << c.what;
  }
  Combo()->SetDroppedDown(false);
  Pump();
}

TEST_F(CellEditorsTest, TheWheelOverTheComboBoxScrollsTheListAndItsHintsShowAtOnce) {
  TStringList entries;
  // Thirty entries are meant to be more than the list shows at once, since otherwise the wheel
  // would have nothing to scroll.
  for (int i = 0; i < 30; ++i) entries.Add("Entry " + std::to_string(i));
  view_->Column(2)->SetComboBoxItems(&entries);
  Click(Middle(0, 2));
  ASSERT_NE(Combo()->List(), nullptr);
  EXPECT_EQ(Combo()->List()->TopIndex(), 0);
  // The wheel message goes to the combo box and not to the list, so the list moves only if it is
  // passed on. The distance travels as an unsigned word: -120 becomes 65416, read back as a signed
  // value that scrolls down.
  Combo()->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_GT(Combo()->List()->TopIndex(), 0);
  // Starts above zero so that the check sees the list's answer and not the starting value.
  int pause = 500;
  SendMessage(List(), CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 0);
  Combo()->SetDroppedDown(false);
  Pump();
}

TEST_F(CellEditorsTest, ScrollingAndPressesTakeTheEditorsOff) {
  struct TCase {
    const char* what;
    std::function<void()> act;
  };
  const TCase cases[] = {
      {"a vertical scroll", [&] { SendMessage(view_->Handle(), WM_VSCROLL, SB_ENDSCROLL, 0); }},
      {"a horizontal scroll", [&] { SendMessage(view_->Handle(), WM_HSCROLL, SB_ENDSCROLL, 0); }},
      {"a press on a plain cell", [&] { Click(Middle(2, 0)); }},
      {"a press on the header",
       [&] {
         // The header is a window of its own, so Click can't reach it; the release is queued
         // before the press for the same reason as there.
         const HWND header = view_->HeaderHandle();
         PostMessage(header, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         SendMessage(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
         Pump();
       }},
  };
  for (const TCase& c : cases) {
    Click(Middle(0, 1));
    ASSERT_TRUE(view_->FInplaceEdit->Visible()) << c.what;
    Type("Kept");
    c.act();
    EXPECT_FALSE(view_->FInplaceEdit->Visible()) << c.what;
    EXPECT_FALSE(view_->EditorShown) << c.what;
    // Leaving the edit box wrote the text back.
    EXPECT_EQ(Raw(0, 1), "Kept") << c.what;
    // Puts the old text back so that the next case can't pass on the "Kept" left by this one.
    items_[0]->SubItems()->Put(0, "Sub 0");
  }
  Click(Middle(0, 2));
  ASSERT_TRUE(Combo()->DroppedDown());
  // The combo box is taken off by a direct call, which must close its open list as well as hide
  // the box.
  view_->HideInplaceEditors();
  EXPECT_FALSE(Combo()->Visible());
  EXPECT_FALSE(Combo()->DroppedDown());
}

TEST_F(CellEditorsTest, AnItemDeletedWhileEditedIsNotWrittenTo) {
  Click(Middle(1, 1));
  Type("Late");
  view_->Items()->Delete(1);
  // Checked before the focus moves, because leaving the edit box would write to the item still set
  // here.
  EXPECT_EQ(view_->FEditItem, nullptr);
  view_->SetFocus();
  Pump();
  EXPECT_FALSE(view_->FInplaceEdit->Visible());
  // The third row has moved up to index 1, so this also shows that "Late" didn't land in the row
  // that took the deleted one's place.
  EXPECT_EQ(view_->Items()->Item(1)->SubItems()->Get(0), "Sub 2");
}

TEST_F(CellEditorsTest, FreeingTheViewWithTheListDownLetsTheListGo) {
  Click(Middle(0, 2));
  // Read while the view is there, because List() goes through the view to its combo box.
  const HWND list = List();
  ASSERT_NE(list, nullptr);
  view_->Free();
  // The pointer is cleared at once so that the fixture keeps no pointer to the freed view.
  view_ = nullptr;
  Pump();
  EXPECT_FALSE(IsWindow(list));
}
