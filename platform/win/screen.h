#pragma once
// Screens: monitors and their work areas (from the backend; the headless backend has a fixed
// set that tests may change), the system metrics and parameters (a fixed table, with the screen
// sizes from the monitors).
#include <vector>

#include "platform/win/win_types.h"

struct TMonitorDesc {
  TRect bounds;  // screen coordinates
  TRect work;    // the part not taken by panels and docks
};

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  TRect rcMonitor;
  TRect rcWork;
  DWORD dwFlags = 0;
};
constexpr DWORD MONITORINFOF_PRIMARY = 1;

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

HMONITOR MonitorFromPoint(TPoint point, DWORD flags);
HMONITOR MonitorFromRect(const TRect& rect, DWORD flags);  // the one it overlaps most
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
std::vector<HMONITOR> EnumDisplayMonitors();  // the primary first

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);

// SystemParametersInfo actions.
constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;  // int*: 1
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029; // NONCLIENTMETRICS*
constexpr UINT SPI_GETWORKAREA = 0x0030;         // TRect*: the primary monitor's work area
constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;  // UINT*: 4
constexpr UINT SPI_GETMOUSEHOVERHEIGHT = 0x0064; // UINT*: 4
constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;   // UINT*: 400
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068; // UINT*: 3
constexpr UINT SPI_GETMENUSHOWDELAY = 0x006A;    // UINT*: 400
constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;  // DWORD*
constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;  // value in the pointer argument
constexpr UINT SPIF_UPDATEINIFILE = 0x01;
constexpr UINT SPIF_SENDCHANGE = 0x02;

struct NONCLIENTMETRICS {
  UINT cbSize = sizeof(NONCLIENTMETRICS);
  int iBorderWidth = 1;
  int iScrollWidth = 17;
  int iScrollHeight = 17;
  int iCaptionWidth = 22;
  int iCaptionHeight = 22;
  LOGFONT lfCaptionFont;
  int iSmCaptionWidth = 17;
  int iSmCaptionHeight = 17;
  LOGFONT lfSmCaptionFont;
  int iMenuWidth = 19;
  int iMenuHeight = 19;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
};

bool SystemParametersInfo(UINT action, UINT ui_param, void* pv_param, UINT win_ini);

// Device pixels per logical pixel of the screen (2 with GDK_SCALE=2): pictures made for that
// scale (@2x files) are drawn sharp there. Every metric above stays in logical pixels.
int ScreenDeviceScale();

// The headless backend's monitors (the first is the primary). Default: one 1920 x 1080 monitor
// whose work area leaves 40 pixels free at the bottom. Changing them sends WM_DISPLAYCHANGE.
void SetHeadlessMonitors(std::vector<TMonitorDesc> monitors);
