// The list-view control's mouse, keyboard and tool tips.
//
// A press selects (with Ctrl: toggles, with Shift: extends from the selection mark) and then
// waits in a loop of its own, with the mouse captured, until the button comes up (the release is
// taken there: the parent hears NM_CLICK / NM_RCLICK instead, and after an unanswered right
// click the control asks for its context menu) or the pointer moves far enough to start a drag
// (LVN_BEGINDRAG). A press on an item's check box first toggles it (LVN_ITEMCHANGING, which the
// parent may refuse, then LVN_ITEMCHANGED with the state-image bits); so does Space on the
// focused item. Typed characters find an item by the start of its text (LVN_ODFINDITEM).
#include <algorithm>

#include "platform/base/utf.h"
#include "platform/vcl/list_view_window.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/timers.h"

namespace {

// Typed characters that come within this time search on with the text typed so far.
constexpr DWORD kTypeAheadTimeout = 1000;

// A mouse message's key bits tell of Ctrl and Shift but not of Alt, so Alt is read from the
// keyboard state, whose high bit is set while a key is down.
UINT KeyFlags(WPARAM keys) {
  UINT flags = 0;
  if ((keys & MK_CONTROL) != 0) flags |= LVKF_CONTROL;
  if ((keys & MK_SHIFT) != 0) flags |= LVKF_SHIFT;
  if ((GetKeyState(VK_MENU) & 0x8000) != 0) flags |= LVKF_ALT;
  return flags;
}


}  // namespace

// Gives kClick for up_message, kDrag once the pointer has moved far enough from start (client
// coordinates), and kCancel for the rest: Escape, another button, a wheel turn, a lost capture, a
// destroyed window or the end of the program. The caller must ask WindowGone() before it touches a
// member again.
TListViewWindow::TLoopEnd TListViewWindow::ClickLoop(UINT up_message, TPoint start) {
  // Runs on locals only: what is dispatched meanwhile may destroy the window.
  const HWND hwnd = hwnd_;
  // The limit is at least one pixel and the test below is strict: with a metric of 4, a pointer 4
  // pixels off still gives a click, one 5 pixels off starts a drag.
  const int drag_x = std::max(GetSystemMetrics(SM_CXDRAG), 1);
  const int drag_y = std::max(GetSystemMetrics(SM_CYDRAG), 1);
  SetCapture(hwnd);
  TLoopEnd end = TLoopEnd::kCancel;
  for (;;) {
    MSG msg;
    // This loop has taken WM_QUIT from the queue, so it is posted again; otherwise the outer
    // message loop would go on running.
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == up_message) {
      end = TLoopEnd::kClick;
      break;
    }
    if (msg.message == WM_MOUSEMOVE) {
      TPoint p = msg.pt;
      ScreenToClient(hwnd, &p);
      if (std::abs(p.X - start.X) > drag_x || std::abs(p.Y - start.Y) > drag_y) {
        end = TLoopEnd::kDrag;
        break;
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    // Another button ends the wait without a click.
    if (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST) break;
    TranslateMessage(&msg);
    // Painting, timers and other windows go on working during the wait. A handler may also take
    // the capture away, after which the button's release could go to another window, so that ends
    // the wait too.
    DispatchMessage(&msg);
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
  }
  if (IsWindow(hwnd) && GetCapture() == hwnd) ReleaseCapture();
  return end;
}

// p is in client coordinates. Focus change, notifications and the nested loop can run foreign
// code, hence the repeated WindowGone(). The hit test is made once, and its row serves check box,
// selection, drag and click alike.
void TListViewWindow::ButtonDown(bool right, bool double_click, WPARAM keys, TPoint p) {
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
  if (WindowGone()) return;
  LVHITTESTINFO hit;
  hit.pt = p;
  const int row = HitTest(hit, true);
  const bool on_check = row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0 && HasCheckBoxes();

  NMITEMACTIVATE activate;
  activate.iItem = row;
  activate.iSubItem = hit.iSubItem;
  activate.ptAction = p;
  activate.uKeyFlags = KeyFlags(keys);

  if (double_click) {
    if (row >= 0 && !right) SelectOnly(row);
    Notify(activate.hdr, right ? NM_RDBLCLK : NM_DBLCLK);
    return;
  }
  if (on_check && !right) ToggleCheck(row);
  if (WindowGone()) return;

  // Selection. A press on one of several selected items keeps them (a drag may follow); the
  // others go at the click.
  const bool single = (Style() & LVS_SINGLESEL) != 0;
  // With LVS_SINGLESEL both keys are ignored here, so a Ctrl press selects like a plain one and
  // cannot add a second item.
  const bool ctrl = (keys & MK_CONTROL) != 0 && !single;
  const bool shift = (keys & MK_SHIFT) != 0 && !single;
  bool deselect_at_click = false;
  // The order of the cases matters. Shift needs a valid mark and does not set it here, so further
  // Shift presses start from the same row: with mark 3, row 7 gives the range 3 to 7 and row 5
  // then gives 3 to 5. Without a valid mark a Shift press falls through to the Ctrl or plain
  // cases.
  if (row >= 0) {
    const bool selected = (RowState(row) & LVIS_SELECTED) != 0;
    if (right) {
      if (!selected) SelectOnly(row);
    } else if (shift && ValidRow(mark_)) {
      SelectRange(mark_, row);
      SetRowState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (ctrl) {
      SetRowState(row, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      mark_ = row;
    } else if (selected && selected_ > 1) {
      SetRowState(row, LVIS_FOCUSED, LVIS_FOCUSED);
      mark_ = row;
      deselect_at_click = true;
    } else {
      SelectOnly(row);
    }
  } else if (!ctrl && !shift && !right) {
    // No row has the number -1, so no row is excepted. A right press beside the items leaves the
    // selection as it is.
    DeselectAllBut(-1);
  }
  if (WindowGone()) return;

  const TLoopEnd end = ClickLoop(right ? WM_RBUTTONUP : WM_LBUTTONUP, p);
  if (WindowGone()) return;
  if (end == TLoopEnd::kDrag) {
    if (row >= 0) {
      NMLISTVIEW drag;
      drag.iItem = row;
      // The parent gets the point of the press, not the place the pointer has reached by now. A
      // drag that began beside the items is not reported.
      drag.ptAction = p;
      Notify(drag.hdr, right ? LVN_BEGINRDRAG : LVN_BEGINDRAG);
    }
    return;
  }
  if (end != TLoopEnd::kClick) return;
  if (deselect_at_click) DeselectAllBut(row);
  if (WindowGone()) return;
  if (!right) {
    Notify(activate.hdr, NM_CLICK);
    return;
  }
  if (Notify(activate.hdr, NM_RCLICK) != 0 || WindowGone()) return;
  TPoint screen = p;
  ClientToScreen(hwnd_, &screen);
  SendMessage(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), LParamFromPoint(screen));
}

void TListViewWindow::MouseMove(WPARAM keys, TPoint p) {
  LVHITTESTINFO hit;
  hit.pt = p;
  const int row = HitTest(hit, true);
  if (row != hot_) {
    const int old = hot_;
    hot_ = row;
    if ((ex_style_ & (LVS_EX_TRACKSELECT | LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE)) != 0) {
      InvalidateRow(old);
      InvalidateRow(row);
    }
  }
  // A leave request is used up once WM_MOUSELEAVE has come, so each move asks for it again.
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd_;
  TrackMouseEvent(&track);
  // Each cell has its own tip: moving to another cell ends the one shown.
  if (row != tip_row_ || hit.iSubItem != tip_sub_item_) {
    if (tips_ != nullptr) SendMessage(tips_, TTM_POP, 0, 0);
    tip_row_ = row;
    tip_sub_item_ = hit.iSubItem;
  }
  RelayToTip(WM_MOUSEMOVE, keys, LParamFromPoint(p));
}

// With the hot row and the tip's cell back at -1, the next move onto an item counts as a change
// even if it is the item just left.
void TListViewWindow::MouseLeave() {
  if (hot_ >= 0) {
    const int old = hot_;
    hot_ = -1;
    InvalidateRow(old);
  }
  if (tips_ != nullptr) SendMessage(tips_, TTM_POP, 0, 0);
  tip_row_ = tip_sub_item_ = -1;
}

// TTM_RELAYEVENT takes a whole MSG, so one is built as the queue would hold it: the position in
// lParam stays in client coordinates, while pt is in screen coordinates.
void TListViewWindow::RelayToTip(UINT msg, WPARAM w_param, LPARAM l_param) {
  if (tips_ == nullptr || !IsWindow(tips_)) return;
  MSG relayed;
  relayed.hwnd = hwnd_;
  relayed.message = msg;
  relayed.wParam = w_param;
  relayed.lParam = l_param;
  relayed.time = GetMessageTime();
  TPoint screen = PointFromLParam(l_param);
  ClientToScreen(hwnd_, &screen);
  relayed.pt = screen;
  SendMessage(tips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void TListViewWindow::KeyDown(WPARAM key) {
  NMLVKEYDOWN down;
  down.wVKey = static_cast<WORD>(key);
  Notify(down.hdr, LVN_KEYDOWN);
  if (WindowGone() || count_ == 0) return;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0 && (Style() & LVS_SINGLESEL) == 0;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const int current = focus_;
  int target = current;
  if (IsReport()) {
    const int page = std::max(CountPerPage(), 1);
    switch (key) {
      case VK_UP: target = current - 1; break;
      case VK_DOWN: target = current + 1; break;
      // The page keys go to the edge of the page first and turn it from there. With top_ 0 and a
      // page of 10, Page Down takes row 4 to row 9 and then row 9 to row 18; once row 18 is
      // scrolled into view at the bottom, row 9 is the first one shown.
      case VK_PRIOR: target = current != top_ ? top_ : current - page + 1; break;
      case VK_NEXT: target = current != top_ + page - 1 ? top_ + page - 1 : current + page - 1; break;
      case VK_HOME: target = 0; break;
      case VK_END: target = count_ - 1; break;
      case VK_LEFT: HScroll(SB_LINELEFT); return;
      case VK_RIGHT: HScroll(SB_LINERIGHT); return;
      case VK_SPACE: break;
      default: return;
    }
  } else {
    const UINT direction = key == VK_UP ? LVNI_ABOVE : key == VK_DOWN ? LVNI_BELOW : key == VK_LEFT ? LVNI_TOLEFT
                                                                 : key == VK_RIGHT ? LVNI_TORIGHT : 0;
    if (direction != 0) {
      target = current < 0 ? 0 : StepFrom(current, direction);
      if (!ValidRow(target)) return;
    } else if (key == VK_HOME) {
      target = 0;
    } else if (key == VK_END) {
      target = count_ - 1;
    } else if (key != VK_SPACE) {
      return;
    }
  }
  if (key == VK_SPACE) {
    if (!ValidRow(focus_)) return;
    if (ctrl) {
      SetRowState(focus_, (RowState(focus_) & LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
    } else if (HasCheckBoxes()) {
      ToggleCheck(focus_);
    }
    return;
  }
  // Steps past either end stop at the end: Up on row 0 gives -1 and becomes 0. With no focused row
  // (-1), Up gives -2 and Down gives 0, and both land on row 0.
  target = std::clamp(target, 0, count_ - 1);
  if (shift) {
    // The mark is set where the Shift movement begins; later Shift keys find it valid and extend
    // from there.
    if (!ValidRow(mark_)) mark_ = std::max(current, 0);
    SelectRange(mark_, target);
    SetRowState(target, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(target, false);
  } else if (ctrl) {
    SetRowState(target, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(target, false);
  } else {
    SelectOnly(target);
  }
}

void TListViewWindow::Char(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F || count_ == 0) return;
  const DWORD now = GetMessageTime();
  // The unsigned difference stays right when the millisecond counter wraps. The time is renewed
  // with each accepted character, so the limit runs between two characters and not over the whole
  // word.
  if (now - search_time_ > kTypeAheadTimeout) search_.clear();
  search_time_ = now;
  const bool fresh = search_.empty();
  AppendUtf8(search_, ch);
  // A new search starts after the focused item, a longer one at it.
  int start = fresh ? focus_ + 1 : std::max(focus_, 0);
  if (start >= count_) start = 0;
  NMLVFINDITEM find;
  find.iStart = start;
  find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
  // The parent gets a pointer to this copy, because its handler may let further characters in and
  // so change search_ during the call.
  const std::string text = search_;
  find.lvfi.psz = text.c_str();
  const LRESULT found = Notify(find.hdr, LVN_ODFINDITEMW);
  if (WindowGone()) return;
  if (ValidRow(static_cast<int>(found))) SelectOnly(static_cast<int>(found));
}

// Notifications of the header and the tool tip.

LRESULT TListViewWindow::NotifyFromChild(NMHDR* header) {
  if (header == nullptr) return 0;
  if (header_ != nullptr && header->hwndFrom == header_) return HeaderNotify(reinterpret_cast<NMHEADER*>(header));
  if (tips_ != nullptr && header->hwndFrom == tips_) return TipNotify(header);
  return 0;
}

LRESULT TListViewWindow::HeaderNotify(NMHEADER* header) {
  const int column = header->iItem;
  if (column < 0 || column >= static_cast<int>(columns_.size())) return 0;
  switch (header->hdr.code) {
    case HDN_ITEMCHANGEDA:
    case HDN_ITEMCHANGEDW:
      // Rows are laid out by the widths in columns_, so a width changed in the header is copied
      // there before the bars and the rows follow.
      if (header->pitem != nullptr && (header->pitem->mask & HDI_WIDTH) != 0) {
        columns_[static_cast<std::size_t>(column)].cx = std::max(header->pitem->cxy, 0);
        UpdateScrollBars();
        InvalidateRect(hwnd_, nullptr, true);
      }
      return 0;
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW: {
      NMLISTVIEW click;
      click.iItem = -1;
      click.iSubItem = column;
      Notify(click.hdr, LVN_COLUMNCLICK);
      return 0;
    }
    case HDN_DIVIDERDBLCLICKA:
    case HDN_DIVIDERDBLCLICKW: SetColumnWidth(column, LVSCW_AUTOSIZE); return 0;
    default: return 0;
  }
}

// True if the label is cut off, with 4 pixels of margin counted on both sides: in a label 100
// wide, a text of 92 just fits and one of 93 needs 101. An empty text is not cut. text is filled
// in whatever the result.
bool TListViewWindow::LabelTipText(int row, int sub_item, std::string& text) {
  text = Fetch(row, sub_item, LVIF_TEXT).text;
  if (text.empty()) return false;
  TRect label;
  if (!SubItemRect(row, sub_item, LVIR_LABEL, label)) return false;
  return ControlTextWidth(font_, text) + 2 * 4 > label.Width();
}

LRESULT TListViewWindow::TipNotify(NMHDR* header) {
  switch (header->code) {
    case TTN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(header);
      info->lpszText = nullptr;
      tip_text_.clear();
      tip_in_place_ = false;
      TPoint p;
      GetCursorPos(&p);
      ScreenToClient(hwnd_, &p);
      LVHITTESTINFO hit;
      hit.pt = p;
      const int row = HitTest(hit, true);
      if (row < 0) return 0;
      tip_row_ = row;
      tip_sub_item_ = hit.iSubItem;
      std::string text;
      const bool cut = LabelTipText(row, hit.iSubItem, text);
      if ((ex_style_ & LVS_EX_INFOTIP) != 0) {
        // The parent may give a tip of its own for the item.
        char buffer[1024];
        // The buffer starts with the item's text if that is cut off in column 0, and empty
        // otherwise. The parent may write into it or set pszText to memory of its own, so both are
        // read back below.
        CopyTextToBuffer(cut && hit.iSubItem == 0 ? text : std::string(), buffer, sizeof(buffer));
        NMLVGETINFOTIP tip;
        tip.dwFlags = cut ? 0 : LVGIT_UNFOLDED;
        tip.pszText = buffer;
        tip.cchTextMax = sizeof(buffer);
        tip.iItem = row;
        tip.iSubItem = hit.iSubItem;
        Notify(tip.hdr, LVN_GETINFOTIPW);
        if (WindowGone()) return 0;
        tip_text_ = TextFromPointer(tip.pszText == buffer ? buffer : tip.pszText, sizeof(buffer));
      } else if (cut) {
        tip_text_ = text;
        tip_in_place_ = true;
      }
      // The tip control receives a pointer, so the text is kept in a member that outlasts this
      // call.
      if (!tip_text_.empty()) info->lpszText = tip_text_.data();
      return 0;
    }
    case TTN_SHOW: {
      // A cut-off text is shown over its own cell.
      if (!tip_in_place_ || tips_ == nullptr) return 0;
      TRect label;
      if (!SubItemRect(tip_row_, tip_sub_item_, LVIR_LABEL, label)) return 0;
      TRect text = {label.Left + 4, label.Top, label.Right - 4, label.Bottom};
      // With wParam 1 the text's rectangle becomes that of the tip window around it. Its left edge
      // then puts the tip's text exactly over the cell's; the height is centred on the label.
      SendMessage(tips_, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&text));
      TRect tip;
      GetWindowRect(tips_, &tip);
      TPoint origin{text.Left, label.Top + (label.Height() - tip.Height()) / 2};
      ClientToScreen(hwnd_, &origin);
      SetWindowPos(tips_, HWND_TOPMOST, origin.X, origin.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      // Nonzero tells the tip control that its window has been placed here, so it does not apply
      // its own position.
      return 1;
    }
    default: return 0;
  }
}
