// The header the view paints and drives itself: the sort toggle, the check-all box, divider drags
// within the columns' limits, its painting and its paint requests.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/img_list.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "tests/listview/list_view_fixture.h"

namespace {

// Makes the picture one flat colour, so a single pixel read back from the view tells which picture
// was painted there.
void FillPicture(TPicture& picture, int width, int height, TColor colour) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect({0, 0, width, height});
  picture.Assign(&bitmap);
}

// Three columns of 100 pixels in a view 400 wide: the sections end at 300 and a strip of 100 is
// left at the right. The tests drive the header in two ways, by mouse messages to its own window
// and by notifications sent straight to the view.
class HeaderTest : public SkListViewTest {
 protected:
  void SetUp() override {
    SkListViewTest::SetUp();
    AddColumns({100, 100, 100});
    Pump();
    // Read once here. A test that makes the window again must read FHeaderHandle anew, since this
    // copy keeps the earlier handle.
    header_ = view_->FHeaderHandle;
  }
  // Asks the header control itself, so the answer is the section's present place after drags, in
  // the header's client coordinates.
  TRect Section(int index) {
    TRect r;
    SendMessage(header_, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void Mouse(UINT msg, TPoint p, WPARAM keys = 0) {
    // SendMessage returns after the header has handled the message, so a test can check the
    // outcome without pumping.
    SendMessage(header_, msg, keys, MAKELPARAM(p.X, p.Y));
  }
  void ClickAt(TPoint p) {
    Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    // The release carries no MK_LBUTTON, because the button is already up when that message is
    // made.
    Mouse(WM_LBUTTONUP, p);
  }
  TPoint Middle(int section) {
    const TRect r = Section(section);
    // Not the true centre: 40 pixels in, which for a section of 100 keeps clear of both dividers
    // and of the check-all box near the left edge. Section 1 at 100..200 is hit at x = 140.
    return {r.Left + 40, r.Height() / 2};
  }
  // Sends a header notification to the view as the header would.
  LRESULT Notify(int code, int item, int width) {
    HDITEM hdi;
    // The mask declares the width as the one valid member of the item.
    hdi.mask = HDI_WIDTH;
    hdi.cxy = width;
    NMHEADER nm;
    nm.hdr.hwndFrom = header_;
    nm.hdr.code = code;
    nm.iItem = item;
    nm.pitem = &hdi;
    last_width_ = width;
    const LRESULT result = SendMessage(view_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    // The view may correct the width through pitem, so it is read back after the call. A width
    // sent as 30 and raised to a minimum of 50 leaves 50 here.
    last_width_ = hdi.cxy;
    return result;
  }

  HWND header_ = nullptr;
  // The width the view left in the last notification sent by Notify.
  int last_width_ = 0;
};

}  // namespace

TEST_F(HeaderTest, TheViewTakesItsHeaderOver) {
  ASSERT_NE(header_, nullptr);
  EXPECT_EQ(header_, view_->HeaderHandle());
  // Made again with the window, and taken over again.
  view_->SetCheckBoxes(true);
  view_->RecreateWnd();
  Pump();
  // Compares the view's current field, not header_, which was taken before the window was made
  // again.
  EXPECT_EQ(view_->FHeaderHandle, view_->HeaderHandle());
  EXPECT_NE(view_->FHeaderHandle, nullptr);
}

// There is one sort state for the whole view, not one per column: a click on any sortable column
// flips it, even when another column was sorted before.
TEST_F(HeaderTest, ClicksOnSortableColumnsAlternateTheSortState) {
  std::vector<int> clicked;
  view_->OnColumnClick = [&](TObject*, TListColumn* column) { clicked.push_back(column->Index()); };
  // With automatic sorting off, a click on this column still reaches OnColumnClick but leaves the
  // state as it is and the view without a sort column.
  view_->Column(2)->SetAutoClickSort(false);
  struct TStep {
    int section;
    TSortState state;
    int sort_column;  // -1: none
  };
  // The first click goes from unsorted to ssAsc, then column 1 flips it to ssDesc although it was
  // not the sort column. The click on column 2 keeps ssDesc and clears the sort column, and the
  // last click flips on from that kept state to ssAsc.
  const TStep steps[] = {{0, ssAsc, 0}, {1, ssDesc, 1}, {1, ssAsc, 1}, {0, ssDesc, 0}, {2, ssDesc, -1}, {1, ssAsc, 1}};
  for (const TStep& s : steps) {
    ClickAt(Middle(s.section));
    EXPECT_EQ(view_->FSortState, s.state) << "after a click on " << s.section;
    if (s.sort_column < 0) {
      EXPECT_EQ(view_->SortColumn(), nullptr);
    } else {
      EXPECT_EQ(view_->SortColumn(), view_->Column(s.sort_column));
      EXPECT_EQ(view_->SortColumnIndex(), s.sort_column);
    }
  }
  EXPECT_EQ(clicked, (std::vector<int>{0, 1, 1, 0, 2, 1})) << "every click reaches the column click";

  // A double click is a second click.
  Mouse(WM_LBUTTONDOWN, Middle(0), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Middle(0));
  // Windows sends the second press of a double click as WM_LBUTTONDBLCLK instead of
  // WM_LBUTTONDOWN, so a header that handled only the latter would lose every second toggle.
  Mouse(WM_LBUTTONDBLCLK, Middle(0), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Middle(0));
  EXPECT_EQ(view_->FSortState, ssAsc) << "toggled twice from ssAsc";

  // A press on one section and a release on another sorts nothing.
  Mouse(WM_LBUTTONDOWN, Middle(0), MK_LBUTTON);
  // Press and release must fall on the same section to count as a click, so the state stays where
  // the double click left it.
  Mouse(WM_LBUTTONUP, Middle(1));
  EXPECT_EQ(view_->FSortState, ssAsc);
}

TEST_F(HeaderTest, TheCheckAllBoxChecksEveryRowOnceAndIsNoColumnClick) {
  view_->SetCheckBoxes(true);
  view_->SetCheckBoxOnColumnHeader(true);
  view_->SetOpenGroupDraw(true);
  TkListGroup* group = view_->Groups()->Add();
  for (int i = 0; i < 3; ++i) view_->Items()->AddToGroup(0)->SetCaption("member " + std::to_string(i));
  AddItems(2);
  // The collapsed group is set up by hand: the flag is cleared, and the first member alone is
  // hidden and entered in HiddenItems. That gives the check-all box one row it has to reach
  // outside the shown ones.
  group->GroupExpand = false;
  TkListItem* hidden = group->Members.GetItem(0)->Hide();
  group->HiddenItems.Add(hidden);
  Pump();
  TRect section;
  view_->GetHeaderSectionRect(0, section);
  const TRect box = view_->FHeaderCheckRect;
  ASSERT_FALSE(box.IsEmpty());
  // The box starts 5 pixels inside the first section, so a click on it also lies within that
  // section and must be told apart from a column click.
  EXPECT_EQ(box.Left, section.Left + 5);
  int fired = 0;
  bool told = false;
  int column_clicks = 0;
  view_->OnCheckBoxClick = [&](TObject*, bool checked) {
    ++fired;
    told = checked;
  };
  view_->OnColumnClick = [&](TObject*, TListColumn*) { ++column_clicks; };
  const TPoint p{box.Left + 3, box.Top + 3};
  ClickAt(p);
  // One notice for the whole click, not one for each row it checks.
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(told);
  EXPECT_TRUE(view_->CheckAll());
  EXPECT_EQ(column_clicks, 0);
  // ssNone is the state before any sort, so the click on the box has not passed through the sort
  // toggle either.
  EXPECT_EQ(view_->FSortState, ssNone);
  for (TkListItem* item : view_->AllItems.List()) EXPECT_TRUE(GetItemChecked(item)) << item->Caption();
  EXPECT_TRUE(hidden->SavedChecked) << "a row hidden in a collapsed group too";
  EXPECT_EQ(view_->FCheckedCount, view_->AllItems.GetCount());
  // The second click takes the box back to unchecked, and the checked count must fall to 0 with
  // the rows.
  ClickAt(p);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(told);
  for (TkListItem* item : view_->AllItems.List()) EXPECT_FALSE(GetItemChecked(item)) << item->Caption();
  EXPECT_EQ(view_->FCheckedCount, 0);
}

TEST_F(HeaderTest, DividerDragsKeepToFixedWidthsAndTheColumnsLimits) {
  // One kind of limit for each column, so that every case below meets exactly one rule: fixed,
  // minimum 50, maximum 150.
  view_->Column(0)->SetFixedWidth(true);
  view_->Column(1)->SetMinWidth(50);
  view_->Column(2)->SetMaxWidth(150);
  struct TCase {
    const char* what;
    int code;
    int item;
    int width;
    // The view's answer to the notification: 1 refuses the step or change, 0 lets it go on.
    LRESULT result;
    // The width in the notification's item after the view has answered.
    int width_after;
  };
  // A refused drag step still has its width corrected, 30 to 50 or 200 to 150, whereas a fixed
  // column's width is left as sent because the refusal is enough. An item change outside the
  // limits is corrected and accepted instead. HDN_TRACKA stands among the wide codes to show that
  // both forms are handled.
  const TCase cases[] = {
      {"a fixed column refuses the drag's start", HDN_BEGINTRACKW, 0, 100, 1, 100},
      {"and its steps", HDN_TRACKW, 0, 120, 1, 120},
      {"and the change", HDN_ITEMCHANGINGW, 0, 120, 1, 120},
      {"a drag step below MinWidth is refused", HDN_TRACKW, 1, 30, 1, 50},
      {"the change below MinWidth goes through as MinWidth", HDN_ITEMCHANGINGW, 1, 30, 0, 50},
      {"a step within the limits", HDN_TRACKW, 1, 80, 0, 80},
      {"a step beyond MaxWidth is refused", HDN_TRACKA, 2, 200, 1, 150},
      {"the change beyond MaxWidth goes through as MaxWidth", HDN_ITEMCHANGINGW, 2, 200, 0, 150},
  };
  for (const TCase& c : cases) {
    // Notify has to run before the next check, since it sets last_width_.
    EXPECT_EQ(Notify(c.code, c.item, c.width), c.result) << c.what;
    EXPECT_EQ(last_width_, c.width_after) << c.what;
  }

  // A real drag of the second divider to 30 pixels ends at 50.
  const TRect second = Section(1);
  // A press on a section's right edge catches the divider that sizes this section, hence track
  // column 1.
  Mouse(WM_LBUTTONDOWN, {second.Right, 5}, MK_LBUTTON);
  EXPECT_TRUE(view_->FHeaderTracking);
  EXPECT_EQ(view_->FTrackColumn, 1);
  // The pointer's distance from the section's left edge is the width asked for: 30, below the
  // minimum of 50.
  Mouse(WM_MOUSEMOVE, {second.Left + 30, 5}, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, {second.Left + 30, 5});
  EXPECT_FALSE(view_->FHeaderTracking);
  // -1 means that no column is being dragged.
  EXPECT_EQ(view_->FTrackColumn, -1);
  EXPECT_EQ(view_->FAutoSizeLock, 0) << "the lock round the first column's update is given back";
  EXPECT_GE(Section(1).Width(), 50);
  // The steps above left it at 50: the drag changed nothing, the width is not the user's.
  EXPECT_FALSE(view_->Column(1)->UserSized());
  // A drag that changes the width makes it the user's.
  const int before = Section(1).Width();
  Mouse(WM_LBUTTONDOWN, {Section(1).Right, 5}, MK_LBUTTON);
  // Dragging the right divider leaves the left edge in place, so left + before + 20 asks for 20
  // pixels more. Column 1 has been given no maximum that could cut this short.
  Mouse(WM_MOUSEMOVE, {Section(1).Left + before + 20, 5}, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, {Section(1).Left + before + 20, 5});
  EXPECT_EQ(Section(1).Width(), before + 20);
  EXPECT_TRUE(view_->Column(1)->UserSized());
  // The fixed column's divider cannot be caught at all.
  const TRect first = Section(0);
  Mouse(WM_LBUTTONDOWN, {first.Right, 5}, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, {first.Right + 40, 5}, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, {first.Right + 40, 5});
  // The width is still the 100 set at creation, although the pointer moved 40 pixels to the right.
  EXPECT_EQ(Section(0).Width(), 100);
  EXPECT_FALSE(view_->Column(0)->UserSized());
}

TEST_F(HeaderTest, PaintRequestsAreDoneWithEvenWhenNothingIsPainted) {
  // A hot section and no press: the header paints nothing, and still the request is answered.
  view_->FHeaderHotIndex = 1;
  InvalidateRect(header_, nullptr, false);
  // WM_PAINT is sent directly, so one pass of the handler is tested. If it returned without
  // validating the window, Windows would keep posting paint requests for the region left over.
  SendMessage(header_, WM_PAINT, 0, 0);
  TRect left;
  EXPECT_FALSE(GetUpdateRect(header_, &left, false)) << "no update region is left to ask again";
  // Takes the hot section away, so the second half does not pass for the first half's reason.
  view_->FHeaderHotIndex = -1;
  // The same with a press on the check-all box's place, where nothing is painted either.
  view_->SetCheckBoxOnColumnHeader(true);
  TRect section;
  view_->GetHeaderSectionRect(0, section);
  view_->FHeaderCheckRect = {0, 0, 20, 20};
  InvalidateRect(header_, nullptr, false);
  SendMessage(header_, WM_PAINT, 0, 0);
  EXPECT_FALSE(GetUpdateRect(header_, &left, false));
}

TEST_F(HeaderTest, SectionsPaintTheirBackgroundDividersBoxAndSortIcon) {
  // Both ends of the gradient are the same colour, so each of its pixels has one known value.
  view_->SetGradientColorStart(0x404040);
  view_->SetGradientColorStop(0x404040);
  view_->SetHeaderDividingColor(0x00FF00);
  view_->Invalidate();
  Pump();
  const TRect second = Section(1);
  const int y = second.Height() / 2;
  EXPECT_EQ(PixelAt(view_, second.Left + 50, 1), ColorToRGB(0x404040)) << "the gradient";
  EXPECT_EQ(PixelAt(view_, second.Left, y), ColorToRGB(0x00FF00)) << "the divider at the section's left edge";
  // The sections end at 300 in a view 400 wide, so x = 360 lies in the strip where there is no
  // column.
  EXPECT_EQ(PixelAt(view_, 360, 1), ColorToRGB(0x404040)) << "the strip right of the last section";
  EXPECT_EQ(PixelAt(view_, 300, y), ColorToRGB(0x00FF00)) << "the strip starts with the last column's divider";

  TPicture background;
  // Only 8 pixels wide, while the check below reads 50 pixels into the section: the picture has to
  // cover the section beyond its own width.
  FillPicture(background, 8, 20, 0x202080);
  view_->AllSkinHeader()->SetPicture(2, &background);
  TPicture checked;
  FillPicture(checked, 16, 16, 0x00FFFF);
  TPicture unchecked;
  FillPicture(unchecked, 16, 16, 0xFF00FF);
  view_->AllSkinHeader()->SetPicture(3, &checked);
  view_->AllSkinHeader()->SetPicture(4, &unchecked);
  view_->SetCheckBoxOnColumnHeader(true);
  auto* sort_icons = MakeComponent<TCustomImageList>(form_);
  sort_icons->SetSize(8, 8);
  // The order of the images matters: index 0, red, is shown for ascending and index 1, blue, for
  // descending. The low byte of a TColor is red.
  for (TColor colour : {0x0000FF, 0xFF0000}) {
    TBitmap icon;
    icon.SetSize(8, 8);
    icon.Canvas()->Brush()->SetColor(colour);
    icon.Canvas()->FillRect({0, 0, 8, 8});
    sort_icons->Add(&icon, nullptr);
  }
  view_->SetSortImage(sort_icons);
  // The first click in this test, so the sort state becomes ssAsc on column 1.
  ClickAt(Middle(1));
  view_->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(view_, second.Left + 50, 1), ColorToRGB(0x202080)) << "the background picture";
  const TRect box = view_->FHeaderCheckRect;
  EXPECT_EQ(PixelAt(view_, box.Left + 4, box.Top + 4), ColorToRGB(0xFF00FF)) << "unchecked box";
  // The row through the middle of an icon 8 pixels high that is centred in the header. In a header
  // 20 high this is (20 - 8) / 2 + 4 = 10.
  const int icon_y = (second.Height() - 8) / 2 + 4;
  EXPECT_EQ(PixelAt(view_, second.Right - 4, icon_y), ColorToRGB(0x0000FF)) << "ascending icon at the right";
  ClickAt(Middle(1));
  view_->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(view_, second.Right - 4, icon_y), ColorToRGB(0xFF0000)) << "descending icon";
  EXPECT_NE(PixelAt(view_, Section(0).Right - 4, icon_y), ColorToRGB(0xFF0000)) << "only on the sort column";

  // The owner may choose the icon.
  view_->OnDrawSortColumnIcon = [](int& icon, int, TSortState) { icon = 0; };
  view_->Invalidate();
  Pump();
  // The state is still ssDesc, which gave blue above. Red shows that the index the handler wrote
  // through its reference is the one painted.
  EXPECT_EQ(PixelAt(view_, second.Right - 4, icon_y), ColorToRGB(0x0000FF));
}

TEST_F(HeaderTest, OnlyADebugBuildCopiesTheFormTextOnTheHeaderGesture) {
#ifdef NDEBUG
  // The expected outcome is fixed at compile time, so the test holds in both kinds of build.
  const bool copies = false;
#else
  const bool copies = true;
#endif
  // A known text beforehand makes any copy visible as a change.
  Clipboard().SetAsText("before");
  KeyDown(VK_SHIFT);
  // A mouse message has flags for Shift and the middle button but none for Alt, so Alt must be
  // down on the keyboard when the double click arrives.
  KeyDown(VK_MENU);
  Mouse(WM_MBUTTONDBLCLK, Middle(0), MK_SHIFT | MK_MBUTTON);
  KeyUp(VK_MENU);
  KeyUp(VK_SHIFT);
  if (copies) {
    EXPECT_NE(Clipboard().AsText(), "before");
    EXPECT_NE(Clipboard().AsText().find(view_->Name()), std::string::npos);
  } else {
    EXPECT_EQ(Clipboard().AsText(), "before");
  }
  // Without Alt the gesture is none.
  Clipboard().SetAsText("before");
  // The same message as before, but with the keys released.
  Mouse(WM_MBUTTONDBLCLK, Middle(0), MK_SHIFT | MK_MBUTTON);
  EXPECT_EQ(Clipboard().AsText(), "before");
}

namespace {

// The control's horizontal range: its maximum and page.
std::pair<int, int> HorzRange(HWND hwnd) {
  SCROLLINFO info;
  // GetScrollInfo fills only the members named in the mask, so it is set before the call.
  info.fMask = SIF_RANGE | SIF_PAGE;
  GetScrollInfo(hwnd, SB_HORZ, &info);
  return {info.nMax, static_cast<int>(info.nPage)};
}

}  // namespace

// Each case plants a range the view would not work out for these columns, sends one notification,
// and looks whether the range was replaced or left alone.
TEST_F(HeaderTest, WidthChangesOfTheHeaderCarryTheHorizontalRange) {
  view_->SetShowCustomHorzScroll(true);
  const HWND hwnd = view_->Handle();
  struct TCase {
    const char* what;
    int code;
    bool with_width;
    bool tracking;
    bool full_drag;
    int auto_size_lock;
    bool custom_bar;
    // True if the range must be worked out anew, false if the planted one must still be there.
    bool follows;
  };
  // The range follows a width change or the end of a drag, unless an outline drag is still under
  // way, the auto size lock is held, or the view's own horizontal bar is off.
  const TCase cases[] = {
      {"the end of a drag", HDN_ENDTRACKW, true, true, true, 0, true, true},
      {"a change during a drag that moves whole windows", HDN_ITEMCHANGINGW, true, true, true, 0, true, true},
      {"a change during an outline drag waits for its end", HDN_ITEMCHANGINGW, true, true, false, 0, true, false},
      {"a change outside a drag", HDN_ITEMCHANGINGW, true, false, false, 0, true, true},
      {"a change that is no width", HDN_ITEMCHANGINGW, false, false, true, 0, true, false},
      {"while the columns are sized", HDN_ENDTRACKW, true, true, true, 1, true, false},
      {"without the own horizontal bar", HDN_ITEMCHANGINGW, true, false, true, 0, false, false},
      {"the start of a drag", HDN_BEGINTRACKW, true, false, true, 0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetShowCustomHorzScroll(c.custom_bar);
    // A range with nothing to scroll: the control does not show its bar for it, so the view
    // does not take that bar away (which would make the control lay its range out anew).
    SCROLLINFO odd;
    odd.fMask = SIF_RANGE | SIF_PAGE;
    odd.nMin = 0;
    odd.nMax = 7;
    odd.nPage = 8;
    SetScrollInfo(hwnd, SB_HORZ, &odd, false);
    // The drag state is set directly instead of by mouse, so that every combination can be tried
    // with a single notification.
    view_->FHeaderTracking = c.tracking;
    DragFullWindows = c.full_drag;
    view_->FAutoSizeLock = c.auto_size_lock;
    HDITEM hdi;
    // With HDI_TEXT the item names no width, so the 100 in cxy must not count.
    hdi.mask = c.with_width ? HDI_WIDTH : HDI_TEXT;
    hdi.cxy = 100;
    NMHEADER nm;
    nm.hdr.hwndFrom = header_;
    nm.hdr.code = c.code;
    nm.iItem = 1;
    nm.pitem = &hdi;
    SendMessage(hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    // Released before the next case, which sets its own lock.
    view_->FAutoSizeLock = 0;
    TRect client;
    view_->GetClientRectWithoutBars(client);
    // A page is never larger than the range.
    const int max = Section(2).Right - 1;
    const std::pair<int, int> expected =
        c.follows ? std::pair<int, int>{max, std::min(client.Width(), max + 1)} : std::pair<int, int>{7, 8};
    EXPECT_EQ(HorzRange(hwnd), expected);
    // The end of a drag clears the flag even in the case where the lock keeps the range from
    // following.
    if (c.code == HDN_ENDTRACKW) EXPECT_FALSE(view_->FHeaderTracking);
  }
  // The last case starts a drag that is never ended, so the flag is cleared by hand.
  view_->FHeaderTracking = false;
}
