#pragma once
// The header every WM_NOTIFY message points to (lParam). The codes of the controls that send
// notifications are negative numbers in their own ranges (list view -100 and below, header -300
// and below, tool tip -520 and below; the common ones, NM_*, from -1 down).
#include "platform/win/win_types.h"

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;  // the sender's child identifier
  int code = 0;
};

// Common notification codes.
constexpr int NM_OUTOFMEMORY = -1;
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int NM_RETURN = -4;
constexpr int NM_RCLICK = -5;
constexpr int NM_RDBLCLK = -6;
constexpr int NM_SETFOCUS = -7;
constexpr int NM_KILLFOCUS = -8;
constexpr int NM_CUSTOMDRAW = -12;
constexpr int NM_HOVER = -13;
constexpr int NM_RELEASEDCAPTURE = -16;
