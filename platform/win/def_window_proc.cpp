// What the system does with the messages a window procedure passes on.
#include <algorithm>
#include <cstring>

#include "platform/gfx/shapes.h"
#include "platform/gfx/system_colors.h"
#include "platform/win/frame.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

namespace {

// SC_MOVE with the left button held: the window follows the pointer until the button is
// released (Esc puts it back). Messages that arrive meanwhile are handled as usual.
void MoveLoop(HWND hwnd) {
  const TWindowPtr w = Sys().Find(hwnd);
  // Unless the button is already down, no release would come to end the loop, so the move does not
  // start.
  if (!w || w->IsChild() || w->iconic || (GetKeyState(VK_LBUTTON) & 0x8000) == 0) return;
  // Each step is reckoned from these two starting values, not from the last step: a window at 100
  // grabbed with the pointer at 130 goes to 120 when the pointer reaches 150.
  const TRect start_rect = w->rect;
  const TPoint start = Sys().cursor_pos;
  SetCapture(hwnd);
  MSG msg;
  for (;;) {
    // WM_QUIT ends this inner loop and is posted again, so that the loop outside sees it too.
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE && msg.hwnd == hwnd) {
      SetWindowPos(hwnd, nullptr, start_rect.Left + msg.pt.X - start.X, start_rect.Top + msg.pt.Y - start.Y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    // The release is used up here: it is not dispatched, so the window procedure does not see it.
    if (msg.message == WM_LBUTTONUP) break;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, start_rect.Left, start_rect.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) continue;  // the move owns the mouse
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // A dispatched handler may have taken the capture away or destroyed the window; either ends
    // the move where it stands.
    if (GetCapture() != hwnd || !IsWindow(hwnd)) break;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  const TWindowPtr w = Sys().Find(hwnd);
  if (!w) return 0;
  auto parent = [&] { return w->IsChild() ? Sys().Find(w->parent) : TWindowPtr(); };
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l_param);
      if (cs != nullptr) w->text = cs->lpszName;
      return 1;
    }
    case WM_NCCALCSIZE: {
      // Both forms are answered in place: the window rectangle that comes in is overwritten with
      // the client area. With a nonzero w_param it is the first rectangle in NCCALCSIZE_PARAMS.
      if (w_param != 0) {
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(l_param);
        if (params != nullptr) params->rgrc[0] = DefaultClientArea(w, params->rgrc[0]);
      } else {
        auto* rect = reinterpret_cast<TRect*>(l_param);
        if (rect != nullptr) *rect = DefaultClientArea(w, *rect);
      }
      return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(w, PointFromLParam(l_param));
    case WM_NCPAINT: PaintDefaultFrame(w); return 0;
    case WM_ERASEBKGND: {
      const HDC dc = reinterpret_cast<HDC>(w_param);
      COLORREF color;
      if (dc == nullptr || !BrushColor(w->cls->background, &color)) return 0;
      TRect box;
      GetClipBox(dc, &box);
      FillRect(dc, box, w->cls->background);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(l_param);
      w->text = text != nullptr ? text : "";
      if (!w->IsChild()) Sys().Backend().SetTitle(hwnd, w->text);
      return 1;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(l_param);
      if (buffer == nullptr || w_param == 0) return 0;
      // One byte is kept for the terminator: with room for 5, "Window" is cut to "Wind" and the
      // answer is 4.
      const std::size_t n = std::min<std::size_t>(w_param - 1, w->text.size());
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command, so SC_MOVE + 2 still selects SC_MOVE.
      switch (w_param & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE: MoveLoop(hwnd); break;
        default: break;
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(l_param);
      if (pos == nullptr) return 0;
      // WM_SIZE and WM_MOVE are sent from here, so a procedure that does not pass
      // WM_WINDOWPOSCHANGED on gets neither from this code.
      if ((pos->flags & SWP_NOSIZE) == 0) {
        const WPARAM kind = w->iconic ? SIZE_MINIMIZED : (w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
        CallProc(w, WM_SIZE, kind, MAKELPARAM(w->client.Width(), w->client.Height()));
      }
      // The WM_SIZE handler may have destroyed the window, hence the second test. The client area
      // is held relative to the window, so its offset is added to give the client's origin.
      if ((pos->flags & SWP_NOMOVE) == 0 && !w->destroyed) {
        CallProc(w, WM_MOVE, 0, MAKELPARAM(w->rect.Left + w->client.Left, w->rect.Top + w->client.Top));
      }
      return 0;
    }
    case WM_SETCURSOR: {
      const TWindowPtr p = parent();
      // The parent is asked first, and a nonzero answer from it settles the cursor for the child.
      if (p && CallProc(p, WM_SETCURSOR, w_param, l_param) != 0) return 1;
      // The hit code is signed: without the 16-bit cast HTERROR (-2) would read as 65534 and get
      // the arrow below.
      const auto hit = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(l_param)));
      if (hit == HTCLIENT) {
        if (w->cls->cursor == nullptr) return 0;
        SetCursor(w->cls->cursor);
        return 1;
      }
      if (hit != HTERROR && hit != HTNOWHERE) SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      const TWindowPtr p = parent();
      if (p) {
        const LRESULT answer = CallProc(p, WM_MOUSEACTIVATE, w_param, l_param);
        if (answer != 0) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_RBUTTONUP: {
      // The context menu request follows the right button's release, at the pointer.
      TPoint at = PointFromLParam(l_param);
      // Mouse button messages carry client coordinates, WM_CONTEXTMENU carries screen coordinates.
      ClientToScreen(hwnd, &at);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), LParamFromPoint(at));
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU: {
      // A child hands these up; a parent that passes them on here hands them to its own parent,
      // until a top-level window answers 0.
      const TWindowPtr p = parent();
      return p ? CallProc(p, message, w_param, l_param) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(w_param) != WA_INACTIVE && !w->iconic) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: return 1;
    case WM_CANCELMODE:
      if (Sys().capture == hwnd) ReleaseCapture();
      return 0;
    case WM_SETREDRAW: w->redraw = w_param != 0; return 0;
    case WM_QUERYENDSESSION: return 1;
    default: return 0;
  }
}
