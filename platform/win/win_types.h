#pragma once
// Types of the window system, shaped like their Win32 counterparts: handles, messages, window
// classes and procedures, and the structures that messages carry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/gdi_objects.h"

struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HHOOK__;
using HHOOK = HHOOK__*;
using ATOM = std::uint16_t;

// Window procedures are shared function objects, so a procedure can be kept, compared (by
// pointer) and chained: a subclasser stores the procedure it replaced (SetWindowProc answers
// it) and passes on what it does not handle with CallWindowProc.
using TWindowProcFunction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using WNDPROC = std::shared_ptr<const TWindowProcFunction>;
inline WNDPROC MakeWndProc(TWindowProcFunction function) {
  return std::make_shared<const TWindowProcFunction>(std::move(function));
}

// Timer procedures: (window or null, WM_TIMER, timer id, tick count).
using TIMERPROC = std::function<void(HWND, UINT, UINT_PTR, DWORD)>;
// Hook procedures: (code, wParam, lParam); see SetWindowsHookEx.
using HOOKPROC = std::function<LRESULT(int, WPARAM, LPARAM)>;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  TPoint pt;
};

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc;      // null: DefWindowProc
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;  // a brush, or a system colour index + 1
  std::string lpszClassName;
};

struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HWND hwndParent = nullptr;
  UINT_PTR hMenu = 0;  // the child identifier
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  std::string lpszName;
  std::string lpszClass;
  DWORD dwExStyle = 0;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  TRect rgrc[3];  // [0]: in, the proposed window rectangle; out, the client rectangle
  WINDOWPOS* lppos = nullptr;
};

struct STYLESTRUCT {
  DWORD styleOld = 0;
  DWORD styleNew = 0;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  bool fErase = false;  // true when the background still has to be erased
  TRect rcPaint;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};

// Message parameter helpers.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<std::int32_t>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                                                       (static_cast<std::uint32_t>(high) << 16)));
}
constexpr WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) | ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<std::int16_t>(HIWORD(w)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }
inline TPoint PointFromLParam(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }
inline LPARAM LParamFromPoint(TPoint p) { return MAKELPARAM(p.X, p.Y); }
