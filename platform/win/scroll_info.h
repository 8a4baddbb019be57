#pragma once
// The standard scroll bars of a window (SB_HORZ, SB_VERT): their range, page and position,
// shown in the window's frame while WS_HSCROLL / WS_VSCROLL is set. They are drawn plainly by
// DefWindowProc's WM_NCPAINT and take no mouse input of their own (controls draw their own bars
// and use this as the scroll state).
#include "platform/win/win_types.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize = 28;
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// Sets what fMask names; the page is kept within 0 .. nMax - nMin + 1 and the position within
// nMin .. nMax - max(nPage - 1, 0). When the range or page changes, the bar is shown while there
// is something to scroll and hidden otherwise (with SIF_DISABLENOSCROLL: kept and disabled).
// Answers the position.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw);
// False when the window has neither the bar's style nor any information set for it.
bool GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int position, bool redraw);
int GetScrollPos(HWND hwnd, int bar);
bool SetScrollRange(HWND hwnd, int bar, int min, int max, bool redraw);
bool GetScrollRange(HWND hwnd, int bar, int* min, int* max);
bool ShowScrollBar(HWND hwnd, int bar, bool show);

constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_BOTH = 3;
bool EnableScrollBar(HWND hwnd, int bar, UINT arrows);

constexpr long OBJID_HSCROLL = -6;
constexpr long OBJID_VSCROLL = -5;
constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x00000001;
constexpr DWORD STATE_SYSTEM_PRESSED = 0x00000008;
constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;

struct SCROLLBARINFO {
  DWORD cbSize = 60;
  TRect rcScrollBar;  // screen coordinates
  int dxyLineButton = 0;
  int xyThumbTop = 0;
  int xyThumbBottom = 0;
  int reserved = 0;
  DWORD rgstate[6] = {0, 0, 0, 0, 0, 0};
};
bool GetScrollBarInfo(HWND hwnd, long object, SCROLLBARINFO* info);
