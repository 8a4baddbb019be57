// The column header control ("SysHeader32"): sections side by side from the left, each with a
// width, a text, a format and a value of its owner's; dividers between them that the user drags
// (with the mouse captured) to change a width; sections that are pressed and clicked like
// buttons (HDS_BUTTONS). What happens is told to the parent with HDN_* notifications, some of
// which it may refuse.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/control_window_map.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/img_list.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// How far from a section's right edge the divider can be grabbed.
constexpr int kDividerGrip = 3;
// Text inset of a section.
constexpr int kTextMargin = 6;

// One section. Its place in items_ is both its index and its position from the left, so no
// separate order is stored; an image of -1 means none.
struct THeaderItem {
  int cxy = 0;
  std::string text;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lparam = 0;
  int image = -1;
};

// Holds the state of one header window and answers its messages through Proc. A left press starts
// one of two gestures, both with the mouse captured: dragging a divider (track_) or pressing a
// section (pressed_). Moves and the release go to whichever is running, and hovering is followed
// only when neither is. Notifications are sent while the parent waits to answer, and it may delete
// sections in the meantime, so an index is checked with Valid again before items_ is read after
// one.
class THeaderWindow : public TControlWindowLife {
 public:
  explicit THeaderWindow(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Proc(UINT msg, WPARAM w_param, LPARAM l_param);

 private:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  int Height() const;
  TRect ItemRect(int i) const;
  int HitTest(TPoint p, UINT* flags) const;
  LRESULT Notify(int code, int item, HDITEM* hdi = nullptr, int button = 0);
  // No erase is asked for, since Paint covers the whole client area itself.
  void Invalidate() { InvalidateRect(hwnd_, nullptr, false); }

  int InsertItem(int index, const HDITEM& hdi);
  bool SetItem(int index, const HDITEM& hdi);
  bool GetItem(int index, HDITEM& hdi) const;

  void ButtonDown(TPoint p, bool double_click);
  void MouseMove(TPoint p);
  void ButtonUp(TPoint p);
  void Track(TPoint p);
  void EndTrack(bool cancel);
  // Applies a width the user asked for through HDN_ITEMCHANGING / HDN_ITEMCHANGED.
  void ChangeWidthByUser(int item, int width);

  void Paint(HDC dc);
  void PaintItem(HDC dc, int i);

  HWND hwnd_;
  std::vector<THeaderItem> items_;
  HFONT font_ = nullptr;
  HIMAGELIST images_ = nullptr;
  // Section under the mouse, -1 for none; followed even without HDS_HOTTRACK, which only decides
  // whether it shows.
  int hot_ = -1;
  int pressed_ = -1;
  // Whether the mouse is still over the pressed section: it draws as pressed, and clicks on
  // release, only then.
  bool pressed_inside_ = false;
  // The divider drag. start_x and start_width are fixed at the press, and width is the last width
  // worked out from the mouse, which need not be the section's width yet.
  struct TTrack {
    bool active = false;
    int item = -1;
    int start_x = 0;
    int start_width = 0;
    int width = 0;
  } track_;
};


int THeaderWindow::Height() const {
  // A hidden header takes no room, so HDM_LAYOUT leaves the caller's rectangle whole.
  if ((GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_HIDDEN) != 0) return 0;
  return ControlFontMetrics(font_).tmHeight + 6;
}

// Adds up the widths before section i, which must be valid: with widths 80 and 50, section 1 runs
// from 80 to 130. The result is not cut to the client area, so late sections may lie beyond its
// right edge.
TRect THeaderWindow::ItemRect(int i) const {
  TRect client;
  GetClientRect(hwnd_, &client);
  int left = 0;
  for (int k = 0; k < i; ++k) left += items_[static_cast<std::size_t>(k)].cxy;
  return {left, 0, left + items_[static_cast<std::size_t>(i)].cxy, client.Height()};
}

// Answers the section and says in flags which part was hit. A divider belongs to the section on
// its left, whose width it changes. Outside the client area the answer is -1 and the flags may
// combine two sides, such as above and to the left.
int THeaderWindow::HitTest(TPoint p, UINT* flags) const {
  TRect client;
  GetClientRect(hwnd_, &client);
  UINT f = 0;
  if (p.Y < 0) f |= HHT_ABOVE;
  if (p.Y >= client.Height()) f |= HHT_BELOW;
  if (p.X < 0) f |= HHT_TOLEFT;
  if (p.X >= client.Width()) f |= HHT_TORIGHT;
  if (f != 0) {
    *flags = f;
    return -1;
  }
  // Dividers first, from the last section back, so a section of width 0 can be pulled open.
  for (int i = Count() - 1; i >= 0; --i) {
    const TRect r = ItemRect(i);
    if ((items_[static_cast<std::size_t>(i)].fmt & HDF_FIXEDWIDTH) != 0) continue;
    // The grip reaches to both sides: an edge at 80 is grabbed from 77 to 83, so the first pixels
    // of the next section still count as this divider. If that next section has width 0, both
    // edges lie at 80 and the backward search finds the empty one first.
    if (p.X >= r.Right - kDividerGrip && p.X <= r.Right + kDividerGrip) {
      *flags = r.Width() == 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
      return i;
    }
  }
  for (int i = 0; i < Count(); ++i) {
    if (ItemRect(i).Contains(p)) {
      *flags = HHT_ONHEADER;
      return i;
    }
  }
  *flags = HHT_NOWHERE;
  return -1;
}

// Passes the caller's own HDITEM to the parent, so changes the parent makes to it are visible to
// the caller afterwards. The return value is the parent's answer.
LRESULT THeaderWindow::Notify(int code, int item, HDITEM* hdi, int button) {
  NMHEADER nm;
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = hdi;
  return SendNotify(hwnd_, nm.hdr, code);
}

int THeaderWindow::InsertItem(int index, const HDITEM& hdi) {
  THeaderItem item;
  // Fields that the mask leaves out keep the defaults of THeaderItem; a negative width becomes 0.
  if ((hdi.mask & HDI_WIDTH) != 0) item.cxy = std::max(hdi.cxy, 0);
  if ((hdi.mask & HDI_TEXT) != 0) item.text = TextFromPointer(hdi.pszText, std::size_t{1} << 20);
  if ((hdi.mask & HDI_FORMAT) != 0) item.fmt = hdi.fmt;
  if ((hdi.mask & HDI_LPARAM) != 0) item.lparam = hdi.lParam;
  if ((hdi.mask & HDI_IMAGE) != 0) item.image = hdi.iImage;
  // An index out of range is moved to the nearest end: with 3 sections, 99 appends at 3 and -5
  // inserts at 0. The caller gets the index really used.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(item));
  Invalidate();
  return index;
}

// Changes made by the program send no HDN_ITEMCHANGING or HDN_ITEMCHANGED; only ChangeWidthByUser
// does.
bool THeaderWindow::SetItem(int index, const HDITEM& hdi) {
  if (!Valid(index)) return false;
  THeaderItem& item = items_[static_cast<std::size_t>(index)];
  if ((hdi.mask & HDI_WIDTH) != 0) item.cxy = std::max(hdi.cxy, 0);
  if ((hdi.mask & HDI_TEXT) != 0) item.text = TextFromPointer(hdi.pszText, std::size_t{1} << 20);
  if ((hdi.mask & HDI_FORMAT) != 0) item.fmt = hdi.fmt;
  if ((hdi.mask & HDI_LPARAM) != 0) item.lparam = hdi.lParam;
  if ((hdi.mask & HDI_IMAGE) != 0) item.image = hdi.iImage;
  Invalidate();
  return true;
}

bool THeaderWindow::GetItem(int index, HDITEM& hdi) const {
  if (!Valid(index)) return false;
  const THeaderItem& item = items_[static_cast<std::size_t>(index)];
  if ((hdi.mask & HDI_WIDTH) != 0) hdi.cxy = item.cxy;
  // The text goes into the caller's buffer, so pszText and cchTextMax must be set before the call.
  if ((hdi.mask & HDI_TEXT) != 0) CopyTextToBuffer(item.text, hdi.pszText, hdi.cchTextMax);
  if ((hdi.mask & HDI_FORMAT) != 0) hdi.fmt = item.fmt;
  if ((hdi.mask & HDI_LPARAM) != 0) hdi.lParam = item.lparam;
  if ((hdi.mask & HDI_IMAGE) != 0) hdi.iImage = item.image;
  // Sections are never reordered, so the order is the index, in line with HDM_ORDERTOINDEX.
  if ((hdi.mask & HDI_ORDER) != 0) hdi.iOrder = index;
  return true;
}

void THeaderWindow::ButtonDown(TPoint p, bool double_click) {
  UINT flags = 0;
  const int item = HitTest(p, &flags);
  if (item < 0) return;
  if ((flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0) {
    // A double click on a divider is only reported; no drag starts from it.
    if (double_click) {
      Notify(HDN_DIVIDERDBLCLICKW, item);
      return;
    }
    HDITEM hdi;
    hdi.mask = HDI_WIDTH;
    hdi.cxy = items_[static_cast<std::size_t>(item)].cxy;
    if (Notify(HDN_BEGINTRACKW, item, &hdi) != 0) return;
    // The parent may have deleted the section while it answered HDN_BEGINTRACKW.
    if (!Valid(item)) return;
    track_ = {true, item, p.X, items_[static_cast<std::size_t>(item)].cxy, items_[static_cast<std::size_t>(item)].cxy};
    SetCapture(hwnd_);
    return;
  }
  // The second press of a double click arrives only as this message, so it goes on to press the
  // button as well, and its release sends a click of its own.
  if (double_click) Notify(HDN_ITEMDBLCLICKW, item);
  if ((GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_BUTTONS) == 0) return;
  pressed_ = item;
  pressed_inside_ = true;
  SetCapture(hwnd_);
  Invalidate();
}

void THeaderWindow::ChangeWidthByUser(int item, int width) {
  HDITEM hdi;
  hdi.mask = HDI_WIDTH;
  hdi.cxy = width;
  // The parent may refuse the change or put another width into the record; the width used below is
  // the one it left there.
  if (Notify(HDN_ITEMCHANGINGW, item, &hdi) != 0 || !Valid(item)) return;
  items_[static_cast<std::size_t>(item)].cxy = std::max(hdi.cxy, 0);
  Invalidate();
  // The record is filled again because the parent may have altered it; HDN_ITEMCHANGEDW carries
  // the width that was really set.
  hdi.mask = HDI_WIDTH;
  hdi.cxy = items_[static_cast<std::size_t>(item)].cxy;
  Notify(HDN_ITEMCHANGEDW, item, &hdi);
}

void THeaderWindow::Track(TPoint p) {
  // Measured from the start of the drag, so steps do not add up errors: pressed at 78 on a width
  // of 80, a mouse at 100 gives 102, and one at -10 gives -8, held at 0.
  const int width = std::max(0, track_.start_width + p.X - track_.start_x);
  // Moves that do not alter the width, such as purely vertical ones, send nothing.
  if (width == track_.width) return;
  track_.width = width;
  HDITEM hdi;
  hdi.mask = HDI_WIDTH;
  hdi.cxy = width;
  // A refused step changes nothing; the drag goes on.
  if (Notify(HDN_TRACKW, track_.item, &hdi) != 0 || !Valid(track_.item)) return;
  // With HDS_FULLDRAG the section follows the mouse now; without it the width waits for EndTrack.
  if ((GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_FULLDRAG) != 0) ChangeWidthByUser(track_.item, hdi.cxy);
}

// Ends the drag. A cancelled full drag goes back to the starting width, and a finished drag
// without HDS_FULLDRAG applies its width now. The other two cases need no change, as the width is
// already set or was never touched.
void THeaderWindow::EndTrack(bool cancel) {
  if (!track_.active) return;
  const TTrack track = track_;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here at once; that handler
  // would otherwise end the same drag a second time.
  track_.active = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
  if (!Valid(track.item)) return;
  const bool full_drag = (GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_FULLDRAG) != 0;
  if (cancel) {
    if (full_drag && items_[static_cast<std::size_t>(track.item)].cxy != track.start_width) {
      ChangeWidthByUser(track.item, track.start_width);
    }
  } else if (!full_drag && track.width != track.start_width) {
    ChangeWidthByUser(track.item, track.width);
  }
  if (!Valid(track.item)) return;
  HDITEM hdi;
  hdi.mask = HDI_WIDTH;
  hdi.cxy = items_[static_cast<std::size_t>(track.item)].cxy;
  // Sent after a cancel too, with the width that now stands.
  Notify(HDN_ENDTRACKW, track.item, &hdi);
}

void THeaderWindow::MouseMove(TPoint p) {
  if (track_.active) {
    Track(p);
    return;
  }
  if (pressed_ >= 0) {
    const bool inside = Valid(pressed_) && ItemRect(pressed_).Contains(p);
    // Repaints only when the mouse crosses the section's border, not on each move.
    if (inside != pressed_inside_) {
      pressed_inside_ = inside;
      Invalidate();
    }
    return;
  }
  UINT flags = 0;
  int item = HitTest(p, &flags);
  // Over a divider no section counts as hot.
  if ((flags & HHT_ONHEADER) == 0) item = -1;
  if (item != hot_) {
    hot_ = item;
    if ((GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_HOTTRACK) != 0) Invalidate();
  }
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = hwnd_;
  // A leave request is used up by one WM_MOUSELEAVE, so hovering asks for it again.
  TrackMouseEvent(&tme);
}

void THeaderWindow::ButtonUp(TPoint p) {
  if (track_.active) {
    // The release may come at a point that no move reported, so the last position is taken in
    // first.
    Track(p);
    EndTrack(false);
    return;
  }
  if (pressed_ < 0) return;
  const int item = pressed_;
  const bool inside = Valid(item) && ItemRect(item).Contains(p);
  // The press is cleared before the capture is released and the parent told, so neither the
  // WM_CAPTURECHANGED handler nor a parent that changes the sections meets a press still running.
  pressed_ = -1;
  pressed_inside_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
  Invalidate();
  if (inside) Notify(HDN_ITEMCLICKW, item, nullptr, 0);
}

void THeaderWindow::PaintItem(HDC dc, int i) {
  const THeaderItem& item = items_[static_cast<std::size_t>(i)];
  TRect r = ItemRect(i);
  if (r.Width() <= 0) return;
  const bool pressed = i == pressed_ && pressed_inside_;
  const bool hot = i == hot_ && (GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_HOTTRACK) != 0;
  FillRect(dc, r, GetSysColorBrush(hot ? COLOR_3DLIGHT : COLOR_BTNFACE));
  // Raised edges, or a flat shadow frame when pressed.
  if (pressed) {
    FrameRect(dc, r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    FillRect(dc, {r.Left, r.Top, r.Right, r.Top + 1}, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FillRect(dc, {r.Left, r.Top, r.Left + 1, r.Bottom}, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    // The shadow edges come after the light ones and so own the two corners they share with them.
    FillRect(dc, {r.Right - 1, r.Top, r.Right, r.Bottom}, GetSysColorBrush(COLOR_BTNSHADOW));
    FillRect(dc, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  TRect text = r;
  InflateRect(text, -kTextMargin, 0);
  if (pressed) OffsetRect(text, 1, 1);
  // The image index comes from the owner unchecked, so it is tested against the list here.
  if (images_ != nullptr && (item.fmt & HDF_IMAGE) != 0 && item.image >= 0 && item.image < images_->Count()) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    const int y = r.Top + (r.Height() - images_->Height()) / 2;
    if ((item.fmt & HDF_BITMAP_ON_RIGHT) != 0) {
      images_->Draw(&canvas, text.Right - images_->Width(), y, item.image);
      text.Right -= images_->Width() + 2;
    } else {
      images_->Draw(&canvas, text.Left, y, item.image);
      text.Left += images_->Width() + 2;
    }
    // Takes the canvas's objects off the borrowed context, so that the text below is drawn with
    // the font Paint selected.
    canvas.SetHandle(nullptr);
  }
  if ((item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) != 0 && text.Width() > 12) {
    // A small triangle at the right: pointing up for ascending, down for descending.
    const bool up = (item.fmt & HDF_SORTUP) != 0;
    const int cx = text.Right - 4;
    const int cy = r.Top + r.Height() / 2;
    // Four rows of 1, 3, 5 and 7 pixels. With cy at 10, the up arrow starts with its tip at 8 and
    // widens down to 11; the down arrow has its tip at 11 and widens up to 8.
    for (int k = 0; k < 4; ++k) {
      const int y = up ? cy - 2 + k : cy + 1 - k;
      FillRect(dc, {cx - k, y, cx + k + 1, y + 1}, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    // The arrow covers the 7 pixels left of the old edge, which leaves 5 between it and the text.
    text.Right -= 12;
  }
  // Text is drawn even when the owner's format lacks HDF_STRING.
  if ((item.fmt & HDF_STRING) != 0 || !item.text.empty()) {
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) format |= DT_RIGHT;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) format |= DT_CENTER;
    DrawText(dc, item.text, &text, format);
  }
}

void THeaderWindow::Paint(HDC dc) {
  TRect client;
  GetClientRect(hwnd_, &client);
  SelectObject(dc, ControlFontOrDefault(font_));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  int right = 0;
  for (int i = 0; i < Count(); ++i) {
    PaintItem(dc, i);
    right = ItemRect(i).Right;
  }
  // The area right of the last section has to be filled here, because WM_ERASEBKGND paints
  // nothing.
  if (right < client.Right) {
    const TRect rest{right, 0, client.Right, client.Bottom};
    FillRect(dc, rest, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, {rest.Left, rest.Bottom - 1, rest.Right, rest.Bottom}, GetSysColorBrush(COLOR_BTNSHADOW));
  }
}

// The A and W forms of a message are handled alike, since texts are UTF-8 in both.
LRESULT THeaderWindow::Proc(UINT msg, WPARAM w_param, LPARAM l_param) {
  switch (msg) {
    case HDM_GETITEMCOUNT: return Count();
    case HDM_INSERTITEMA:
    case HDM_INSERTITEMW: {
      const auto* hdi = reinterpret_cast<const HDITEM*>(l_param);
      return hdi == nullptr ? -1 : InsertItem(static_cast<int>(w_param), *hdi);
    }
    case HDM_DELETEITEM: {
      const int index = static_cast<int>(w_param);
      if (!Valid(index)) return 0;
      // The drag is cancelled before the erase, while its index still names the dragged section;
      // this happens whichever section is deleted.
      if (track_.active) EndTrack(true);
      items_.erase(items_.begin() + index);
      if (hot_ >= Count()) hot_ = -1;
      if (pressed_ >= Count()) pressed_ = -1;
      Invalidate();
      return 1;
    }
    case HDM_GETITEMA:
    case HDM_GETITEMW: {
      auto* hdi = reinterpret_cast<HDITEM*>(l_param);
      return hdi != nullptr && GetItem(static_cast<int>(w_param), *hdi) ? 1 : 0;
    }
    case HDM_SETITEMA:
    case HDM_SETITEMW: {
      const auto* hdi = reinterpret_cast<const HDITEM*>(l_param);
      return hdi != nullptr && SetItem(static_cast<int>(w_param), *hdi) ? 1 : 0;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<TRect*>(l_param);
      const int index = static_cast<int>(w_param);
      if (r == nullptr || !Valid(index)) return 0;
      *r = ItemRect(index);
      return 1;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(l_param);
      if (info == nullptr) return -1;
      info->iItem = HitTest(info->pt, &info->flags);
      return info->iItem;
    }
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(l_param);
      if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr) return 0;
      const int height = Height();
      *layout->pwpos = WINDOWPOS{hwnd_, nullptr, layout->prc->Left, layout->prc->Top, layout->prc->Width(), height,
                                 SWP_NOZORDER | SWP_NOACTIVATE};
      // Only the numbers are worked out here; the caller moves the window. With a height of 19 and
      // a rectangle from 0 to 200, the header gets 0 to 19 and the caller keeps 19 to 200.
      layout->prc->Top += height;
      return 1;
    }
    case HDM_ORDERTOINDEX: return static_cast<LRESULT>(w_param);
    case HDM_SETIMAGELIST: {
      const HIMAGELIST old = images_;
      // The control only keeps the pointer and never frees a list; the old one goes back to the
      // caller.
      images_ = reinterpret_cast<HIMAGELIST>(l_param);
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(w_param);
      if (l_param != 0) Invalidate();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      PaintControlWindow(hwnd_, w_param, [this](HDC dc) { Paint(dc); });
      return 0;
    case WM_LBUTTONDOWN: ButtonDown(PointFromLParam(l_param), false); return 0;
    case WM_LBUTTONDBLCLK: ButtonDown(PointFromLParam(l_param), true); return 0;
    case WM_MOUSEMOVE: MouseMove(PointFromLParam(l_param)); return 0;
    case WM_LBUTTONUP: ButtonUp(PointFromLParam(l_param)); return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l_param) != hwnd_) {
        // Losing the capture finishes a drag with the width it had reached, while a pressed
        // section is let go without a click.
        if (track_.active) EndTrack(false);
        if (pressed_ >= 0) {
          pressed_ = -1;
          Invalidate();
        }
      }
      return 0;
    case WM_KEYDOWN:
      if (w_param == VK_ESCAPE && track_.active) {
        EndTrack(true);
        return 0;
      }
      break;
    case WM_MOUSELEAVE:
      if (hot_ >= 0) {
        hot_ = -1;
        if ((GetWindowLongPtr(hwnd_, GWL_STYLE) & HDS_HOTTRACK) != 0) Invalidate();
      }
      return 0;
    case WM_SETCURSOR: {
      TPoint p;
      // This message carries no mouse position, so the current one is fetched and brought to
      // client coordinates.
      GetCursorPos(&p);
      ScreenToClient(hwnd_, &p);
      UINT flags = 0;
      HitTest(p, &flags);
      // During a drag the sizing arrow stays even where the mouse is off the grip, as when the
      // width is held at 0.
      if (track_.active || (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return 1;
      }
      break;
    }
    default: break;
  }
  return DefWindowProc(hwnd_, msg, w_param, l_param);
}

}  // namespace

// Has to run before the first window of this class is created.
void RegisterHeaderClass() {
  WNDCLASS wc;
  wc.lpszClassName = WC_HEADER;
  // Without this style the window would get no WM_LBUTTONDBLCLK, and the double-click
  // notifications would never be sent.
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = MakeWndProc(DispatchToControlWindow<THeaderWindow>);
  RegisterClass(wc);
}
