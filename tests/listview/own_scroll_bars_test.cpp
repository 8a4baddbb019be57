// The view's own skinned scroll bars: which bar shows, where it sits, how it follows the control
// (range, page, position, both directions) and scrolls it, the frame drawn round the view, and
// the cell tool tips (when one shows, its text and its place).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "controls/sk_scroll_bar.h"
#include "listview/sub_items.h"
#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Drives the list view with window messages and property setters, then compares what the control
// answers with what the skinned bars or the tool tip show. OwnBarsTest gives the view room for a
// whole number of rows and reads the bars from the view's own fields; a move of a bar is checked
// against the control, and a move of the control against the bar. CellTipTest puts the pointer
// over a cell and plays the tool tip's notifications by hand. Items and sizes are changed first,
// Pump follows, and the result is read after that.
constexpr int kRowHeight = 26;

// The two columns take 300 of the 400 pixels that RowsBelowHeader gives the view, so no horizontal
// bar is needed until a test widens them.
class OwnBarsTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({150, 150});
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(kRowHeight);
  }
  TSkScrollBar* Vert() { return view_->FVertScrollBar; }
  TSkScrollBar* Horz() { return view_->FHorzScrollBar; }
  // Asks the control itself, not the view's FTopIndex, so that a test can hold the two against
  // each other.
  int Top() { return static_cast<int>(SendMessage(view_->Handle(), LVM_GETTOPINDEX, 0, 0)); }
  // The window style carries WS_VSCROLL or WS_HSCROLL while the system's own bar is present, which
  // tells it apart from a skinned bar.
  bool NativeStyle(DWORD bit) { return (GetWindowLongPtr(view_->Handle(), GWL_STYLE) & bit) != 0; }
  // The view sized so that `rows` rows fit below the header.
  void RowsBelowHeader(int rows) {
    // Ten rows leave exactly 260 pixels below the header. A horizontal bar of the view's own is
    // not allowed for here: it takes its height out of those pixels.
    view_->SetBounds(0, 0, 400, view_->GetHeaderHeight() + rows * kRowHeight);
    Pump();
  }
  void AddMany(int count) {
    // The bracket makes one change of the whole batch, and Pump comes after EndUpdate so that the
    // bars are read for the final count.
    view_->Items()->BeginUpdate(0);
    AddItems(count);
    view_->Items()->EndUpdate();
    Pump();
  }
};

}  // namespace

TEST_F(OwnBarsTest, TheOwnVerticalBarTakesTheControlsRangePageAndPositionBesideTheRows) {
  view_->SetShowCustomVertScroll(true);
  AddMany(100);
  RowsBelowHeader(10);
  const int header = view_->GetHeaderHeight();
  ASSERT_GT(header, 0);
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  // The range counts rows from 0, so 100 rows end at 99. With a page of 10 the last top row is 99
  // - 10 + 1 = 90, which the jump to the bottom below arrives at.
  EXPECT_EQ(Vert()->Max(), 99);
  EXPECT_EQ(Vert()->PageSize(), 10);
  EXPECT_EQ(Vert()->SmallChange(), 1);
  EXPECT_EQ(Vert()->LargeChange(), 10);
  EXPECT_FALSE(NativeStyle(WS_VSCROLL)) << "the control's own bar is taken off";
  // The skinned bar lies over the client area and does not narrow it, as a native bar would.
  EXPECT_EQ(view_->ClientWidth(), 400);
  EXPECT_EQ(Vert()->BoundsRect(), (TRect{400 - Vert()->Width(), header, 400, header + 10 * kRowHeight}))
      << "along the right edge, below the header";
  EXPECT_FALSE(view_->OwnBarShowing(sbHorizontal)) << "the columns fit";

  struct Case {
    const char* what;
    UINT msg;
    WPARAM w_param;
    LPARAM l_param;
    // The expected top row; -1 leaves it open and checks only that the bar agrees with the
    // control.
    int top;
  };
  // The steps build on each other without a reset: the line down ends at row 1 only because the
  // step before it went back to the top. LVM_SCROLL takes pixels, so 5 * 26 = 130 of them move
  // five rows.
  const Case cases[] = {
      {"scrolled by 5 rows", LVM_SCROLL, 0, 5 * kRowHeight, 5},
      {"a page down", WM_KEYDOWN, VK_NEXT, 0, -1},
      {"to the last page", WM_VSCROLL, SB_BOTTOM, 0, 90},
      {"back to the top", WM_VSCROLL, SB_TOP, 0, 0},
      {"a line down", WM_VSCROLL, SB_LINEDOWN, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendMessage(view_->Handle(), c.msg, c.w_param, c.l_param);
    Pump();
    if (c.top >= 0) EXPECT_EQ(Top(), c.top);
    EXPECT_EQ(Vert()->Position(), Top()) << "the own bar follows the control";
    EXPECT_FALSE(NativeStyle(WS_VSCROLL));
  }
}

TEST_F(OwnBarsTest, MovingTheOwnBarsScrollsTheControl) {
  view_->SetColumnType(0, ltNone);
  // 500 + 300 = 800 pixels of columns in a view 400 wide give the horizontal bar something to
  // scroll.
  view_->Column(0)->SetWidth(500);
  view_->Column(1)->SetWidth(300);
  view_->SetShowCustomVertScroll(true);
  view_->SetShowCustomHorzScroll(true);
  AddMany(100);
  RowsBelowHeader(10);
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  ASSERT_TRUE(view_->OwnBarShowing(sbHorizontal));

  // ScrollBy takes a distance, not a target: 7 added to 0 gives row 7, and 3 taken off again gives
  // row 4.
  Vert()->ScrollBy(smAdd, true, 7, SB_THUMBTRACK);
  EXPECT_EQ(Top(), 7);
  EXPECT_EQ(view_->FTopIndex, 7);
  // Neither flag may outlast the call that moved the bar.
  EXPECT_FALSE(view_->FSyncingScroll);
  EXPECT_FALSE(view_->FOwnBarTracking);
  Vert()->ScrollBy(smDec, true, 3, SB_THUMBTRACK);
  EXPECT_EQ(Top(), 4);

  // Horizontally the unit is a pixel, where the vertical bar counts rows.
  Horz()->ScrollBy(smAdd, true, 120, SB_THUMBTRACK);
  EXPECT_EQ(GetScrollPos(view_->Handle(), SB_HORZ), 120);
  EXPECT_EQ(Horz()->Position(), 120);
  // The control scrolled by other means: the horizontal bar follows it.
  SendMessage(view_->Handle(), LVM_SCROLL, static_cast<WPARAM>(-70), 0);
  // 120 - 70 = 50 is the place both the control and the bar must now report.
  Pump();
  EXPECT_EQ(GetScrollPos(view_->Handle(), SB_HORZ), 50);
  EXPECT_EQ(Horz()->Position(), 50);
}

TEST_F(OwnBarsTest, AThumbDraggedBeyondSixteenBitsScrollsToTheWholePosition) {
  view_->SetShowCustomVertScroll(true);
  AddMany(10);
  // The control's rows beyond the stored items answer with the view's temporary item.
  SendMessage(view_->Handle(), LVM_SETITEMCOUNT, 70000, 0);
  RowsBelowHeader(10);
  // The count was changed by a message to the control, so the bars are asked outright to take the
  // new range.
  view_->UpdateOwnScrollBars();
  ASSERT_EQ(Vert()->Max(), 69999);
  // A WM_VSCROLL message has room for a 16-bit position only. 66000 passed that way would come out
  // as 66000 - 65536 = 464, so the right row shows that the whole number got through.
  Vert()->ScrollBy(smAdd, true, 66000, SB_THUMBTRACK);
  EXPECT_EQ(Vert()->Position(), 66000);
  EXPECT_EQ(Top(), 66000) << "not the position's low 16 bits";
  EXPECT_EQ(view_->FTopIndex, 66000);
}

TEST_F(OwnBarsTest, TheHorizontalBarRunsBelowTheRowsAndShortensThePage) {
  view_->Column(0)->SetWidth(300);
  view_->Column(1)->SetWidth(300);
  view_->SetShowCustomVertScroll(true);
  view_->SetShowCustomHorzScroll(true);
  AddMany(100);
  RowsBelowHeader(10);
  ASSERT_TRUE(view_->OwnBarShowing(sbHorizontal));
  const int height = view_->ClientHeight();
  // The corner below the vertical bar is left out: the horizontal bar's right edge is the vertical
  // bar's left edge.
  EXPECT_EQ(Horz()->BoundsRect(), (TRect{0, height - Horz()->Height(), 400 - Vert()->Width(), height}))
      << "along the bottom, up to the vertical bar";
  EXPECT_EQ(Horz()->Max(), 599) << "the range ends with the last column";
  // The 260 pixels under the header lose the bar's height before they are divided by 26. A bar 17
  // pixels high, for example, leaves 243, which holds 9 whole rows.
  EXPECT_FALSE(NativeStyle(WS_HSCROLL));
  // The row half hidden under the horizontal bar does not count as shown.
  EXPECT_EQ(Vert()->PageSize(), (10 * kRowHeight - Horz()->Height()) / kRowHeight);
  EXPECT_EQ(Vert()->LargeChange(), Vert()->PageSize());

  // 300 + 50 = 350 pixels of columns now stand in a view of 400, so there is nothing left to
  // scroll sideways.
  view_->Column(1)->SetWidth(50);
  view_->UpdateOwnScrollBars();
  EXPECT_FALSE(view_->OwnBarShowing(sbHorizontal)) << "every column fits";
}

TEST_F(OwnBarsTest, TheWholeLastColumnScrollsOutFromUnderTheVerticalBar) {
  view_->SetColumnType(0, ltNone);
  view_->Column(0)->SetWidth(300);
  view_->Column(1)->SetWidth(300);
  view_->SetShowCustomVertScroll(true);
  view_->SetShowCustomHorzScroll(true);
  AddMany(100);
  RowsBelowHeader(10);
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  ASSERT_TRUE(view_->OwnBarShowing(sbHorizontal));
  // The part of the width in which a column can be seen. With a bar 16 pixels wide it would be
  // 384, and the right end of 600 pixels of columns would be reached at 600 - 384 = 216.
  const int uncovered = view_->ClientWidth() - Vert()->Width();
  EXPECT_EQ(Horz()->PageSize(), uncovered) << "a page is what the vertical bar leaves";
  EXPECT_EQ(Horz()->Max(), 599);

  // However the view is scrolled to its right end, the last column ends where the bar begins.
  struct TCase {
    const char* how;
    std::function<void()> scroll;
  } cases[] = {
      {"the own bar dragged to its end", [&] { Horz()->ScrollBy(smAdd, true, 10000, SB_THUMBTRACK); }},
      {"the control scrolled by pixels", [&] { SendMessage(view_->Handle(), LVM_SCROLL, 10000, 0); }},
      {"to the right end", [&] { SendMessage(view_->Handle(), WM_HSCROLL, SB_RIGHT, 0); }},
      {"a page at a time", [&] {
         // One page is nearly the whole visible width, so three are more than enough to run into
         // the end and show that the position stops there.
         for (int i = 0; i < 3; ++i) SendMessage(view_->Handle(), WM_HSCROLL, SB_PAGERIGHT, 0);
       }},
  };
  for (const TCase& c : cases) {
    // Back to the left before each way of scrolling; otherwise a way that did nothing would pass
    // on the position the one before it left behind.
    SendMessage(view_->Handle(), WM_HSCROLL, SB_LEFT, 0);
    Pump();
    ASSERT_EQ(RowBounds(0).Left, 0) << c.how;
    c.scroll();
    Pump();
    EXPECT_EQ(RowBounds(0).Right, uncovered) << c.how;
    EXPECT_EQ(GetScrollPos(view_->Handle(), SB_HORZ), 600 - uncovered) << c.how;
    EXPECT_EQ(Horz()->Position(), 600 - uncovered) << c.how;
  }
  // A page right from the start moves by the uncovered width.
  SendMessage(view_->Handle(), WM_HSCROLL, SB_LEFT, 0);
  SendMessage(view_->Handle(), WM_HSCROLL, SB_PAGERIGHT, 0);
  // The page is limited by what is left to scroll: with 384 visible pixels only 216 remain, so the
  // smaller number counts.
  EXPECT_EQ(GetScrollPos(view_->Handle(), SB_HORZ), std::min(uncovered, 600 - uncovered));

  // Without the vertical bar nothing is covered: the columns end at the client's edge.
  view_->Items()->Clear();
  // Three rows fit into the height of ten, which takes the vertical bar away while the columns
  // keep their 600 pixels.
  AddMany(3);
  ASSERT_FALSE(view_->OwnBarShowing(sbVertical));
  SendMessage(view_->Handle(), WM_HSCROLL, SB_RIGHT, 0);
  Pump();
  EXPECT_EQ(RowBounds(0).Right, view_->ClientWidth());
  EXPECT_EQ(Horz()->PageSize(), view_->ClientWidth());
}

TEST_F(OwnBarsTest, ABarThatChangesItsThicknessIsPlacedAgain) {
  view_->SetShowCustomVertScroll(true);
  view_->SetShowCustomHorzScroll(true);
  view_->Column(0)->SetWidth(500);
  AddMany(100);
  RowsBelowHeader(10);
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  ASSERT_TRUE(view_->OwnBarShowing(sbHorizontal));
  // The bar sizes itself to its pictures.
  TPicture wide;
  SolidPicture(wide, 24, 24, clGray);
  // The picture is changed inside the skin object and no method of the view is called, so the view
  // has to learn of the new thickness and place both bars again by itself.
  view_->AllSkinVertScroll()->GetPicture(sbpScrollBg)->Assign(&wide);
  Pump();
  EXPECT_EQ(Vert()->Width(), 24);
  EXPECT_EQ(Vert()->Left(), 400 - 24);
  EXPECT_EQ(Horz()->Width(), 400 - 24) << "the horizontal bar ends at the wider vertical one";
}

TEST_F(OwnBarsTest, TheSwitchesChooseBetweenTheNativeAndTheOwnBars) {
  AddMany(100);
  RowsBelowHeader(10);
  struct Case {
    const char* what;
    // Carried out in order; the switch turned on last wins, since turning one on turns the other
    // off.
    std::vector<std::pair<bool, bool>> steps;  // (own switch?, on)
    bool native;
    bool own;
  };
  const Case cases[] = {
      {"the native bar by default", {}, true, false},
      {"the own bar switched on", {{true, true}}, false, true},
      {"the native bar switched on after it", {{true, true}, {false, true}}, true, false},
      {"the own bar switched on after the native one", {{false, true}, {true, true}}, false, true},
      {"neither", {{true, false}, {false, false}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the native bar. The own one goes off first and the native one on after
    // it, so nothing of the case before remains.
    view_->SetShowCustomVertScroll(false);
    view_->SetShowVertScroll(true);
    for (const auto& [own, on] : c.steps) {
      if (own) {
        view_->SetShowCustomVertScroll(on);
      } else {
        view_->SetShowVertScroll(on);
      }
    }
    Pump();
    EXPECT_EQ(view_->ShowVertScroll(), c.native);
    EXPECT_EQ(view_->ShowCustomVertScroll(), c.own);
    EXPECT_EQ(NativeStyle(WS_VSCROLL), c.native);
    EXPECT_EQ(view_->OwnBarShowing(sbVertical), c.own);
    // Only the native bar costs client width. With the own bar, or with neither, the view keeps
    // all 400 pixels.
    EXPECT_EQ(view_->ClientWidth(), c.native ? 400 - GetSystemMetrics(SM_CXVSCROLL) : 400);
  }
}

TEST_F(OwnBarsTest, TheVerticalBarHidesWithoutRowsOrNothingToScroll) {
  view_->SetShowCustomVertScroll(true);
  RowsBelowHeader(10);
  EXPECT_FALSE(view_->OwnBarShowing(sbVertical)) << "no rows";
  AddMany(5);
  EXPECT_FALSE(view_->OwnBarShowing(sbVertical)) << "every row shows";
  // The rows add up to 5 + 20 = 25, more than the ten that fit.
  AddMany(20);
  EXPECT_TRUE(view_->OwnBarShowing(sbVertical));
  view_->Clear();
  Pump();
  EXPECT_FALSE(view_->OwnBarShowing(sbVertical)) << "the rows are gone";
}

TEST_F(OwnBarsTest, ACrossingBarSpansTheWholeHeightAndTheHeaderEndsBesideIt) {
  view_->SetShowCustomVertScroll(true);
  AddMany(100);
  RowsBelowHeader(10);
  view_->AllSkinHeader()->SetVertScrollBarCross(true);
  Pump();
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  // Crossing moves the bar's top from the header's lower edge to 0, and the header has to give up
  // the width the bar now covers.
  EXPECT_EQ(Vert()->Top(), 0);
  EXPECT_EQ(Vert()->Height(), view_->ClientHeight());
  TRect header;
  GetWindowRect(view_->HeaderHandle(), &header);
  TPoint right{header.Right, header.Top};
  // GetWindowRect answers in screen coordinates, while the bar's Left counts from the view's
  // client area, so the header's right edge is converted before the two are compared.
  ScreenToClient(view_->Handle(), &right);
  EXPECT_EQ(right.X, Vert()->Left());

  view_->AllSkinHeader()->SetVertScrollBarCross(false);
  Pump();
  EXPECT_EQ(Vert()->Top(), view_->GetHeaderHeight());
}

TEST_F(OwnBarsTest, ABorderedViewDrawsItsFrameInFrameColor) {
  // A COLORREF keeps red in its lowest byte, so this is pure red.
  constexpr COLORREF kRed = 0x0000FF;
  constexpr COLORREF kFace = 0x30A050;
  view_->SetColor(static_cast<TColor>(kFace));
  view_->SetShowCustomVertScroll(true);
  view_->SetBorderStyle(bsSingle);
  AddMany(30);
  struct Case {
    const char* what;
    TColor frame;
    bool drawn;
  };
  const Case cases[] = {{"a frame colour", static_cast<TColor>(kRed), true}, {"clNone", clNone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetFrameColor(c.frame);
    // The frame lies outside the client area, and a plain invalidation would not reach it;
    // RDW_FRAME includes it and RDW_UPDATENOW paints before the call returns.
    RedrawWindow(view_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const TPoint origin = view_->ClientOrigin();
    // The pixels are read from the form, because the view's own client coordinates begin inside
    // the frame.
    const TPoint form = form_->ClientOrigin();
    ASSERT_EQ(origin.X - form.X, 2) << "the client edge is two pixels wide";
    // The window's corner in the form's client area, and the ring inside the frame.
    EXPECT_EQ(PixelAt(form_, 0, 0) == kRed, c.drawn);
    // Comparing with c.drawn makes the check work both ways: with clNone neither the frame colour
    // nor the view's colour may appear at these points.
    EXPECT_EQ(PixelAt(form_, 399, 150) == kRed, c.drawn);
    EXPECT_EQ(PixelAt(form_, 1, 1) == kFace, c.drawn);
  }
}

namespace {

// Cell tool tips: the pointer over a cell, the tool tip's notifications as the control's tool tip
// sends them to the view.
class CellTipTest : public SkListViewTest {
 protected:
  // The widths matter to the cases: Over takes the second cell to begin at 100, and how much text
  // is cut follows from 100, 60 and the text offset of 10.
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({100, 60});
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(kRowHeight);
    view_->SetTextOffset(10);
    Pump();
    // The control's own tool tip window; the notifications made by hand name it as their sender.
    tips_ = reinterpret_cast<HWND>(SendMessage(view_->Handle(), LVM_GETTOOLTIPS, 0, 0));
  }
  // The pointer at the middle of a row's cell.
  void Over(int row, int column) {
    TRect bounds;
    GetItemDisplayRect(view_->Items()->Item(row), drBounds, bounds);
    // Five pixels into the cell; this holds as long as the first column is 100 wide and the view
    // is not scrolled sideways.
    const int left = column == 0 ? 5 : 100 + 5;
    MoveTo(view_, left, (bounds.Top + bounds.Bottom) / 2);
  }
  // The text the tool tip would show (empty: none) and its flags.
  std::string Ask(UINT* flags = nullptr) {
    NMTTDISPINFO info;
    info.hdr.hwndFrom = tips_;
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessage(view_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    if (flags != nullptr) *flags = info.uFlags;
    if (info.lpszText == nullptr) return {};
    // The text may lie in the buffer inside info or somewhere else. Either way it is copied into a
    // string before info goes out of scope.
    return info.lpszText == info.szText ? std::string(info.szText) : std::string(info.lpszText);
  }
  HWND tips_ = nullptr;
};

}  // namespace

TEST_F(CellTipTest, OnlyACellWhoseTextIsCutShowsItWhole) {
  ASSERT_NE(tips_, nullptr);
  // The fixed font is 5 pixels a character; a cell's text starts TextOffset (10) in and the
  // painter leaves 5 pixels at the right.
  struct Case {
    const char* what;
    std::string caption;
    // A control character in front chooses the cell's kind. Where the text after it starts with
    // hex digits the literal is split in two, or the compiler would read them as part of the
    // escape.
    std::string sub_item;
    int column;
    std::string tip;
  };
  // The first column leaves 100 - 10 - 5 = 85 pixels, or 17 characters, and the second 60 - 10 - 5
  // = 45, or 9. The edit cell has 60 - 24 = 36, too little for the 40 pixels of eight characters.
  const Case cases[] = {
      {"a short caption fits", "short", "x", 0, ""},
      {"a long caption is cut", std::string(30, 'a'), "x", 0, std::string(30, 'a')},
      {"a sub-item that fits", "x", "tiny", 1, ""},
      {"a sub-item that is cut", "x", "a sub-item too long", 1, "a sub-item too long"},
      {"an empty cell", "x", "", 1, ""},
      {"the kind marker is not shown", "x", std::string("\x01") + std::string(20, 'b'), 1, std::string(20, 'b')},
      // An edit cell's box leaves 24 pixels less than the cell; eight characters fit a plain cell.
      {"eight characters in a plain cell", "x", "abcdefgh", 1, ""},
      {"the same in an edit cell", "x", "\x08" "abcdefgh", 1, "abcdefgh"},
      {"an icon caption shows its lines without markers", "\x02@@" + std::string(25, 'n') + "\r\r//note", "x", 0,
       std::string(25, 'n') + "\r\nnote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->Clear();
    TkListItem* item = AddItems(1).front();
    item->SetCaption(c.caption);
    item->SubItems()->Put(0, c.sub_item);
    Pump();
    Over(0, c.column);
    UINT flags = 0;
    EXPECT_EQ(Ask(&flags), c.tip);
    // The tip lies over the cell it belongs to, so mouse messages have to pass through it to the
    // view.
    EXPECT_NE(flags & TTF_TRANSPARENT, 0u);
    // A tool tip breaks its text into lines only when it has a maximum width, which the icon
    // caption's two lines depend on.
    EXPECT_EQ(SendMessage(tips_, TTM_GETMAXTIPWIDTH, 0, 0), 251);
  }
}

TEST_F(CellTipTest, ACutCellsTipCanBeAWholeTextOfTheOwners) {
  // A text of several lines that the cell shows on one: its tip shows the lines, only where
  // the cell cuts it, and only for the column the owner answers.
  std::vector<int> asked;
  view_->OnCellTipText = [&](TListItem* item, int column, std::string& text) {
    // Noted before the answer is given, so the list also holds columns the owner has nothing to
    // say about.
    asked.push_back(column);
    if (column == 1 && item != nullptr) text = "first line\nsecond line\nthird";
  };
  TkListItem* item = AddItems(1).front();
  item->SetCaption(std::string(30, 'c'));
  item->SubItems()->Put(0, "first line second line third");
  Pump();
  Over(0, 1);
  EXPECT_EQ(Ask(), "first line\nsecond line\nthird");
  Over(0, 0);
  EXPECT_EQ(Ask(), std::string(30, 'c')) << "no answer: the cell's text";
  item->SubItems()->Put(0, "short");
  Pump();
  // Forgets the earlier questions: the check below is that a cell showing its whole text does not
  // even ask the owner.
  asked.clear();
  Over(0, 1);
  EXPECT_EQ(Ask(), "") << "a cell that shows all of its text has no tip";
  EXPECT_TRUE(asked.empty());
}

TEST_F(CellTipTest, NoTipWhenSwitchedOffOutsideTheColumnsOrInANarrowFixedCheckColumn) {
  TkListItem* item = AddItems(1).front();
  item->SetCaption(std::string(40, 'c'));
  item->SubItems()->Put(0, std::string(40, 'd'));
  Pump();
  Over(0, 0);
  // Proves that there is a tip to lose, so the empty answers below come from the switches.
  ASSERT_EQ(Ask(), std::string(40, 'c'));

  view_->SetShowToolTip(false);
  EXPECT_EQ(Ask(), "") << "ShowToolTip off";
  view_->SetShowToolTip(true);

  view_->Column(1)->SetWidth(40);
  view_->Column(1)->SetFixedWidth(true);
  view_->SetCheckBoxes(true);
  Pump();
  Over(0, 1);
  EXPECT_EQ(Ask(), "") << "a narrow fixed column with check boxes";
  // The column stays 40 wide and fixed, and the tip returns: narrowness alone does not suppress
  // it, the check boxes are needed too.
  view_->SetCheckBoxes(false);
  Pump();
  EXPECT_EQ(Ask(), std::string(40, 'd'));

  // Level with the first row, but well past the columns, which now end at 100 + 40 = 140.
  MoveTo(view_, 300, 10 + view_->GetHeaderHeight());
  EXPECT_EQ(Ask(), "") << "right of the last column";
}

TEST_F(CellTipTest, TheTipLiesOverTheCellsTextOrBelowThePointer) {
  TkListItem* item = AddItems(1).front();
  item->SetCaption(std::string(40, 'e'));
  Pump();
  Over(0, 0);
  TRect margin{0, 0, 0, 0};
  // With 1 as WPARAM the message turns a text rectangle into the window rectangle round it. From
  // an empty rectangle, Left becomes the distance from the text back to the window's edge.
  SendMessage(tips_, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&margin));
  struct Case {
    const char* what;
    bool from_mouse;
    int item_left_offset;
  };
  const Case cases[] = {{"over the text", false, 0}, {"over the text, offset rows", false, 7}, {"below the pointer", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetShowTipFromMouse(c.from_mouse);
    view_->SetItemLeftOffset(c.item_left_offset);
    // A known place and size to start from: the expected left edge is counted from this 100, and
    // the width of 80 must survive the move.
    SetWindowPos(tips_, nullptr, 100, 100, 80, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    // Any value but 0 would do; it makes the reset on showing visible.
    view_->FLastMouseMoveTick = 1234;
    NMHDR show;
    show.hwndFrom = tips_;
    show.code = TTN_SHOW;
    SendMessage(view_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&show));
    TRect tip;
    GetWindowRect(tips_, &tip);
    TPoint cursor;
    GetCursorPos(&cursor);
    if (c.from_mouse) {
      EXPECT_EQ(tip.TopLeft(), (TPoint{cursor.X, cursor.Y + GetSystemMetrics(SM_CYCURSOR)}));
    } else {
      // With a margin of -3, for example, the window would go to 100 + 10 - 3 = 107, and to 114
      // when the rows are offset by 7.
      EXPECT_EQ(tip.TopLeft(), (TPoint{100 + 10 + margin.Left + c.item_left_offset, 100}));
    }
    EXPECT_EQ(tip.Width(), 80) << "the size stays";
    EXPECT_EQ(view_->FLastMouseMoveTick, 0u);
  }
}

TEST_F(CellTipTest, RestingOnACutCellShowsTheTipWithItsTextOverTheCellsText) {
  TkListItem* item = AddItems(1).front();
  item->SetCaption(std::string(40, 'f'));
  item->SubItems()->Put(0, "ok");
  Pump();
  Over(0, 0);
  // No notification is sent by hand here; the tip has to come up by itself once the pointer has
  // rested.
  Advance(1000);
  ASSERT_TRUE(IsWindowVisible(tips_));
  char text[128] = {};
  TOOLINFO tool;
  tool.lpszText = text;
  SendMessage(tips_, TTM_GETTEXTW, sizeof(text), reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::string(text), std::string(40, 'f'));
  TRect tip;
  GetWindowRect(tips_, &tip);
  TRect margin{0, 0, 0, 0};
  SendMessage(tips_, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&margin));
  // The row painter puts the text TextOffset into the cell; the control's label, which the tip
  // starts from, begins after the one-pixel image that sets the row height.
  const TPoint cell_text = view_->ClientToScreen({RowBounds(0).Left + view_->TextOffset(), 0});
  // Taking the margin off turns the window's left edge into the left edge of its text.
  EXPECT_NEAR(tip.Left - margin.Left, cell_text.X, 1);

  // On a cell that shows all of its text no tip comes.
  MoveTo(view_, 1, 1);
  // The pointer leaves the cell and time passes, so the first tip cannot be mistaken for one of
  // the next cell.
  Advance(6000);
  Over(0, 1);
  Advance(1000);
  EXPECT_FALSE(IsWindowVisible(tips_));
}

TEST_F(OwnBarsTest, TheColumnsAreSizedAgainWhenTheVerticalBarComesOrGoes) {
  view_->SetShowCustomVertScroll(true);
  RowsBelowHeader(10);
  std::vector<WPARAM> deferred;
  const TWndMethod previous = view_->WindowProc();
  // Listens in on the view's messages and hands each one on to the former procedure, so the view
  // behaves as before.
  view_->SetWindowProc(MakeWndMethod([&](TMessage& m) {
    if (m.Msg == WM_LVDEFERRED) deferred.push_back(m.WParam);
    (*previous)(m);
  }));
  AddMany(5);
  EXPECT_EQ(std::count(deferred.begin(), deferred.end(), 101), 0) << "the bar stays hidden";
  AddMany(20);
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  // The counts run on through the test: one request when the bar appears, a second when Clear
  // takes it away.
  EXPECT_EQ(std::count(deferred.begin(), deferred.end(), 101), 1);
  view_->Clear();
  Pump();
  EXPECT_EQ(std::count(deferred.begin(), deferred.end(), 101), 2);
  // The handler refers to local variables of this test, so it must be gone before they are.
  view_->SetWindowProc(previous);
}

TEST_F(OwnBarsTest, InIconViewsTheBarsCountPixelsOfTheItemsArea) {
  view_->SetShowCustomVertScroll(true);
  AddMany(200);
  view_->SetViewStyle(vsIcon);
  Pump();
  view_->UpdateOwnScrollBars();
  // Kept from before the scroll, so that the shift of the items can be measured against it.
  const TRect area = view_->GetBoundingRect();
  ASSERT_GT(area.Height(), view_->ClientHeight()) << "the icons need more than the view's height";
  ASSERT_TRUE(view_->OwnBarShowing(sbVertical));
  // Icons have no rows to count, so page and position are in pixels here.
  EXPECT_EQ(Vert()->PageSize(), view_->ClientHeight());
  EXPECT_EQ(Vert()->Position(), 0);
  EXPECT_GE(Vert()->SmallChange(), 10);
  EXPECT_EQ(Vert()->LargeChange(), view_->ClientHeight());
  Vert()->ScrollBy(smAdd, true, 40, SB_THUMBTRACK);
  EXPECT_EQ(view_->GetBoundingRect().Top, area.Top - 40) << "the items moved up by the bar's pixels";
  // Reads the position back from the control, which must agree with the 40 the bar was moved by.
  view_->UpdateOwnScrollBars();
  EXPECT_EQ(Vert()->Position(), 40);
}
