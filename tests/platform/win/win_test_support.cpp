/*
 * Runs window tests on a freshly reset system with a virtual clock, where one shared window
 * procedure records and answers messages. A message is recorded if watched, offered to the handler
 * a test installed for that window and message, painted in a set colour if it is an unanswered
 * WM_PAINT, and otherwise handed to DefWindowProc. Tests create windows with Top and Child, which
 * tie a name to each handle, then act on them and read the recorded lines through Pump or
 * TakeTrace. SetUp must come first, since it registers the classes those helpers use.
 */
#include "tests/platform/win/win_test_support.h"

#include "platform/gfx/blit.h"

const char* MessageName(UINT message) {
  switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_ENABLE: return "WM_ENABLE";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_ERASEBKGND: return "WM_ERASEBKGND";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_CANCELMODE: return "WM_CANCELMODE";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_MOUSEACTIVATE: return "WM_MOUSEACTIVATE";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_NCHITTEST: return "WM_NCHITTEST";
    case WM_NCPAINT: return "WM_NCPAINT";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_NCMOUSEMOVE: return "WM_NCMOUSEMOVE";
    case WM_NCLBUTTONDOWN: return "WM_NCLBUTTONDOWN";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_SYSCHAR: return "WM_SYSCHAR";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    case WM_TIMER: return "WM_TIMER";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_MOUSEHWHEEL: return "WM_MOUSEHWHEEL";
    case WM_MOUSEHOVER: return "WM_MOUSEHOVER";
    case WM_PARENTNOTIFY: return "WM_PARENTNOTIFY";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_MOUSELEAVE: return "WM_MOUSELEAVE";
    case WM_STYLECHANGING: return "WM_STYLECHANGING";
    case WM_STYLECHANGED: return "WM_STYLECHANGED";
    case WM_DISPLAYCHANGE: return "WM_DISPLAYCHANGE";
    // The recorder writes the number for a message without a case here, so WM_USER sent to "t" is
    // traced as "t:1024".
    default: return nullptr;
  }
}

void WindowTest::SetUp() {
  ResetWindowSystem();
  clock_ = std::make_shared<TVirtualClock>(100000);
  SetClock(clock_);
  auto proc = MakeWndProc([this](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    // Creation messages arrive before CreateWindowEx has returned the handle, so the name is tied
    // to it here, ahead of the first trace line.
    if (message == WM_NCCREATE && !pending_name_.empty()) names_[hwnd] = pending_name_;
    if (watched_.empty() || watched_.count(message) != 0) {
      // Both records are filled before a handler runs, so messages that a handler sends stand
      // after the one that caused them.
      log_.push_back(MSG{hwnd, message, w, l, 0, {}});
      const char* name = MessageName(message);
      trace_.push_back(Name(hwnd) + ":" + (name != nullptr ? name : std::to_string(message)));
    }
    const auto it = handlers_.find({hwnd, message});
    if (it != handlers_.end()) {
      const std::optional<LRESULT> answer = it->second(w, l);
      // A handler that returns no value has merely observed the message, which then goes on to the
      // default treatment.
      if (answer) return *answer;
    }
    if (message == WM_PAINT) {
      const auto color = colors_.find(hwnd);
      if (color != colors_.end()) {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint take the painted part out of the update region; without them
        // WM_PAINT would keep coming.
        const HDC dc = BeginPaint(hwnd, &paint);
        TGdiHandle<HBRUSH> brush(CreateSolidBrush(color->second));
        TRect client;
        GetClientRect(hwnd, &client);
        FillRect(dc, client, brush.get());
        EndPaint(hwnd, &paint);
        return 0;
      }
    }
    return DefWindowProc(hwnd, message, w, l);
  });
  WNDCLASS plain;
  plain.lpszClassName = "Rec";
  plain.lpfnWndProc = proc;
  ASSERT_NE(RegisterClass(plain), 0);
  WNDCLASS clicks = plain;
  // The copy keeps the same procedure, so windows of both classes are recorded alike and differ
  // just in getting double-click messages.
  clicks.lpszClassName = "RecDbl";
  clicks.style = CS_DBLCLKS;
  ASSERT_NE(RegisterClass(clicks), 0);
}

void WindowTest::TearDown() {
  // The reset comes before the handlers are dropped, so any message it may send still meets the
  // same answers as during the test.
  ResetWindowSystem();
  handlers_.clear();
}

HWND WindowTest::Top(const std::string& name, TRect rect, DWORD style, DWORD ex_style, HWND owner,
                     const std::string& window_class) {
  pending_name_ = name;
  // The rectangle holds edges while creation takes a size: {50, 50, 150, 120} becomes a window of
  // 100 by 70.
  const HWND hwnd = CreateWindowEx(ex_style, window_class, name, style, rect.Left, rect.Top, rect.Width(),
                                   rect.Height(), owner);
  pending_name_.clear();
  // Set again for classes whose own procedure does not record, since those windows pass no
  // WM_NCCREATE through the recorder.
  names_[hwnd] = name;
  return hwnd;
}

HWND WindowTest::Child(const std::string& name, HWND parent, TRect rect, DWORD style, DWORD ex_style,
                       const std::string& window_class) {
  pending_name_ = name;
  const HWND hwnd = CreateWindowEx(ex_style, window_class, name, style, rect.Left, rect.Top, rect.Width(),
                                   rect.Height(), parent, 0);
  pending_name_.clear();
  names_[hwnd] = name;
  return hwnd;
}

std::vector<std::string> WindowTest::Pump() {
  // The result also holds lines recorded before the loop ran, so a test that wants the loop's
  // messages alone calls TakeTrace first.
  ProcessMessages();
  return TakeTrace();
}

std::vector<std::string> WindowTest::TakeTrace() {
  std::vector<std::string> taken;
  // Swapping empties trace_ and leaves log_ untouched, so Last still finds messages whose lines
  // were already taken.
  taken.swap(trace_);
  return taken;
}

std::string WindowTest::Name(HWND hwnd) const {
  const auto it = names_.find(hwnd);
  // Names are kept after a window is destroyed, which lets its last messages be traced by name.
  return it == names_.end() ? "?" : it->second;
}

std::optional<MSG> WindowTest::Last(HWND hwnd, UINT message) const {
  // Searches from the newest entry back; a message that was not watched when it arrived is not
  // found.
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->hwnd == hwnd && it->message == message) return *it;
  }
  return std::nullopt;
}

COLORREF WindowTest::PixelAt(HWND top, int x, int y) {
  const TSurfacePtr buffer = GetWindowBackBuffer(top);
  // CLR_INVALID stands for a missing buffer or a point outside it, so a comparison with an RGB
  // colour fails instead of reading past the pixels.
  if (!buffer || !buffer->Bounds().Contains({x, y})) return CLR_INVALID;
  return PixelColor(buffer->At(x, y));
}
