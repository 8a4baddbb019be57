#pragma once
// The tool tip control's messages (TTM_*), styles, notifications (TTN_*) and records (system
// values). A tool tip is a top-level popup window owned by the window of its tools; it asks
// that window for its text (TTN_GETDISPINFOW), tells it before it shows (TTN_SHOW: a non-zero
// answer means the window placed the tip itself) and when it hides (TTN_POP), and asks it before
// it paints (NM_CUSTOMDRAW with an NMTTCUSTOMDRAW: CDRF_SKIPDEFAULT means the window painted it).
#include "platform/vcl/common_controls.h"

// Styles.
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_NOANIMATE = 0x10;
constexpr DWORD TTS_NOFADE = 0x20;

// Messages.
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;  // lParam: the MSG of a mouse message over a tool
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;  // answers the previous width (-1: none)
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_ADJUSTRECT = WM_USER + 31;  // wParam TRUE: text rectangle to window rectangle
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_GETTEXTW = WM_USER + 56;  // lParam: TOOLINFO whose lpszText gets the shown text

// TTM_SETDELAYTIME / TTM_GETDELAYTIME
constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

// TOOLINFO::uFlags
constexpr UINT TTF_IDISHWND = 0x0001;  // uId is the window of the tool, which is its whole area
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;
constexpr UINT TTF_TRANSPARENT = 0x0100;
constexpr UINT TTF_DI_SETITEM = 0x8000;

struct TOOLINFO {
  UINT cbSize = sizeof(TOOLINFO);
  UINT uFlags = 0;
  HWND hwnd = nullptr;  // the window that gets the tool's notifications
  UINT_PTR uId = 0;
  TRect rect;           // the tool's area in hwnd's client coordinates (without TTF_IDISHWND)
  void* hinst = nullptr;
  char* lpszText = nullptr;  // LPSTR_TEXTCALLBACK: asked with TTN_GETDISPINFOW
  LPARAM lParam = 0;
};

// Notifications.
constexpr int TTN_FIRST = -520;
constexpr int TTN_GETDISPINFOA = TTN_FIRST - 0;
constexpr int TTN_SHOW = TTN_FIRST - 1;
constexpr int TTN_POP = TTN_FIRST - 2;
constexpr int TTN_GETDISPINFOW = TTN_FIRST - 10;

// TTN_GETDISPINFOW: the window sets lpszText (to its own text, or szText filled); null or an
// empty text shows no tip.
struct NMTTDISPINFO {
  NMHDR hdr;
  char* lpszText = nullptr;
  char szText[80] = {};
  void* hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// NM_CUSTOMDRAW of a tool tip, at the pre-paint stage: nmcd.hdc and nmcd.rc are the tip's device
// context and client area, uDrawFlags the DrawText flags of its text. The tip's text is its
// window text; TTM_ADJUSTRECT gives the text's rectangle in the client area.
struct NMTTCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  UINT uDrawFlags = 0;
};
