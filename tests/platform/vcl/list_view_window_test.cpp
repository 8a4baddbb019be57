// The list-view control through its messages: owner-data rows and their states, rectangles and
// hit tests, scrolling with 32-bit thumb positions, the notifications of a click on a check box,
// the custom-draw stages, icon view arrangement, cell tool tips and keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/hook_points.h"
#include "platform/vcl/img_list.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_info.h"
#include "tests/platform/vcl/common_controls_host.h"

namespace {

// Builds count rows, so Rows(2) gives "Row 0" with the cells "a0" and "b", then "Row 1" with "a1"
// and "b". A count of zero gives an empty vector.
std::vector<TRow> Rows(int count) {
  std::vector<TRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back({"Row " + std::to_string(i), {"a" + std::to_string(i), "b"}});
  return rows;
}

// The mask names the bits to write and state gives their new values, so a bit set in the mask but
// clear in state is switched off. Row -1 addresses the whole list at once.
void SetState(const TControlsHost& host, int row, UINT state, UINT mask) {
  LVITEM item;
  item.state = state;
  item.stateMask = mask;
  host.Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Walks the list by feeding each answer back as the next start. The search begins after the start
// row, so -1 includes row 0, the result comes out ascending, and the answer -1 ends the loop.
std::vector<int> RowsWith(const TControlsHost& host, UINT flags) {
  std::vector<int> rows;
  for (int row = static_cast<int>(host.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flags)); row >= 0;
       row = static_cast<int>(host.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(row), flags))) {
    rows.push_back(row);
  }
  return rows;
}

TRect ItemRect(const TControlsHost& host, int row, int code) {
  TRect r;
  // The message reads the wanted LVIR code from Left before it overwrites the rectangle, so the
  // code has to be stored before sending.
  r.Left = code;
  EXPECT_NE(host.Send(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)), 0) << "row " << row;
  return r;
}

bool SubItemRect(const TControlsHost& host, int row, int sub_item, int code, TRect& r) {
  // The rectangle carries the request in and the answer out: Left holds the LVIR code and Top the
  // sub-item index. The result is returned rather than expected, so that callers can also test
  // indexes that must fail.
  r = {code, sub_item, 0, 0};
  return host.Send(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != 0;
}

// A press and release at a client point of the list, taken in one go (the control waits for
// the release inside its press).
void ClickAt(TControlsHost& host, TPoint p, TInputButton button = TInputButton::Left) {
  TPoint screen = p;
  // Injected input takes screen coordinates, while callers give client ones.
  ClientToScreen(host.list, &screen);
  InjectMouseMove(screen);
  InjectMouseButton(button, true, screen);
  // The release is queued before any message is processed; otherwise the control would wait inside
  // its press for a release that has not been injected yet.
  InjectMouseButton(button, false, screen);
  Application().ProcessMessages();
}

// The thumb position that the replaced scroll-info function reports. A test sets it before sending
// a thumb message.
int g_track_position = 0;
// Fills in nTrackPos alone and reports success, standing in for a thumb that is being dragged. The
// other fields of info stay as the caller left them.
bool TrackingScrollInfo(HWND, int, SCROLLINFO* info) {
  info->nTrackPos = g_track_position;
  return true;
}

// Puts a hook point's function back when the test ends.
class THookGuard {
 public:
  // ReplaceHookFunction hands back the function it displaced, which is kept for the destructor to
  // reinstall.
  explicit THookGuard(TListViewGetScrollInfo replacement)
      : previous_(ReplaceHookFunction<TListViewGetScrollInfo>("ListView_GetScrollInfo", replacement)) {}
  ~THookGuard() { ReplaceHookFunction<TListViewGetScrollInfo>("ListView_GetScrollInfo", previous_); }

 private:
  TListViewGetScrollInfo previous_;
};

}  // namespace

class ListViewWindowTest : public VclTest {};

TEST_F(ListViewWindowTest, InsertDeleteAndDeleteAllShiftRowStates) {
  TControlsHost host(400, 300);
  host.CreateListView(LVS_REPORT);
  host.AddColumn(100, "Name");
  host.SetRows(Rows(10));
  SetState(host, 2, LVIS_SELECTED, LVIS_SELECTED);
  SetState(host, 5, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // Three rows with different states let the shifts be told apart: row 2 is selected, row 5
  // selected and focused, row 7 cut.
  SetState(host, 7, LVIS_CUT, LVIS_CUT);
  EXPECT_EQ(host.Send(LVM_GETSELECTEDCOUNT), 2);
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{5});

  host.log.clear();
  LVITEM insert;
  // Inserting at 3 pushes up the rows from 3 onwards: 5 becomes 6 and 7 becomes 8, while row 2
  // lies before the insertion and stays.
  insert.iItem = 3;
  EXPECT_EQ(host.Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)), 3);
  EXPECT_EQ(host.Send(LVM_GETITEMCOUNT), 11);
  EXPECT_EQ(RowsWith(host, LVNI_SELECTED), (std::vector<int>{2, 6}));
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{6});
  EXPECT_EQ(RowsWith(host, LVNI_CUT), std::vector<int>{8});
  // The mask 0xF covers the four low state bits: focused, selected, cut and drop-highlighted.
  EXPECT_EQ(host.Send(LVM_GETITEMSTATE, 6, 0xF), static_cast<LRESULT>(LVIS_SELECTED | LVIS_FOCUSED));

  // The deleted row takes its own selection with it, and the row at 6 moves down to 5 with both of
  // its states.
  EXPECT_NE(host.Send(LVM_DELETEITEM, 2), 0);
  EXPECT_EQ(RowsWith(host, LVNI_SELECTED), std::vector<int>{5});
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{5});
  // The row holding both selection and focus goes away, and neither state passes to the row that
  // takes its place.
  EXPECT_NE(host.Send(LVM_DELETEITEM, 5), 0);
  EXPECT_TRUE(RowsWith(host, LVNI_SELECTED).empty());
  EXPECT_TRUE(RowsWith(host, LVNI_FOCUSED).empty());
  EXPECT_EQ(host.Send(LVM_DELETEITEM, 9), 0) << "only 9 rows are left";
  // The refused deletion of row 9 leaves no entry; the parent hears only of changes that took
  // place.
  EXPECT_EQ(host.log, (std::vector<std::string>{"insert 3", "delete 2", "delete 5"}));

  // Row -1 is every row, told as one change.
  host.log.clear();
  SetState(host, -1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(host.Send(LVM_GETSELECTEDCOUNT), 9);
  EXPECT_EQ(host.log, (std::vector<std::string>{"changing -1 state 0>2", "changed -1 state 0>2"}));
  // Shrinking from nine selected rows to four must lower the selected count too, so the count
  // cannot be left over from the longer list.
  host.Send(LVM_SETITEMCOUNT, 4, 0);
  EXPECT_EQ(host.Send(LVM_GETSELECTEDCOUNT), 4) << "rows cut off take their selection with them";

  // Deleting all rows tells the parent first; a zero answer asks for each row as well.
  host.log.clear();
  host.delete_all_answer = 0;
  host.Send(LVM_DELETEALLITEMS);
  EXPECT_EQ(host.log, (std::vector<std::string>{"deleteall", "delete 0", "delete 1", "delete 2", "delete 3"}));
  EXPECT_EQ(host.Send(LVM_GETITEMCOUNT), 0);
  EXPECT_EQ(host.Send(LVM_GETSELECTEDCOUNT), 0);
  host.SetRows(Rows(3));
  // Cleared after the rows are set, so that the log holds nothing but what the deletion reports.
  host.log.clear();
  host.delete_all_answer = 1;
  host.Send(LVM_DELETEALLITEMS);
  EXPECT_EQ(host.log, std::vector<std::string>{"deleteall"});
}

TEST_F(ListViewWindowTest, ReportRectanglesAndHitTests) {
  TControlsHost host(400, 300);
  host.CreateListView(LVS_REPORT);
  // A mask of zero makes the message replace the whole set of extended styles instead of selected
  // bits.
  host.Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  host.AddColumn(100, "Name");
  host.AddColumn(80, "A");
  host.AddColumn(60, "B");
  host.SetRows(Rows(5));
  // Cells of the fixed font are 10 pixels high: the header is 16 high and rows are 16 high (the
  // check box's height).
  EXPECT_EQ(ItemRect(host, 0, LVIR_BOUNDS), (TRect{0, 16, 240, 32}));
  // The top of row n is 16 + 16 * n, hence 48 for row 2, and the right edge is the sum of the
  // columns, 100 + 80 + 60 = 240.
  EXPECT_EQ(ItemRect(host, 2, LVIR_BOUNDS), (TRect{0, 48, 240, 64}));
  EXPECT_EQ(ItemRect(host, 0, LVIR_ICON), (TRect{18, 16, 18, 32})) << "after the check box; no small icons";
  EXPECT_EQ(ItemRect(host, 0, LVIR_LABEL), (TRect{18, 16, 100, 32}));
  EXPECT_EQ(ItemRect(host, 0, LVIR_SELECTBOUNDS), (TRect{18, 16, 240, 32}));
  TRect r;
  EXPECT_TRUE(SubItemRect(host, 1, 1, LVIR_BOUNDS, r));
  EXPECT_EQ(r, (TRect{100, 32, 180, 48}));
  EXPECT_TRUE(SubItemRect(host, 1, 2, LVIR_LABEL, r));
  EXPECT_EQ(r, (TRect{180, 32, 240, 48}));
  EXPECT_TRUE(SubItemRect(host, 1, 0, LVIR_BOUNDS, r));
  EXPECT_EQ(r, (TRect{0, 32, 240, 48})) << "sub-item 0's bounds are the whole row";
  // Three columns make 2 the last sub-item index, so 3 has no rectangle.
  EXPECT_FALSE(SubItemRect(host, 1, 3, LVIR_BOUNDS, r));
  // Sent directly because ItemRect expects success, and row 5 is one past the last row.
  r.Left = LVIR_BOUNDS;
  EXPECT_EQ(host.Send(LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&r)), 0);

  struct THit {
    TPoint at;
    int row;
    int sub_item;
    UINT flags;
  };
  // The points sit close to the edges on purpose. Five rows end at 16 + 5 * 16 = 96 and the
  // columns at 240, so (239, 95) is the last pixel of the last cell and (50, 98) is already below
  // the rows. At y 300 the point has left the client area, which changes the answer from "nowhere"
  // to "below".
  const THit hits[] = {
      {{5, 20}, 0, 0, LVHT_ONITEMSTATEICON},
      {{50, 20}, 0, 0, LVHT_ONITEMLABEL},
      {{120, 40}, 1, 1, LVHT_ONITEMLABEL},
      {{239, 95}, 4, 2, LVHT_ONITEMLABEL},
      {{250, 20}, -1, 0, LVHT_NOWHERE},   // right of the last column
      {{50, 10}, -1, 0, LVHT_NOWHERE},    // on the header
      {{50, 98}, -1, 0, LVHT_NOWHERE},    // below the last row
      {{-1, 20}, -1, 0, LVHT_TOLEFT},
      {{50, 300}, -1, 0, LVHT_BELOW},
  };
  for (const THit& hit : hits) {
    LVHITTESTINFO info;
    info.pt = hit.at;
    // The row comes back twice, as the result and in iItem, and both must agree. A miss gives -1
    // in both and sub-item 0.
    const int row = static_cast<int>(host.Send(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(row, hit.row) << hit.at.X << "," << hit.at.Y;
    EXPECT_EQ(info.iItem, hit.row) << hit.at.X << "," << hit.at.Y;
    EXPECT_EQ(info.iSubItem, hit.sub_item) << hit.at.X << "," << hit.at.Y;
    EXPECT_EQ(info.flags, hit.flags) << hit.at.X << "," << hit.at.Y;
  }
  // Without full-row selection only the first column's parts hit the item.
  host.Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, 0);
  LVHITTESTINFO info;
  // The same point hit row 1 in the table above through its second column.
  info.pt = {120, 40};
  EXPECT_EQ(host.Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), -1);
  EXPECT_EQ(ItemRect(host, 0, LVIR_SELECTBOUNDS), (TRect{18, 16, 100, 32}));

  // Scrolled: rows move up, columns left (the header with them).
  host.AddColumn(300, "Wide");
  host.SetRows(Rows(40));
  // The amounts are pixels: 30 to the right and 16 down, which is one row. The columns now total
  // 540, so a row spans -30 to 510, and row 1 sits directly under the header.
  host.Send(LVM_SCROLL, 30, 16);
  EXPECT_EQ(host.Send(LVM_GETTOPINDEX), 1);
  EXPECT_EQ(ItemRect(host, 1, LVIR_BOUNDS), (TRect{-30, 16, 510, 32}));
  TRect header;
  // The window rectangle is in screen coordinates, so the expected -30 relies on the list's client
  // area starting at screen x 0.
  GetWindowRect(reinterpret_cast<HWND>(host.Send(LVM_GETHEADER)), &header);
  EXPECT_EQ(header.Left, -30);
}

TEST_F(ListViewWindowTest, ColumnsScrollOutFromUnderACoveredRightEdge) {
  TControlsHost host(400, 276);
  host.CreateListView(LVS_REPORT);
  host.AddColumn(100, "Name");
  host.AddColumn(500, "Wide");
  host.SetRows(Rows(3));
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  // Covered width, then the page, the furthest position and where the last column ends there.
  struct TCase {
    int cover;
    UINT page;
    int furthest;
    int right;
  } cases[] = {{0, 400, 200, 400}, {16, 384, 216, 384}, {-5, 400, 200, 400}};
  for (const TCase& c : cases) {
    host.Send(LVM_SETRIGHTCOVER, static_cast<WPARAM>(c.cover), 0);
    // Scrolling to the right end puts the position at its limit, so nPos shows the range the cover
    // leaves.
    host.Send(WM_HSCROLL, SB_RIGHT, 0);
    ASSERT_TRUE(GetScrollInfo(host.list, SB_HORZ, &info));
    EXPECT_EQ(info.nPage, c.page) << c.cover;
    EXPECT_EQ(info.nPos, c.furthest) << c.cover;
    EXPECT_EQ(ItemRect(host, 0, LVIR_BOUNDS).Right, c.right) << c.cover;
  }
  // Less cover leaves less to scroll: the columns come back at once.
  host.Send(LVM_SETRIGHTCOVER, 16, 0);
  host.Send(WM_HSCROLL, SB_RIGHT, 0);
  // The position was 216, which is past the new limit of 200. No scroll message follows, so
  // changing the cover must itself pull the position back.
  host.Send(LVM_SETRIGHTCOVER, 0, 0);
  ASSERT_TRUE(GetScrollInfo(host.list, SB_HORZ, &info));
  EXPECT_EQ(info.nPos, 200);
  EXPECT_EQ(ItemRect(host, 0, LVIR_BOUNDS).Right, 400);
}

TEST_F(ListViewWindowTest, ScrollInfoOfAHundredThousandRowsFollowsA32BitThumb) {
  TControlsHost host(400, 276);
  host.CreateListView(LVS_REPORT);
  TComponentPtr<TImageList> heights = MakeOwned<TImageList>();
  // The image list holds no pictures; its 26-pixel height is what sets the row height.
  heights->SetSize(1, 26);
  host.Send(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(heights.get()));
  host.AddColumn(100, "Name");
  host.SetRows(Rows(100));
  // 100 rows of 26 pixels under a 16-pixel header in 276 pixels: ten rows per page.
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(host.list, SB_VERT, &info));
  // Vertical positions count rows, not pixels, so the maximum is the index of the last row. The
  // page is (276 - 16) / 26 = 10.
  EXPECT_EQ(info.nMax, 99);
  EXPECT_EQ(info.nPage, 10u);
  EXPECT_EQ(host.Send(LVM_GETCOUNTPERPAGE), 10);

  // More rows than 16 bits can number, so a thumb message alone can no longer name a position near
  // the end.
  host.SetRows(Rows(100000));
  ASSERT_TRUE(GetScrollInfo(host.list, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 99999);
  {
    // The replacement lasts for this block. The checks after it need the real function back, one
    // of them to show what happens without a dragged thumb.
    const THookGuard hook(&TrackingScrollInfo);
    g_track_position = 70000;
    host.log.clear();
    // The message can carry only the low 16 bits, 70000 - 65536 = 4464. Ending at row 70000 shows
    // that the position came from nTrackPos.
    host.Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 70000 & 0xFFFF), 0);
    EXPECT_EQ(host.Send(LVM_GETTOPINDEX), 70000);
    // The scroll notifications give the vertical position in pixels, which is the top row times
    // the row height of 26.
    EXPECT_EQ(host.log, (std::vector<std::string>{"beginscroll 0," + std::to_string(70000 * 26),
                                                  "endscroll 0," + std::to_string(70000 * 26)}));
    // Ten rows fit on a page, so the top row is limited to 100000 - 10 = 99990 although the thumb
    // asks for more.
    g_track_position = 99995;
    host.Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99995 & 0xFFFF), 0);
    EXPECT_EQ(host.Send(LVM_GETTOPINDEX), 99990) << "the last page ends at the last row";
  }
  ASSERT_TRUE(GetScrollInfo(host.list, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 99990);
  // A position sent without a dragged thumb is the message's own.
  host.Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 300), 0);
  EXPECT_EQ(host.Send(LVM_GETTOPINDEX), 300);

  struct TStep {
    UINT msg;
    WPARAM w_param;
    LPARAM l_param;
    int top;
  };
  // The steps build on one another, starting from top row 300, so changing or reordering one
  // shifts the results after it. Pixels are rounded to whole rows of 26: 40 gives 2, 12 gives 0
  // and -52 gives -2. Making row 50 visible from the top scrolls until it is the last of rows 41
  // to 50; row 45 is then in view already, and row 5, lying above, becomes the top. One wheel
  // notch towards the user moves three rows, from 5 to 8.
  const TStep steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 301},      {WM_VSCROLL, SB_PAGEDOWN, 0, 311},
      {WM_VSCROLL, SB_LINEUP, 0, 310},        {WM_VSCROLL, SB_BOTTOM, 0, 99990},
      {WM_VSCROLL, SB_TOP, 0, 0},             {LVM_SCROLL, 0, 40, 2},  // 40 pixels round to 2 rows
      {LVM_SCROLL, 0, 12, 2},                 {LVM_SCROLL, 0, -52, 0},
      {LVM_ENSUREVISIBLE, 50, 0, 41},         {LVM_ENSUREVISIBLE, 45, 0, 41},
      {LVM_ENSUREVISIBLE, 5, 0, 5},           {WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0, 8},
  };
  for (const TStep& step : steps) {
    host.Send(step.msg, step.w_param, step.l_param);
    EXPECT_EQ(host.Send(LVM_GETTOPINDEX), step.top) << "message " << step.msg << " " << step.w_param << " " << step.l_param;
  }
}

TEST_F(ListViewWindowTest, ClickOnACheckBoxTogglesItThenSelectsThenClicks) {
  TControlsHost host(400, 300);
  host.CreateListView(LVS_REPORT | LVS_SHOWSELALWAYS);
  host.Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  host.AddColumn(100, "Name");
  host.SetRows(Rows(5));
  // The middle of row 3's check box: y is the 16-pixel header, three rows of 16 and half a row, 72
  // in total.
  const TPoint check_of_row3{8, 16 + 3 * 16 + 8};
  ClickAt(host, check_of_row3);
  // The check numbers are state images, 1 for unchecked and 2 for checked; the state numbers are
  // bits, so 3 is focused (1) plus selected (2). The order matters to a parent: the box has
  // changed before the selection moves, and the click comes last.
  EXPECT_EQ(host.log, (std::vector<std::string>{"setfocus", "changing 3 check 1>2", "changed 3 check 1>2",
                                                "changing 3 state 0>3", "changed 3 state 0>3", "click 3"}));
  EXPECT_TRUE(host.rows[3].checked);

  // The parent may refuse the change.
  host.log.clear();
  host.refuse_check_changes = true;
  Advance(1000);  // not a double click
  ClickAt(host, check_of_row3);
  // A refusal shows as a "changing" without its "changed". The row was already selected and
  // focused, so no state change is reported, yet the click still is.
  EXPECT_EQ(host.log, (std::vector<std::string>{"changing 3 check 2>1", "click 3"}));
  EXPECT_TRUE(host.rows[3].checked);

  // Space toggles the focused item's check box.
  host.log.clear();
  host.refuse_check_changes = false;
  // Works on row 3 because the first click left the focus there.
  SendMessage(host.list, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(host.log, (std::vector<std::string>{"keydown", "changing 3 check 2>1", "changed 3 check 2>1"}));
  EXPECT_FALSE(host.rows[3].checked);

  // A click on another row's label moves the selection and the focus, and toggles nothing.
  host.log.clear();
  // The point is in row 1 (y 40) and at x 50, well right of the check box.
  ClickAt(host, {50, 16 + 16 + 8});
  // The old row is released in two steps, first its selection (3>1) and then its focus (1>0),
  // whereas the new row gains both in one change (0>3).
  EXPECT_EQ(host.log, (std::vector<std::string>{"changing 3 state 3>1", "changed 3 state 3>1", "changing 3 state 1>0",
                                                "changed 3 state 1>0", "changing 1 state 0>3", "changed 1 state 0>3",
                                                "click 1"}));
  EXPECT_FALSE(host.rows[1].checked);

  // A second click there at once is a double click.
  host.log.clear();
  // No time passes between the two clicks, which makes them a pair. The second is reported as a
  // double click alone, with no "click" entry and no state change.
  ClickAt(host, {50, 16 + 16 + 8});
  EXPECT_EQ(host.log, std::vector<std::string>{"dblclick 1"});

  // A right click selects, reports the click and asks for the context menu.
  host.log.clear();
  Advance(1000);
  ClickAt(host, {50, 16 + 2 * 16 + 8}, TInputButton::Right);
  // Guards the index size() - 2 below. Just the last two entries are compared; the state changes
  // before them are left unchecked.
  ASSERT_GE(host.log.size(), 2u);
  EXPECT_EQ(host.log[host.log.size() - 2], "rclick 2");
  EXPECT_EQ(host.log.back(), "contextmenu");
}

TEST_F(ListViewWindowTest, CustomDrawStagesFollowTheAnswers) {
  TControlsHost host(400, 300);
  host.CreateListView(LVS_REPORT | LVS_SHOWSELALWAYS);
  host.AddColumn(100, "Name");
  host.AddColumn(80, "A");
  host.SetRows(Rows(2));
  // Row 1 gets both states so that the two rows report different values: 17 in the stages below is
  // CDIS_SELECTED (1) plus CDIS_FOCUS (16).
  SetState(host, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(host.list);
  Application().ProcessMessages();

  struct TCase {
    const char* name;
    LRESULT control;
    LRESULT item;
    LRESULT sub_item;
    std::vector<std::string> stages;
  };
  // Each answer opens the next level: the control's answer decides whether items are announced,
  // and the item's answer whether sub-items are. After-paint stages follow just where that same
  // level asked for them, so the "sub-items" case has "subpost" and "post" but no "itempost". In
  // "items skipped" the sub-item answer is set but never asked for.
  const TCase cases[] = {
      {"default", CDRF_DODEFAULT, 0, 0, {"pre"}},
      {"skip all", CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT, 0, 0, {"pre", "post"}},
      {"items",
       CDRF_NOTIFYITEMDRAW,
       CDRF_NOTIFYPOSTPAINT,
       0,
       {"pre", "item 0 state 0", "itempost 0", "item 1 state 17", "itempost 1"}},
      {"items skipped", CDRF_NOTIFYITEMDRAW, CDRF_SKIPDEFAULT, CDRF_NOTIFYPOSTPAINT, {"pre", "item 0 state 0", "item 1 state 17"}},
      {"sub-items",
       CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
       CDRF_NOTIFYSUBITEMDRAW,
       CDRF_NOTIFYPOSTPAINT,
       {"pre", "item 0 state 0", "sub 0.0", "subpost 0.0", "sub 0.1", "subpost 0.1", "item 1 state 17", "sub 1.0",
        "subpost 1.0", "sub 1.1", "subpost 1.1", "post"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> stages;
    // Records the stage and returns the answer the case gives for that level. A stage not listed
    // adds "?", which makes the comparison fail.
    host.custom_draw = [&](NMLVCUSTOMDRAW& draw) -> LRESULT {
      const std::string row = std::to_string(draw.nmcd.dwItemSpec);
      switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT: stages.push_back("pre"); return c.control;
        case CDDS_POSTPAINT: stages.push_back("post"); return 0;
        case CDDS_ITEMPREPAINT: stages.push_back("item " + row + " state " + std::to_string(draw.nmcd.uItemState)); return c.item;
        case CDDS_ITEMPOSTPAINT: stages.push_back("itempost " + row); return 0;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
          stages.push_back("sub " + row + "." + std::to_string(draw.iSubItem));
          return c.sub_item;
        case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: stages.push_back("subpost " + row + "." + std::to_string(draw.iSubItem)); return 0;
        default: stages.push_back("?"); return 0;
      }
    };
    InvalidateRect(host.list, nullptr, true);
    // Paints at once instead of waiting for the message loop, so the stages are complete when they
    // are compared.
    UpdateWindow(host.list);
    EXPECT_EQ(stages, c.stages) << c.name;
  }
}

TEST_F(ListViewWindowTest, IconViewArrangesItemsOnTheSpacingGrid) {
  TControlsHost host(300, 400);
  host.CreateListView(LVS_ICON);
  TComponentPtr<TImageList> icons = MakeOwned<TImageList>();
  // An image list without pictures is enough here, since the layout depends on the image size.
  icons->SetSize(48, 48);
  host.Send(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(icons.get()));
  host.SetRows(Rows(10));
  // Cells of 75 x 76: the icon, 2 pixels above and below it, two text lines and 4 more.
  EXPECT_EQ(host.Send(LVM_GETITEMSPACING), MAKELPARAM(75, 76));
  TPoint p;
  // 300 / 75 gives four cells to a line, so item 5 is the second cell of the second line.
  host.Send(LVM_GETITEMPOSITION, 5, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(p, (TPoint{75, 76})) << "four to a line in 300 pixels";
  // The icon is centred in its cell: (75 - 48) / 2 = 13, so it starts at 75 + 13 = 88, and 2
  // pixels below the cell's top at 78. The label starts 2 pixels under the icon and is as wide as
  // the cell.
  EXPECT_EQ(ItemRect(host, 5, LVIR_ICON), (TRect{88, 78, 136, 126}));
  EXPECT_EQ(ItemRect(host, 5, LVIR_LABEL), (TRect{75, 128, 150, 152}));
  TRect view;
  host.Send(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  // Ten items at four to a line need three lines, 3 * 76 = 228.
  EXPECT_EQ(view, (TRect{0, 0, 300, 228}));

  LVHITTESTINFO hit;
  hit.pt = {100, 90};
  EXPECT_EQ(host.Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 5);
  EXPECT_EQ(hit.flags, LVHT_ONITEMICON);
  // This point is inside item 5's cell, which starts at 75, but left of the icon at 88. The empty
  // part of a cell does not count as the item.
  hit.pt = {78, 90};
  EXPECT_EQ(host.Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1) << "beside the icon";
  LVFINDINFO nearest;
  nearest.flags = LVFI_NEARESTXY;
  // Far beyond the grid, so the answer must come from distance and not from a hit; the last item
  // is the closest.
  nearest.pt = {1000, 1000};
  EXPECT_EQ(host.Send(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&nearest)), 9);
  nearest.pt = {0, 0};
  EXPECT_EQ(host.Send(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&nearest)), 0);

  // Arrows move along the grid.
  SetState(host, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  // Right goes from 0 to 1, and down adds one line of four, giving 5. The selection follows the
  // focus.
  SendMessage(host.list, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(host.list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{5});
  EXPECT_EQ(RowsWith(host, LVNI_SELECTED), std::vector<int>{5});

  // Arranged from the left: columns of five (400 / 76) items.
  host.Send(LVM_ARRANGE, LVA_ALIGNLEFT);
  // Items now fill columns downwards, so item 5 starts the second column and item 7 is two cells
  // below it, at 2 * 76 = 152. Two columns of five give a view of 150 x 380.
  host.Send(LVM_GETITEMPOSITION, 5, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(p, (TPoint{75, 0}));
  host.Send(LVM_GETITEMPOSITION, 7, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(p, (TPoint{75, 152}));
  host.Send(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  EXPECT_EQ(view, (TRect{0, 0, 150, 380}));
  // The keys follow the new arrangement: down now leads to the next index, 6, where it added four
  // before.
  SendMessage(host.list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{6});
}

TEST_F(ListViewWindowTest, ToolTipShowsTheWholeTextOfACutOffCell) {
  TControlsHost host(400, 300);
  host.CreateListView(LVS_REPORT);
  host.AddColumn(60, "Name");
  host.SetRows({{"a long name that does not fit", {}}, {"short", {}}});
  const HWND tip = reinterpret_cast<HWND>(host.Send(LVM_GETTOOLTIPS));
  ASSERT_NE(tip, nullptr);
  // Without check boxes the rows are 12 pixels high, so y 22 is the middle of row 0.
  InjectMouseMove({30, 16 + 6});
  Pump();
  EXPECT_EQ(host.Send(LVM_GETHOTITEM), 0) << "the row under the pointer is the hot one";
  // The pointer has just arrived; the tip appears only after a delay, which the next step lets
  // pass.
  EXPECT_FALSE(IsWindowVisible(tip));
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetWindowText(tip), "a long name that does not fit");
  TRect r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.Left, 0) << "over the cell: its text where the cell's text starts";

  // Another row ends the tip; a text that fits has none.
  InjectMouseMove({30, 16 + 12 + 6});
  Pump();
  EXPECT_FALSE(IsWindowVisible(tip));
  // Waits longer than the 500 that brought up the first tip, so its absence is not merely the
  // delay.
  Advance(600);
  EXPECT_FALSE(IsWindowVisible(tip));

  // Info tips come from the parent.
  host.Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
  host.info_tip = "More about it";
  // One pixel further on the same row gives the list a new mouse movement. The row's text fits its
  // column, so the tip that appears is the parent's and not the cut-off text.
  InjectMouseMove({31, 16 + 12 + 6});
  Pump();
  Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetWindowText(tip), "More about it");
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "infotip 1"), host.log.end());
  Advance(5000);
  EXPECT_FALSE(IsWindowVisible(tip)) << "the tip hides after its time";
}

TEST_F(ListViewWindowTest, TheNextSelectedRowIsFoundWhereverTheFocusIs) {
  TControlsHost host(400, 200);
  host.CreateListView(LVS_REPORT);
  host.AddColumn(100, "Name");
  host.SetRows(Rows(20));
  struct TCase {
    const char* what;
    std::vector<int> selected;
    int focused;
    int cut;  // a row with LVIS_CUT, or -1
    int start;
    UINT flags;
    int found;
  };
  // A search starts after the given row, so starting at the focused row or later does not find it,
  // and several flags must hold for the same row. The case with two selected rows guards against
  // answering with the focused row while an earlier selected one exists. Selected rows are listed
  // in ascending order because RowsWith returns them that way.
  const TCase cases[] = {
      {"the focused row alone, from the top", {5}, 5, -1, -1, LVNI_SELECTED, 5},
      {"the focused row alone, from before it", {5}, 5, -1, 4, LVNI_SELECTED, 5},
      {"the focused row alone, from it", {5}, 5, -1, 5, LVNI_SELECTED, -1},
      {"the focused row alone, from after it", {5}, 5, -1, 9, LVNI_SELECTED, -1},
      {"selected and focused asked together", {5}, 5, -1, -1, LVNI_SELECTED | LVNI_FOCUSED, 5},
      {"a state the focused row lacks", {5}, 5, -1, -1, LVNI_SELECTED | LVNI_CUT, -1},
      {"a state the focused row has", {5}, 5, 5, -1, LVNI_SELECTED | LVNI_CUT, 5},
      {"one selected row, the focus elsewhere", {7}, 3, -1, -1, LVNI_SELECTED, 7},
      {"one selected row, no focus", {7}, -1, -1, 2, LVNI_SELECTED, 7},
      {"two selected rows, the focus on the second", {2, 5}, 5, -1, -1, LVNI_SELECTED, 2},
      {"two selected rows, from the first", {2, 5}, 5, -1, 2, LVNI_SELECTED, 5},
      {"nothing selected", {}, 5, -1, -1, LVNI_SELECTED, -1},
  };
  for (const TCase& c : cases) {
    // The cases share one list, so the three states are first cleared on the whole of it;
    // leftovers from the previous case would change what is found.
    SetState(host, -1, 0, LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT);
    for (int row : c.selected) SetState(host, row, LVIS_SELECTED, LVIS_SELECTED);
    if (c.focused >= 0) SetState(host, c.focused, LVIS_FOCUSED, LVIS_FOCUSED);
    if (c.cut >= 0) SetState(host, c.cut, LVIS_CUT, LVIS_CUT);
    EXPECT_EQ(host.Send(LVM_GETNEXTITEM, static_cast<WPARAM>(c.start), c.flags), c.found) << c.what;
    EXPECT_EQ(RowsWith(host, LVNI_SELECTED), c.selected) << c.what;
  }
}

TEST_F(ListViewWindowTest, KeysMoveSelectAndFindByTyping) {
  // The height is the 16-pixel header plus exactly five rows of 12, so no row is partly visible.
  TControlsHost host(400, 16 + 12 * 5);
  host.CreateListView(LVS_REPORT);
  host.AddColumn(100, "Name");
  std::vector<TRow> rows = Rows(20);
  // The other rows start with "Row", which leaves these two as the only matches for "b".
  rows[12].text = "Banana";
  rows[15].text = "Berry";
  host.SetRows(rows);
  SetState(host, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  struct TKey {
    UINT key;
    int focused;
    int top;
  };
  // Five rows of 12 pixels per page.
  const TKey keys[] = {{VK_DOWN, 1, 0},  {VK_NEXT, 4, 0},   {VK_NEXT, 8, 4},    {VK_PRIOR, 4, 4},
                       {VK_END, 19, 15}, {VK_HOME, 0, 0},   {VK_UP, 0, 0}};
  for (const TKey& k : keys) {
    SendMessage(host.list, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{k.focused}) << "key " << k.key;
    EXPECT_EQ(RowsWith(host, LVNI_SELECTED), std::vector<int>{k.focused}) << "key " << k.key;
    EXPECT_EQ(host.Send(LVM_GETTOPINDEX), k.top) << "key " << k.key;
  }
  // Shift extends the selection from the mark, told as one range.
  host.log.clear();
  // Shift goes through injected input, and is pumped before the arrows, because the arrow messages
  // themselves do not say whether it is held.
  InjectKey(VK_SHIFT, true);
  Pump();
  SendMessage(host.list, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(host.list, WM_KEYDOWN, VK_DOWN, 0);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(RowsWith(host, LVNI_SELECTED), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{2});
  // Looked up anywhere in the log, since other notifications are recorded around it.
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "odstatechanged 0-2"), host.log.end());
  // With shift released, Home brings the selection back to row 0 alone, which fixes where the
  // typing below starts.
  SendMessage(host.list, WM_KEYDOWN, VK_HOME, 0);

  // Typing searches from after the focused row; more letters go on at the found row.
  host.log.clear();
  SendMessage(host.list, WM_CHAR, 'b', 0);
  // "b" is searched from row 1 and finds "Banana" at 12. "be" is searched from 12 itself, so that
  // a longer prefix could keep the found row; "Banana" no longer matches and "Berry" at 15 does.
  SendMessage(host.list, WM_CHAR, 'e', 0);
  EXPECT_EQ(RowsWith(host, LVNI_FOCUSED), std::vector<int>{15});
  EXPECT_EQ(host.log.front(), "find b from 1");
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "find be from 12"), host.log.end());
}
