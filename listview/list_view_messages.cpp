// TSkListView: the message layer. What the view does with window messages before and after the
// class library's list view, the list-view notifications the control reflects back, the deferred
// layout commands the view posts to itself, and the small overrides that sit on messages
// (deleting the selection, the context menu).
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "listview/items_bracket.h"
#include "listview/list_view_helpers.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/value_scope.h"
#include "controls/sk_scroll_bar.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// A timer of the control's own that the view keeps from it.
constexpr WPARAM kSwallowedTimer = 43;

bool IsCtlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

// The next paint paints the row again, across the whole client (a row's look reaches right of
// the last column too); a row outside the client is left alone.
void InvalidateRow(TSkListView* view, int row) {
  TRect bounds{LVIR_BOUNDS, 0, 0, 0};
  const HWND hwnd = view->WindowHandle();
  if (SendMessage(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds)) == 0) return;
  bounds.Left = std::min(bounds.Left, 0);
  bounds.Right = std::max(bounds.Right, view->ClientWidth());
  InvalidateRect(hwnd, &bounds, false);
}

}  // namespace

bool TSkListView::LoadingOrCreating() const { return ComponentState().Contains(csLoading) || FCreatingWnd > 0; }

void TSkListView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_DESTROY:
      // Only a view on its way out is marked gone. Its rows are freed by its own teardown, with
      // no deletion reports to owners that may be gone already; a window that goes while its
      // parent makes its own again comes back with every row.
      if (FLifeState <= 0 && ComponentState().Contains(csDestroying)) FLifeState = 2;
      break;
    case WM_PAINT:
    case WM_PRINT:
    case WM_PRINTCLIENT: {
      TValueScope<int> depth(FPaintDepth, FPaintDepth + 1);
      row_painted_in_cycle_ = -1;
      TListView::WndProc(m);
      row_painted_in_cycle_ = -1;
      return;
    }
    case WM_SIZE:
    case LVM_ARRANGE:
      TListView::WndProc(m);
      if (!FUpdatingBars) UpdateOwnScrollBars();
      return;
    case WM_NCCALCSIZE:
      if (FUpdatingBars) {
        StripNativeScrollStyles();
      } else {
        UpdateOwnScrollBars();
      }
      break;
    case WM_STYLECHANGED:
      TListView::WndProc(m);
      FEditItem = nullptr;
      HideInplaceEditors();
      return;
    case WM_TIMER:
      if (m.WParam == kSwallowedTimer) return;
      break;
    case WM_LBUTTONUP:
      if (LeftClickReported() && FMouseDownFired == 1) EndEarlyMouseDown(false);
      break;
    case WM_RBUTTONUP:
      if (RightClickReported() && FMouseDownFired == 1) EndEarlyMouseDown(false);
      break;
    case WM_HSCROLL: HideInplaceEditors(); break;
    case WM_VSCROLL:
      HideInplaceEditors();
      if (VertScrollCommand(m.WParam)) return;
      break;
    case LVM_FINDITEMA:
    case LVM_FINDITEMW: {
      TValueScope<bool> explicit_find(FExplicitFind, true);
      TListView::WndProc(m);
      return;
    }
    case LVM_SETITEMTEXTW:
      TListView::WndProc(m);
      if ((ViewStyle() == vsIcon || ViewStyle() == vsSmallIcon) && HandleAllocated() &&
          (SendMessage(WindowHandle(), LVM_GETITEMCOUNT, 0, 0) == 1 || Items()->UpdateCount() == 0)) {
        SendMessage(WindowHandle(), LVM_ARRANGE, LVA_DEFAULT, 0);
      }
      return;
    case CM_RECREATEWND:
      if (ComponentState().Contains(csLoading) && (FCreatingWnd > 0 || ComponentState().Contains(csReading))) {
        FRecreateAfterRead = FCreatingWnd == 0;
        OutputDebugLine("CM_RecreateWnd exit!: " + Name());
        return;
      }
      break;
    default:
      if (IsCtlColor(m.Msg)) {
        // The child colours itself as it would under a parent of the class library.
        const auto child = reinterpret_cast<HWND>(m.LParam);
        m.Result = child != nullptr && IsWindow(child) ? SendMessage(child, CN_BASE + m.Msg, m.WParam, m.LParam) : 0;
        if (m.Result == 0) m.Result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        return;
      }
      break;
  }
  TListView::WndProc(m);
}

void TSkListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PARENTNOTIFY: {
      const UINT event = LOWORD(m.WParam);
      const auto child = reinterpret_cast<HWND>(m.LParam);
      const bool header = (event == WM_CREATE || event == WM_DESTROY) && child != nullptr &&
                          SameText(GetClassName(child).substr(0, 96), WC_HEADER);
      if (event == WM_CREATE && !header) {
        DefaultHandler(m);
        return;
      }
      if (header && event == WM_DESTROY && child == FHeaderHandle) UnhookHeader();
      TListView::Dispatch(m);
      if (header && event == WM_CREATE) HookHeader(child);
      return;
    }
    case WM_CONTEXTMENU:
      // A menu request that names another window is someone else's; the control names itself
      // when it asks for the menu of a right click.
      if (m.WParam != 0 && (!HandleAllocated() || reinterpret_cast<HWND>(m.WParam) != WindowHandle())) return;
      m.WParam = reinterpret_cast<WPARAM>(WindowHandle());
      break;
    case WM_LVDEFERRED: RunDeferred(m.WParam); return;
    case CM_FONTCHANGED: CMFontChanged(m); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(m); return;
    case WM_NCPAINT: WMNCPaint(m); return;
    case WM_LBUTTONDOWN: ViewLButtonDown(m); return;
    case WM_LBUTTONDBLCLK: ViewLButtonDblClk(m); return;
    case WM_LBUTTONUP: ViewLButtonUp(m); return;
    case WM_RBUTTONDOWN: ViewRButtonDown(m); return;
    case WM_MOUSEMOVE: ViewMouseMove(m); return;
    case WM_MOUSELEAVE: ViewMouseLeave(m); return;
    case WM_KEYDOWN: ViewKeyDown(m); return;
    default: break;
  }
  TListView::Dispatch(m);
}

void TSkListView::CNNotify(TMessage& m) {
  auto* header = reinterpret_cast<NMHDR*>(m.LParam);
  if (header == nullptr) {
    TListView::CNNotify(m);
    return;
  }
  const int code = header->code;
  const bool loading = LoadingOrCreating();
  TkListItems* items = Items();
  switch (code) {
    case LVN_BEGINSCROLL:
      if (!FSyncingScroll && reinterpret_cast<NMLVSCROLL*>(header)->dy != 0) ScrollHook();
      break;
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW:
      if (loading || items->UpdateCount() > 0) return;
      break;
    case LVN_DELETEALLITEMS: DeleteAllNotify(m); return;
    case LVN_INSERTITEM:
    case LVN_ITEMCHANGED:
      if (loading) return;
      break;
    case LVN_ITEMCHANGING: {
      if (loading) return;
      const auto& change = *reinterpret_cast<NMLISTVIEW*>(header);
      const bool image_bits = ((change.uOldState | change.uNewState) & LVIS_STATEIMAGEMASK) != 0;
      if (change.uChanged == LVIF_STATE && image_bits && FCheckBoxHit) {
        // The press that went into the check box area has been handled by the view.
        FCheckBoxHit = false;
        m.Result = 1;
        return;
      }
      break;
    }
    case NM_CUSTOMDRAW: {
      // The post-paint stage of a row that its pre-paint stage has painted whole on the view's
      // own canvas has nothing left to do: the row is not fetched for it.
      const auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(header);
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT && row_painted_in_cycle_ >= 0 &&
          static_cast<int>(draw.nmcd.dwItemSpec) == row_painted_in_cycle_ && open_owner_draw_ &&
          ViewStyle() == vsReport && items->BracketDepth == 0 && IsOwnCanvas(Canvas())) {
        row_painted_in_cycle_ = -1;
        m.Result = CDRF_DODEFAULT;
        return;
      }
      break;
    }
    default: break;
  }
  TListView::CNNotify(m);
  switch (code) {
    case LVN_ENDSCROLL:
      if (HandleAllocated()) FTopIndex = static_cast<int>(SendMessage(WindowHandle(), LVM_GETTOPINDEX, 0, 0));
      if (reinterpret_cast<NMLVSCROLL*>(header)->dx != 0 && !FSyncingScroll && OwnBarShowing(sbHorizontal)) {
        UpdateOwnScrollBars();
      }
      // Once the scroll is done (a wheel turn scrolls and then moves the own bar): the rows under
      // the pointer are others now.
      if (HandleAllocated() && !FFollowPointerPosted) {
        FFollowPointerPosted = true;
        PostMessage(WindowHandle(), WM_LVDEFERRED, 105, 0);
      }
      break;
    case LVN_INSERTITEM:
      if (!ComponentState().Contains(csReading) && items->UpdateCount() == 0) {
        UpdateOwnScrollBars();
        if (HandleAllocated()) InvalidateRect(WindowHandle(), nullptr, true);
      }
      break;
    case LVN_ITEMCHANGED: ItemChangedRepaint(*reinterpret_cast<NMLISTVIEW*>(header)); break;
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: CompleteDisplayInfo(reinterpret_cast<NMLVDISPINFO*>(header)->item); break;
    case NM_CUSTOMDRAW: PaintStripAfterRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(header)); break;
    case NM_RCLICK:
      // The view asks for the context menu itself once the release is done (MouseUp): the
      // control must not ask for a second one.
      m.Result = 1;
      break;
    default: break;
  }
}

void TSkListView::PaintStripAfterRow(const NMLVCUSTOMDRAW& draw) {
  const DWORD stage = draw.nmcd.dwDrawStage;
  const bool row_stage = stage == CDDS_ITEMPREPAINT || (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && draw.iSubItem != 0);
  if (!open_owner_draw_ || !row_stage || Canvas() == nullptr || ViewStyle() != vsReport || !HandleAllocated()) return;
  const auto row = static_cast<int>(draw.nmcd.dwItemSpec);
  // A row painted whole in this paint has its blank part painted already (the row bitmap spans
  // the client width): painting it again would cost a fetch and a second row background.
  if (row < 0 || row >= Items()->Count() || row == row_painted_in_cycle_) return;
  TRect bounds{LVIR_BOUNDS, 0, 0, 0};
  if (SendMessage(WindowHandle(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds)) == 0) {
    return;
  }
  // The part of the row right of the last column is the view's to paint.
  if (bounds.Width() < ClientWidth()) RepaintRow(Items()->Item(row), row, Columns()->Count(), false);
}

void TSkListView::CompleteDisplayInfo(LVITEM& record) {
  TListItem* item = ItemFromNativeRecord(record);
  if (item == nullptr) return;
  if ((record.mask & LVIF_TEXT) != 0 && record.pszText != nullptr && record.pszText != LPSTR_TEXTCALLBACK &&
      record.cchTextMax > 0) {
    // The length of the text given, never beyond the buffer it was given in.
    const auto room = static_cast<std::size_t>(record.cchTextMax);
    record.cchTextMax = static_cast<int>(std::min(strnlen(record.pszText, room), room - 1)) + 1;
  }
  if (GroupView() || (record.mask & LVIF_GROUPID) != 0) {
    record.mask |= LVIF_GROUPID;
    record.iGroupId = GetItemGroupID(item);
  }
  if (!CheckBoxes() || record.iSubItem != 0) return;
  const auto* own = dynamic_cast<TkListItem*>(item);
  bool box = true;
  if (own != nullptr && own->Group != nullptr) box = own->GroupItem ? own->Group->GroupHeadCheckbox : own->Group->GroupCheckboxes;
  record.mask |= LVIF_STATE;
  record.stateMask |= 0xFF00;
  record.state &= ~0xFF00u;
  record.state |= INDEXTOOVERLAYMASK(static_cast<UINT>(item->OverlayIndex() + 1));
  // A row whose group shows no box has no state image at all.
  if (box) record.state |= INDEXTOSTATEIMAGEMASK(GetItemChecked(item) ? 2 : 1);
}

void TSkListView::DeleteAllNotify(TMessage& m) {
  FDeletingAll = true;
  ResetMouseState();
  TkListItems* items = Items();
  const int count = items->Count();
  items->BeginUpdate(-count);
  TScopeExit finish([this, items] {
    if (FLifeState == 0 && !Recreating()) {
      StoreCheckAll(false);
      FCheckedCount = 0;
      TkListGroups* groups = Groups();
      for (int g = 0; g < groups->Count(); ++g) groups->Items(g)->GroupChecked = false;
    }
    FDeletingAll = false;
    items->EndUpdate();
  });
  TListView::CNNotify(m);
}

void TSkListView::ItemChangedRepaint(const NMLISTVIEW& change) {
  if (Items()->UpdateCount() > 0 || LoadingOrCreating() || (change.uChanged & LVIF_STATE) == 0 ||
      ViewStyle() != vsReport || !open_owner_draw_ || !HandleAllocated()) {
    return;
  }
  const UINT differs = change.uOldState ^ change.uNewState;
  const bool lost = (change.uOldState & LVIS_SELECTED) != 0 && (change.uNewState & LVIS_SELECTED) == 0;
  const bool gained = (change.uOldState & LVIS_SELECTED) == 0 && (change.uNewState & LVIS_SELECTED) != 0;
  const int row = change.iItem;
  if (row == -1) {
    // Every row changed.
    if (lost || (differs & LVIS_FOCUSED) != 0) InvalidateRect(WindowHandle(), nullptr, false);
    return;
  }
  if (row < 0 || row >= Items()->Count()) return;
  // Only the rows whose look changed are painted again (by the next paint, which asks for no
  // other row's data): the row itself, and after it a selected next row, whose selection bar
  // joins this one's.
  if (lost || gained || (differs & LVIS_FOCUSED) != 0) InvalidateRow(this, row);
  if (gained) {
    const int next = row + 1;
    if (next < Items()->Count() && (RowState(next) & LVIS_SELECTED) != 0) InvalidateRow(this, next);
  }
}

void TSkListView::DeleteSelected() {
  TkListItems* items = Items();
  InItemsBracket(items, [this, items] {
    for (int row = items->Count() - 1; row >= 0; --row) {
      TListItem* item = items->Item(row);
      if (item != nullptr && item->Selected()) Delete(item);
    }
  });
}

void TSkListView::FollowPointer() {
  if (!HandleAllocated() || !Showing() || GetCapture() != nullptr) return;
  const HWND hwnd = WindowHandle();
  TPoint p;
  GetCursorPos(&p);
  if (WindowFromPoint(p) != hwnd) return;
  ::ScreenToClient(hwnd, &p);
  WPARAM keys = 0;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  // The control takes this move whenever the last one came: it moves its tip to the new cell.
  FLastMouseMoveTick = 0;
  Perform(WM_MOUSEMOVE, keys, MAKELPARAM(p.X, p.Y));
}

void TSkListView::RunDeferred(WPARAM code) {
  const HWND hwnd = HandleAllocated() ? WindowHandle() : nullptr;
  switch (code) {
    case 100: {
      if (hwnd == nullptr) return;
      SendMessage(hwnd, WM_SETREDRAW, 0, 0);
      TScopeExit redraw([this] {
        if (HandleAllocated()) SendMessage(WindowHandle(), WM_SETREDRAW, 1, 0);
        Invalidate();
      });
      RecreateWnd();
      return;
    }
    case 101: {
      if (hwnd == nullptr || Parent() == nullptr || !Parent()->Showing() || !Showing()) return;
      const bool quiet = !Streaming();
      if (quiet) SendMessage(hwnd, WM_SETREDRAW, 0, 0);
      const int saved = FAutoSizeLock;
      FAutoSizeLock = -1;
      ++FScrollSyncLock;
      TScopeExit finish([this, saved, quiet] {
        FAutoSizeLock = saved;
        if (quiet && HandleAllocated()) SendMessage(WindowHandle(), WM_SETREDRAW, 1, 0);
        Invalidate();
        --FScrollSyncLock;
      });
      UpdateColumnsNow();
      return;
    }
    case 102: {
      if (hwnd == nullptr) return;
      ++FLayoutLock;
      {
        TScopeExit unlock([this] { FLayoutLock = FLayoutLock > 0 ? FLayoutLock - 1 : 0; });
        SendMessage(hwnd, LVM_SCROLL, 0, 0);
      }
      TValueScope<int> auto_size(FAutoSizeLock, -1);
      UpdateColumnsNow();
      UpdateOwnScrollBars();
      return;
    }
    case 104:
      if (hwnd != nullptr && (ViewStyle() == vsIcon || ViewStyle() == vsSmallIcon)) RearrangeIcons();
      return;
    case 105:
      FFollowPointerPosted = false;
      FollowPointer();
      return;
    default:
      if (FUpdatingBars || hwnd == nullptr || Parent() == nullptr || !Parent()->Showing()) return;
      Realign();
      UpdateOwnScrollBars();
      SendMessage(hwnd, LVM_SCROLL, 0, 0);
      if (FVertScrollBar != nullptr && FVertScrollBar->HandleAllocated()) FVertScrollBar->Invalidate();
      if (FHorzScrollBar != nullptr && FHorzScrollBar->HandleAllocated()) FHorzScrollBar->Invalidate();
      return;
  }
}
