// The tool tip control ("tooltips_class32"): a top-level popup window (the popup window styles:
// WS_POPUP with WS_EX_TOOLWINDOW and WS_EX_TOPMOST, owned by the window of its tools) that
// shows a short text near the pointer once it has rested on a tool for the initial delay, and
// hides after the automatic-pop delay, when the pointer moves to another tool or leaves, at a
// button press, or when told (TTM_POP). Its owner hands it the mouse messages over its tools
// (TTM_RELAYEVENT). The text is asked from the tool's window (TTN_GETDISPINFOW); before the tip
// shows, that window may place it (TTN_SHOW), it may paint it (NM_CUSTOMDRAW) and it learns when
// it hides (TTN_POP). The tip never takes the mouse (it is transparent to hit testing) nor the
// focus.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/control_window_map.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/vcl/tool_tip_messages.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/timers.h"
#include "platform/win/window.h"
#include "platform/win/window_role.h"

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT kDefaultInitialDelay = 500;
// The text's distance from the window's edges: a one-pixel border and a margin inside it.
constexpr TRect kTextMargins{4, 2, 4, 2};

// A copy of what TTM_ADDTOOLW was given, so the caller's record need not outlive the message. The
// pair hwnd and id is the key (see FindTool); rect counts only without TTF_IDISHWND.
struct TTool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  TRect rect;
  bool callback = false;
  std::string text;
  LPARAM lparam = 0;
};

class TToolTipWindow : public TControlWindowLife {
 public:
  explicit TToolTipWindow(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Proc(UINT msg, WPARAM w_param, LPARAM l_param);

 private:
  int FindTool(HWND hwnd, UINT_PTR id) const;
  int ToolAt(const MSG& msg) const;
  bool CursorOverTool(const TTool& tool) const;
  LRESULT NotifyTool(const TTool& tool, NMHDR& header, int code);
  void Relay(const MSG& msg);
  void Show();
  void Pop();
  void SetDelays(WPARAM which, int ms);
  void Paint(HDC dc);

  HWND hwnd_;
  std::vector<TTool> tools_;
  // An index into tools_, or -1. Whatever removes a tool must correct it, as TTM_DELTOOLW does.
  int current_ = -1;  // the tool under the pointer
  bool shown_ = false;
  bool active_ = true;
  // Zero or less keeps the text on one line; a positive width wraps it.
  int max_width_ = -1;
  UINT initial_ = kDefaultInitialDelay;
  UINT autopop_ = kDefaultInitialDelay * 10;
  UINT reshow_ = kDefaultInitialDelay / 5;
  HFONT font_ = nullptr;
  // The text last shown. It stays after the tip hides, and TTM_GETTEXTW still answers it.
  std::string text_;
};


int TToolTipWindow::FindTool(HWND hwnd, UINT_PTR id) const {
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    if (tools_[i].hwnd == hwnd && tools_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Tools are tried in the order they were added, so the first of two overlapping areas wins. A
// TTF_IDISHWND tool matches by window alone; the others need the message's window and a point
// inside their rectangle.
int TToolTipWindow::ToolAt(const MSG& msg) const {
  for (std::size_t i = 0; i < tools_.size(); ++i) {
    const TTool& tool = tools_[i];
    if ((tool.flags & TTF_IDISHWND) != 0) {
      if (reinterpret_cast<HWND>(tool.id) == msg.hwnd) return static_cast<int>(i);
    } else if (tool.hwnd == msg.hwnd && tool.rect.Contains(PointFromLParam(msg.lParam))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Asks for the pointer's position anew, because Show runs from a timer, some time after the last
// relayed move, and the pointer may have left without another message. A tool whose window is gone
// counts as not under the pointer.
bool TToolTipWindow::CursorOverTool(const TTool& tool) const {
  TPoint p;
  GetCursorPos(&p);
  const HWND window = (tool.flags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
  if (!IsWindow(window)) return false;
  TRect r;
  if ((tool.flags & TTF_IDISHWND) != 0) {
    GetClientRect(window, &r);
  } else {
    r = tool.rect;
  }
  ScreenToClient(window, &p);
  return r.Contains(p);
}

// The header stands first in the larger records, so its address serves as the address of the whole
// record. SendMessage returns only after the window has answered, and that window may change the
// tools or destroy the tip meanwhile.
LRESULT TToolTipWindow::NotifyTool(const TTool& tool, NMHDR& header, int code) {
  header.hwndFrom = hwnd_;
  header.idFrom = tool.id;
  header.code = code;
  return SendMessage(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&header));
}

void TToolTipWindow::Relay(const MSG& msg) {
  if (!active_) return;
  if (msg.message != WM_MOUSEMOVE) {
    // The range runs from the left button's press to the last mouse message, so releases and wheel
    // turns cancel a waiting tip as well as presses.
    if (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MOUSELAST) {
      KillTimer(hwnd_, kShowTimer);
      Pop();
    }
    return;
  }
  const int tool = ToolAt(msg);
  if (tool != current_) {
    // Pop comes before current_ changes, because it sends TTN_POP to the tool current_ names.
    Pop();
    current_ = tool;
  }
  if (tool < 0) {
    KillTimer(hwnd_, kShowTimer);
    return;
  }
  // Setting a timer that is already running starts its wait again, so only a resting pointer
  // brings the tip. With a delay of 500 and moves at 0, 200 and 300 ms, it fires at about 800 ms.
  if (!shown_) SetTimer(hwnd_, kShowTimer, initial_);
}

void TToolTipWindow::Show() {
  if (current_ < 0 || current_ >= static_cast<int>(tools_.size())) return;
  // A copy, not a reference: the notifications below run the window's code, which may add or
  // delete tools and so move the elements of tools_.
  const TTool tool = tools_[static_cast<std::size_t>(current_)];
  if (!CursorOverTool(tool)) return;
  std::string text = tool.text;
  if (tool.callback) {
    NMTTDISPINFO info;
    info.uFlags = tool.flags;
    info.lParam = tool.lparam;
    NotifyTool(tool, info.hdr, TTN_GETDISPINFOW);
    // Text written into the record's own buffer is read within the buffer's 80 bytes; text the
    // window points to elsewhere may be up to 1 MiB long.
    text = info.lpszText == info.szText ? TextFromPointer(info.szText, sizeof(info.szText))
                                        : TextFromPointer(info.lpszText, std::size_t{1} << 20);
  }
  // An empty text leaves shown_ false, so the next move over the tool starts the wait again and
  // the text is asked for anew.
  if (text.empty() || !IsWindow(hwnd_)) return;
  text_ = text;
  SetWindowText(hwnd_, text_);

  // Size: the text (wrapped at the maximum width when there is one) and the margins.
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), ControlFontOrDefault(font_));
  const bool wrap = max_width_ > 0;
  // DT_CALCRECT shrinks this width to what the text takes. Without wrapping, the start is so wide
  // that it does not limit the line.
  TRect r{0, 0, wrap ? max_width_ : 0x7FFFFF, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE);
  DrawText(dc.get(), text_, &r, format);
  // Grows the rectangle by the margins: a text of 100 by 16 becomes -4, -2, 104, 18, which is 108
  // by 20. Only the width and height are used from here on.
  SendMessage(hwnd_, TTM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&r));

  // Below the pointer, kept on its monitor.
  TPoint cursor;
  GetCursorPos(&cursor);
  // Three quarters of the cursor's height below the pointer: 24 pixels for a cursor of 32.
  TRect place = Bounds(cursor.X, cursor.Y + GetSystemMetrics(SM_CYCURSOR) * 3 / 4, r.Width(), r.Height());
  MONITORINFO monitor;
  if (GetMonitorInfo(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const TRect& area = monitor.rcWork;
    if (place.Right > area.Right) OffsetRect(place, area.Right - place.Right, 0);
    // At the bottom edge the tip goes above the pointer, ending 2 pixels over it, since a mere
    // push upwards could cover the pointer. Left and top are corrected last, so a tip larger than
    // the work area keeps its beginning in view.
    if (place.Bottom > area.Bottom) OffsetRect(place, 0, cursor.Y - 2 - place.Bottom);
    if (place.Left < area.Left) OffsetRect(place, area.Left - place.Left, 0);
    if (place.Top < area.Top) OffsetRect(place, 0, area.Top - place.Top);
  }
  // Sized and placed while still hidden, so a move made in answer to TTN_SHOW is not seen as a
  // jump.
  SetWindowPos(hwnd_, HWND_TOPMOST, place.Left, place.Top, place.Width(), place.Height(), SWP_NOACTIVATE);
  // The tool's window may place the tip itself (a non-zero answer keeps where it put it).
  NMHDR header;
  NotifyTool(tool, header, TTN_SHOW);
  if (!IsWindow(hwnd_)) return;
  // Shows the window without touching its place or size, so what the tool's window did during
  // TTN_SHOW stands.
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  shown_ = true;
  InvalidateRect(hwnd_, nullptr, true);
  SetTimer(hwnd_, kPopTimer, autopop_);
}

// The pop timer is stopped even when nothing shows. shown_ is cleared before the window is hidden
// and TTN_POP is sent, so a Pop called from within the notification ends at once.
void TToolTipWindow::Pop() {
  KillTimer(hwnd_, kPopTimer);
  if (!shown_) return;
  shown_ = false;
  ShowWindow(hwnd_, SW_HIDE);
  if (current_ >= 0 && current_ < static_cast<int>(tools_.size())) {
    NMHDR header;
    NotifyTool(tools_[static_cast<std::size_t>(current_)], header, TTN_POP);
  }
}

// The automatic setting derives all three delays from one: 400 gives 400 initial, 4000 until
// hiding and 80 for reshowing. A negative value restores a default, which for the last two is
// reckoned from the present initial delay.
void TToolTipWindow::SetDelays(WPARAM which, int ms) {
  const bool reset = ms < 0;
  switch (which) {
    case TTDT_AUTOMATIC: {
      const UINT initial = reset ? kDefaultInitialDelay : static_cast<UINT>(ms);
      initial_ = initial;
      autopop_ = initial * 10;
      reshow_ = initial / 5;
      break;
    }
    case TTDT_INITIAL: initial_ = reset ? kDefaultInitialDelay : static_cast<UINT>(ms); break;
    case TTDT_AUTOPOP: autopop_ = reset ? initial_ * 10 : static_cast<UINT>(ms); break;
    case TTDT_RESHOW: reshow_ = reset ? initial_ / 5 : static_cast<UINT>(ms); break;
    default: break;
  }
}

void TToolTipWindow::Paint(HDC dc) {
  TRect client;
  GetClientRect(hwnd_, &client);
  // The wrapping choice must match the one Show measured with, or the lines would not fit the
  // window.
  const UINT text_flags = DT_NOPREFIX | (max_width_ > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  // The window of the tool may paint the tip in its own way.
  if (current_ >= 0 && current_ < static_cast<int>(tools_.size())) {
    NMTTCUSTOMDRAW draw;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = dc;
    draw.nmcd.rc = client;
    draw.uDrawFlags = text_flags;
    const LRESULT answer = NotifyTool(tools_[static_cast<std::size_t>(current_)], draw.nmcd.hdr, NM_CUSTOMDRAW);
    if ((answer & CDRF_SKIPDEFAULT) != 0) return;
  }
  FillRect(dc, client, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, client, GetSysColorBrush(COLOR_WINDOWFRAME));
  SelectObject(dc, ControlFontOrDefault(font_));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  TRect text = client;
  // With wParam 0 the margins are taken off again: a client area of 108 by 20 leaves the text 4,
  // 2, 104, 18.
  SendMessage(hwnd_, TTM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&text));
  DrawText(dc, text_, &text, text_flags);
}

LRESULT TToolTipWindow::Proc(UINT msg, WPARAM w_param, LPARAM l_param) {
  switch (msg) {
    case TTM_ADDTOOLW: {
      const auto* info = reinterpret_cast<const TOOLINFO*>(l_param);
      if (info == nullptr) return 0;
      TTool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      // LPSTR_TEXTCALLBACK is a marker and not the address of a text, so it is tested before the
      // pointer is read.
      tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
      if (!tool.callback) tool.text = TextFromPointer(info->lpszText, std::size_t{1} << 20);
      tool.lparam = info->lParam;
      const int existing = FindTool(tool.hwnd, tool.id);
      if (existing >= 0) {
        // Adding a known tool replaces it in its place, which keeps the other indexes and current_
        // valid.
        tools_[static_cast<std::size_t>(existing)] = std::move(tool);
      } else {
        tools_.push_back(std::move(tool));
      }
      return 1;
    }
    case TTM_DELTOOLW: {
      const auto* info = reinterpret_cast<const TOOLINFO*>(l_param);
      const int index = info != nullptr ? FindTool(info->hwnd, info->uId) : -1;
      if (index < 0) return 0;
      if (index == current_) {
        // The tip is hidden while the tool is still in the list, as Pop looks it up there for
        // TTN_POP.
        Pop();
        current_ = -1;
      } else if (index < current_) {
        // The later tools move down by one: with current_ at 3, deleting tool 1 makes it 2.
        --current_;
      }
      tools_.erase(tools_.begin() + index);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools_.size());
    case TTM_RELAYEVENT: {
      const auto* relayed = reinterpret_cast<const MSG*>(l_param);
      if (relayed != nullptr) Relay(*relayed);
      return 0;
    }
    case TTM_ACTIVATE:
      active_ = w_param != 0;
      if (!active_) {
        KillTimer(hwnd_, kShowTimer);
        Pop();
      }
      return 0;
    case TTM_POP:
      KillTimer(hwnd_, kShowTimer);
      Pop();
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = max_width_;
      max_width_ = static_cast<int>(l_param);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return max_width_;
    // The low word is read as signed, so 0xFFFF is -1 and asks for the default; the longest delay
    // is 32767 ms.
    case TTM_SETDELAYTIME: SetDelays(w_param, static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(l_param)))); return 0;
    case TTM_GETDELAYTIME:
      switch (w_param) {
        case TTDT_AUTOPOP: return autopop_;
        case TTDT_RESHOW: return reshow_;
        default: return initial_;
      }
    case TTM_ADJUSTRECT: {
      auto* r = reinterpret_cast<TRect*>(l_param);
      if (r == nullptr) return 0;
      const int sign = w_param != 0 ? 1 : -1;
      r->Left -= sign * kTextMargins.Left;
      r->Top -= sign * kTextMargins.Top;
      r->Right += sign * kTextMargins.Right;
      r->Bottom += sign * kTextMargins.Bottom;
      return 1;
    }
    case TTM_GETTEXTW: {
      auto* info = reinterpret_cast<TOOLINFO*>(l_param);
      // wParam is the size of the caller's buffer; 80 is taken when it is zero.
      if (info != nullptr) CopyTextToBuffer(text_, info->lpszText, w_param != 0 ? static_cast<int>(w_param) : 80);
      return 0;
    }
    case TTM_UPDATE: return 0;
    case WM_CREATE:
      SetWindowRole(hwnd_, TWindowRole::Tooltip);
      return DefWindowProc(hwnd_, msg, w_param, l_param);
    case WM_TIMER:
      if (w_param == kShowTimer) {
        // A system timer repeats until it is killed, and one attempt to show is wanted for each
        // rest of the pointer.
        KillTimer(hwnd_, kShowTimer);
        Show();
      } else if (w_param == kPopTimer) {
        Pop();
      }
      return 0;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(w_param);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    // Reports the erasing as done, since Paint fills the whole client area itself and erasing
    // first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      PaintControlWindow(hwnd_, w_param, [this](HDC dc) { Paint(dc); });
      return 0;
    default: break;
  }
  return DefWindowProc(hwnd_, msg, w_param, l_param);
}

}  // namespace

void RegisterToolTipClass() {
  WNDCLASS wc;
  wc.lpszClassName = TOOLTIPS_CLASS;
  wc.style = CS_SAVEBITS;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = MakeWndProc(DispatchToControlWindow<TToolTipWindow>);
  RegisterClass(wc);
}
