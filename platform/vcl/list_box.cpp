/*
 * Runs a single-selection list in the class's own code: it paints rows, maps points to items, and
 * handles mouse, key, scroll and LB_ messages in DefaultHandler. The state is top_index_, the
 * first row shown, and item_index_, the selection or -1. User input selects through SelectByUser,
 * which also fires Click, while SetItemIndex changes the selection silently. Painting sends
 * CN_DRAWITEM for each row, and Dispatch brings it back to DrawItem.
 */
#include <algorithm>

#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"
#include "platform/vcl/owner_draw.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_info.h"

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  // The list reports its clicks itself (when the selection is made), as the system's does.
  control_style_ = {csSetCaption, csDoubleClicks};
  CreateCanvas();
  SetBounds(Left(), Top(), 121, 97);
  SetTabStop(true);
  SetParentColor(false);
  SetColor(clWindow);
  items_.OnChange = [this](TObject*) { ItemsChanged(); };
}

// items_ is destroyed after this body has run; with the hook cleared, it can no longer call
// ItemsChanged on a list box that is partly gone.
TCustomListBox::~TCustomListBox() { items_.OnChange = nullptr; }

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // UpdateScroll cannot set the scroll bar without a window, so the range is sent again once one
  // exists.
  UpdateScroll();
}

void TCustomListBox::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border is a window style that CreateParams chooses, so the window has to be made anew.
  RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  UpdateScroll();
  Invalidate();
}

void TCustomListBox::SetItemHeight(int height) {
  if (height <= 0 || height == item_height_) return;
  item_height_ = height;
  UpdateScroll();
  Invalidate();
}

// In the standard style item_height_ is only a lower bound: with 16 set and a font 20 high, rows
// are 20. Other styles use item_height_ as it is.
int TCustomListBox::RowHeight() {
  if (style_ != lbStandard) return item_height_;
  TEXTMETRIC metrics;
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), Font()->Handle());
  GetTextMetrics(dc.get(), &metrics);
  return std::max(item_height_, metrics.tmHeight);
}

// Counts whole rows: a client height of 100 with rows of 16 gives 6. At least 1 is returned, even
// for a list lower than one row.
int TCustomListBox::VisibleRows() { return std::max(1, ClientHeight() / std::max(RowHeight(), 1)); }

void TCustomListBox::ItemsChanged() {
  // A selection past the new end moves to the last item, or to -1 when the list is empty, without
  // a Click.
  if (item_index_ >= Count()) item_index_ = Count() - 1;
  UpdateScroll();
  Invalidate();
}

void TCustomListBox::UpdateScroll() {
  // The last page stays full: 20 items with 6 rows visible allow a top index up to 14. The scroll
  // bar agrees, as its range 0 to 19 with a page of 6 also ends at 14.
  const int max_top = std::max(0, Count() - VisibleRows());
  top_index_ = std::clamp(top_index_, 0, max_top);
  if (!HandleAllocated()) return;
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = std::max(Count() - 1, 0);
  info.nPage = static_cast<UINT>(VisibleRows());
  info.nPos = top_index_;
  SetScrollInfo(Handle(), SB_VERT, &info, true);
}

void TCustomListBox::Resize() {
  UpdateScroll();
  TWinControl::Resize();
}

void TCustomListBox::SetTopIndex(int index) {
  const int max_top = std::max(0, Count() - VisibleRows());
  index = std::clamp(index, 0, max_top);
  if (index == top_index_) return;
  top_index_ = index;
  UpdateScroll();
  Invalidate();
}

void TCustomListBox::SetItemIndex(int index) {
  // An index out of range clears the selection.
  if (index < -1 || index >= Count()) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  if (index >= 0) {
    if (index < top_index_) SetTopIndex(index);
    // Scrolls just far enough to show the item: index 10 with 6 visible rows makes 5 the top, so
    // the item becomes the last whole row.
    if (index >= top_index_ + VisibleRows()) SetTopIndex(index - VisibleRows() + 1);
  }
  Invalidate();
}

// Click fires even if the item was already selected, so callers that want it only on a change
// compare the index first.
void TCustomListBox::SelectByUser(int index) {
  if (index < 0 || index >= Count()) return;
  SetItemIndex(index);
  Click();
}

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) {
  const TRect client = ClientRect();
  if (!client.Contains(pos)) return -1;
  // With top index 3 and rows of 16, a Y of 40 lands on item 5. Below the last item the answer is
  // -1, or Count when existing is false.
  const int index = top_index_ + pos.Y / std::max(RowHeight(), 1);
  if (index < Count()) return index;
  return existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int index) {
  const int row = RowHeight();
  return Bounds(0, (index - top_index_) * row, ClientWidth(), row);
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->FillRect(rect);
  if (index >= 0 && index < Count()) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(rect.Left + 2, rect.Top, items_.Get(index));
  }
}

void TCustomListBox::PaintWindow(HDC dc) {
  TControlCanvas* canvas = ControlCanvas();
  const TControlCanvasDC paint_dc(*canvas, nullptr);
  const int row = RowHeight();
  const TRect client = ClientRect();
  // One row more than fits whole, so that a partly visible row at the bottom is drawn too.
  const int rows = VisibleRows() + 1;
  const bool focused = Focused();
  for (int i = top_index_; i < Count() && i < top_index_ + rows; ++i) {
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_LISTBOX;
    item.itemID = i;
    item.itemState = i == item_index_ ? ODS_SELECTED | (focused ? ODS_FOCUS : 0) : 0;
    if (!Enabled()) item.itemState |= ODS_DISABLED;
    item.hwndItem = WindowHandle();
    item.hDC = dc;
    item.rcItem = Bounds(0, (i - top_index_) * row, client.Width(), row);
    Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  // Rows paint their own background, so only the area below the last one is filled here: 3 rows of
  // 16 leave everything from 48 down.
  const int used = std::min(Count() - top_index_, rows) * row;
  if (used < client.Height()) {
    canvas->SetHandle(dc);
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect({0, std::max(used, 0), client.Width(), client.Height()});
    canvas->SetHandle(nullptr);
  }
}

void TCustomListBox::Dispatch(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    if (item == nullptr) return;
    PaintOwnerDrawnItem(*ControlCanvas(), *this, *item,
                        [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
    m.Result = 1;
    return;
  }
  TWinControl::Dispatch(m);
}

void TCustomListBox::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    // Asks for the arrow keys, which a dialog would otherwise use to move the focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selected row is drawn differently with the focus, so both changes repaint before the
      // base class handles the message.
      Invalidate();
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!Focused() && CanFocus()) SetFocus();
      const int index = ItemAtPos(m.Pos(), true);
      if (index >= 0) SelectByUser(index);
      // Capture keeps the drag coming when the pointer leaves the window. A press below the last
      // item starts tracking too, but leaves the selection alone.
      if (HandleAllocated()) SetCapture(Handle());
      tracking_ = true;
      if (m.Msg == WM_LBUTTONDBLCLK && index >= 0) DblClick();
      return;
    }
    case WM_MOUSEMOVE:
      if (tracking_ && (m.WParam & MK_LBUTTON) != 0) {
        TPoint p = m.Pos();
        // A point outside the client area is pulled to its edge, so dragging past the list selects
        // the nearest visible row.
        p.Y = std::clamp(p.Y, 0, std::max(ClientHeight() - 1, 0));
        p.X = std::clamp(p.X, 0, std::max(ClientWidth() - 1, 0));
        const int index = ItemAtPos(p, true);
        if (index >= 0 && index != item_index_) SelectByUser(index);
      }
      return;
    case WM_LBUTTONUP:
      if (tracking_ && HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
      tracking_ = false;
      return;
    case WM_KEYDOWN: {
      int index = item_index_;
      switch (m.WParam) {
        case VK_UP: index = std::max(index - 1, 0); break;
        case VK_DOWN: index = std::min(index + 1, Count() - 1); break;
        case VK_PRIOR: index = std::max(index - VisibleRows() + 1, 0); break;
        // Paging moves one row less than a page: from item 10 with 6 rows, Page Up goes to 5. With
        // nothing selected, Page Down counts from 0 and also reaches 5.
        case VK_NEXT: index = std::min(std::max(index, 0) + VisibleRows() - 1, Count() - 1); break;
        case VK_HOME: index = 0; break;
        case VK_END: index = Count() - 1; break;
        default: TWinControl::DefaultHandler(m); return;
      }
      // An empty list is left out because the keys still work out an index for it, such as 0 for
      // Home.
      if (Count() > 0 && index != item_index_) SelectByUser(index);
      return;
    }
    case WM_VSCROLL: {
      int top = top_index_;
      switch (LOWORD(m.WParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= VisibleRows(); break;
        case SB_PAGEDOWN: top += VisibleRows(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = static_cast<std::int16_t>(HIWORD(m.WParam)); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = Count(); break;
        default: return;
      }
      // The steps above may leave the range, such as -1 or Count; SetTopIndex clamps them.
      SetTopIndex(top);
      return;
    }
    case WM_MOUSEWHEEL:
      // One notch is WHEEL_DELTA and moves three rows, up for a positive delta. Multiplying first
      // keeps parts of a notch: a delta of 40 still moves one row.
      SetTopIndex(top_index_ - GET_WHEEL_DELTA_WPARAM(m.WParam) * 3 / WHEEL_DELTA);
      m.Result = 0;
      return;
    case LB_SETTOPINDEX: SetTopIndex(static_cast<int>(m.WParam)); return;
    case LB_GETTOPINDEX: m.Result = top_index_; return;
    // The signed cast lets -1 through, which clears the selection. No Click is fired.
    case LB_SETCURSEL: SetItemIndex(static_cast<int>(static_cast<std::intptr_t>(m.WParam))); m.Result = item_index_; return;
    case LB_GETCURSEL: m.Result = item_index_; return;
    case LB_GETCOUNT: m.Result = Count(); return;
    case LB_GETITEMHEIGHT: m.Result = RowHeight(); return;
    default: break;
  }
  TWinControl::DefaultHandler(m);
}
