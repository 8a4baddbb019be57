// TSkListView: its own scroll commands, which move the control and the own scroll bars together,
// the wheel when nobody else took it, and the navigation keys that the view answers itself.
#include <algorithm>
#include <cmath>

#include "controls/sk_scroll_bar.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"

namespace {

// The native bar's maximum (0 without a range).
int NativeMax(HWND hwnd, int bar) {
  int min = 0;
  int max = 0;
  return GetScrollRange(hwnd, bar, &min, &max) ? max : 0;
}

}  // namespace

TSkScrollBar* TSkListView::OwnBar(TScrollBarKind kind) const {
  // Hands the pointer out without asking whether the bar shows; ScrollEnd and WheelScroll ask
  // OwnBarShowing first.
  return kind == sbVertical ? FVertScrollBar : FHorzScrollBar;
}

int TSkListView::ScrollEnd(TScrollBarKind kind) {
  if (OwnBarShowing(kind)) return OwnBar(kind)->Max();
  return NativeMax(WindowHandle(), kind == sbVertical ? SB_VERT : SB_HORZ);
}

int TSkListView::ScrollCurrent(TScrollBarKind kind) {
  // Reads the same bar that ScrollEnd would, so positions and ends are in the same units.
  if (OwnBarShowing(kind)) return OwnBarPosition(kind);
  return GetScrollPos(WindowHandle(), kind == sbVertical ? SB_VERT : SB_HORZ);
}

// An absolute position of -2 means the end, and other negative ones mean the start. A relative
// position is a step from ScrollCurrent, and a step of 0 leaves that direction alone. Both
// directions are first turned into absolute positions and then sent to the control as thumb
// tracking.
void TSkListView::ScrollTo(int horz_pos, int vert_pos, bool vert_in_pixels, bool horz_absolute, bool vert_absolute) {
  if (!HandleAllocated()) return;
  const HWND hwnd = WindowHandle();
  if (horz_absolute) horz_pos = horz_pos == -2 ? ScrollEnd(sbHorizontal) : std::max(horz_pos, 0);
  if (vert_absolute) {
    if (vert_pos == -2) {
      vert_pos = ScrollEnd(sbVertical);
      // The end is already a bar position; dividing it by the row height below would land far too
      // early.
      vert_in_pixels = false;
    } else {
      vert_pos = std::max(vert_pos, 0);
    }
  }
  const bool horizontal = horz_absolute || horz_pos != 0;
  const bool vertical = vert_absolute || vert_pos != 0;
  // The report view scrolls vertically by rows, so pixels are turned into the nearest number of
  // rows: 50 pixels at a row height of 17 give 3. Without rows, or with groups in a view that
  // holds its own items, the number stays as it came.
  if (vertical && vert_in_pixels && ViewStyle() == vsReport && (!GroupView() || OwnerData()) &&
      Items()->Count() > 0) {
    // The message reads from Left which rectangle is wanted, then overwrites the whole structure
    // with the answer.
    TRect first{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessage(hwnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) != 0 && first.Height() > 0) {
      vert_pos = static_cast<int>(std::lround(static_cast<double>(vert_pos) / first.Height()));
    }
  }
  // A relative step before the start stops there (the message's 16 bits would wrap it to the end).
  if (horizontal && !horz_absolute) horz_pos = std::max(horz_pos + ScrollCurrent(sbHorizontal), 0);
  // From position 2 a step of -5 gives 0, not -3.
  if (vertical && !vert_absolute) vert_pos = std::max(vert_pos + ScrollCurrent(sbVertical), 0);
  // Both flags stay set through the messages and both ScrollHook calls, and get their old values
  // back on return or on an exception.
  TValueScope<bool> syncing(FSyncingScroll, true);
  TValueScope<bool> tracking(FOwnBarTracking, true);
  ScrollHook();
  if (vertical) {
    // The message has room for only 16 bits, so 70000 travels as 4464. The whole number is stored
    // before sending, so that it is in place while the message is handled.
    FVertTrackPos = vert_pos;
    SendMessage(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, vert_pos & 0xFFFF), 0);
    if (OwnBarShowing(sbVertical)) FVertScrollBar->UpdatePosition(vert_pos, true);
  }
  if (horizontal) {
    FHorzTrackPos = horz_pos;
    SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, horz_pos & 0xFFFF), 0);
    if (OwnBarShowing(sbHorizontal)) FHorzScrollBar->UpdatePosition(horz_pos, true);
  }
  ScrollHook();
}

// Takes an absolute position as it is: unlike ScrollTo it neither clamps it, nor calls ScrollHook,
// nor updates the own bar itself.
void TSkListView::ScrollHorzTo(int pos) {
  if (!HandleAllocated()) return;
  TValueScope<bool> syncing(FSyncingScroll, true);
  TValueScope<bool> tracking(FOwnBarTracking, true);
  FHorzTrackPos = pos;
  SendMessage(WindowHandle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos & 0xFFFF), 0);
}

void TSkListView::ScrollPixels(int dx, int dy) {
  if (!HandleAllocated()) return;
  try {
    // The amounts are relative and signed; the casts keep the sign for the control.
    SendMessage(WindowHandle(), LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
  } catch (const std::exception&) {
    // A scroll the control cannot do is none.
  }
}

bool TSkListView::VertScrollCommand(WPARAM code) {
  // Only the low word holds the command. False tells the caller that nothing was done, as for page
  // steps and thumb moves.
  switch (LOWORD(code)) {
    case SB_LINEUP: ScrollTo(0, -1, false, false, false); return true;
    case SB_LINEDOWN: ScrollTo(0, 1, false, false, false); return true;
    case SB_TOP: ScrollTo(0, 0, false, false, true); return true;
    case SB_BOTTOM: ScrollTo(0, -2, false, false, true); return true;
    default: return false;
  }
}

bool TSkListView::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  if (TListView::DoMouseWheel(shift, wheel_delta, mouse_pos)) return true;
  bool handled = false;
  WheelScroll(this, shift, wheel_delta, mouse_pos, handled);
  return handled;
}

void TSkListView::WheelScroll(TObject*, TShiftState, int wheel_delta, TPoint, bool& handled) {
  // Comes before the checks, so the editors close even when the wheel then moves nothing.
  HideInplaceEditors();
  // The wheel scrolls the view under the pointer; the keyboard stays where the user left it.
  if (Items()->Count() == 0 || wheel_delta == 0) return;
  // Only the direction of the wheel counts, not how far it turned.
  const int sign = wheel_delta > 0 ? 1 : -1;
  TScrollBarKind kind = sbVertical;
  int steps = 3;
  // The vertical bar comes first; the horizontal one takes the wheel only when no vertical own bar
  // shows. With neither, `handled` stays as the caller set it.
  if (!OwnBarShowing(sbVertical)) {
    if (!OwnBarShowing(sbHorizontal)) return;
    kind = sbHorizontal;
    steps = 2;
  }
  TSkScrollBar* bar = OwnBar(kind);
  const int before = bar->Position();
  // Turning the wheel up gives a negative step: with a small change of 1 the vertical bar goes 3
  // back. ScrollBy takes the direction and the size apart.
  const int delta = -steps * bar->SmallChange() * sign;
  bar->ScrollBy(delta < 0 ? smDec : smAdd, true, delta < 0 ? -delta : delta,
                static_cast<TIScrollCode>((delta < 0 ? SB_LINEUP : SB_LINEDOWN) | 16));
  // A bar already at its end does not move, and the wheel then counts as not handled.
  handled = bar->Position() != before;
}

void TSkListView::ViewKeyDown(TMessage& m) {
  const HWND hwnd = HandleAllocated() ? WindowHandle() : nullptr;
  // Stored before the key acts and again after the control has handled it, so FTopIndex follows
  // the scrolling.
  if (hwnd != nullptr) FTopIndex = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
  const WPARAM key = m.WParam;
  TkListItems* items = Items();
  const int count = items->Count();
  // Space on the focused row is a click on its check box, with the same events, so whoever
  // counts the checked rows hears of it (the control's own toggle would tell only the row).
  if (hwnd != nullptr && key == VK_SPACE && CheckBoxes() && GetKeyState(VK_CONTROL) >= 0) {
    // Without a focused row nothing is clicked, yet the key is still used up. Ctrl+Space does not
    // come here and goes on to the control.
    if (TListItem* focused = ItemFocused(); focused != nullptr) {
      ClickItemCheckBox(true, focused, TPoint{}, kCheckBoxKnownHit);
    }
    m.Result = 0;
    return;
  }
  // The selection is looked up only for the keys that need it: it costs a fetch of the row.
  if (hwnd != nullptr && (key == VK_END || key == VK_HOME) && count > 0 && ViewStyle() == vsReport &&
      (!GroupView() || OwnerData()) && Selected() != nullptr) {
    if (key == VK_END) {
      // Cleared first, so that the last row ends up as the only selected one even with multiple
      // selection.
      ClearSelection();
      TListItem* last = items->Item(count - 1);
      last->SetSelected(true);
      last->SetFocused(true);
      ScrollTo(0, -2, false, false, true);
    } else {
      // Home passes over group rows, but looks no further than one page: with rows 0 and 1 as
      // groups the target is row 2.
      const int per_page = static_cast<int>(SendMessage(hwnd, LVM_GETCOUNTPERPAGE, 0, 0));
      int target = 0;
      while (target < count && target < per_page && IsGroupItem(items->Item(target))) ++target;
      // When all rows are groups there is nothing to select: the selection stays and the view only
      // scrolls up.
      const bool only_groups = target >= count;
      if (!(only_groups && count <= per_page)) {
        if (target >= count) target = count - 1;
        ClearSelection();
        TListItem* first = items->Item(target);
        first->SetSelected(true);
        first->SetFocused(true);
      }
      // Goes to the very top, not to the target, so that group rows above it come into view too.
      ScrollTo(0, 0, false, false, true);
    }
    m.Result = 0;
    return;
  }
  TListView::Dispatch(m);
  // Handling the key can run event handlers that destroy the window, so it is checked again before
  // more messages go to it.
  if (hwnd == nullptr || !HandleAllocated()) return;
  FTopIndex = static_cast<int>(SendMessage(hwnd, LVM_GETTOPINDEX, 0, 0));
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
      // The control moved its native position by itself; the own bar is brought level only when
      // the two differ.
      if (OwnBarShowing(sbVertical) && GetScrollPos(hwnd, SB_VERT) != OwnBarPosition(sbVertical)) {
        FVertScrollBar->UpdatePosition(GetScrollPos(hwnd, SB_VERT), true);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (OwnBarShowing(sbHorizontal) && GetScrollPos(hwnd, SB_HORZ) != OwnBarPosition(sbHorizontal)) {
        FHorzScrollBar->UpdatePosition(GetScrollPos(hwnd, SB_HORZ), true);
      }
      break;
    default: break;
  }
}
