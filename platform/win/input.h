#pragma once
// Mouse and keyboard: capture, focus, activation, leave tracking, cursors and key state.
//
// Mouse messages go to the window that has the capture, else to the deepest visible, enabled
// window under the pointer whose WM_NCHITTEST does not answer HTTRANSPARENT (a disabled child's
// messages go to its parent; a disabled top-level window gets none). Before WM_MOUSEMOVE the window
// gets WM_SETCURSOR (not while the mouse is captured). A press in a window of an inactive top-level
// window sends WM_MOUSEACTIVATE first and activates it unless that answers MA_NOACTIVATE(ANDEAT)
// or the window has WS_EX_NOACTIVATE. A second press of the same button in the same window of a
// class with CS_DBLCLKS, within GetDoubleClickTime() and SM_CXDOUBLECLK x SM_CYDOUBLECLK of the
// first, becomes a double click. The wheel goes to the capture window, else to the window under
// the pointer; DefWindowProc passes it on to the parent. Keys go to the focus window, else to the
// active window.
#include "platform/win/win_types.h"

HWND SetCapture(HWND hwnd);  // answers the previous one; sends WM_CAPTURECHANGED to it
bool ReleaseCapture();       // sends WM_CAPTURECHANGED; the mouse is then routed anew
HWND GetCapture();

// Sends WM_KILLFOCUS (wParam: the new one) and WM_SETFOCUS (wParam: the old one); activates the
// window's top-level window first. Answers the previous focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activates a top-level window: WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE) to the old one,
// WM_ACTIVATEAPP when the program itself becomes active, WM_NCACTIVATE and WM_ACTIVATE to the new
// one (whose default handling focuses it), and brings it to the top.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();  // null while the program is not the active one
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// TME_LEAVE: WM_MOUSELEAVE is posted once when the pointer leaves the window's client area (at
// once when it is not in it now). TME_HOVER: WM_MOUSEHOVER (wParam: the mouse keys, lParam: the
// client point) comes once when the pointer has rested in the client area, within the hover
// rectangle (SPI_GETMOUSEHOVERWIDTH x SPI_GETMOUSEHOVERHEIGHT), for dwHoverTime milliseconds
// (HOVER_DEFAULT: SPI_GETMOUSEHOVERTIME) of the window system's clock; leaving the client area
// ends it, moving out of the rectangle starts the time again. One window is tracked for each.
// TME_CANCEL ends the tracking named with it; TME_QUERY fills the structure with what is tracked.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
bool TrackMouseEvent(TRACKMOUSEEVENT* track);

// Cursors: the system's shapes, by number (LoadCursor(nullptr, IDC_HAND)).
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;
HCURSOR LoadCursor(void* instance, int id);  // null for an unknown number
HCURSOR SetCursor(HCURSOR cursor);           // null hides the pointer; answers the previous one
HCURSOR GetCursor();
// The cursor's shape number (IDC_*), 0 for none.
int CursorId(HCURSOR cursor);
bool GetCursorPos(TPoint* point);
// Moves the pointer (the headless backend: as if the user had).
bool SetCursorPos(int x, int y);

// Key state as of the messages taken so far: bit 0x8000 down, bit 1 toggled.
std::int16_t GetKeyState(int virtual_key);
std::int16_t GetAsyncKeyState(int virtual_key);

UINT GetDoubleClickTime();
bool SetDoubleClickTime(UINT milliseconds);  // 0: the default, 500
