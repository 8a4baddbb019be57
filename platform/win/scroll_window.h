#pragma once
// Scrolling a window's content: the pixels it shows move within its back buffer, its pending
// update region moves with them, and only what they uncover is painted again.
#include "platform/gfx/gdi_objects.h"
#include "platform/win/win_types.h"

constexpr UINT SW_SCROLLCHILDREN = 0x0001;  // child windows move too
constexpr UINT SW_INVALIDATE = 0x0002;      // what the scroll uncovers is invalidated
constexpr UINT SW_ERASE = 0x0004;           // ... and erased when painted (with SW_INVALIDATE)

// Scrolls the part `scroll` (client coordinates; null: the client area) of the window by
// (dx, dy). What shows of it moves and stays inside the scrolled part, landing only inside
// `clip` (null: anywhere in the client area); the window's update region in the scrolled part
// moves along. With SW_SCROLLCHILDREN the child windows that meet the scrolled part (all of them
// when `scroll` is null) move by the same offset (WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED,
// no repainting) and their pixels with them. The uncovered area (what of the scrolled part, within
// `clip`, shows and received no moved pixel) goes to `update` and its bounds to `update_rect`
// (client coordinates, when given); SW_INVALIDATE invalidates it (and the children there with
// SW_SCROLLCHILDREN). Answers the region kind of the uncovered area (NULLREGION when nothing was
// uncovered), RGN_ERROR for an unknown window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip, HRGN update, TRect* update_rect,
                   UINT flags);
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE, and SW_SCROLLCHILDREN when `scroll` is null.
bool ScrollWindow(HWND hwnd, int dx, int dy, const TRect* scroll, const TRect* clip);
