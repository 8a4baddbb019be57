#pragma once
// The column header control's messages (HDM_*), styles, notifications (HDN_*) and records
// (system values). The header sends the wide-character notification codes; texts are UTF-8.
#include "platform/vcl/common_controls.h"

// Styles.
constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;   // sections are pressed and clicked like buttons
constexpr DWORD HDS_HOTTRACK = 0x0004;
constexpr DWORD HDS_HIDDEN = 0x0008;
constexpr DWORD HDS_DRAGDROP = 0x0040;
constexpr DWORD HDS_FULLDRAG = 0x0080;  // widths change while a divider is dragged
constexpr DWORD HDS_FLAT = 0x0200;

// Messages.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_INSERTITEMA = HDM_FIRST + 1;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_GETITEMA = HDM_FIRST + 3;
constexpr UINT HDM_SETITEMA = HDM_FIRST + 4;
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;

// HDITEM::mask
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_HEIGHT = HDI_WIDTH;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr UINT HDI_ORDER = 0x0080;

// HDITEM::fmt
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_FIXEDWIDTH = 0x0100;  // the divider cannot be dragged
constexpr int HDF_SORTDOWN = 0x0200;
constexpr int HDF_SORTUP = 0x0400;
constexpr int HDF_IMAGE = 0x0800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

// HDM_HITTEST answers (HDHITTESTINFO::flags).
constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;
constexpr UINT HHT_ONDIVOPEN = 0x0008;
constexpr UINT HHT_ABOVE = 0x0100;
constexpr UINT HHT_BELOW = 0x0200;
constexpr UINT HHT_TORIGHT = 0x0400;
constexpr UINT HHT_TOLEFT = 0x0800;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;
  char* pszText = nullptr;
  void* hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct HDHITTESTINFO {
  TPoint pt;  // header client coordinates
  UINT flags = 0;
  int iItem = -1;
};

// HDM_LAYOUT: the header takes its height off the top of *prc and answers where it goes.
struct HDLAYOUT {
  TRect* prc = nullptr;
  WINDOWPOS* pwpos = nullptr;
};

// Notifications (the parent's answer: non-zero refuses a BEGINTRACK, TRACK or ITEMCHANGING).
constexpr int HDN_FIRST = -300;
constexpr int HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr int HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr int HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr int HDN_ITEMDBLCLICKA = HDN_FIRST - 3;
constexpr int HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
constexpr int HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr int HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr int HDN_TRACKA = HDN_FIRST - 8;
constexpr int HDN_ITEMCHANGINGW = HDN_FIRST - 20;
constexpr int HDN_ITEMCHANGEDW = HDN_FIRST - 21;
constexpr int HDN_ITEMCLICKW = HDN_FIRST - 22;
constexpr int HDN_ITEMDBLCLICKW = HDN_FIRST - 23;
constexpr int HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
constexpr int HDN_BEGINTRACKW = HDN_FIRST - 26;
constexpr int HDN_ENDTRACKW = HDN_FIRST - 27;
constexpr int HDN_TRACKW = HDN_FIRST - 28;

struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;  // 0 left, 1 right, 2 middle
  HDITEM* pitem = nullptr;
};
