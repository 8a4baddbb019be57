// TSkListView: the mouse buttons. The control still selects, focuses and runs its own button
// loop; the view decides first whether a press belongs to an item check box, a group row's
// expand button, a group row or an active cell, and lets the control see only the presses meant
// for selection.
#include "listview/list_item.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/window.h"

namespace {

// Control style flags taken away for the length of one handling and given back after it.
class TStyleScope {
 public:
  // had_ is noted even when `remove` is false; the scope then still gives the flag back if the
  // handling inside took it away. A flag that was not set at the start is left as the handling
  // leaves it.
  TStyleScope(TControl* control, TControlStyleFlag flag, bool remove) : control_(control), flag_(flag) {
    TControlStyle style = control->ControlStyle();
    had_ = style.Contains(flag);
    if (remove && had_) control->SetControlStyle(style - flag);
  }
  ~TStyleScope() {
    TControlStyle style = control_->ControlStyle();
    // The flag is added to the style as it is now, not to a saved copy, so other flags changed in
    // the meantime keep their new state.
    if (had_ && !style.Contains(flag_)) control_->SetControlStyle(style + flag_);
  }
  TStyleScope(const TStyleScope&) = delete;
  TStyleScope& operator=(const TStyleScope&) = delete;

 private:
  TControl* control_;
  TControlStyleFlag flag_;
  bool had_ = false;
};

}  // namespace

// DeleteAllNotify calls this before the class library handles the notification, so FHotItem does
// not go on pointing to a row that is about to be freed. -1 stands for no row or no column.
void TSkListView::ResetMouseState() {
  FHotItemPressed = false;
  FHotItemColumn = -1;
  FHotItem = nullptr;
  FPrevHotColumn = -1;
  FPrevHotIndex = -1;
  FHotIndex = -1;
  FHotColumn = -1;
  PressedColumn = -1;
  PressedRow = -1;
  EditorShown = false;
}

// Visible() covers the view and its direct parent only; IsWindowVisible also fails when a window
// further up is hidden.
bool TSkListView::PressesReachView() {
  return Parent() != nullptr && Parent()->Visible() && Visible() && HandleAllocated() &&
         IsWindowVisible(WindowHandle());
}

void TSkListView::ToggleGroupOfRow(TListItem* item) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own == nullptr || own->Group == nullptr) return;
  SetItemFocused(item);
  own->Group->SetGroupExpand(!own->Group->GroupExpand);
}

// The pressed mark lasts until ViewLButtonUp, which clears it only after CellMouseUp has run.
void TSkListView::PressGroupButton(TListItem* item) {
  FHotItemPressed = true;
  FHotItem = item;
  DrawGroupRow(item, 2, TCustomDrawState{});
}

bool TSkListView::OnStateIcon(TPoint p) {
  if (!HandleAllocated()) return false;
  LVHITTESTINFO hit;
  hit.pt = p;
  SendMessage(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Both tests are needed: LVHT_ONITEMSTATEICON has the same value as LVHT_ABOVE, so a point above
  // the client can set the bit without any item.
  return hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0;
}

// On success the control may still get the press: FCheckBoxHit makes CNNotify refuse the state
// image change that follows. When the click is not taken, the flag stays as it was.
bool TSkListView::ToggleStateIcon(TListItem* item, TPoint p) {
  if (!ClickItemCheckBox(true, item, p, kCheckBoxKnownHit)) return false;
  // The control would toggle the box of this press once more.
  FCheckBoxHit = true;
  return true;
}

// The view looks at the press first and passes on what it does not keep. Open editors are closed
// even when the press is then dropped because the view cannot be seen, and the marks of the
// previous press are cleared before the new one is judged.
void TSkListView::ViewLButtonDown(TMessage& m) {
  HideInplaceEditors();
  if (!PressesReachView()) return;
  FCheckBoxHit = false;
  PressedRow = -1;
  PressedColumn = -1;
  const TPoint p = m.Pos();
  if (ViewStyle() == vsReport) {
    int column = -1;
    int row = -1;
    TListItem* item = GetCellAt(p.X, p.Y, column, &row, true, true);
    if (item != nullptr && PressOnRow(item, row, column, p)) return;
  } else if (OwnerData() && CheckBoxes()) {
    int column = -1;
    UINT flags = 0;
    TListItem* item = GetCellAt(p.X, p.Y, column, nullptr, false, true, &flags);
    // The answer is not needed: the control gets the press either way, to select the item.
    if (item != nullptr && (flags & LVHT_ONITEMSTATEICON) != 0) ToggleStateIcon(item, p);
  }
  // The control's own handling: selection, its button loop, OnClick.
  TScopeExit done([this] {
    // A mark that no state image change has used up must not outlive the press, or it would refuse
    // a later, unrelated change.
    FCheckBoxHit = false;
    EndEarlyMouseDown(true);
  });
  TListView::Dispatch(m);
}

// Takes back two style changes, each at most once, since its marker is reset with it. WndProc
// calls this with false on a button release, so csClickEvents comes back only when ViewLButtonDown
// ends and passes true.
void TSkListView::EndEarlyMouseDown(bool click_events) {
  if (FMouseDownFired == 1) {
    FMouseDownFired = 0;
    SetControlStyle(ControlStyle() - csNoStdEvents);
  }
  if (click_events && FClickEventsRemoved == 1) {
    FClickEventsRemoved = 0;
    SetControlStyle(ControlStyle() + csClickEvents);
  }
}

void TSkListView::ViewRButtonDown(TMessage& m) {
  // Cleared first, so that the test after the dispatch sees only a click reported during this
  // press.
  SetRightClickReported(false);
  SetFocus();
  {
    TScopeExit done([this] { EndEarlyMouseDown(false); });
    TListView::Dispatch(m);
  }
  if (!RightClickReported() || !HandleAllocated()) return;
  // The control's loop took the release: the view hears it now, where the pointer is.
  TPoint p;
  GetCursorPos(&p);
  ::ScreenToClient(WindowHandle(), &p);
  Perform(WM_RBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
  // Cleared only after the release has been performed: MouseUp reads it to drop a right release
  // with no item under it.
  SetRightClickReported(false);
}

void TSkListView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && LeftClickReported() && GetItemAt(x, y) == nullptr) return;
  if (button != mbRight) {
    TListView::MouseUp(button, shift, x, y);
    return;
  }
  if (RightClickReported() && GetItemAt(x, y) == nullptr) return;
  TListView::MouseUp(button, shift, x, y);
  // The handlers run by the inherited MouseUp may have destroyed the window.
  if (!HandleAllocated()) return;
  TPoint screen;
  GetCursorPos(&screen);
  // WM_CONTEXTMENU carries screen coordinates, so the client x and y cannot be used. The view
  // names its own window because Dispatch ignores a request that names another one.
  Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(WindowHandle()), MAKELPARAM(screen.X, screen.Y));
}

// True means the press ends here and the control does not see it; false passes it on for
// selection. The order matters: expand button, check box, group row, then cell. The row and column
// are stored first, for the handling that follows the press.
bool TSkListView::PressOnRow(TListItem* item, int row, int column, TPoint p) {
  PressedRow = row;
  PressedColumn = column;
  const bool group_row = IsGroupItem(item);
  if (open_owner_draw_ && group_row && GroupButtonHit(item, p)) {
    // The release toggles the group.
    PressGroupButton(item);
    return true;
  }
  bool leading = false;
  if (open_owner_draw_) {
    bool toggled = false;
    // True with `toggled` uses the press up. True without it goes on to the row or cell and sets
    // FCheckBoxHit at the end. False with `leading` goes straight to the control with FCheckBoxHit
    // set, past the cell. False without `leading` is an ordinary press.
    if (ClickItemCheckBox(true, item, p, kCheckBoxSkinOffset, &leading, &toggled)) {
      if (toggled) return true;
      leading = true;
    } else if (leading) {
      FCheckBoxHit = true;
      return false;
    }
  } else if (OwnerData() && CheckBoxes() && OnStateIcon(p) && ToggleStateIcon(item, p)) {
    return false;
  }
  if (group_row) {
    if (group_click_expand_) {
      // The press still goes on to the control afterwards, so the group row can be selected as
      // well as toggled.
      ToggleGroupOfRow(item);
    } else if (open_owner_draw_ && GroupButtonHit(item, p)) {
      PressGroupButton(item);
    }
  } else if (column >= 0 && column < Columns()->Count() && CellMouseDown(item, row, column, p)) {
    // Only columns 0 .. Count - 1 are asked; a press right of the last column goes to the control.
    return true;
  }
  if (leading) FCheckBoxHit = true;
  return false;
}

void TSkListView::ViewLButtonDblClk(TMessage& m) {
  const TPoint p = m.Pos();
  const bool report = ViewStyle() == vsReport;
  int column = -1;
  int row = -1;
  TListItem* item = report ? GetCellAt(p.X, p.Y, column, &row, true, true) : nullptr;
  if (item != nullptr && open_owner_draw_) {
    if (IsGroupItem(item) && GroupButtonHit(item, p)) {
      // The second of two quick presses arrives as a double click, so it is handled as one more
      // press of the button.
      PressGroupButton(item);
      return;
    }
    bool leading = false;
    bool toggled = false;
    if (ClickItemCheckBox(true, item, p, kCheckBoxSkinOffset, &leading, &toggled)) {
      // A double click on the box is two toggles, never a double click of the view.
      {
        // The class library calls DblClick only while csClickEvents is set; without it the message
        // still does its other work.
        TStyleScope no_click_events(this, csClickEvents, true);
        TValueScope<bool> hit(FCheckBoxHit, leading);
        TListView::Dispatch(m);
      }
      if (toggled) return;
      DoubleClickOnRow(item, row, column, p);
      return;
    }
  }
  // Read before the dispatch, because the item may be freed during it.
  const int sequence = item != nullptr ? static_cast<TkListItem*>(item)->SequenceNo : -1;
  bool leading = false;
  if (item != nullptr) ClickItemCheckBox(false, item, p, kCheckBoxSkinOffset, &leading);
  {
    TValueScope<bool> hit(FCheckBoxHit, leading);
    TListView::Dispatch(m);
  }
  FCheckBoxHit = false;
  // False for a report the view draws itself, whose boxes have been dealt with above; an icon view
  // with OwnerData and CheckBoxes gives true.
  const bool state_icons = OwnerData() && CheckBoxes() && (!report || !open_owner_draw_);
  if (!report) {
    int state_column = -1;
    UINT flags = 0;
    TListItem* under = state_icons ? GetCellAt(p.X, p.Y, state_column, nullptr, false, true, &flags) : nullptr;
    if (under != nullptr && (flags & LVHT_ONITEMSTATEICON) != 0) ClickItemCheckBox(true, under, p, kCheckBoxKnownHit);
    return;
  }
  if (item == nullptr) return;
  // The handling may have changed the rows: only the same item goes on.
  int again_row = -1;
  int again_column = -1;
  TListItem* again = GetCellAt(p.X, p.Y, again_column, &again_row, true, true);
  auto* own = dynamic_cast<TkListItem*>(again);
  // The numbers are compared, not the pointers: a new row may have been given the address of a
  // freed one. The null test also covers a point that no longer has an item.
  if (own == nullptr || own->SequenceNo != sequence) return;
  if (state_icons && OnStateIcon(p)) {
    ClickItemCheckBox(true, again, p, kCheckBoxKnownHit);
    return;
  }
  DoubleClickOnRow(again, again_row, again_column, p);
}

void TSkListView::DoubleClickOnRow(TListItem* item, int row, int column, TPoint p) {
  if (IsGroupItem(item)) {
    if (open_owner_draw_ && GroupButtonHit(item, p)) return;
    // With GroupClickExpand the first press has toggled the group already.
    if (!group_click_expand_) ToggleGroupOfRow(item);
    return;
  }
  if (column < 0 || column >= Columns()->Count()) return;
  // Set again because the release of the first click has put both back to -1, unless an editor was
  // shown.
  PressedRow = row;
  PressedColumn = column;
  if (open_owner_draw_) CellDoubleClick(item, row, column, p);
}

void TSkListView::ViewLButtonUp(TMessage& m) {
  TListView::Dispatch(m);
  // Cleared before CellMouseUp, so that a true value below means this release has shown an editor;
  // the pressed cell is then kept.
  EditorShown = false;
  const TPoint p = m.Pos();
  if (open_owner_draw_ && ViewStyle() == vsReport) CellMouseUp(KeysToShiftState(m.WParam), p.X, p.Y);
  FHotItemPressed = false;
  if (!EditorShown) {
    PressedRow = -1;
    PressedColumn = -1;
  }
}

void TSkListView::ViewMouseMove(TMessage& m) {
  TListView::Dispatch(m);
  if (ViewStyle() != vsReport) return;
  const TPoint p = m.Pos();
  // This also runs while the mouse is still: after a scroll FollowPointer performs a WM_MOUSEMOVE,
  // which brings the hot cell up to date.
  CellMouseMove(KeysToShiftState(m.WParam), p.X, p.Y);
}

void TSkListView::ViewMouseLeave(TMessage& m) {
  TListView::Dispatch(m);
  // Kept because SetHotCellKind(0) runs before the value is needed again, to restore it for an
  // open editor and to choose how the row is repainted.
  const std::uint8_t kind_before = FHotCellKind;
  if (kind_before != 0) {
    // The cursor goes back to the default; an open editor keeps the cell's state.
    SetHotCellKind(0);
    if (EditorShown) FHotCellKind = kind_before;
  }
  if (!EditorShown) {
    PressedRow = -1;
    PressedColumn = -1;
  }
  if (FHotIndex != -1 || FHotColumn != -1) {
    // Rows may have gone since the last move: with FHotIndex 7 and 5 rows left, the indexes are
    // just reset and no row is fetched.
    if (FHotIndex >= Items()->Count() || ViewStyle() != vsReport) {
      FHotIndex = FHotColumn = FPrevHotIndex = FPrevHotColumn = -1;
    } else if (!EditorShown || PressedColumn == -1) {
      // The hot cell is cleared before the repaint, so the row is drawn as not hot: (row 4, column
      // 2) moves to the previous pair, the hot pair becomes -1, -1, and row 4 is repainted.
      FPrevHotIndex = FHotIndex;
      FPrevHotColumn = FHotColumn;
      FHotIndex = FHotColumn = -1;
      PressedRow = PressedColumn = -1;
      TListItem* item = FPrevHotIndex >= 0 ? Items()->Item(FPrevHotIndex) : nullptr;
      if (item != nullptr && RepaintRow(item, FPrevHotIndex, -1, kind_before == 0)) Invalidate();
    }
  }
  SetHotItem(nullptr, 1, nullptr);
}
