// TSkListView: the column header's window procedure, taken over from the control's header when
// it is made: hot and pressed sections, the check-all box in the first section and the sort
// toggle; and the header's notifications about divider drags (fixed widths and the columns'
// limits).
#include <algorithm>

#include "controls/sk_scroll_bar.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/component_dump.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/header_messages.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"

namespace {

// The view's form text holds every record it shows: only a debug build hands it to the
// clipboard on the header gesture (Shift+Alt+middle double click on the first section).
#ifdef NDEBUG
constexpr bool kHeaderCopiesFormText = false;
#else
constexpr bool kHeaderCopiesFormText = true;
#endif

}  // namespace

bool DragFullWindows = false;

// The guards make repeated calls harmless: the header already hooked is left alone, and another
// one first gives the old header its procedure back. Subclassing the same header twice would store
// our own procedure in FHeaderDefWndProc, and every message passed on would come straight back
// here.
void TSkListView::HookHeader(HWND header) {
  if (header == nullptr) return;
  if (FHeaderHandle != nullptr && FHeaderHandle != header) UnhookHeader();
  if (FHeaderHandle != nullptr) return;
  FHeaderHandle = header;
  FHeaderDefWndProc = ::SetWindowProc(header, FHeaderWndProcInstance);
}

void TSkListView::UnhookHeader() {
  // The header may already be destroyed, so its procedure is put back only while the window
  // exists. The fields are cleared either way, and HookHeader can then start afresh.
  if (FHeaderHandle != nullptr && FHeaderDefWndProc && IsWindow(FHeaderHandle)) {
    ::SetWindowProc(FHeaderHandle, FHeaderDefWndProc);
  }
  FHeaderHandle = nullptr;
  FHeaderDefWndProc = nullptr;
}

// Returns true when the notification is answered here with result 1, which refuses the drag or
// width change; the callers then skip the inherited handler. On false the message goes on,
// possibly with a corrected cxy.
bool TSkListView::HeaderTrackNotify(TMessage& m) {
  auto& nm = *reinterpret_cast<NMHEADER*>(m.LParam);
  const int code = nm.hdr.code;
  if (code == HDN_BEGINTRACKA || code == HDN_BEGINTRACKW) {
    int full_drag = 0;
    // A failed query counts as no full-window drag. The setting is read at each drag start, so a
    // change takes effect with the next drag.
    DragFullWindows = SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full_drag, 0) && full_drag != 0;
    FHeaderTracking = true;
    if (HandleAllocated()) InvalidateRect(WindowHandle(), nullptr, false);
  }
  const bool sizing = code == HDN_TRACKA || code == HDN_TRACKW || code == HDN_BEGINTRACKA ||
                      code == HDN_BEGINTRACKW || code == HDN_ITEMCHANGINGW;
  if (!sizing || nm.iItem < 0 || nm.iItem >= Columns()->Count() || nm.pitem == nullptr) return false;
  TkListColumn* column = Column(nm.iItem);
  // In the designer a fixed column can still be dragged.
  if (column->FixedWidth() && !ComponentState().Contains(csDesigning)) {
    m.Result = 1;
    Invalidate();
    return true;
  }
  bool clamped = false;
  // The maximum is applied before the minimum, so the minimum wins if the two conflict: with a
  // maximum of 100 and a minimum of 120, a width of 150 becomes 100 and then 120. A limit of 0
  // means no limit.
  if (column->MaxWidth() > 0 && nm.pitem->cxy > column->MaxWidth()) {
    nm.pitem->cxy = column->MaxWidth();
    clamped = true;
  }
  if (column->MinWidth() > 0 && nm.pitem->cxy < column->MinWidth()) {
    nm.pitem->cxy = column->MinWidth();
    clamped = true;
  }
  // A plain width change goes on with the corrected value in the structure. Answering 1 there
  // would refuse the change and leave the column at its old width.
  if (clamped && code != HDN_ITEMCHANGINGW) {
    m.Result = 1;
    Invalidate();
    return true;
  }
  if (FHeaderTracking) FTrackColumn = nm.iItem;
  return false;
}

void TSkListView::WidthChangingNotify(TMessage& m) {
  auto& nm = *reinterpret_cast<NMHEADER*>(m.LParam);
  // cxy holds a width only when the mask says so. Other item changes skip the limits.
  if (nm.pitem == nullptr || (nm.pitem->mask & HDI_WIDTH) == 0) {
    TListView::WMNotify(m);
    return;
  }
  if (HeaderTrackNotify(m)) return;
  TListView::WMNotify(m);
  // Without full-window drags the columns follow at the end of the drag.
  if (FHeaderTracking && !DragFullWindows) return;
  FollowHeaderWidth(m);
}

void TSkListView::EndTrackNotify(TMessage& m) {
  // Cleared before FollowHeaderWidth runs, because SyncHorzRangeToHeader treats a drag still in
  // progress differently at the right end.
  FHeaderTracking = false;
  if (Columns()->Count() > 0 && FAutoSizeLock == 0) {
    // The first column takes its place again after the drag, without auto-sizing meanwhile.
    {
      // The lock covers only UpdateColumn. Were it still held at FollowHeaderWidth below, a report
      // view would take the early return there and its scroll range would not be synchronised.
      TValueScope<int> lock(FAutoSizeLock, FAutoSizeLock + 1);
      UpdateColumn(0);
    }
    if (OwnBarShowing(sbVertical)) FVertScrollBar->Invalidate();
  }
  FTrackColumn = -1;
  FollowHeaderWidth(m);
}

void TSkListView::WMNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  // The test for a null FHeaderHandle matters while no header is hooked: a notification with a
  // null sender would otherwise compare equal and be treated as the header's.
  if (header == nullptr || header->hwndFrom != FHeaderHandle || FHeaderHandle == nullptr) {
    TListView::WMNotify(m);
    if (header != nullptr) CellTipNotify(m);
    return;
  }
  const int code = header->code;
  if (code == HDN_ITEMCHANGINGW) {
    WidthChangingNotify(m);
  } else if (!HeaderTrackNotify(m)) {
    // The inherited handler sees the end of the drag first, and EndTrackNotify then works on the
    // state it leaves.
    TListView::WMNotify(m);
    if (code == HDN_ENDTRACKA || code == HDN_ENDTRACKW) EndTrackNotify(m);
  }
}

void TSkListView::FollowHeaderWidth(TMessage& m) {
  if (FAutoSizeLock > 0 && ViewStyle() == vsReport) {
    TListView::WMNotify(m);
    return;
  }
  if (FCreatingWnd == 0 && !ComponentState().Contains(csLoading) && HandleAllocated()) {
    SyncHorzRangeToHeader(m);
  }
  if (open_owner_draw_ && HandleAllocated()) InvalidateRect(WindowHandle(), nullptr, false);
}

bool TSkListView::HorzBarVisible() {
  // Two kinds of bar can show: the window's own, read from its style bits, or the one the control
  // draws itself.
  if (show_horz_scroll_) {
    return HandleAllocated() && (GetWindowLongPtr(WindowHandle(), GWL_STYLE) & static_cast<LONG_PTR>(WS_HSCROLL)) != 0;
  }
  return OwnBarShowing(sbHorizontal);
}

void TSkListView::SyncHorzRangeToHeader(TMessage& m) {
  if (!show_custom_horz_scroll_) {
    if (OwnBarShowing(sbHorizontal)) UpdateOwnScrollBars();
    return;
  }
  const HWND hwnd = WindowHandle();
  TRect client;
  GetClientRectWithoutBars(client);
  // The range is inclusive and starts at 0. With the header's right edge at 500 and a client width
  // of 300, max is 499 and the last position is 200, since 200 + 300 - 1 = 499; that is the right
  // end tested below.
  const int max = GetHeaderRight() - 1;
  const int page = client.Width();
  const int pos = SetScrollPage(hwnd, SB_HORZ, page, max, !OwnBarShowing(sbHorizontal));
  // A drag at the right end keeps the columns where the control puts them.
  if (FHeaderTracking && pos > 0 && pos + page - 1 >= max) TListView::WMNotify(m);
  // Visibility is compared around the update because a bar that appears or goes changes the client
  // area, and the control then gets the notification once more.
  const bool before = HorzBarVisible();
  UpdateOwnScrollBars();
  if (!HandleAllocated()) return;
  const bool after = HorzBarVisible();
  if (!before && after) {
    TListView::WMNotify(m);
  } else if (before && !after) {
    // The bar that went takes the drag with it.
    FHeaderTracking = false;
    TListView::WMNotify(m);
  }
}

void TSkListView::HeaderSortToggle(TPoint p) {
  FHeaderMouseDown = false;
  TRect section;
  const int hit = HeaderSectionAt(p, section);
  // A click counts only if the release hits the section that was pressed, outside the check-all
  // box. The test for -1 comes first because a press and a release both off the sections would
  // match and hand Column an index of -1.
  if (FHeaderDownIndex == -1 || FHeaderDownIndex != hit || FHeaderCheckRect.Contains(p)) return;
  TkListColumn* old = FSortColumn;
  TkListColumn* clicked = Column(hit);
  const bool sorts = ColumnClick() && clicked->AutoClickSort();
  if (sorts) {
    FSortColumn = clicked;
    sort_column_index_ = hit;
  } else {
    // A click on a column that does not sort also ends the current sort mark.
    FSortColumn = nullptr;
    FHeaderDownIndex = -1;
    old = nullptr;
  }
  if (old != nullptr && IsSortColumnValid(old)) {
    TRect old_rect;
    GetHeaderSectionRect(old->Index(), old_rect);
    DrawHeaderSectionNormal(old_rect, old->Index(), ColumnClick());
  }
  // The direction flips with each sorting click, also when the column changes: after an ascending
  // sort on one column, the first click on another gives descending.
  if (sorts) FSortState = FSortState == ssAsc ? ssDesc : ssAsc;
  DrawHeaderSectionHot(section, hit);
  InvalidateRect(FHeaderHandle, nullptr, false);
  UpdateWindow(FHeaderHandle);
}

void TSkListView::HeaderCheckAllToggle() {
  SetCheckAll(!CheckAll());
  FHeaderCheckDown = false;
  InvalidateRect(FHeaderHandle, &FHeaderCheckRect, true);
  // Read back after the change, so that items, hidden items and the event below all get the state
  // the view really holds.
  const bool checked = CheckAll();
  TkListItems* items = Items();
  items->BeginUpdate(0);
  FPropagatingGroupCheck = true;
  {
    // Runs on an exception too. HeaderWndProc catches those, and without this the flag would stay
    // set and the items would remain in their update.
    TScopeExit done([this, items] {
      FPropagatingGroupCheck = false;
      items->EndUpdate();
    });
    for (int i = 0; i < items->StoredCount(); ++i) SetItemChecked(items->StoreItem(i), checked);
    TkListGroups* groups = Groups();
    for (int g = 0; g < groups->Count(); ++g) {
      for (TkListItem* hidden : groups->Items(g)->HiddenItems.List()) {
        // Hidden members of collapsed groups keep their state in SavedChecked. Those already in
        // the wanted state are skipped, or UpdateCheckedCounts would count them twice.
        if (hidden->SavedChecked == checked) continue;
        hidden->SavedChecked = checked;
        UpdateCheckedCounts(hidden, checked, false);
      }
    }
  }
  if (OnCheckBoxClick) OnCheckBoxClick(this, checked);
}

void TSkListView::HeaderWndProc(TMessage& m) {
  // Handle and procedure are copied because a message may unhook or destroy the header while it is
  // handled, which clears both fields; pass() must still reach the right window.
  const HWND header = FHeaderHandle;
  const WNDPROC previous = FHeaderDefWndProc;
  const auto pass = [&] { m.Result = CallWindowProc(previous, header, m.Msg, m.WParam, m.LParam); };
  try {
    if (Columns()->Count() == 0) {
      pass();
      return;
    }
    const TPoint p{static_cast<int>(LOWORD(m.LParam)), static_cast<int>(HIWORD(m.LParam))};
    TRect section;
    switch (m.Msg) {
      case WM_TIMER: pass(); return;
      case WM_LBUTTONDBLCLK:
        // A double click acts as a second press.
        FHeaderDownIndex = HeaderSectionAt(p, section);
        if (FHeaderDownIndex >= 0) {
          FHeaderMouseDown = true;
          // pass() sends m.Msg, so the control gets a press as well, and each of two quick clicks
          // can toggle the sort.
          m.Msg = WM_LBUTTONDOWN;
        }
        break;
      case WM_MBUTTONDBLCLK:
        // The key state must match exactly: holding Ctrl as well, for example, prevents the copy.
        if (kHeaderCopiesFormText && HeaderSectionAt(p, section) == 0 && KeysToShiftState(m.WParam) == TShiftState{ssShift, ssAlt, ssMiddle}) {
          CopyToClipboardAsText();
        }
        pass();
        return;
      default: break;
    }
    switch (m.Msg) {
      case WM_PAINT: {
        const bool hot_only = FHeaderDownIndex == -1 && !FHeaderMouseDown && FHeaderHotIndex >= 0;
        if (!hot_only && !FHeaderCheckRect.Contains(p)) {
          PaintHeader(m.WParam);
          if (FHeaderHotIndex >= 0) {
            GetHeaderSectionRect(FHeaderHotIndex, section);
            DrawHeaderSectionHot(section, FHeaderHotIndex);
          }
        }
        // Whatever was painted, the update region is done with: the header is not asked again.
        if (m.WParam == 0 && IsWindow(header)) ValidateRect(header, nullptr);
        m.Result = 0;
        return;
      }
      case WM_ERASEBKGND: m.Result = 1; return;
      case WM_WINDOWPOSCHANGING: {
        // The control adjusts the position first; the width is then overridden.
        pass();
        auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
        if (pos == nullptr || (pos->flags & SWP_NOSIZE) != 0) return;
        const int client_width = ClientWidth();
        if (AllSkinHeader()->VertScrollBarCross() && OwnBarShowing(sbVertical)) {
          // The header ends where the vertical bar begins. With a client width of 400, a bar of 17
          // and the header scrolled to x = -50, cx is 400 + 50 - 17 = 433, so its right edge lies
          // at 383.
          pos->cx = client_width - pos->x - OwnBarThickness(sbVertical);
        } else if (!AllSkinHeader()->VertScrollBarCross() && pos->x + pos->cx < client_width && !ShowVertScroll()) {
          pos->cx = client_width - pos->x;
        }
        return;
      }
      case WM_NCDESTROY:
        // Passed on before the fields are cleared, so the control can finish its own cleanup;
        // afterwards UnhookHeader finds nothing to restore.
        pass();
        FHeaderHandle = nullptr;
        FHeaderDefWndProc = nullptr;
        return;
      case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = header;
        TrackMouseEvent(&track);
        pass();
        if (FHeaderTracking) return;
        const int hit = HeaderSectionAt(p, section);
        const bool pressed = FHeaderDownIndex != -1 || FHeaderMouseDown;
        if (hit >= 0 && !pressed) {
          if (hit != FHeaderHotIndex) {
            // The previous hot section goes back to normal with whatever else waits to be painted.
            FHeaderHotIndex = -1;
            PaintHeader(0);
            DrawHeaderSectionHot(section, hit);
            FHeaderHotIndex = hit;
          }
        } else if (hit >= 0 && hit == FHeaderDownIndex && hit == FHeaderHotIndex) {
          if (!FHeaderCheckRect.Contains(p)) DrawHeaderSectionHot(section, hit);
        } else if (FHeaderHotIndex != -1 || pressed) {
          // Moving off the pressed section drops the press for good: coming back and releasing
          // there sorts nothing.
          FHeaderHotIndex = -1;
          FHeaderMouseDown = false;
          FHeaderDownIndex = -1;
          PaintHeader(0);
        }
        return;
      }
      case WM_LBUTTONDOWN:
        HideInplaceEditors();
        FHeaderDownIndex = HeaderSectionAt(p, section);
        if (FHeaderDownIndex >= 0) {
          FHeaderMouseDown = true;
          if (!FHeaderCheckRect.Contains(p)) DrawHeaderSectionHot(section, FHeaderDownIndex);
        }
        if (FHeaderCheckRect.Contains(p) && check_box_on_column_header_) {
          // The control never sees a press on the check-all box.
          m.Msg = WM_NULL;
          FHeaderCheckDown = true;
        }
        pass();
        return;
      case WM_LBUTTONUP: {
        HeaderSortToggle(p);
        // HeaderSortToggle ignores releases inside the box, so one click never both sorts and
        // checks. The press must have begun in the box too.
        if (FHeaderCheckRect.Contains(p) && FHeaderCheckDown && check_box_on_column_header_) HeaderCheckAllToggle();
        pass();
        return;
      }
      case WM_MOUSELEAVE:
        pass();
        FHeaderHotIndex = -1;
        FHeaderDownIndex = -1;
        FHeaderMouseDown = false;
        PaintHeader(1);
        return;
      default: pass(); return;
    }
  } catch (const std::exception&) {
    // An exception must not leave a window procedure, because its caller is the system.
    Application().HandleException(this);
  }
}

void TSkListView::CopyToClipboardAsText() {
  Clipboard().SetAsText(FormatComponentDump(CollectComponentDump(this)));
}
