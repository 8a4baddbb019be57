// The list-view control's geometry and scrolling.
//
// Report view: the header on top; row r at HeaderHeight() + (r - top) * RowHeight(); columns
// from x = -horizontal offset in index order. In column 0 the check box (state icon) comes
// first, then the small icon, then the label. Icon views: each item has a grid cell of the
// icon spacing; in icon view the icon is centred at the cell's top, the label below it.
#include <algorithm>

#include "platform/vcl/hook_points.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/list_view_window.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"
#include "platform/win/scroll_window.h"

namespace {

// Pixels per line of the horizontal bar in report view and of both bars in icon views.
constexpr int kLineScroll = 20;
// Icon view: the icon's distance from the cell's top and the label's from the icon.
constexpr int kIconTop = 2;
// In the small-icon and list views the same gap lies between the icon's right edge and the label.
constexpr int kLabelGap = 2;
// The check box glyph and the gap after it.
constexpr int kCheckBoxSize = 16;
constexpr int kStateGap = 2;

// Rounds to the nearest row, halves away from zero and alike in both directions: with rows of 16
// pixels, 23 gives 1, 24 gives 2 and -24 gives -2. The negative case is turned round because
// integer division cuts towards zero.
int RoundedRows(int pixels, int row_height) {
  if (row_height <= 0) return 0;
  return pixels >= 0 ? (pixels + row_height / 2) / row_height : -((-pixels + row_height / 2) / row_height);
}

}  // namespace

TRect TListViewWindow::Client() const {
  TRect r;
  GetClientRect(hwnd_, &r);
  return r;
}

// Measured at the first use and then kept; a negative text_height_ means not measured yet. Code
// that changes font_ must make it negative again, or rows keep their old height.
int TListViewWindow::TextHeight() const {
  if (text_height_ < 0) text_height_ = ControlFontMetrics(font_).tmHeight;
  return text_height_;
}

// The tallest of text, images and check box decides. The result is at least 1, which the divisions
// by it in CountPerPage, HitTest and NearestItem depend on.
int TListViewWindow::RowHeight() const {
  int height = TextHeight() + 2;
  if (images_[LVSIL_SMALL] != nullptr) height = std::max(height, images_[LVSIL_SMALL]->Height());
  if (images_[LVSIL_STATE] != nullptr) height = std::max(height, images_[LVSIL_STATE]->Height());
  if (HasCheckBoxes()) height = std::max(height, kCheckBoxSize);
  return std::max(height, 1);
}

// The header's own WS_VISIBLE bit is read, which stays set while a parent window is hidden. The
// height is that of the window as it stands, so LayoutHeader must have placed it before row
// positions are right.
int TListViewWindow::HeaderHeight() const {
  if (header_ == nullptr || !IsReport() || (GetWindowLongPtr(header_, GWL_STYLE) & WS_VISIBLE) == 0) return 0;
  TRect r;
  GetWindowRect(header_, &r);
  return r.Height();
}

int TListViewWindow::TotalColumnWidth() const {
  int width = 0;
  for (const TColumn& column : columns_) width += column.cx;
  return width;
}

// The strip of right_cover_ pixels at the right edge does not count as room for columns, so the
// horizontal range grows by it and the last column can be scrolled clear of it.
int TListViewWindow::UncoveredWidth(const TRect& client) const {
  return std::max(0, client.Width() - right_cover_);
}

int TListViewWindow::ColumnLeft(int column) const {
  int left = 0;
  for (int c = 0; c < column && c < static_cast<int>(columns_.size()); ++c) left += columns_[static_cast<std::size_t>(c)].cx;
  return left;
}

// x is in client coordinates and a column's right edge belongs to the next one. With widths 100
// and 50 and scroll_x_ 30, x 69 is in column 0, x 70 in column 1 and x 120 in none (-1). A column
// of width 0 cannot be hit.
int TListViewWindow::ColumnAt(int x) const {
  int left = -scroll_x_;
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    const int right = left + columns_[static_cast<std::size_t>(c)].cx;
    if (x >= left && x < right) return c;
    left = right;
  }
  return -1;
}

int TListViewWindow::CountPerPage() const {
  return std::max(0, (Client().Height() - HeaderHeight()) / RowHeight());
}

// The greatest top_ that still fills the page: 100 rows with 10 to a page give 90. A window too
// low for one whole row counts as a page of one, so the last row can still be reached.
int TListViewWindow::MaxTop() const { return std::max(0, count_ - std::max(CountPerPage(), 1)); }

int TListViewWindow::StateIconWidth() const {
  if (images_[LVSIL_STATE] != nullptr) return images_[LVSIL_STATE]->Width() + kStateGap;
  return HasCheckBoxes() ? kCheckBoxSize + kStateGap : 0;
}

int TListViewWindow::SmallIconWidth() const {
  return images_[LVSIL_SMALL] != nullptr ? images_[LVSIL_SMALL]->Width() : 0;
}

TSize TListViewWindow::IconSize() const {
  if ((Style() & LVS_TYPEMASK) == LVS_ICON) {
    const HIMAGELIST list = images_[LVSIL_NORMAL];
    return list != nullptr ? TSize{list->Width(), list->Height()} : TSize{32, 32};
  }
  const HIMAGELIST list = images_[LVSIL_SMALL];
  return list != nullptr ? TSize{list->Width(), list->Height()} : TSize{16, 16};
}

// Size of a grid cell. In icon view a 32-pixel icon and text 13 high give 75 by 66: 32 + 20 is
// below the minimum width, and the height is 2 + 32 + 2 + 26 + 4, with room for two lines of text.
// A positive icon_spacing_ replaces width and height separately.
TSize TListViewWindow::Spacing() const {
  const TSize icon = IconSize();
  TSize spacing;
  if ((Style() & LVS_TYPEMASK) == LVS_ICON) {
    spacing = {std::max(icon.cx + 20, 75), kIconTop + icon.cy + kLabelGap + 2 * TextHeight() + 4};
  } else {
    spacing = {StateIconWidth() + icon.cx + 4 + 120, std::max(icon.cy, TextHeight()) + 4};
  }
  if (icon_spacing_.cx > 0) spacing.cx = icon_spacing_.cx;
  if (icon_spacing_.cy > 0) spacing.cy = icon_spacing_.cy;
  return spacing;
}

// True if items run down the window and further lines are added to the right, so that the view
// scrolls sideways; false if they run across and it scrolls down. List view is fixed to the first,
// and an explicit arrangement_ goes before the style bits.
bool TListViewWindow::AlignedLeft() const {
  if ((Style() & LVS_TYPEMASK) == LVS_LIST) return true;
  if (arrangement_ == static_cast<int>(LVA_ALIGNLEFT)) return true;
  if (arrangement_ == static_cast<int>(LVA_ALIGNTOP)) return false;
  return (Style() & LVS_ALIGNMASK) == LVS_ALIGNLEFT;
}

// A line is a column of items when AlignedLeft() and a row of them otherwise. At least 1, since
// CellOfItem and others divide by it.
int TListViewWindow::ItemsPerLine() const {
  const TRect client = Client();
  const TSize spacing = Spacing();
  return AlignedLeft() ? std::max(1, client.Height() / std::max(spacing.cy, 1))
                       : std::max(1, client.Width() / std::max(spacing.cx, 1));
}

TRect TListViewWindow::CellOfItem(int row) const {
  const TSize spacing = Spacing();
  const int per_line = ItemsPerLine();
  const int line = row / per_line;
  const int place = row % per_line;
  const int x = AlignedLeft() ? line * spacing.cx : place * spacing.cx;
  const int y = AlignedLeft() ? place * spacing.cy : line * spacing.cy;
  return Bounds(x - scroll_x_, y - scroll_y_, spacing.cx, spacing.cy);
}

TSize TListViewWindow::ContentSize() const {
  if (count_ == 0) return {0, 0};
  const TSize spacing = Spacing();
  const int per_line = ItemsPerLine();
  // Rounded up so that a part-filled last line counts: 10 items with 4 to a line make 3 lines.
  const int lines = (count_ + per_line - 1) / per_line;
  const int along = std::min(count_, per_line);
  return AlignedLeft() ? TSize{lines * spacing.cx, along * spacing.cy} : TSize{along * spacing.cx, lines * spacing.cy};
}

// Built from the icon's rectangle, so row must be valid: ItemRect writes nothing for another.
// Without state icons the rectangle has no width and contains no point.
TRect TListViewWindow::StateIconRect(int row) const {
  TRect r;
  ItemRect(row, LVIR_ICON, r);
  const int width = StateIconWidth();
  if (width == 0) return {r.Left, r.Top, r.Left, r.Bottom};
  if (IsReport() || (Style() & LVS_TYPEMASK) != LVS_ICON) return {r.Left - width, r.Top, r.Left, r.Bottom};
  // Icon view: beside the icon's lower left corner.
  const TRect cell = CellOfItem(row);
  // Kept inside the cell where a wide icon leaves too little room; the box then overlaps the icon.
  const int left = std::max(cell.Left, r.Left - width);
  return {left, r.Bottom - kCheckBoxSize, left + width, r.Bottom};
}

// Client coordinates of a part of the item, also for rows scrolled out of sight, whose top may be
// negative. On false r is left untouched.
bool TListViewWindow::ItemRect(int row, int code, TRect& r) const {
  if (!ValidRow(row) || code < LVIR_BOUNDS || code > LVIR_SELECTBOUNDS) return false;
  if (IsReport()) {
    const int height = RowHeight();
    const int top = HeaderHeight() + (row - top_) * height;
    const int left = -scroll_x_;
    const int first = columns_.empty() ? 0 : columns_.front().cx;
    const int icon_left = left + StateIconWidth();
    const TRect icon{icon_left, top, icon_left + SmallIconWidth(), top + height};
    // A column 0 narrower than its icons yields an empty label, not one turned inside out: with
    // icons ending at 34 and a column 20 wide, the label runs from 34 to 34.
    const TRect label{icon.Right, top, std::max(icon.Right, left + first), top + height};
    switch (code) {
      case LVIR_BOUNDS: r = {left, top, left + TotalColumnWidth(), top + height}; break;
      case LVIR_ICON: r = icon; break;
      case LVIR_LABEL: r = label; break;
      default:
        // The selection area leaves out the state icon; with full-row select it reaches to the
        // last column's end.
        r = FullRowSelect() ? TRect{icon.Left, top, std::max(icon.Left, left + TotalColumnWidth()), top + height}
                            : TRect{icon.Left, top, label.Right, top + height};
        break;
    }
    return true;
  }
  const TRect cell = CellOfItem(row);
  const TSize icon_size = IconSize();
  TRect icon;
  TRect label;
  if ((Style() & LVS_TYPEMASK) == LVS_ICON) {
    icon = Bounds(cell.Left + (cell.Width() - icon_size.cx) / 2, cell.Top + kIconTop, icon_size.cx, icon_size.cy);
    label = {cell.Left, icon.Bottom + kLabelGap, cell.Right, cell.Bottom};
  } else {
    icon = Bounds(cell.Left + StateIconWidth(), cell.Top + (cell.Height() - icon_size.cy) / 2, icon_size.cx, icon_size.cy);
    label = {icon.Right + kLabelGap, cell.Top, cell.Right, cell.Bottom};
  }
  switch (code) {
    case LVIR_BOUNDS: r = cell; break;
    case LVIR_ICON: r = icon; break;
    case LVIR_LABEL: r = label; break;
    default: UnionRect(r, icon, label); break;
  }
  return true;
}

// For sub_item 0 ItemRect answers, so its LVIR_BOUNDS is the whole row and not the cell of column
// 0. Other columns exist in report view alone.
bool TListViewWindow::SubItemRect(int row, int sub_item, int code, TRect& r) const {
  if (!ValidRow(row) || code < LVIR_BOUNDS || code > LVIR_SELECTBOUNDS) return false;
  if (sub_item == 0) return ItemRect(row, code, r);
  if (!IsReport() || sub_item < 0 || sub_item >= static_cast<int>(columns_.size())) return false;
  const int height = RowHeight();
  const int top = HeaderHeight() + (row - top_) * height;
  const int left = ColumnLeft(sub_item) - scroll_x_;
  const TRect cell{left, top, left + columns_[static_cast<std::size_t>(sub_item)].cx, top + height};
  const int icon_width = (ex_style_ & LVS_EX_SUBITEMIMAGES) != 0 ? std::min(SmallIconWidth(), cell.Width()) : 0;
  switch (code) {
    case LVIR_ICON: r = {cell.Left, top, cell.Left + icon_width, cell.Bottom}; break;
    case LVIR_LABEL: r = {cell.Left + icon_width, top, cell.Right, cell.Bottom}; break;
    default: r = cell; break;
  }
  return true;
}

// Takes info.pt in client coordinates and returns the row or -1. A point outside the client area
// gets its direction flags, two of them at a corner. iItem is set only together with a hit, so it
// agrees with the result.
int TListViewWindow::HitTest(LVHITTESTINFO& info, bool sub_items) const {
  info.iItem = -1;
  info.iSubItem = 0;
  info.flags = 0;
  const TRect client = Client();
  const TPoint p = info.pt;
  if (p.Y < 0) info.flags |= LVHT_ABOVE;
  if (p.Y >= client.Height()) info.flags |= LVHT_BELOW;
  if (p.X < 0) info.flags |= LVHT_TOLEFT;
  if (p.X >= client.Width()) info.flags |= LVHT_TORIGHT;
  if (info.flags != 0) return -1;
  info.flags = LVHT_NOWHERE;
  int row = -1;
  if (IsReport()) {
    const int header = HeaderHeight();
    if (p.Y < header) return -1;
    row = top_ + (p.Y - header) / RowHeight();
    if (!ValidRow(row)) return -1;
    const int column = ColumnAt(p.X);
    if (column < 0) return -1;
    if (column > 0) {
      // Beyond column 0 a point counts if the caller asks for sub-items or the whole row is
      // selectable; in the latter case alone the hit is reported as sub-item 0.
      if (!sub_items && !FullRowSelect()) return -1;
      info.flags = LVHT_ONITEMLABEL;
      info.iItem = row;
      info.iSubItem = sub_items ? column : 0;
      return row;
    }
  } else {
    const TSize spacing = Spacing();
    const int per_line = ItemsPerLine();
    const int x = p.X + scroll_x_;
    const int y = p.Y + scroll_y_;
    const int across = AlignedLeft() ? y / spacing.cy : x / spacing.cx;
    const int line = AlignedLeft() ? x / spacing.cx : y / spacing.cy;
    // The strip left over past the last full cell belongs to no item. With a client width of 320
    // and cells of 75 there are 4 to a line; x 310 gives place 4, which would otherwise be taken
    // for the first item of the next line.
    if (across >= per_line) return -1;
    row = line * per_line + across;
    if (!ValidRow(row)) return -1;
  }
  TRect icon;
  TRect label;
  ItemRect(row, LVIR_ICON, icon);
  ItemRect(row, LVIR_LABEL, label);
  // The state icon is tested first, so where it overlaps the icon a press still reaches the check
  // box.
  if (StateIconRect(row).Contains(p)) {
    info.flags = LVHT_ONITEMSTATEICON;
  } else if (icon.Contains(p)) {
    info.flags = LVHT_ONITEMICON;
  } else if (label.Contains(p)) {
    info.flags = LVHT_ONITEMLABEL;
  } else {
    return -1;
  }
  info.iItem = row;
  return row;
}

// Unlike HitTest this finds an item for any point, by clamping to the rows or the grid; -1 means
// an empty list.
int TListViewWindow::NearestItem(TPoint p) const {
  if (count_ == 0) return -1;
  if (IsReport()) return std::clamp(top_ + (p.Y - HeaderHeight()) / RowHeight(), 0, count_ - 1);
  const TSize spacing = Spacing();
  const int per_line = ItemsPerLine();
  const int lines = (count_ + per_line - 1) / per_line;
  const int x = std::max(p.X + scroll_x_, 0);
  const int y = std::max(p.Y + scroll_y_, 0);
  const int across = std::clamp(AlignedLeft() ? y / spacing.cy : x / spacing.cx, 0, per_line - 1);
  const int line = std::clamp(AlignedLeft() ? x / spacing.cx : y / spacing.cy, 0, lines - 1);
  return std::min(line * per_line + across, count_ - 1);
}

// The whole content in client coordinates, so the parts scrolled away have negative positions:
// with a header of 20, rows of 16 and top_ 5, the top is -60.
TRect TListViewWindow::ViewRect() const {
  if (IsReport()) {
    const int height = RowHeight();
    const int header = HeaderHeight();
    return {-scroll_x_, header - top_ * height, TotalColumnWidth() - scroll_x_, header + (count_ - top_) * height};
  }
  const TSize content = ContentSize();
  return Bounds(-scroll_x_, -scroll_y_, content.cx, content.cy);
}

void TListViewWindow::InvalidateRow(int row) {
  if (!ValidRow(row)) return;
  TRect r;
  ItemRect(row, LVIR_BOUNDS, r);
  const TRect client = Client();
  if (IsReport()) {
    // The part right of the last column belongs to the row as well.
    r.Left = 0;
    r.Right = std::max(r.Right, client.Right);
    // A row scrolled out of sight has nothing on the screen to draw again (a list filled with
    // a hundred thousand rows changes mostly such rows).
    if (r.Bottom <= client.Top || r.Top >= client.Bottom) return;
  }
  InvalidateRect(hwnd_, &r, true);
}

// Scrolling

void TListViewWindow::LayoutHeader() {
  if (header_ == nullptr) return;
  const bool show = IsReport() && (Style() & LVS_NOCOLUMNHEADER) == 0;
  if (!show) {
    if ((GetWindowLongPtr(header_, GWL_STYLE) & WS_VISIBLE) != 0) ShowWindow(header_, SW_HIDE);
    return;
  }
  // The header control works out its own place from this area. Starting at -scroll_x_ shifts it
  // along with the columns of the rows below.
  TRect area = Client();
  area.Left = -scroll_x_;
  WINDOWPOS place;
  HDLAYOUT layout{&area, &place};
  SendMessage(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  SetWindowPos(header_, nullptr, place.x, place.y, place.cx, place.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Brings positions, bars and header in line with the content and the window; callers change rows,
// columns or positions first. updating_bars_ stops a size change caused by the bars from entering
// again.
void TListViewWindow::UpdateScrollBars() {
  if (updating_bars_ || WindowGone()) return;
  updating_bars_ = true;
  // Showing or hiding a bar changes the client area, which can change the other bar.
  for (int pass = 0; pass < 3; ++pass) {
    LayoutHeader();
    const TRect client = Client();
    SCROLLINFO vert;
    SCROLLINFO horz;
    vert.fMask = horz.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (IsReport()) {
      top_ = std::clamp(top_, 0, MaxTop());
      const int total = TotalColumnWidth();
      scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, total - UncoveredWidth(client)));
      scroll_y_ = 0;
      // The range ends at the last row and the page is taken off by the bar itself: 100 rows and a
      // page of 10 let the thumb reach 99 - 10 + 1 = 90, the same as MaxTop().
      vert.nMax = std::max(count_ - 1, 0);
      vert.nPage = static_cast<UINT>(CountPerPage());
      vert.nPos = top_;
      horz.nMax = std::max(total - 1, 0);
      horz.nPage = static_cast<UINT>(UncoveredWidth(client));
      horz.nPos = scroll_x_;
    } else {
      const TSize content = ContentSize();
      top_ = 0;
      if (AlignedLeft()) {
        scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, content.cx - client.Width()));
        scroll_y_ = 0;
        horz.nMax = std::max(content.cx - 1, 0);
        horz.nPage = static_cast<UINT>(client.Width());
        horz.nPos = scroll_x_;
      } else {
        scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, content.cy - client.Height()));
        scroll_x_ = 0;
        vert.nMax = std::max(content.cy - 1, 0);
        vert.nPage = static_cast<UINT>(client.Height());
        vert.nPos = scroll_y_;
      }
    }
    // LVS_NOSCROLL leaves out the bars, but the positions above are clamped all the same.
    if ((Style() & LVS_NOSCROLL) == 0) {
      SetScrollInfo(hwnd_, SB_VERT, &vert, redraw_);
      SetScrollInfo(hwnd_, SB_HORZ, &horz, redraw_);
    }
    LayoutHeader();
    // Stops once the bars have left the client area as it was; three passes bound the loop should
    // they keep changing each other.
    if (Client() == client) break;
  }
  updating_bars_ = false;
}

void TListViewWindow::ScrollClient(int dx, int dy) {
  // The rows' pixels move and only what comes into view is painted again. The header stays put
  // (a horizontal scroll lays it out again); while drawing is off the whole view waits for it.
  if (!redraw_) {
    InvalidateRect(hwnd_, nullptr, true);
    return;
  }
  TRect area = Client();
  // Held within the area, so a header taller than the window leaves an empty rectangle.
  if (IsReport()) area.Top = std::min(area.Bottom, area.Top + HeaderHeight());
  ScrollWindowEx(hwnd_, dx, dy, &area, &area, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

// All scrolling by keys, bars and wheel ends here, so callers may pass positions out of range. The
// axis that the view does not scroll is forced to 0. In report view top counts rows while x is in
// pixels.
void TListViewWindow::ScrollTo(int top, int x, int y) {
  const TRect client = Client();
  if (IsReport()) {
    top = std::clamp(top, 0, MaxTop());
    x = std::clamp(x, 0, std::max(0, TotalColumnWidth() - UncoveredWidth(client)));
    y = 0;
  } else {
    const TSize content = ContentSize();
    top = 0;
    x = AlignedLeft() ? std::clamp(x, 0, std::max(0, content.cx - client.Width())) : 0;
    y = AlignedLeft() ? 0 : std::clamp(y, 0, std::max(0, content.cy - client.Height()));
  }
  const int dx = x - scroll_x_;
  const int dy = IsReport() ? (top - top_) * RowHeight() : y - scroll_y_;
  // A position that clamps to the present one sends no notifications and draws nothing.
  if (dx == 0 && dy == 0) return;
  NMLVSCROLL begin;
  begin.dx = dx;
  begin.dy = dy;
  Notify(begin.hdr, LVN_BEGINSCROLL);
  top_ = top;
  scroll_x_ = x;
  scroll_y_ = y;
  // The new positions must be stored before this call, which reads them for the bars and the
  // header. The pixels then move against the scroll direction, hence the minus signs.
  UpdateScrollBars();
  ScrollClient(-dx, -dy);
  NMLVSCROLL end;
  end.dx = dx;
  end.dy = dy;
  Notify(end.hdr, LVN_ENDSCROLL);
}

bool TListViewWindow::ScrollByPixels(int dx, int dy) {
  if (IsReport()) {
    // Rows scroll whole: the pixels are rounded to the nearest number of rows.
    ScrollTo(top_ + RoundedRows(dy, RowHeight()), scroll_x_ + dx, 0);
  } else {
    ScrollTo(0, scroll_x_ + dx, scroll_y_ + dy);
  }
  return true;
}

// partial_ok is satisfied with an item that is already partly in view. Otherwise the view moves by
// the least amount that shows the item.
bool TListViewWindow::EnsureVisible(int row, bool partial_ok) {
  if (!ValidRow(row)) return false;
  const TRect client = Client();
  if (IsReport()) {
    const int page = std::max(CountPerPage(), 1);
    int top = top_;
    if (row < top_) {
      top = row;
    } else if (row >= top_ + page) {
      TRect r;
      ItemRect(row, LVIR_BOUNDS, r);
      const bool partly_shown = r.Top < client.Bottom;
      // Makes the row the last whole one: row 25 with a page of 10 gives top 16, which shows rows
      // 16 to 25.
      if (!(partial_ok && partly_shown)) top = row - page + 1;
    }
    ScrollTo(top, scroll_x_, 0);
    return true;
  }
  const TRect cell = CellOfItem(row);
  int x = scroll_x_;
  int y = scroll_y_;
  TRect shown;
  const bool partly_shown = IntersectRect(shown, cell, client);
  if (!(partial_ok && partly_shown)) {
    if (cell.Top < 0) {
      y += cell.Top;
    } else if (cell.Bottom > client.Bottom) {
      // A cell larger than the window is shown from its start: in a client height of 100, a cell
      // from 40 to 160 moves up by 40 and not by 60. The same holds sideways.
      y += std::min(cell.Bottom - client.Bottom, cell.Top);
    }
    if (cell.Left < 0) {
      x += cell.Left;
    } else if (cell.Right > client.Right) {
      x += std::min(cell.Right - client.Right, cell.Left);
    }
  }
  ScrollTo(0, x, y);
  return true;
}

int TListViewWindow::TrackPosition(int bar, WPARAM w_param) const {
  // The message carries 16 bits of the position; while a thumb is dragged the scroll bar holds
  // the whole of it. It is taken when its low 16 bits are the message's.
  const int low = HIWORD(w_param);
  SCROLLINFO info;
  info.fMask = SIF_TRACKPOS;
  const auto get = HookFunction<TListViewGetScrollInfo>("ListView_GetScrollInfo");
  if (get != nullptr && get(hwnd_, bar, &info) && (info.nTrackPos & 0xFFFF) == low) return info.nTrackPos;
  return low;
}

// Rows are the unit in report view, pixels elsewhere. Steps may overshoot, as in SB_BOTTOM of the
// icon views, which asks for the full content height and lets ScrollTo cut it back.
void TListViewWindow::VScroll(WPARAM w_param) {
  const WORD code = LOWORD(w_param);
  if (IsReport()) {
    const int page = std::max(CountPerPage(), 1);
    int top = top_;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = TrackPosition(SB_VERT, w_param); break;
      case SB_TOP: top = 0; break;
      case SB_BOTTOM: top = MaxTop(); break;
      default: return;
    }
    ScrollTo(top, scroll_x_, 0);
    return;
  }
  const int page = Client().Height();
  int y = scroll_y_;
  switch (code) {
    case SB_LINEUP: y -= kLineScroll; break;
    case SB_LINEDOWN: y += kLineScroll; break;
    case SB_PAGEUP: y -= page; break;
    case SB_PAGEDOWN: y += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: y = TrackPosition(SB_VERT, w_param); break;
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = ContentSize().cy; break;
    default: return;
  }
  ScrollTo(0, scroll_x_, y);
}

void TListViewWindow::HScroll(WPARAM w_param) {
  // In report view the covered strip is left out of the page, so that paging does not skip columns
  // hidden under it.
  const int page = IsReport() ? UncoveredWidth(Client()) : Client().Width();
  int x = scroll_x_;
  switch (LOWORD(w_param)) {
    case SB_LINELEFT: x -= kLineScroll; break;
    case SB_LINERIGHT: x += kLineScroll; break;
    case SB_PAGELEFT: x -= page; break;
    case SB_PAGERIGHT: x += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: x = TrackPosition(SB_HORZ, w_param); break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = IsReport() ? TotalColumnWidth() : ContentSize().cx; break;
    default: return;
  }
  ScrollTo(top_, x, scroll_y_);
}

void TListViewWindow::Wheel(int delta) {
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // Fine wheels send parts of a notch, which add up here: two turns of 60 make one notch of 120.
  // The remainder keeps its sign, so -150 scrolls one notch and leaves -30.
  wheel_rest_ += delta;
  const int notches = wheel_rest_ / WHEEL_DELTA;
  wheel_rest_ %= WHEEL_DELTA;
  if (notches == 0) return;
  const int steps = notches * static_cast<int>(lines);
  if (IsReport()) {
    // A positive turn, away from the user, goes towards the start, hence the subtraction. In views
    // that scroll sideways the wheel moves the horizontal position.
    ScrollTo(top_ - steps, scroll_x_, 0);
  } else if (AlignedLeft()) {
    ScrollTo(0, scroll_x_ - steps * kLineScroll, 0);
  } else {
    ScrollTo(0, 0, scroll_y_ - steps * kLineScroll);
  }
}
