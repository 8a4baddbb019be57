#pragma once
// Painting. Each window has an update region (client coordinates) that invalidation adds to;
// the message loop sends WM_PAINT while it is not empty, and BeginPaint takes it: it sends
// WM_NCPAINT when the frame needs it and WM_ERASEBKGND (wParam: the DC) when erasing was asked
// for, then empties the region and answers a DC clipped to it. What a window draws lands in its
// top-level window's back buffer; EndPaint and ReleaseDC have the backend show the changed part.
//
// Windows paint clipped to what of them can be seen: ancestors' client areas, the window
// region, siblings above and their own children (every window behaves as with WS_CLIPCHILDREN
// and WS_CLIPSIBLINGS), except children and siblings with WS_EX_TRANSPARENT, which are painted
// after what lies below them and are invalidated with it. Invalidating a window does not
// invalidate its children unless asked (RedrawWindow with RDW_ALLCHILDREN); moving, sizing,
// showing or hiding a window invalidates what it uncovers and what it now covers.
#include <string>

#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/win/win_types.h"

// Null rect: the whole client area. Null hwnd: every window.
bool InvalidateRect(HWND hwnd, const TRect* rect, bool erase);
bool InvalidateRgn(HWND hwnd, HRGN region, bool erase);  // client coordinates
bool ValidateRect(HWND hwnd, const TRect* rect);
bool ValidateRgn(HWND hwnd, HRGN region);
bool GetUpdateRect(HWND hwnd, TRect* rect, bool erase);  // true when not empty
int GetUpdateRgn(HWND hwnd, HRGN region, bool erase);
// Invalidates or validates (RDW_ flags) the area (rect or region; neither: the client area),
// with the frame (RDW_FRAME) and children (RDW_ALLCHILDREN), and paints at once with
// RDW_UPDATENOW or RDW_ERASENOW.
bool RedrawWindow(HWND hwnd, const TRect* rect, HRGN region, UINT flags);
// Sends WM_PAINT now when the update region is not empty.
bool UpdateWindow(HWND hwnd);

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A DC over the client area (all of it that can be seen) or, GetWindowDC, the whole window.
// GetDC(nullptr) answers a DC that only measures. Free with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// The window region (window coordinates): outside it the window is neither seen nor hit. The
// system takes the region handle over (and deletes it). Null: no region.
int SetWindowRgn(HWND hwnd, HRGN region, bool redraw);
int GetWindowRgn(HWND hwnd, HRGN region);

// Layered windows (WS_EX_LAYERED, top-level). Opacity through the backend where it can.
constexpr DWORD LWA_COLORKEY = 0x1;
constexpr DWORD LWA_ALPHA = 0x2;
bool SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
bool GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// Gives the window its whole content from the source DC (per-pixel alpha with ULW_ALPHA),
// moves it to `position` and sizes it to `size` when given, and takes the blend's constant alpha
// as its opacity. Such a window gets no WM_PAINT until SetLayeredWindowAttributes is called.
constexpr DWORD ULW_COLORKEY = 0x1;
constexpr DWORD ULW_ALPHA = 0x2;
constexpr DWORD ULW_OPAQUE = 0x4;
bool UpdateLayeredWindow(HWND hwnd, HDC screen_dc, const TPoint* position, const TSize* size, HDC source,
                         const TPoint* source_point, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);

// The back buffer that a top-level window and its children paint into (pixels as in surface.h;
// window coordinates). Null for a child or an unknown window. For screenshots and checks.
TSurfacePtr GetWindowBackBuffer(HWND top);

// Writes what the window shows (its part of its top-level back buffer) to a PNG file: with
// alpha for per-pixel-alpha windows, opaque otherwise. For looking at windows without a screen.
bool SaveWindowToPng(HWND hwnd, const std::string& path);
