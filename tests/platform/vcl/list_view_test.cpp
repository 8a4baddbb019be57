// The class library's list view over the control: owner-data rows from OnData and from stored
// items, states that move with their items, the events of a click on a check box, the
// custom-draw events, dragging a column's divider within its limits, info tips, icon view
// arrangement, auto-sized columns, window re-creation and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/png_output.h"
#include "platform/gfx/system_colors.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// A lookup that finds no item gives "nil", so a failed search shows up as a string mismatch and
// not as a null dereference.
std::string Name(TListItem* item) { return item != nullptr ? item->Caption() : "nil"; }

}  // namespace

// Puts a borderless list over the whole of a borderless form at the screen's origin. Client and
// screen coordinates are therefore the same, and tests may inject the mouse at plain positions
// such as {100, 5} to hit the column header. Moving the form or giving it a border would shift
// those positions.
class ListViewTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 400, 300);
    form_->Show();
    view_ = MakeComponent<TListView>(form_);
    view_->SetBorderStyle(bsNone);
    view_->SetBounds(0, 0, 400, 300);
    // Rows of 16 pixels and icon cells of 76 are written into the tests as numbers, so the text
    // height must not change.
    UseFixedFont(view_);
    view_->SetViewStyle(vsReport);
    view_->SetParent(form_);
    Pump();
  }
  // Captions are numbered from the count after the addition, so the first column is "C1" and a
  // second call carries on where the first stopped.
  void AddColumns(std::initializer_list<int> widths) {
    for (int width : widths) {
      TListColumn* column = view_->Columns()->Add();
      column->SetCaption("C" + std::to_string(view_->Columns()->Count()));
      column->SetWidth(width);
    }
  }
  // Numbers start at 0 and match the row as long as the list was empty before: row 2 reads "Item
  // 2" in column 0 and "Sub 2" in column 1.
  void AddItems(int count) {
    for (int i = 0; i < count; ++i) {
      TListItem* item = view_->Items()->Add();
      item->SetCaption("Item " + std::to_string(i));
      item->SubItems()->Add("Sub " + std::to_string(i));
    }
  }
  // A press and release taken in one go (the control waits for the release inside the press).
  void ClickAt(int x, int y) {
    const TPoint p = view_->ClientToScreen({x, y});
    InjectMouseMove(p);
    InjectMouseButton(TInputButton::Left, true, p);
    InjectMouseButton(TInputButton::Left, false, p);
    Pump();
  }
  // Asks the control by message and not the item object, so it tests what the window would show.
  // Column 0 is the caption and column 1 the first sub item. The buffer starts zeroed, so a row
  // that gives no text reads as an empty string.
  std::string Text(int row, int column) {
    char buffer[100] = {};
    LVITEM item;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessage(view_->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  TForm* form_ = nullptr;
  TListView* view_ = nullptr;
};

TEST_F(ListViewTest, OwnerDataRowsComeFromOnData) {
  AddColumns({100, 100});
  int fetched = 0;
  // Both texts are built from the item's index, so any row fetched can be checked without a stored
  // item behind it.
  view_->OnData = [&](TObject*, TListItem* item) {
    ++fetched;
    item->SetCaption("Row " + std::to_string(item->Index()));
    item->SubItems()->Add("Detail " + std::to_string(item->Index()));
  };
  std::vector<std::pair<int, int>> hints;
  view_->OnDataHint = [&](TObject*, int from, int to) { hints.emplace_back(from, to); };
  // Only a count is set and no item is added. Valid rows are then 0 to 999, which is why row 1000
  // answers null below.
  view_->Items()->SetCount(1000);
  EXPECT_EQ(view_->Items()->Count(), 1000);
  EXPECT_EQ(Name(view_->Items()->Item(734)), "Row 734");
  EXPECT_EQ(view_->Items()->Item(1000), nullptr);
  EXPECT_EQ(Text(12, 0), "Row 12");
  EXPECT_EQ(Text(12, 1), "Detail 12");
  EXPECT_GT(fetched, 0);
  view_->Repaint();
  // Stops the test here if no hint came, since back() on an empty vector is undefined.
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.back().first, 0) << "the rows on the page are announced before they are asked for";
}

TEST_F(ListViewTest, StoredItemsAreTheRowsAndKeepTheirStates) {
  AddColumns({100, 100});
  std::vector<std::string> deleted;
  // Keeps the caption and not the pointer, because the item is on its way out when this event
  // comes.
  view_->OnDeletion = [&](TObject*, TListItem* item) { deleted.push_back(item->Caption()); };
  std::vector<int> codes;
  const TWndMethod previous = view_->WindowProc();
  // Sees the control's notifications as they come back to the list, notes their codes and hands
  // each message on to the list's own WndProc, so its behaviour stays as it was. The codes live in
  // this test's frame, so the former procedure is put back at the end.
  view_->SetWindowProc(MakeWndMethod([&](TMessage& m) {
    if (m.Msg == CN_NOTIFY) codes.push_back(reinterpret_cast<NMHDR*>(m.LParam)->code);
    view_->WndProc(m);
  }));
  AddItems(5);
  EXPECT_EQ(view_->Items()->Count(), 5);
  // The item store and the control count separately, and both must say five.
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETITEMCOUNT, 0, 0), 5);
  TListItem* third = view_->Items()->Item(2);
  third->SetSelected(true);
  third->SetFocused(true);
  EXPECT_EQ(Text(2, 1), "Sub 2");

  // An item inserted above moves the selected item down, with its selection.
  TListItem* first = view_->Items()->Insert(0);
  // The caption is set after the insertion, so the row exists before its text does, and Text(0, 0)
  // below also shows that the later change reaches the control.
  first->SetCaption("First");
  EXPECT_EQ(third->Index(), 3);
  EXPECT_TRUE(third->Selected());
  EXPECT_TRUE(third->Focused());
  EXPECT_EQ(view_->Selected(), third);
  EXPECT_EQ(Text(0, 0), "First");
  EXPECT_EQ(Text(3, 0), "Item 2");

  // Deleting one item deletes its row; the one below moves up with its state.
  view_->Items()->Item(1)->Delete();
  // Row 1 is "Item 0" by now, since "First" took row 0. Of six items five remain, and the third
  // goes from row 3 back to row 2.
  EXPECT_EQ(deleted, std::vector<std::string>{"Item 0"});
  EXPECT_EQ(third->Index(), 2);
  EXPECT_TRUE(third->Selected());
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETITEMCOUNT, 0, 0), 5);

  // Clearing: one notification of the control, no row deleted one by one, every item reported.
  codes.clear();
  deleted.clear();
  view_->Clear();
  // The codes were emptied just before the clearing, so the single deletion further up does not
  // count here.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_DELETEALLITEMS), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_DELETEITEM), 0);
  // "First" and "Item 1" to "Item 4": the owner hears of the items one by one although the control
  // reports the clearing once.
  EXPECT_EQ(deleted.size(), 5u);
  EXPECT_EQ(view_->Items()->Count(), 0);
  EXPECT_EQ(view_->Items()->StoredCount(), 0);
  view_->SetWindowProc(previous);
}

TEST_F(ListViewTest, ClickOnACheckBoxChecksSelectsAndClicksInOrder) {
  AddColumns({150});
  view_->SetCheckBoxes(true);
  view_->SetRowSelect(true);
  AddItems(5);
  std::vector<std::string> events;
  // The handlers write to one shared list, so the order between different events is tested and not
  // merely that each came.
  view_->OnItemChecked = [&](TObject*, TListItem* item) { events.push_back("checked " + Name(item)); };
  view_->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
    events.push_back(std::string(selected ? "select " : "unselect ") + Name(item));
  };
  view_->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("mousedown"); };
  view_->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("mouseup"); };
  view_->OnClick = [&](TObject*) { events.push_back("click"); };
  const int row_height = 16;
  // The top of row 0 lies just below the column header, so this gives the header's height without
  // a number of its own.
  const int header = static_cast<int>(view_->Items()->Item(0)->DisplayRect(drBounds).Top);
  // Row 2 covers 32 to 48 pixels below the header, so 2 * 16 + 8 = 40 is its middle, and 8 pixels
  // from the left is on the check box.
  ClickAt(8, header + 2 * row_height + 8);
  // The check and the selection come before the mouse-down event, because the control deals with
  // the press, and waits for the release, before the event is raised. The click comes ahead of the
  // mouse-up.
  EXPECT_EQ(events, (std::vector<std::string>{"checked Item 2", "select Item 2", "mousedown", "click", "mouseup"}));
  EXPECT_TRUE(view_->Items()->Item(2)->Checked());

  // A refused change leaves the mark.
  events.clear();
  view_->OnChanging = [](TObject*, TListItem*, TItemChange, bool& allow) { allow = false; };
  // Lets enough time pass that the next press at the same place is not taken for a double click.
  Advance(1000);
  ClickAt(8, header + 2 * row_height + 8);
  EXPECT_TRUE(view_->Items()->Item(2)->Checked());
  // The refusal stops the change of the check mark, so no "checked" event follows, while the plain
  // mouse events come as before.
  EXPECT_EQ(events, (std::vector<std::string>{"mousedown", "click", "mouseup"}));
}

TEST_F(ListViewTest, CustomDrawEventsFollowTheStages) {
  AddColumns({100, 100});
  AddItems(2);
  std::vector<std::string> stages;
  // Anything but cdPrePaint reads as "post", so a further stage, should one be reported, would
  // show up as an extra entry in the list.
  auto stage_name = [](TCustomDrawStage s) { return s == cdPrePaint ? "pre" : "post"; };
  view_->OnAdvancedCustomDraw = [&](TCustomListView*, const TRect&, TCustomDrawStage stage, bool&) {
    stages.push_back(std::string("control ") + stage_name(stage));
  };
  view_->OnAdvancedCustomDrawItem = [&](TCustomListView*, TListItem* item, TCustomDrawState state,
                                        TCustomDrawStage stage, bool& default_draw) {
    stages.push_back(std::string("item ") + stage_name(stage) + " " + Name(item) +
                     (state.Contains(cdsSelected) ? " selected" : ""));
    // Row 1 refuses the default drawing. Its sub item events drop out of the expected list, but
    // its own post-paint event still comes.
    if (item->Index() == 1) default_draw = false;
  };
  view_->OnAdvancedCustomDrawSubItem = [&](TCustomListView*, TListItem* item, int sub_item, TCustomDrawState,
                                           TCustomDrawStage stage, bool&) {
    stages.push_back(std::string("sub ") + stage_name(stage) + " " + Name(item) + "." + std::to_string(sub_item));
  };
  view_->Items()->Item(0)->SetSelected(true);
  // The list does not hold the focus here, and with HideSelection on a selection is not shown
  // then.
  view_->SetHideSelection(false);
  // Draws at once, and the list below is exactly one pass: the control's stages enclose those of
  // the items, which enclose those of their sub items.
  view_->Repaint();
  EXPECT_EQ(stages, (std::vector<std::string>{"control pre", "item pre Item 0 selected", "sub pre Item 0.0",
                                              "sub post Item 0.0", "sub pre Item 0.1", "sub post Item 0.1",
                                              "item post Item 0 selected", "item pre Item 1", "item post Item 1",
                                              "control post"}));

  // A font colour an item event leaves on the canvas is the row's text colour.
  view_->OnAdvancedCustomDraw = nullptr;
  // Left in place, this handler would go on refusing the default drawing of row 1, and there would
  // be no text to look for in red.
  view_->OnAdvancedCustomDrawItem = nullptr;
  view_->OnAdvancedCustomDrawSubItem = nullptr;
  view_->OnCustomDrawItem = [](TCustomListView* sender, TListItem* item, TCustomDrawState, bool&) {
    if (item->Index() == 1) sender->Canvas()->Font()->SetColor(clRed);
  };
  view_->Items()->Item(0)->SetSelected(false);
  view_->Repaint();
  const TRect row = view_->Items()->Item(1)->DisplayRect(drLabel);
  int red = 0;
  for (int x = row.Left; x < row.Right; ++x) {
    // Only pure red counts. Blended pixels at the edges of letters do not match, so the test asks
    // for more than none and not for a number.
    for (int y = row.Top; y < row.Bottom; ++y) red += PixelAt(view_, x, y) == RGB(255, 0, 0) ? 1 : 0;
  }
  EXPECT_GT(red, 0) << "the second row's text is red";
}

TEST_F(ListViewTest, DraggingADividerKeepsTheColumnWithinItsLimits) {
  AddColumns({100, 80});
  view_->Column(0)->SetMinWidth(50);
  view_->Column(0)->SetMaxWidth(120);
  Pump();
  const HWND header = reinterpret_cast<HWND>(SendMessage(view_->Handle(), LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  // Presses on a divider, moves there by way of the halfway point and lets go, with the messages
  // handled after each step so that the tracking sees them singly. The time let pass at the end
  // keeps the next press from making a double click. Height 5 is inside the header.
  auto drag = [&](int from, int to) {
    InjectMouseMove({from, 5});
    InjectMouseButton(TInputButton::Left, true, {from, 5});
    Pump();
    InjectMouseMove({(from + to) / 2, 5});
    Pump();
    InjectMouseMove({to, 5});
    Pump();
    InjectMouseButton(TInputButton::Left, false, {to, 5});
    Pump();
    Advance(1000);
  };
  drag(100, 30);
  // Dragging from 100 to 30 asks for a width of 30, which the minimum raises to 50. The next drag
  // therefore starts at 50, where the divider now is. It asks for 250 and stops at the maximum of
  // 120.
  EXPECT_EQ(view_->Column(0)->Width(), 50);
  TRect second;
  SendMessage(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(second.Left, 50) << "the header follows the limit";
  EXPECT_EQ(view_->Items()->Count(), 0);
  drag(50, 250);
  EXPECT_EQ(view_->Column(0)->Width(), 120);
  // Asks the control itself, so the column object and the window cannot disagree unnoticed.
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), 120);

  // A click on a section is a click on its column.
  TListColumn* clicked = nullptr;
  view_->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
  // The first column now ends at 120 and the second at 120 + 80 = 200, so 150 is well inside the
  // second section and away from both dividers.
  InjectMouseMove({150, 5});
  InjectMouseButton(TInputButton::Left, true, {150, 5});
  Pump();
  InjectMouseButton(TInputButton::Left, false, {150, 5});
  Pump();
  EXPECT_EQ(clicked, view_->Column(1));
}

TEST_F(ListViewTest, InfoTipsComeFromOnInfoTip) {
  AddColumns({150});
  AddItems(3);
  view_->OnInfoTip = [](TObject*, TListItem* item, std::string& tip) { tip = "About " + item->Caption(); };
  // Makes the window anew with the handler in place. The tool tip's handle has to be fetched after
  // this, as it belongs to the new window.
  view_->RecreateWnd();
  Pump();
  const HWND tip = reinterpret_cast<HWND>(SendMessage(view_->Handle(), LVM_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tip, nullptr);
  const TRect row = view_->Items()->Item(1)->DisplayRect(drLabel);
  MoveTo(view_, row.Left + 10, row.Top + 4);
  // The tip appears only after the mouse has rested for a while, so the clock has to move on
  // before it can be visible.
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetWindowText(tip), "About Item 1");
}

TEST_F(ListViewTest, IconViewArrangesFromTheTopOrFromTheLeft) {
  TComponentPtr<TImageList> icons = MakeOwned<TImageList>();
  icons->SetSize(48, 48);
  view_->SetLargeImages(icons.get());
  view_->SetViewStyle(vsIcon);
  AddItems(10);
  Pump();
  // Cells of 75 x 76 (the icon, two text lines), five to a line in 400 pixels.
  EXPECT_EQ(view_->Items()->Item(6)->DisplayRect(drBounds), (TRect{75, 76, 150, 152}));
  EXPECT_EQ(view_->GetBoundingRect(), (TRect{0, 0, 375, 152}));
  view_->IconOptions()->SetArrangement(iaLeft);
  // Filled downwards, 300 / 76 gives three cells to a column, so item 6 opens the third column at
  // 2 * 75 = 150.
  EXPECT_EQ(view_->Items()->Item(6)->DisplayRect(drBounds), (TRect{150, 0, 225, 76}))
      << "columns of three in 300 pixels";
  TListItem* near = view_->GetNearestItem({0, 0}, sdAll);
  EXPECT_EQ(Name(near), "Item 0");
  // The point (100, 96) is in the second column and second line, and with three to a column that
  // is 1 * 3 + 1 = 4.
  EXPECT_EQ(Name(view_->GetItemAt(100, 76 + 20)), "Item 4");
  Pump();
  SaveWindowToPng(form_->Handle(), ::testing::TempDir() + "list_view_icons.png");
  view_->SetViewStyle(vsReport);
  EXPECT_EQ(view_->Items()->Item(6)->DisplayRect(drBounds).Left, 0);
}

TEST_F(ListViewTest, AutoSizedColumnsShareTheClientWidth) {
  view_->SetWidth(100);
  for (int i = 0; i < 3; ++i) view_->Columns()->Add()->SetAutoSize(true);
  Pump();
  // The shares below are parts of the client width, so a border or a scroll bar taking room would
  // spoil them.
  ASSERT_EQ(view_->ClientWidth(), 100);
  EXPECT_EQ(view_->Column(0)->Width(), 34) << "the first takes the remainder";
  EXPECT_EQ(view_->Column(1)->Width(), 33);
  EXPECT_EQ(view_->Column(2)->Width(), 33);
  // A fixed column is left out; a column at its maximum keeps it and the others share the rest.
  view_->Column(0)->SetAutoSize(false);
  view_->Column(0)->SetWidth(40);
  view_->Column(1)->SetMaxWidth(20);
  // The fixed 40 leaves 60 to share. Equal halves would be 30, but this column stops at 20, so the
  // other receives the remaining 40.
  EXPECT_EQ(view_->Column(1)->Width(), 20);
  EXPECT_EQ(view_->Column(2)->Width(), 40);
}

// Auto-sized columns given widths keep them at least and share the room beyond in proportion to
// them: a list grown takes the columns along, shrunk back it gives the room back. A width the
// user drags stays, and the others share what is left.
TEST_F(ListViewTest, AutoSizedColumnsGrowFromTheirWidthsAndADraggedWidthStays) {
  AddColumns({100, 60, 200});
  // Sharing is switched on after the widths were given, so 100 and 200 are the widths these two
  // start from.
  view_->Column(0)->SetAutoSize(true);
  view_->Column(2)->SetAutoSize(true);
  // The widths add up to 360. At 400 there are 40 to share at 100 to 200: 13 and 26 in whole
  // pixels, and the odd one goes to the first, giving 114 and 226. At 700 the 340 beyond give 113
  // + 1 and 226, so 214 and 426. The return to 400 shows that growing does not replace the
  // starting widths.
  const struct {
    int list_width;
    int first, second, third;
  } steps[] = {
      {400, 114, 60, 226},  // 40 pixels beyond the widths: a third of them to the first
      {700, 214, 60, 426},  // grown
      {300, 100, 60, 200},  // narrower than the widths: each keeps its own
      {400, 114, 60, 226},  // back to where it began
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.list_width);
    view_->SetWidth(step.list_width);
    Pump();
    EXPECT_EQ(view_->Column(0)->Width(), step.first);
    EXPECT_EQ(view_->Column(1)->Width(), step.second);
    EXPECT_EQ(view_->Column(2)->Width(), step.third);
  }
  // A press on a divider that changes nothing leaves the column sharing.
  InjectMouseMove({114, 5});
  InjectMouseButton(TInputButton::Left, true, {114, 5});
  Pump();
  InjectMouseButton(TInputButton::Left, false, {114, 5});
  Pump();
  Advance(1000);  // no double click with the next press
  EXPECT_TRUE(view_->Column(0)->AutoSize());
  EXPECT_EQ(view_->Column(0)->Width(), 114);
  // The user drags the first column's divider to 150: it stays 150 at any width of the list.
  InjectMouseMove({114, 5});
  InjectMouseButton(TInputButton::Left, true, {114, 5});
  Pump();
  // An intermediate move makes this a drag, unlike the press above, which was released where it
  // began.
  InjectMouseMove({130, 5});
  Pump();
  InjectMouseMove({150, 5});
  Pump();
  InjectMouseButton(TInputButton::Left, false, {150, 5});
  Pump();
  Advance(1000);
  EXPECT_FALSE(view_->Column(0)->AutoSize()) << "the dragged column shares no longer";
  for (const int list_width : {700, 400}) {
    SCOPED_TRACE(list_width);
    view_->SetWidth(list_width);
    Pump();
    EXPECT_EQ(view_->Column(0)->Width(), 150);
    EXPECT_EQ(view_->Column(1)->Width(), 60);
    // The dragged 150 and the fixed 60 take 210. At 700 the other gets 490. At 400 only 190 would
    // be left, so it keeps its own 200 and the columns are wider than the list.
    EXPECT_EQ(view_->Column(2)->Width(), std::max(200, list_width - 210)) << "the rest to the other";
  }
  EXPECT_TRUE(view_->Column(2)->AutoSize());
}

TEST_F(ListViewTest, RecreatingTheWindowKeepsColumnsRowsAndChecks) {
  AddColumns({90, 70});
  view_->SetCheckBoxes(true);
  AddItems(4);
  view_->Items()->Item(1)->SetChecked(true);
  view_->SetBorderStyle(bsSingle);  // a new window
  Pump();
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(view_->Columns()->Count(), 2);
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETCOLUMNWIDTH, 1, 0), 70);
  // State image 2 is the ticked box and 1 the empty one, so this asks the new window whether the
  // check mark was carried over.
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
  // Other extended styles may be set as well, so only the check box bit is compared.
  EXPECT_EQ(SendMessage(view_->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES,
            static_cast<LRESULT>(LVS_EX_CHECKBOXES));
  EXPECT_EQ(Text(3, 1), "Sub 3");
}

TEST_F(ListViewTest, SortingReordersTheStoreAndKeepsSelections) {
  AddColumns({100});
  for (const char* caption : {"pear", "Apple", "fig", "banana"}) view_->Items()->Add()->SetCaption(caption);
  TListItem* fig = view_->Items()->Item(2);
  fig->SetSelected(true);
  EXPECT_TRUE(view_->AlphaSort());
  std::vector<std::string> order;
  for (int i = 0; i < view_->Items()->Count(); ++i) order.push_back(view_->Items()->Item(i)->Caption());
  EXPECT_EQ(order, (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  // "fig" is at row 2 before and after this sort, so it is the sort by length below, which takes
  // it to row 0, that shows the selection moving with its item.
  EXPECT_EQ(fig->Index(), 2);
  EXPECT_EQ(view_->SelCount(), 1);
  EXPECT_EQ(view_->Selected(), fig);
  // The owner's compare decides when there is one (here: by length, then as stored).
  view_->OnCompare = [](TObject*, TListItem* a, TListItem* b, std::intptr_t, int& compare) {
    // The sizes are unsigned, so they are made int before the subtraction: "fig" against "pear"
    // must give 3 - 4 = -1 and not wrap around to a huge number.
    compare = static_cast<int>(a->Caption().size()) - static_cast<int>(b->Caption().size());
  };
  view_->AlphaSort();
  order.clear();
  for (int i = 0; i < view_->Items()->Count(); ++i) order.push_back(view_->Items()->Item(i)->Caption());
  EXPECT_EQ(order, (std::vector<std::string>{"fig", "pear", "Apple", "banana"}));
  EXPECT_TRUE(fig->Selected());
  // Typing finds a stored caption.
  view_->SetFocus();
  // Both letters have to count as one search. "banana" is the only caption beginning with them,
  // and the selection moves there from "fig".
  Type("ba");
  EXPECT_EQ(Name(view_->Selected()), "banana");
}

TEST_F(ListViewTest, ReportViewRendersToPng) {
  view_->SetCheckBoxes(true);
  view_->SetRowSelect(true);
  view_->SetGridLines(true);
  view_->SetHideSelection(false);
  view_->Font()->SetName("DejaVu Sans");
  // A negative height measures the characters themselves, without the leading that a positive one
  // includes.
  view_->Font()->SetHeight(-12);
  AddColumns({140, 110, 90});
  const char* names[] = {"Alice Example", "Bob Placeholder", "Carol Sample", "Dave Fixture", "Eve Mock"};
  for (int i = 0; i < 5; ++i) {
    TListItem* item = view_->Items()->Add();
    item->SetCaption(names[i]);
    item->SubItems()->Add("+1 555 010" + std::to_string(i));
    item->SubItems()->Add(i % 2 == 0 ? "existing" : "deleted");
    // Rows 0, 2 and 4 are checked, so the picture shows both kinds of box, and the selected row 1
    // is an unchecked one.
    item->SetChecked(i % 2 == 0);
  }
  view_->Items()->Item(1)->SetSelected(true);
  view_->SetFocus();
  Pump();
  const std::string path = ::testing::TempDir() + "list_view_report.png";
  ASSERT_TRUE(SaveWindowToPng(form_->Handle(), path));
  // The selected row shows the highlight colour somewhere in its label.
  const TRect row = view_->Items()->Item(1)->DisplayRect(drLabel);
  EXPECT_EQ(PixelAt(view_, row.Right - 3, row.Top + 1), GetSysColor(COLOR_HIGHLIGHT));
  // Painted off the screen first, it looks the same.
  std::vector<COLORREF> before;
  // The three columns are 140 + 110 + 90 = 340 wide, so the samples, one in three pixels, cross
  // the check box, the texts and the grid lines of the selected row.
  for (int x = 0; x < 340; x += 3) before.push_back(PixelAt(view_, x, row.Top + row.Height() / 2));
  view_->SetDoubleBuffered(true);
  // Without this the window would keep the pixels it has, and the comparison would hold without
  // the buffered path having painted anything.
  view_->Invalidate();
  Pump();
  std::vector<COLORREF> after;
  for (int x = 0; x < 340; x += 3) after.push_back(PixelAt(view_, x, row.Top + row.Height() / 2));
  EXPECT_EQ(after, before);
}

namespace {

// A list view that puts a procedure of its own in front of its header when the header is made.
class TWatchingView : public TListView {
 public:
  using TListView::TListView;
  // A parent hears of a new child by WM_PARENTNOTIFY, with WM_CREATE in the low word and the
  // child's handle in LParam. The class name is checked because other children are announced in
  // the same way. The message then goes on to the inherited Dispatch in either case.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_PARENTNOTIFY && LOWORD(m.WParam) == WM_CREATE) {
      const HWND child = reinterpret_cast<HWND>(m.LParam);
      if (GetClassName(child) == WC_HEADER) {
        header = child;
        previous = ::SetWindowProc(child, MakeWndProc([this](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                                   if (msg == WM_PAINT) ++paints;
                                   // Reads the member at the time of the call, because the former
                                   // procedure is known only once SetWindowProc has returned.
                                   // Every message is passed on, paints included, so the header
                                   // still draws and answers.
                                   return CallWindowProc(previous, hwnd, msg, w, l);
                                 }));
      }
    }
    TListView::Dispatch(m);
  }
  HWND header = nullptr;
  // Set together with header, so it may be used only once header is no longer null.
  WNDPROC previous;
  int paints = 0;
};

}  // namespace

TEST_F(ListViewTest, TheHeaderCanBeSubclassedWhenItIsMade) {
  TWatchingView* watching = MakeComponent<TWatchingView>(form_);
  watching->SetViewStyle(vsReport);
  watching->SetBounds(0, 0, 300, 200);
  watching->Columns()->Add()->SetCaption("Name");
  // The view gets its parent last, with style, bounds and column already set, and its header is
  // looked for only after the messages are handled.
  watching->SetParent(form_);
  // The fixture's list covers the same place on the form and would otherwise compete with this one
  // for the painting.
  view_->Hide();
  Pump();
  ASSERT_NE(watching->header, nullptr);
  EXPECT_EQ(watching->header, reinterpret_cast<HWND>(SendMessage(watching->Handle(), LVM_GETHEADER, 0, 0)));
  EXPECT_GT(watching->paints, 0);
  EXPECT_EQ(SendMessage(watching->header, HDM_GETITEMCOUNT, 0, 0), 1) << "the header's own procedure still answers";
}

// A list that holds the keyboard wears the form's mark whole around its rows, below its column
// header; rows that the keys scroll move within it and leave no piece of it behind among them.
TEST_F(ListViewTest, TheFocusMarkStandsWholeAroundTheRowsAsTheyScroll) {
  AddColumns({150, 100});
  AddItems(60);
  form_->SetFocusMarkColor(clRed);
  form_->SetFocusMarksShown(true);
  view_->SetFocus();
  view_->Items()->Item(0)->SetSelected(true);
  view_->Items()->Item(0)->SetFocused(true);
  Pump();
  ASSERT_TRUE(view_->Focused());
  const COLORREF red = ColorToRGB(clRed);
  // Taken once and used for all three steps, since the mark has to stay where it is while the rows
  // move under it.
  const TRect mark = view_->ShownFocusMark();
  ASSERT_FALSE(mark.IsEmpty());
  ASSERT_GT(mark.Top, 0) << "below the header";
  const auto top_row = [&] { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0)); };
  for (int step = 0; step < 3; ++step) {
    const int before = top_row();
    // Three times 25 steps down take the focus to row 25, then 50, then to 59, the last of the 60
    // rows. That is more than a page at first and still scrolls in the last round.
    for (int i = 0; i < 25; ++i) {
      InjectKey(VK_DOWN, true);
      InjectKey(VK_DOWN, false);
    }
    SendMessage(view_->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    Pump();
    ASSERT_GT(top_row(), before) << "the rows scrolled";
    for (int y = mark.Top; y < mark.Bottom; ++y) {
      ASSERT_EQ(PixelAt(view_, mark.Left, y), red) << "the mark's left side, row " << y;
      // Right and Bottom lie just outside the rectangle, so its last column and row of pixels are
      // one less.
      ASSERT_EQ(PixelAt(view_, mark.Right - 1, y), red) << "the mark's right side, row " << y;
    }
    for (int x = mark.Left; x < mark.Right; ++x) {
      ASSERT_EQ(PixelAt(view_, x, mark.Top), red) << "the mark's top, column " << x;
      ASSERT_EQ(PixelAt(view_, x, mark.Bottom - 1), red) << "the mark's bottom, column " << x;
    }
    // Leaves out two pixels at the top and bottom, where the mark itself runs. One column of
    // pixels is enough inside, because a leftover piece of the top or bottom edge would run across
    // it.
    for (int y = mark.Top + 2; y < mark.Bottom - 2; ++y) {
      ASSERT_NE(PixelAt(view_, mark.Left + 20, y), red) << "a piece of the mark among the rows, row " << y;
    }
  }
}
