// The mouse buttons on the view: item check boxes (the order of their events, the selection
// left alone, double clicks), group rows with and without GroupClickExpand, and check-box cells
// that their event may veto.
#include <string>
#include <vector>

#include "listview/sub_items.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/window.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Plays mouse presses on a view with check boxes, its own row drawing and rows 24 high, and checks
// the events, check states and selection that follow. The helpers work out a point from an item's
// display rectangle, and Click and DoubleClick turn it into messages: the press is sent and runs
// at once, while the release is already waiting in the queue. Handlers write into locals of the
// test, which are compared after the queue is emptied. The tables of cases mostly run on one view,
// so check states and open groups carry over unless a case resets them.
class MouseTest : public SkListViewTest {
 protected:
  // The base comes first because it provides the view_ that the other calls set up.
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({120, 100});
    view_->SetCheckBoxes(true);
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
  }
  TRect Bounds(TListItem* item) {
    TRect r;
    GetItemDisplayRect(item, drBounds, r);
    return r;
  }
  // The middle of the item's check box.
  TPoint OnCheckBox(TListItem* item) {
    // Half the box width is added to the left offset to reach the middle: with an offset of 4 and
    // a box 16 wide, x is 12 right of the item's left edge.
    const TRect r = Bounds(item);
    return {r.Left + view_->ItemCheckBoxLeftOffset() + view_->ItemCheckBoxSize().cx / 2, (r.Top + r.Bottom) / 2};
  }
  void Send(UINT msg, TPoint p, WPARAM keys = 0) {
    SendMessage(view_->Handle(), msg, keys, MAKELPARAM(p.X, p.Y));
  }
  // A press and its release as the system delivers them: the release waits in the queue, where
  // the control's own button loop finds it.
  void Click(TPoint p) {
    PostMessage(view_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
    Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    // Delivers the release if the press did not take it from the queue, along with whatever the
    // click itself posted.
    Pump();
  }
  // Windows reports the second press of a double click as WM_LBUTTONDBLCLK instead of a second
  // WM_LBUTTONDOWN, so the view gets a complete click first and then that message with its own
  // release.
  void DoubleClick(TPoint p) {
    Click(p);
    PostMessage(view_->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
    Send(WM_LBUTTONDBLCLK, p, MK_LBUTTON);
    Pump();
  }
};

TEST_F(MouseTest, ACheckBoxClickTogglesBetweenItsEventsAndLeavesTheSelection) {
  std::vector<TkListItem*> items = AddItems(3);
  // Another row than the clicked one is selected, so a click that moved the selection would show.
  view_->Items()->Item(2)->SetSelected(true);
  Pump();
  std::vector<std::string> events;
  view_->OnItemCheckBoxClick = [&](TListItem* item) { events.push_back("click " + item->Caption()); };
  view_->OnItemChecked = [&](TObject*, TListItem* item) {
    // Reads the state at the moment of the event, so "checked Item 1" also shows that the item has
    // already changed when OnItemChecked runs.
    events.push_back(std::string(item->Checked() ? "checked " : "unchecked ") + item->Caption());
  };
  view_->OnItemCheckBoxClickEnd = [&](TListItem* item) { events.push_back("end " + item->Caption()); };
  Click(OnCheckBox(items[1]));
  EXPECT_EQ(events, (std::vector<std::string>{"click Item 1", "checked Item 1", "end Item 1"}));
  EXPECT_TRUE(items[1]->Checked());
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{2}) << "the selection stays where it was";
  EXPECT_FALSE(view_->FCheckBoxHit);
  EXPECT_EQ(view_->PressedRow, -1) << "the release forgets the press";
}

TEST_F(MouseTest, ADoubleClickOnACheckBoxTogglesTwiceAndIsNoDoubleClick) {
  std::vector<TkListItem*> items = AddItems(2);
  int toggles = 0;
  int double_clicks = 0;
  view_->OnItemCheckBoxClickEnd = [&](TListItem*) { ++toggles; };
  view_->OnDblClick = [&](TObject*) { ++double_clicks; };
  DoubleClick(OnCheckBox(items[0]));
  // Each of the two presses toggles, so the item ends unchecked again.
  EXPECT_EQ(toggles, 2);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_EQ(double_clicks, 0);
  EXPECT_TRUE(view_->ControlStyle().Contains(csClickEvents)) << "the click events come back";
  // Beside the box a double click is one.
  const TRect r = Bounds(items[1]);
  // 60 pixels in is past the box but still within the first column, which is 120 wide.
  DoubleClick({r.Left + 60, (r.Top + r.Bottom) / 2});
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(toggles, 2);
}

TEST_F(MouseTest, GroupRowsOpenAndCloseByClickAsGroupClickExpandSays) {
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  for (int i = 0; i < 2; ++i) view_->Items()->AddToGroup(0)->SetCaption("m" + std::to_string(i));
  TkListGroup* group = view_->Groups()->Items(0);
  TkListItem* row = group->GroupRow;
  ASSERT_NE(row, nullptr);
  // Puts the button at the right end of the row, away from the point used for clicks beside it.
  group->SetGroupExpandBtnAlign(tkgRight);
  int toggles = 0;
  view_->GroupShowHide = [&](TSkListView*, TkListGroup*, bool&) { ++toggles; };
  TRect client;
  ::GetClientRect(view_->Handle(), &client);
  struct Case {
    const char* what;
    bool click_expand;
    bool on_button;
    bool twice;
    int toggles;
  };
  // With the setting off a lone click beside the button does nothing, so the single toggle of the
  // fourth case comes from the second half of the double click. On the button the setting makes no
  // difference: one toggle for each click.
  const Case cases[] = {
      {"on: a click beside the button toggles", true, false, false, 1},
      {"on: a double click beside it toggles once, by its first press", true, false, true, 1},
      {"off: a click beside the button does nothing", false, false, false, 0},
      {"off: a double click beside it toggles once", false, false, true, 1},
      {"on: a click on the button toggles on release", true, true, false, 1},
      {"off: a click on the button toggles on release", false, true, false, 1},
      {"on: a double click on the button toggles twice", true, true, true, 2},
      {"off: a double click on the button toggles twice", false, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetGroupClickExpand(c.click_expand);
    const TRect r = Bounds(row);
    const int middle = (r.Top + r.Bottom) / 2;
    const TPoint p = c.on_button ? TPoint{client.Right - 15 - 8, middle} : TPoint{r.Left + 100, middle};
    // Confirms that the point lies where the case needs it, so a change of layout fails here and
    // not as a puzzling toggle count.
    ASSERT_EQ(view_->GroupButtonHit(row, p), c.on_button);
    // The mouse comes over the row first.
    Send(WM_MOUSEMOVE, p);
    // Set to zero after the mouse move, so that only the click is counted.
    toggles = 0;
    const bool was_open = group->GroupExpand;
    if (c.twice) {
      DoubleClick(p);
    } else {
      Click(p);
    }
    EXPECT_EQ(toggles, c.toggles);
    // An even number of toggles brings the group back to where it was and an odd one flips it. The
    // cases share one group, so the starting state is read each time and not assumed.
    EXPECT_EQ(group->GroupExpand, c.toggles % 2 == 0 ? was_open : !was_open);
    EXPECT_FALSE(view_->FHotItemPressed);
  }
}

TEST_F(MouseTest, AClickOnACheckBoxCellTogglesItUnlessItsEventVetoes) {
  view_->SetColumnType(1, ltCheckbox);
  std::vector<TkListItem*> items = AddItems(1);
  // Sub-item strings count from 0 while the caption is column 0, so string 0 is the cell of column
  // 1.
  items[0]->SubItems()->Put(0, "");
  Pump();
  // LVM_GETSUBITEMRECT takes its question in the rectangle it fills: the part wanted goes in the
  // left field and the column in the top field.
  TRect cell{LVIR_LABEL, 1, 0, 0};
  SendMessage(view_->Handle(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  const TPoint on_box{cell.Left + view_->TextOffset() + 4, (cell.Top + cell.Bottom) / 2};
  bool veto = false;
  int checked_events = 0;
  view_->OnSubItemChecking = [&](TObject*, TkListItem*, int, bool& checked) {
    // The proposed state comes by reference; turning it back to the old one is how the handler
    // refuses the click.
    if (veto) checked = !checked;
  };
  view_->OnSubItemChecked = [&](TObject*, TkListItem*, int, bool&) { ++checked_events; };
  struct Case {
    const char* what;
    bool veto;
    TPoint point;
    bool checked_after;
  };
  // The cases build on each other: the first checks the cell, the next two must leave it checked,
  // and the last clears it again.
  const Case cases[] = {
      {"a click on the box checks the cell", false, on_box, true},
      {"a vetoed click leaves it checked", true, on_box, true},
      {"a click beside the box leaves it", false, {cell.Left + 60, on_box.Y}, true},
      {"a click on the box unchecks it", false, on_box, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veto = c.veto;
    Click(c.point);
    EXPECT_EQ(GetCellChecked(items[0], 1), c.checked_after);
  }
  // The two clicks that change the cell must be reported. The bound is a minimum, so whether the
  // vetoed click reports as well is left open.
  EXPECT_GE(checked_events, 2);
  EXPECT_TRUE(RowsWith(LVIS_SELECTED).size() <= 1);
}

TEST_F(MouseTest, PressesFireMouseDownFirstAndOnlyARowGetsTheReleaseAndTheMenu) {
  std::vector<TkListItem*> items = AddItems(2);
  Pump();
  std::vector<std::string> events;
  const auto button_name = [](TMouseButton button) { return button == mbLeft ? "left" : "right"; };
  view_->OnMouseDown = [&](TObject*, TMouseButton button, TShiftState, int, int) {
    events.push_back(std::string("down ") + button_name(button));
  };
  view_->OnMouseUp = [&](TObject*, TMouseButton button, TShiftState, int, int) {
    events.push_back(std::string("up ") + button_name(button));
  };
  view_->OnClick = [&](TObject*) { events.push_back("click"); };
  view_->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
    events.push_back("menu");
    handled = true;
  };
  const TRect row = Bounds(items[1]);
  const TPoint on_row{row.Left + 150, (row.Top + row.Bottom) / 2};
  // Three row heights below the last row, 72 pixels at the height of 24, where no item can be hit.
  const TPoint below_rows{on_row.X, row.Bottom + 3 * row.Height()};
  struct Case {
    const char* what;
    bool right;
    TPoint point;
    std::vector<std::string> events;
  };
  // On a row the click event comes before the release event, and the menu comes after it. Below
  // the rows the press is still reported, but neither its release nor a menu request is.
  const Case cases[] = {
      {"a left click on a row", false, on_row, {"down left", "click", "up left"}},
      {"a left click below the rows is no release", false, below_rows, {"down left", "click"}},
      {"a right click on a row asks for one menu", true, on_row, {"down right", "up right", "menu"}},
      {"a right click below the rows asks for none", true, below_rows, {"down right"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    if (c.right) {
      TPoint screen = c.point;
      ClientToScreen(view_->Handle(), &screen);
      // The pointer itself is moved as well, in screen coordinates, and the resulting moves are
      // pumped before the press so that they do not mix with it.
      SetCursorPos(screen.X, screen.Y);
      Pump();
      // The release is queued before the press is sent, as in Click, so that a button loop started
      // by the press can find it.
      PostMessage(view_->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(c.point.X, c.point.Y));
      Send(WM_RBUTTONDOWN, c.point, MK_RBUTTON);
      Pump();
    } else {
      Click(c.point);
    }
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(view_->ControlStyle().Contains(csNoStdEvents)) << "the standard mouse events are back";
    EXPECT_TRUE(view_->ControlStyle().Contains(csClickEvents));
    // Both counters must be back at zero, or the next press on this view would start with the
    // leftovers of this one.
    EXPECT_EQ(view_->FMouseDownFired, 0);
    EXPECT_EQ(view_->FClickEventsRemoved, 0);
  }
  // The handlers refer to the local events and button_name, so they are removed before those go.
  view_->OnMouseDown = nullptr;
  view_->OnMouseUp = nullptr;
  view_->OnClick = nullptr;
  view_->OnContextPopup = nullptr;
}

TEST_F(MouseTest, StateIconsWithoutOwnRowDrawingToggleOncePerPress) {
  // Undoes the setting made by SetUp, so that the state icon is the control's own and its hit test
  // can find it.
  view_->SetOpenOwnerDraw(false);
  std::vector<TkListItem*> items = AddItems(3);
  int box_clicks = 0;
  view_->OnItemCheckBoxClick = [&](TListItem*) { ++box_clicks; };
  struct Case {
    const char* what;
    TViewStyle style;
    bool double_click;
    bool checked_after;
    int box_clicks;
  };
  const Case cases[] = {
      {"a click in report view", vsReport, false, true, 1},
      {"a double click in report view toggles on both presses", vsReport, true, false, 2},
      {"a click on small icons", vsSmallIcon, false, true, 1},
      {"a double click on small icons", vsSmallIcon, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetViewStyle(c.style);
    // Starts each case unchecked, since a single click in the case before leaves the item checked.
    items[1]->SetChecked(false);
    Pump();
    // A point on the row's state icon, as the control's hit test tells it.
    TRect r;
    SendMessage(view_->Handle(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    TPoint on_icon{-1, -1};
    // Walks along the middle of the row and stops at the first x that the control calls the state
    // icon of item 1. If none is found the point keeps its -1 and the assertion ends the test
    // before clicking nowhere.
    for (int x = r.Left; x < r.Right && on_icon.X < 0; ++x) {
      LVHITTESTINFO hit;
      hit.pt = {x, (r.Top + r.Bottom) / 2};
      SendMessage(view_->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.iItem == 1 && (hit.flags & LVHT_ONITEMSTATEICON) != 0) on_icon = hit.pt;
    }
    ASSERT_GE(on_icon.X, 0);
    box_clicks = 0;
    if (c.double_click) {
      DoubleClick(on_icon);
    } else {
      Click(on_icon);
    }
    // One press leaves the item checked and two leave it unchecked; a press handled by both the
    // view and the control would spoil this result.
    EXPECT_EQ(items[1]->Checked(), c.checked_after) << "each press toggles once";
    EXPECT_EQ(box_clicks, c.box_clicks);
    EXPECT_FALSE(view_->FCheckBoxHit);
  }
  view_->OnItemCheckBoxClick = nullptr;
}

TEST_F(MouseTest, PressesOnAHiddenViewDoNothing) {
  std::vector<TkListItem*> items = AddItems(1);
  // Worked out while the view still shows, so the click goes to a spot that would toggle the box
  // if the view were visible.
  const TPoint p = OnCheckBox(items[0]);
  view_->Hide();
  Click(p);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_EQ(view_->PressedRow, -1);
}

}  // namespace

namespace {

// Sends key and scroll messages straight to the view's window, so these helpers need neither
// keyboard focus nor the message loop. Rows are 24 high and drawn by the view; check boxes stay
// off unless a test turns them on. Positions are read back from the native control through Top and
// PerPage, which lets a test compare where the rows really are with what the view keeps in its own
// fields.
class KeysTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({120, 100});
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(24);
  }
  int Top() { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0)); }
  // Counts only rows that fit completely, so Top() + PerPage() reaching the row count means that
  // the last row is fully in sight.
  int PerPage() { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETCOUNTPERPAGE, 0, 0)); }
  void Key(WPARAM key) { SendMessage(view_->Handle(), WM_KEYDOWN, key, 0); }
  void Scroll(WPARAM code) { SendMessage(view_->Handle(), WM_VSCROLL, code, 0); }
};

}  // namespace

TEST_F(KeysTest, HomeAndEndSelectTheFirstMemberAndTheLastRowAndScrollThere) {
  view_->SetOpenGroupDraw(true);
  view_->Groups()->Add();
  view_->Groups()->Add();
  for (int i = 0; i < 30; ++i) view_->Items()->AddToGroup(i < 15 ? 0 : 1)->SetCaption("m" + std::to_string(i));
  Pump();
  // More rows than fit on a page, otherwise the keys would have nothing to scroll.
  ASSERT_GT(NativeCount(), PerPage());
  // Row 0 has to be a group row, since that is what Home must pass over.
  ASSERT_TRUE(IsGroupItem(view_->Items()->Item(0)));
  view_->Items()->Item(3)->SetSelected(true);
  Key(VK_END);
  const int last = NativeCount() - 1;
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{last});
  EXPECT_EQ(RowsWith(LVIS_FOCUSED), std::vector<int>{last});
  EXPECT_GT(Top(), 0) << "the view scrolled to the end";
  // With 32 rows and 10 to a page, for example, the top row has to be 22 or later.
  EXPECT_GE(Top() + PerPage(), NativeCount());
  Key(VK_HOME);
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{1}) << "the group row at the top is passed over";
  // Row 1 is selected, yet the view scrolls all the way up, so the group row above it is in sight
  // too.
  EXPECT_EQ(Top(), 0);
  EXPECT_EQ(view_->FTopIndex, 0);
}

TEST_F(KeysTest, SpaceOnTheFocusedRowIsAClickOnItsCheckBox) {
  view_->SetCheckBoxes(true);
  std::vector<TkListItem*> items = AddItems(3);
  // Space goes by the focused row; it is selected as well so that the last check can tell whether
  // the key disturbs the selection.
  view_->Items()->Item(1)->SetSelected(true);
  view_->Items()->Item(1)->SetFocused(true);
  Pump();
  std::vector<std::string> events;
  view_->OnItemCheckBoxClick = [&](TListItem* item) { events.push_back("click " + item->Caption()); };
  view_->OnItemChecked = [&](TObject*, TListItem* item) {
    events.push_back(std::string(item->Checked() ? "checked " : "unchecked ") + item->Caption());
  };
  view_->OnItemCheckBoxClickEnd = [&](TListItem* item) { events.push_back("end " + item->Caption()); };
  Key(VK_SPACE);
  // The same three events in the same order as for a mouse click on the box.
  EXPECT_EQ(events, (std::vector<std::string>{"click Item 1", "checked Item 1", "end Item 1"}));
  EXPECT_TRUE(items[1]->Checked());
  EXPECT_EQ(view_->FCheckedCount, 1);
  Key(VK_SPACE);
  EXPECT_FALSE(items[1]->Checked()) << "a second Space takes the check back";
  EXPECT_EQ(view_->FCheckedCount, 0);
  EXPECT_EQ(RowsWith(LVIS_SELECTED), std::vector<int>{1}) << "the selection stays where it was";
}

TEST_F(KeysTest, LineAndEndCodesOfTheVerticalBarMoveByRows) {
  AddItems(40);
  Pump();
  struct Case {
    const char* what;
    WPARAM code;
    int top;  // -1: the last page
  };
  // Each case starts where the one before ended: the top row goes 0, 1, 2, 1, then to the last
  // page, then 0, and stays 0 for a line up at the top.
  const Case cases[] = {
      {"a line down", SB_LINEDOWN, 1},
      {"another", SB_LINEDOWN, 2},
      {"a line up", SB_LINEUP, 1},
      {"the bottom", SB_BOTTOM, -1},
      {"the top", SB_TOP, 0},
      {"no line above the top", SB_LINEUP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scroll(c.code);
    if (c.top >= 0) {
      EXPECT_EQ(Top(), c.top);
    } else {
      EXPECT_GE(Top() + PerPage(), NativeCount());
      EXPECT_GT(Top(), 0);
    }
    EXPECT_FALSE(view_->FSyncingScroll);
  }
}

TEST_F(KeysTest, AWheelNotchMovesThreeRows) {
  AddItems(40);
  Pump();
  struct Case {
    const char* what;
    bool own_bars;
    int delta;
    int top_after;
  };
  // The position carries over between the cases, through the change to the own bars as well: 3, 6,
  // 3, 6, 3, 0, and 0 again.
  const Case cases[] = {
      {"down with the native bars", false, -WHEEL_DELTA, 3},
      {"down again", false, -WHEEL_DELTA, 6},
      {"up", false, WHEEL_DELTA, 3},
      {"down with the own bars", true, -WHEEL_DELTA, 6},
      {"up with the own bars", true, WHEEL_DELTA, 3},
      {"up to the top", true, WHEEL_DELTA, 0},
      {"never above it", true, WHEEL_DELTA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetShowCustomVertScroll(c.own_bars);
    Pump();
    const TRect r = view_->ClientRect();
    TPoint screen{r.Width() / 2, r.Height() / 2};
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, which carry client
    // ones.
    ClientToScreen(view_->Handle(), &screen);
    // The notch travels in the high word as a signed 16-bit number: -120 becomes 0xFF88 and is
    // read back as -120.
    SendMessage(view_->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)),
                MAKELPARAM(screen.X, screen.Y));
    Pump();
    EXPECT_EQ(Top(), c.top_after);
  }
}

// The wheel scrolls the view under the pointer and leaves the keyboard where it was; the view
// that holds the keyboard wears its mark whole around its rows (below the header, within its own
// bars), and rows scrolled by the wheel or the keys leave no piece of it behind among them.
TEST_F(KeysTest, TheWheelLeavesTheKeyboardAndTheMarkStaysWholeAroundTheRows) {
  AddItems(40);
  view_->SetShowCustomVertScroll(true);
  view_->SetBounds(0, 0, 300, 300);
  TEdit* edit = MakeComponent<TEdit>(form_);
  edit->SetParent(form_);
  // Starts at x 310, clear of the view that ends at 300, so the pointer in the view is not over
  // the edit.
  edit->SetBounds(310, 10, 80, 24);
  edit->SetFocus();
  form_->SetFocusMarkColor(clRed);
  form_->SetFocusMarksShown(true);
  Pump();
  ASSERT_TRUE(edit->Focused());
  // Injected as input at a screen point and not sent to a window, so what is tested includes
  // finding the view under the pointer while the edit has the keyboard.
  InjectMouseWheel(-WHEEL_DELTA, view_->ClientToScreen({150, 150}));
  Pump();
  EXPECT_EQ(Top(), 3) << "the view under the pointer scrolls";
  EXPECT_TRUE(edit->Focused()) << "the keyboard stays in the edit";

  view_->SetFocus();
  Pump();
  ASSERT_TRUE(view_->Focused());
  // Taken once and used for every check below: the mark has to stay in this place while the rows
  // move under it.
  const TRect rows = view_->FocusMarkRect();
  ASSERT_GT(rows.Top, 0) << "below the header";
  ASSERT_LT(rows.Right, view_->ClientWidth()) << "left of the own bar";
  const COLORREF red = ColorToRGB(clRed);
  // Compares each pixel of the four edges. Right and bottom lie just outside the rectangle, so the
  // last column and row are one less.
  const auto whole = [&] {
    for (int x = rows.Left; x < rows.Right; ++x) {
      if (PixelAt(view_, x, rows.Top) != red || PixelAt(view_, x, rows.Bottom - 1) != red) return false;
    }
    for (int y = rows.Top; y < rows.Bottom; ++y) {
      if (PixelAt(view_, rows.Left, y) != red || PixelAt(view_, rows.Right - 1, y) != red) return false;
    }
    return true;
  };
  // No red among the rows, a pixel in from the mark (the mark of a tall view is two wide).
  const auto clear_inside = [&] {
    for (int y = rows.Top + 3; y < rows.Bottom - 3; ++y) {
      // Three columns are sampled: close to the left edge, through the row's content, and as far
      // in from the right edge as the first is from the left.
      for (int x : {rows.Left + 3, rows.Left + 60, rows.Right - 4}) {
        if (PixelAt(view_, x, y) == red) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(whole());
  EXPECT_TRUE(clear_inside());
  // Two notches down and one up take the top row from 3 to 6, 9 and back to 6, which is where the
  // key presses below begin.
  for (int delta : {-WHEEL_DELTA, -WHEEL_DELTA, WHEEL_DELTA}) {
    InjectMouseWheel(delta, view_->ClientToScreen({150, 150}));
    Pump();
    EXPECT_TRUE(view_->Focused());
    EXPECT_TRUE(whole()) << "after a wheel step";
    EXPECT_TRUE(clear_inside()) << "after a wheel step";
  }
  // Puts the focus on a row in sight, because the wheel scrolled without moving it and the Down
  // key goes on from the focused row.
  view_->Items()->Item(Top())->SetSelected(true);
  view_->Items()->Item(Top())->SetFocused(true);
  // Two steps more than a page, so the focus must leave it: from row 6 with 10 rows to a page it
  // reaches row 18, and the top row has to be at least 9.
  for (int i = 0; i < PerPage() + 2; ++i) {
    InjectKey(VK_DOWN, true);
    InjectKey(VK_DOWN, false);
  }
  Pump();
  EXPECT_GT(Top(), 6) << "the keys scrolled the rows";
  EXPECT_TRUE(whole()) << "after the keys";
  EXPECT_TRUE(clear_inside()) << "after the keys";
  // A click on the view's own bar (its track below the thumb) pages on; the view keeps the
  // keyboard and its mark.
  const int before = Top();
  Advance(1000);
  Click(view_, view_->ClientWidth() - 8, view_->ClientHeight() - 20);
  Pump();
  EXPECT_GT(Top(), before) << "the bar paged on";
  EXPECT_TRUE(view_->Focused()) << "the view keeps the keyboard";
  EXPECT_TRUE(whole()) << "after a click on the bar";
}
