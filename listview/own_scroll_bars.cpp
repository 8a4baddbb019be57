// TSkListView: its own skinned scroll bars. The control keeps scrolling itself; the view hides
// the control's bars where they are not allowed, places its own bars along the right and bottom
// edges, copies the control's range, page and position into them after every change, and turns
// what the user does on them into thumb-track scroll messages to the control.
#include <algorithm>

#include "controls/sk_scroll_bar.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"

namespace {

// This is only the starting thickness; later placement reads the bar's current width or height.
constexpr int kOwnBarThickness = 16;

// A bar parented outside the view that keeps the plain place of a control beside it.
bool PlacedBesideView(const TSkScrollBar* bar) {
  // Only a bar with no alignment and the default anchors is moved along with the view; one that
  // has been docked or anchored otherwise keeps the place it was given.
  return bar->Align() == alNone && bar->Anchors() == TAnchors{akLeft, akTop};
}

// Whether the window's client area is still narrower or lower than its frame leaves room for: a
// native bar taken off just now while the window's frame is not being worked out already.
bool ClientLacksRoom(HWND hwnd) {
  TRect window;
  TRect client;
  if (!GetWindowRect(hwnd, &window) || !::GetClientRect(hwnd, &client)) return false;
  TPoint origin{0, 0};
  ::ClientToScreen(hwnd, &origin);
  // The left and top borders are taken to be as wide as the right and bottom ones. A window 200
  // wide with a border of 2 has room for 196, so a client width of 180 still contains a native
  // bar's strip.
  const int border_x = origin.X - window.Left;
  const int border_y = origin.Y - window.Top;
  return client.Width() < window.Width() - 2 * border_x || client.Height() < window.Height() - 2 * border_y;
}

// The height or width of the view's first row (0 without one).
int FirstRowExtent(TSkListView* view, bool height) {
  if (!view->HandleAllocated() || view->Items()->Count() == 0) return 0;
  // LVM_GETITEMRECT reads the wanted part of the item from the rectangle's left field, so
  // LVIR_BOUNDS has to be there before the call.
  TRect row{LVIR_BOUNDS, 0, 0, 0};
  if (SendMessage(view->WindowHandle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) == 0) return 0;
  return height ? row.Height() : row.Width();
}

}  // namespace

// Creates both bars hidden and with an empty range; UpdateOwnScrollBars later gives them their
// place and values. The handlers capture this view, so ReleaseOwnScrollBars must clear them before
// the view goes away.
void TSkListView::MakeOwnScrollBars() {
  for (TScrollBarKind kind : {sbVertical, sbHorizontal}) {
    auto* bar = MakeComponent<TSkScrollBar>(this);
    TComponentStyle style = bar->ComponentStyle();
    style += TComponentStyle{csSubComponent};
    bar->SetComponentStyle(style);
    bar->SetKind(kind);
    bar->SetParams(0, 0, 0, 1, true, false);
    bar->SetOption(kOptionAutoArrow, false);
    bar->SetOption(kOptionAutoSize, true);
    bar->SetOption(kOptionAutoHide, true);
    bar->SetDoubleBuffered(false);
    bar->SetVisible(false);
    if (kind == sbVertical) {
      bar->SetBounds(Width() - kOwnBarThickness, 0, kOwnBarThickness, Height());
      bar->SetOnScroll([this](TObject* sender, bool start, TIScrollCode code, TScrollMode mode, int change) {
        VertBarScroll(sender, start, code, mode, change);
      });
      FVertScrollBar = bar;
    } else {
      bar->SetBounds(0, Height() - kOwnBarThickness, Width(), kOwnBarThickness);
      bar->SetOnScroll([this](TObject* sender, bool start, TIScrollCode code, TScrollMode mode, int change) {
        HorzBarScroll(sender, start, code, mode, change);
      });
      FHorzScrollBar = bar;
    }
    bar->OnResize = [this](TObject* sender) { BarResize(sender); };
    // Parenting comes last, when the bar's field and handlers are set. A resize it causes ends in
    // UpdateOwnScrollBars, which returns as long as either bar pointer is null.
    bar->SetParent(this);
  }
}

// Null pointers afterwards make the update, sync and scroll methods return early, and a second
// call finds nothing to do.
void TSkListView::ReleaseOwnScrollBars() {
  // The bars go with the view's children; from now on they no longer reach back into it.
  for (TSkScrollBar* bar : {FVertScrollBar, FHorzScrollBar}) {
    if (bar == nullptr) continue;
    bar->SetOnScroll(nullptr);
    bar->OnResize = nullptr;
  }
  FVertScrollBar = nullptr;
  FHorzScrollBar = nullptr;
}

// A bar moved to another parent does not count even when visible, because it covers none of the
// client area that the sync and painting code reduces by a bar's thickness.
bool TSkListView::OwnBarShowing(TScrollBarKind kind) const {
  const TSkScrollBar* bar = OwnBar(kind);
  return bar != nullptr && bar->Parent() == this && bar->Visible();
}

// The result -1 means that no bar is showing, which keeps it apart from a bar standing at position
// 0.
int TSkListView::OwnBarPosition(TScrollBarKind kind) const {
  return OwnBarShowing(kind) ? OwnBar(kind)->Position() : -1;
}

// A hidden bar still reports its thickness, so callers have to ask OwnBarShowing before
// subtracting it.
int TSkListView::OwnBarThickness(TScrollBarKind kind) const {
  const TSkScrollBar* bar = OwnBar(kind);
  if (bar == nullptr) return 0;
  return kind == sbVertical ? bar->Width() : bar->Height();
}

TSkScrollBarImages* TSkListView::AllSkinVertScroll() const {
  return FVertScrollBar != nullptr ? FVertScrollBar->AllSkinImage() : nullptr;
}

void TSkListView::SetAllSkinVertScroll(TSkScrollBarImages* images) {
  if (FVertScrollBar != nullptr) FVertScrollBar->SetAllSkinImage(images);
}

TSkScrollBarImages* TSkListView::AllSkinHorzScroll() const {
  return FHorzScrollBar != nullptr ? FHorzScrollBar->AllSkinImage() : nullptr;
}

void TSkListView::SetAllSkinHorzScroll(TSkScrollBarImages* images) {
  if (FHorzScrollBar != nullptr) FHorzScrollBar->SetAllSkinImage(images);
}

// Both bar pointers must be set. The vertical bar takes the full height down to the bottom edge
// and the horizontal one stops short of it, so the corner belongs to the vertical bar: in a client
// area 400 wide with a bar of 16, the horizontal bar gets 384.
void TSkListView::PlaceOwnBar(TScrollBarKind kind, const TRect& client) {
  TSkScrollBar* bar = OwnBar(kind);
  if (kind == sbVertical) {
    if (bar->Parent() == this) {
      const int top = AllSkinHeader()->VertScrollBarCross() ? 0 : GetHeaderHeight();
      bar->SetBounds(client.Right - bar->Width(), top, bar->Width(), std::max(client.Bottom - top, 0));
    } else if (bar->Parent() != nullptr && PlacedBesideView(bar)) {
      bar->SetBounds(Left() + Width(), Top(), bar->Width(), Height());
    }
    return;
  }
  if (bar->Parent() == this) {
    const int width = OwnBarShowing(sbVertical) ? client.Right - FVertScrollBar->Width() : client.Right;
    bar->SetBounds(client.Left, client.Bottom - bar->Height(), std::max(width, 0), bar->Height());
  } else if (bar->Parent() != nullptr && PlacedBesideView(bar)) {
    bar->SetBounds(Left(), Top() + Height(), Width(), bar->Height());
  }
}

// Returns true only when a style bit was really removed, which tells the caller that the window
// frame may have to be worked out again.
bool TSkListView::StripNativeScrollStyles() {
  if (!HandleAllocated()) return false;
  const LONG_PTR style = GetWindowLongPtr(WindowHandle(), GWL_STYLE);
  DWORD strip = 0;
  if (!show_vert_scroll_ && (style & static_cast<LONG_PTR>(WS_VSCROLL)) != 0) strip |= WS_VSCROLL;
  if (!show_horz_scroll_ && (style & static_cast<LONG_PTR>(WS_HSCROLL)) != 0) strip |= WS_HSCROLL;
  if (strip == 0) return false;
  SetWindowStyleBit(false, strip, false);
  return true;
}

// Brings both bars in line with the control. Placing a bar can fire its resize handler, which
// leads back here through BarResize; FUpdatingBars stops that recursion.
void TSkListView::UpdateOwnScrollBars() {
  if (FVertScrollBar == nullptr || FHorzScrollBar == nullptr || !HandleAllocated() || FUpdatingBars) return;
  TValueScope<bool> updating(FUpdatingBars, true);
  TSkScrollBar* vert = FVertScrollBar;
  TSkScrollBar* horz = FHorzScrollBar;
  const TRect client = ClientRect();
  const bool live = !ControlState().Contains(csDestroyingHandle);
  if (live) PlaceOwnBar(sbVertical, client);
  // The native and the own bar of one direction exclude each other; the native one wins.
  if (show_horz_scroll_) show_custom_horz_scroll_ = false;
  if (show_vert_scroll_) show_custom_vert_scroll_ = false;
  if (show_custom_horz_scroll_) show_horz_scroll_ = false;
  if (show_custom_vert_scroll_) show_vert_scroll_ = false;
  // While the user drags the own vertical bar, FSyncingScroll is set and the bars are placed but
  // not refilled, so the control's answer does not change the bar being dragged.
  const bool following = live && !FSyncingScroll;
  const bool vert_was_visible = vert->Visible();
  if (!live) {
    vert->SetVisible(false);
    horz->SetVisible(false);
  } else if (following) {
    if (Items()->Count() == 0 || FDeletingAll) vert->SetVisible(false);
    // Each bar's size depends on whether the other shows. The horizontal one is therefore synced
    // first, because SyncVertBar subtracts its height, and again once the vertical one is settled.
    if (show_custom_horz_scroll_) SyncHorzBar(client.Right);
    SyncVertBar(client.Bottom);
    // The rows under the own vertical bar are covered: the control lets the columns scroll out
    // from under it, so the whole last column can be brought into view.
    const int cover = ViewStyle() == vsReport && OwnBarShowing(sbVertical) ? vert->Width() : 0;
    SendMessage(WindowHandle(), LVM_SETRIGHTCOVER, static_cast<WPARAM>(cover), 0);
    // The vertical bar may have come or gone, which changes the width the horizontal one has.
    if (show_custom_horz_scroll_) SyncHorzBar(client.Right);
  }
  // The horizontal bar is placed only after the sync, since its width depends on whether the
  // vertical bar ended up visible.
  if (live) PlaceOwnBar(sbHorizontal, client);
  const bool stripped = StripNativeScrollStyles();
  // SyncVertBar also does work for a native bar, so a bar that is not allowed is hidden after the
  // sync and not before it.
  if (!show_custom_horz_scroll_) horz->SetVisible(false);
  if (!show_custom_vert_scroll_) vert->SetVisible(false);
  if (stripped && ClientLacksRoom(WindowHandle())) {
    // The client area grows by the native bars just taken away.
    SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (Showing() && HandleAllocated()) {
    for (TSkScrollBar* bar : {vert, horz}) {
      if (bar->Parent() == this && bar->Visible() && !bar->Showing()) bar->HandleNeeded();
    }
  }
  // The header and column work below is needed only when the vertical bar appeared or vanished
  // during this call.
  if (!following || vert->Visible() == vert_was_visible) return;
  // The client width the columns share changed.
  AllSkinHeader()->ReplaceHeader();
  RedrawGroupRows(true, false);
  if (Recreating() || FLayoutLock != 0) return;
  // At design time the columns are updated at once. Otherwise the work is posted, and only while
  // no redraw block, scroll lock, window creation or column tracking is under way.
  if (ComponentState().Contains(csDesigning)) {
    UpdateColumnsNow();
  } else if (FNoRedrawCount == 0 && FScrollSyncLock == 0 && FCreatingWnd == 0 && FTrackColumn == -1) {
    PostMessage(WindowHandle(), WM_LVDEFERRED, 101, 0);
  }
}

// Fills the vertical bar in one of two units: rows in a plain report, pixels or the control's own
// range in the other views. A client_height of -1 means the current one; the header and a showing
// horizontal bar are taken off it.
void TSkListView::SyncVertBar(int client_height) {
  TSkScrollBar* bar = FVertScrollBar;
  if (bar == nullptr || !HandleAllocated()) return;
  const HWND hwnd = WindowHandle();
  if (client_height == -1) client_height = ClientHeight();
  client_height -= GetHeaderHeight();
  if (OwnBarShowing(sbHorizontal)) client_height -= FHorzScrollBar->Height();
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  const bool read = GetScrollInfo(hwnd, SB_VERT, &info);
  if (!read) info.nPage = 1;
  // A maximum or page of 0 counts as no native range, and the values are then derived from the
  // view itself.
  const bool native_range = read && info.nMax != 0 && info.nPage != 0;
  const int count = Items()->Count();
  bar->SetSmallChange(5);
  if (ViewStyle() != vsReport) {
    if (!show_custom_vert_scroll_) return;
    const TRect bounds = GetBoundingRect();
    int range = bounds.Bottom - bounds.Top - 1;
    // Content taller than the view takes the larger of the two ranges, other content the smaller.
    // With bounds 1000 high, a view of 400 and a native maximum of 950 the range ends at 999.
    range = bounds.Height() > client_height ? std::max(range, info.nMax) : std::min(range, info.nMax);
    // The bounds' top goes negative as the content moves up, so a top of -120 becomes position
    // 120.
    bar->SetParams(0, range, -bounds.Top, client_height, false, false);
    // An arrow click moves half a row but at least 10 pixels: 32 for a row 64 high, 10 for one 16
    // high.
    if (count > 0) bar->SetSmallChange(std::max(FirstRowExtent(this, true) / 2, 10));
  } else if (!GroupView() || OwnerData()) {
    int rows = 0;
    TRect client;
    // This branch does not return early when the own bar is off, because FTopIndex and the native
    // page below still have to be refreshed.
    if (::GetClientRect(hwnd, &client) && !FInCreateWindowHandle) {
      FTopIndex = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
      rows = static_cast<int>(SendMessage(hwnd, LVM_GETCOUNTPERPAGE, 0, 0));
    } else {
      FTopIndex = 0;
    }
    const int last = FDeletingAll ? 0 : count - 1;
    if (show_custom_vert_scroll_) {
      if (native_range) {
        bar->SetParams(info.nMin, last, info.nPos, static_cast<int>(info.nPage), false, false);
      } else {
        bar->SetParams(0, std::max(last, 0), FTopIndex, rows, false, false);
      }
    }
    // The control counts its page without knowing about the own horizontal bar. With 300 pixels
    // below the header, a bar of 16 and rows of 20, it counts 15 rows, while 284 / 20 gives 14.
    if ((show_vert_scroll_ || OwnBarShowing(sbHorizontal)) && bar->PageSize() > 1) {
      TRect first;
      GetCellRect(drBounds, 0, 0, first);
      if (first.Height() > 0) {
        // Rows hidden under the own horizontal bar do not count as shown.
        rows = client_height / first.Height();
        if (rows != static_cast<int>(info.nPage)) SetScrollPage(hwnd, SB_VERT, rows, bar->Max(), false);
        if (show_custom_vert_scroll_) bar->SetPageSize(rows);
      }
    }
    bar->SetSmallChange(1);
  } else {
    if (!show_custom_vert_scroll_) return;
    if (native_range) {
      bar->SetParams(info.nMin, info.nMax, info.nPos, static_cast<int>(info.nPage), false, false);
    } else {
      // A range of 0 to client_height - 1 with a page of client_height is exactly one page, so
      // there is nothing to scroll.
      bar->SetParams(0, client_height - 1, info.nPos, client_height, false, false);
    }
    if (count > 0) bar->SetSmallChange(std::max(FirstRowExtent(this, true) / 2, 10));
  }
  // Read last, after SetParams and SetPageSize have settled the page, so that a page click moves
  // by what is really shown.
  bar->SetLargeChange(bar->PageSize());
}

// Works in pixels in every view style. A client_width of -1 means the current one, and a showing
// vertical bar is taken off it.
void TSkListView::SyncHorzBar(int client_width) {
  TSkScrollBar* bar = FHorzScrollBar;
  if (bar == nullptr || !HandleAllocated()) return;
  const HWND hwnd = WindowHandle();
  if (client_width == -1) client_width = ClientWidth();
  if (OwnBarShowing(sbVertical)) client_width -= FVertScrollBar->Width();
  bar->SetSmallChange(5);
  if (ViewStyle() == vsReport) {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    const bool read = GetScrollInfo(hwnd, SB_HORZ, &info);
    if (!read) info.nPage = 1;
    if (read && info.nMax != 0 && info.nPage != 0) {
      int max = info.nMax;
      if (max >= static_cast<int>(info.nPage)) {
        // Nothing lies beyond the last column.
        int right = GetHeaderRight();
        if (right <= 0) right = client_width;
        // The maximum is the last pixel and not the width: with the header ending at 900 and a
        // native maximum of 915, it becomes 899.
        if (right > 0) max = std::min(max, right - 1);
      }
      bar->SetParams(info.nMin, max, info.nPos, static_cast<int>(info.nPage), false, false);
    } else {
      const int right = GetHeaderRight();
      // Without a native range the header gives it: columns ending at 500 in a width of 384 make a
      // range of 0 to 499 with a page of 384.
      bar->SetParams(0, (right > 0 ? right : client_width) - 1, GetScrollPos(hwnd, SB_HORZ), client_width, false,
                     false);
    }
    // A view no taller than its header has no room for the bar.
    TRect header;
    GetHeaderClientRect(header);
    // A header ending at 24 in a view 40 high leaves exactly the 16 pixels of the bar and no row,
    // so the bar is hidden.
    if (!header.IsEmpty() && header.Bottom >= ClientHeight() - bar->Height()) bar->SetVisible(false);
  } else {
    const TRect bounds = GetBoundingRect();
    bar->SetParams(0, bounds.Width() - 1, -bounds.Left, client_width, false, false);
    if (Items()->Count() > 0) bar->SetSmallChange(std::max(FirstRowExtent(this, false) / 2, 10));
  }
  bar->SetLargeChange(bar->PageSize());
}

// The arguments are ignored: whatever the user did, the bar's position already holds the result,
// and it is sent to the control as a thumb-track. FTopIndex is read before and after, so that each
// ScrollHook call sees the current top row.
void TSkListView::VertBarScroll(TObject*, bool, TIScrollCode, TScrollMode, int) {
  if (!HandleAllocated() || FVertScrollBar == nullptr) return;
  const HWND hwnd = WindowHandle();
  auto read_top = [this, hwnd] {
    const int top = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
    // An empty list answers top index 0, which is not below the count of 0, so -1 is stored.
    return top < Items()->Count() ? top : -1;
  };
  FTopIndex = read_top();
  {
    TValueScope<bool> syncing(FSyncingScroll, true);
    TValueScope<bool> tracking(FOwnBarTracking, true);
    ScrollHook();
    // The message has only 16 bits for the position: 70000 would arrive as 4464. The full value is
    // therefore stored before sending.
    FVertTrackPos = FVertScrollBar->Position();
    SendMessage(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, FVertTrackPos & 0xFFFF), 0);
  }
  // Handling the scroll message may have destroyed the window.
  if (!HandleAllocated()) return;
  FTopIndex = read_top();
  ScrollHook();
}

void TSkListView::HorzBarScroll(TObject*, bool, TIScrollCode, TScrollMode, int) {
  // Editors are closed even when the checks below then refuse the scroll.
  HideInplaceEditors();
  if (show_horz_scroll_ || FHorzScrollBar == nullptr || !FHorzScrollBar->Visible()) return;
  ScrollHorzTo(FHorzScrollBar->Position());
}

void TSkListView::BarResize(TObject* sender) {
  // Resizes made by UpdateOwnScrollBars itself are ignored here, as it is already placing the
  // bars.
  if (FUpdatingBars || FLifeState != 0) return;
  UpdateOwnScrollBars();
  if (sender == FVertScrollBar) AllSkinHeader()->ReplaceHeader();
}
