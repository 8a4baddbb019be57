// TSkListView: the life of its window (what survives making it again), what reaches the
// control, and the places the own scroll bars take.
#include <algorithm>

#include "controls/flag_scope.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/forms.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"
#include "platform/win/timers.h"

// Life state 1 blocks making a window. Otherwise the state returns to 0 before the base call,
// because checks are only counted in state 0.
void TSkListView::CreateHandle() {
  if (FLifeState == 1) return;
  FLifeState = 0;
  TListView::CreateHandle();
}

void TSkListView::CreateParams(TCreateParams& params) {
  TListView::CreateParams(params);
  // The view paints its rows itself through custom drawing, never through owner-draw requests.
  params.Style &= ~LVS_OWNERDRAWFIXED;
}

void TSkListView::CreateWindowHandle(const TCreateParams& params) {
  // While this flag is set, DefaultHandler answers the top index and per-page queries with 0
  // instead of passing them to a control that is still being made.
  TFlagScope creating(FInCreateWindowHandle);
  TListView::CreateWindowHandle(params);
}

// The values must be read before the base call, while the window can still be asked. They are only
// kept for a recreation; CreateWnd uses them and then resets them.
void TSkListView::DestroyWnd() {
  if (Recreating() && HandleAllocated()) {
    FSavedOwnerDataCount = Items()->StoredCount();
    // The sort column is kept as an index, with -1 for none, so that CreateWnd can look it up
    // again in the columns.
    FSavedSortColumn = FSortColumn != nullptr ? FSortColumn->Index() : -1;
    FSavedVertPos = OwnBarShowing(sbVertical) ? OwnBarPosition(sbVertical) : GetScrollPosInfo(WindowHandle(), SB_VERT);
    FSavedHorzPos =
        OwnBarShowing(sbHorizontal) ? OwnBarPosition(sbHorizontal) : GetScrollPosInfo(WindowHandle(), SB_HORZ);
  }
  TListView::DestroyWnd();
}

// The order matters: the window and its header come first, then groups and rows, then the sort
// column, and the scroll positions last, since scrolling needs rows to measure and move.
void TSkListView::CreateWnd() {
  ++FCreatingWnd;
  {
    // The scope ends right after the base call, also when that throws, so FCreatingWnd cannot stay
    // raised and the saved row count is not used for a later window.
    TScopeExit created([this] {
      --FCreatingWnd;
      FSavedOwnerDataCount = 0;
    });
    TListView::CreateWnd();
  }
  // The control makes its header while its window is made: the view takes it over now when it
  // did not see it coming.
  if (FHeaderHandle == nullptr) HookHeader(HeaderHandle());
  UpdateGroups();
  RebuildRowsAndCounts(false);
  // The sort column: the one shown before, else SortColumnIndex's.
  TkListColumns* columns = Columns();
  if (FSavedSortColumn >= 0 && FSavedSortColumn < columns->Count() && FSortColumn == nullptr) {
    FSortColumn = columns->Items(FSavedSortColumn);
  }
  // This also catches a saved index that no longer fits: with 5 saved and 3 columns left,
  // FSortColumn stays null and SortColumnIndex decides, if it is itself in range.
  if ((FSavedSortColumn < 0 || FSortColumn == nullptr) && sort_column_index_ >= 0 &&
      sort_column_index_ < columns->Count()) {
    FSortColumn = columns->Items(sort_column_index_);
  }
  FSavedSortColumn = -1;
  PostLayout();
  RestoreScrollPositions();
  FSavedVertPos = 0;
  FSavedHorzPos = 0;
  // Without a solid colour, the control is told to fill neither rows nor text background, and
  // double buffering is switched on with it.
  if (Color() == clBackground || Color() == clNone) {
    SetWindowStyleBit(true, LVS_EX_DOUBLEBUFFER, true);
    SendMessage(WindowHandle(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
    SendMessage(WindowHandle(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(CLR_NONE));
  }
}

void TSkListView::RestoreScrollPositions() {
  // The new window starts at the top left: it goes back to where the old one was.
  const HWND hwnd = WindowHandle();
  if (hwnd == nullptr) return;
  if (FSavedVertPos > 0 && Items()->Count() > 0) {
    int step = 1;
    // LVM_SCROLL takes pixels, while the saved position counts rows in these styles. Position 12
    // with rows 20 high scrolls by 240. The other styles use the position as it is, with a step of
    // 1.
    if (ViewStyle() == vsReport || ViewStyle() == vsList) {
      // LVM_GETITEMRECT reads the wanted part of the row from the Left field, so LVIR_BOUNDS goes
      // in there. If the call fails, the step is 0 and no vertical scroll is sent.
      TRect row{LVIR_BOUNDS, 0, 0, 0};
      step = SendMessage(hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) != 0 ? row.Height() : 0;
    }
    if (step > 0) SendMessage(hwnd, LVM_SCROLL, 0, static_cast<LPARAM>(FSavedVertPos * step));
  }
  if (FSavedHorzPos > 0) SendMessage(hwnd, LVM_SCROLL, static_cast<WPARAM>(FSavedHorzPos), 0);
}

void TSkListView::Loaded() {
  TListView::Loaded();
  if (!HandleAllocated()) return;
  SendMessage(WindowHandle(), LVM_ENABLEGROUPVIEW, GroupView() ? 1 : 0, 0);
  UpdateGroups();
  // A window being made or recreated gets its rows from CreateWnd, so they are not built a second
  // time here.
  if (!Recreating() && FCreatingWnd == 0) RebuildRowsAndCounts(true);
}

void TSkListView::ReadState(TBuildReader& reader) {
  TListView::ReadState(reader);
  if (!FRecreateAfterRead) return;
  // The request is cleared before the window is recreated, so it is carried out at most once.
  FRecreateAfterRead = false;
  if (!Recreating()) RecreateWnd();
}

void TSkListView::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_NCPAINT:
      // The frame in FrameColor is painted by the view.
      if ((BorderStyle() != bsNone || BorderWidth() > 0) && frame_color_ != clNone &&
          !(show_horz_scroll_ && show_vert_scroll_)) {
        m.Result = 1;
        return;
      }
      break;
    case WM_MOUSEMOVE:
      if (open_owner_draw_ && ViewStyle() == vsReport) {
        const DWORD now = GetTickCount();
        // Moves within 50 ms of the last accepted one are dropped. The unsigned difference stays
        // right when the tick count wraps: 0x20 - 0xFFFFFFF0 is 0x30, or 48, so that move is
        // dropped.
        if (now - FLastMouseMoveTick <= 50) return;
        FLastMouseMoveTick = now;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // The control keeps the press until the button comes up: the mouse-down event fires now,
      // and the standard one after the control's loop is held back.
      const TPoint p = m.Pos();
      MouseDown(m.Msg == WM_LBUTTONDOWN ? mbLeft : mbRight, KeysToShiftState(m.WParam), p.X, p.Y);
      FMouseDownFired = 1;
      // This has to be set before the message is passed on, or the base class would fire the
      // mouse-down event a second time.
      SetControlStyle(ControlStyle() + csNoStdEvents);
      PassOnToControl(m);
      if (m.Msg == WM_LBUTTONDOWN && !LeftClickReported() && ControlStyle().Contains(csClickEvents)) {
        // No click: a release that reaches the view later makes none either.
        FClickEventsRemoved = 1;
        SetControlStyle(ControlStyle() - csClickEvents);
      }
      return;
    }
    case LVM_GETTOPINDEX:
    case LVM_GETCOUNTPERPAGE:
      if (FInCreateWindowHandle) {
        m.Result = 0;
        return;
      }
      break;
    default: break;
  }
  PassOnToControl(m);
}

// A standard exception from the control ends here for whatever message was passed. The three
// scroll queries and commands then answer 0; other messages keep the Result they had.
void TSkListView::PassOnToControl(TMessage& m) {
  try {
    TListView::DefaultHandler(m);
  } catch (const std::exception&) {
    if (m.Msg == LVM_SCROLL || m.Msg == LVM_GETTOPINDEX || m.Msg == LVM_GETCOUNTPERPAGE) m.Result = 0;
  }
}

void TSkListView::Notification(TComponent* component, TOperation operation) {
  // The image lists are let go when their component is removed, so the view keeps no pointer to a
  // destroyed one.
  if (operation == opRemove && component != nullptr) {
    if (component == sort_image_) SetSortImage(nullptr);
    if (component == icon_img_list_) SetIconImgList(nullptr);
  }
  TListView::Notification(component, operation);
}

void TSkListView::Invalidate() {
  TListView::Invalidate();
  // The header is a window of its own, so invalidating the view does not cover it.
  if (FHeaderHandle != nullptr) InvalidateRect(FHeaderHandle, nullptr, true);
}

void TSkListView::Repaint() {
  if (Streaming()) return;
  TListView::Repaint();
}

void TSkListView::SetBounds(int left, int top, int width, int height) {
  const int old_width = Width();
  TListView::SetBounds(left, top, width, height);
  // Width is read again after the base call, so the width really applied is compared. A change of
  // height alone adds no invalidation here.
  if (HandleAllocated() && Width() != old_width) Invalidate();
}

void TSkListView::SetFocus() {
  if (!CanFocus()) return;
  try {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form->HandleAllocated() && !IsIconic(form->WindowHandle())) TListView::SetFocus();
  } catch (const std::exception&) {
    // A view that cannot take the focus now simply does not.
  }
}

TRect TSkListView::FocusMarkRect() {
  TRect rows = TListView::FocusMarkRect();
  TRect within;
  GetClientRectWithoutBars(within);
  // The mark is cut to the part the own scroll bars leave free; without overlap, IntersectRect
  // makes it empty.
  IntersectRect(rows, rows, within);
  return rows;
}

void TSkListView::PostLayout() {
  if (HandleAllocated()) PostMessage(WindowHandle(), WM_LVDEFERRED, 0, 0);
}

void TSkListView::GetClientRectWithoutBars(TRect& rect) {
  rect = ClientRect();
  // Example: with a client width of 300 and an own vertical bar 17 wide, Right becomes 283.
  if (OwnBarShowing(sbVertical)) rect.Right -= OwnBarThickness(sbVertical);
  if (OwnBarShowing(sbHorizontal)) rect.Bottom -= OwnBarThickness(sbHorizontal);
}

void TSkListView::SetWindowStyleBit(bool on, DWORD bits, bool extended) {
  if (!HandleAllocated()) return;
  const HWND hwnd = WindowHandle();
  if (extended) {
    // The first value is the mask, so extended styles outside bits keep their state.
    SendMessage(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, bits, on ? bits : 0);
    return;
  }
  const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
  const LONG_PTR changed = on ? style | static_cast<LONG_PTR>(bits) : style & ~static_cast<LONG_PTR>(bits);
  if (changed != style) SetWindowLongPtr(hwnd, GWL_STYLE, changed);
}

int TSkListView::ReservedAutoSizeWidth() {
  if (!HandleAllocated()) return 0;
  const LONG_PTR style = GetWindowLongPtr(WindowHandle(), GWL_STYLE);
  if (!OwnBarShowing(sbVertical) && (style & static_cast<LONG_PTR>(WS_HSCROLL)) == 0) return 0;
  return std::max(OwnBarThickness(sbVertical), GetSystemMetrics(SM_CXVSCROLL));
}

UINT TSkListView::RowState(int row) {
  if (!HandleAllocated() || row < 0) return 0;
  // Only the low four state bits are asked for, so callers cannot test higher ones with the
  // result.
  return static_cast<UINT>(SendMessage(WindowHandle(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), 0xF));
}

void TSkListView::SetRowState(int row, UINT state, UINT mask) {
  // A negative row must not get through: LVM_SETITEMSTATE takes -1 as every row. For a valid row,
  // only the bits in mask change.
  if (!HandleAllocated() || row < 0) return;
  LVITEM record;
  record.state = state;
  record.stateMask = mask;
  SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&record));
}
