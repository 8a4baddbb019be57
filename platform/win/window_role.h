#pragma once
// What a top-level window is to the desktop, so that it treats it as such: a normal window, a
// dialog of its owner, or one of the popups (a hint, a menu, a drop-down list) that the desktop
// never frames, lists or gives the focus. Set before the window first shows.
#include "platform/win/win_types.h"

enum class TWindowRole { Normal, Dialog, Tooltip, PopupMenu, DropDown };

void SetWindowRole(HWND hwnd, TWindowRole role);
// Normal for a window whose role was never set (or no window).
TWindowRole GetWindowRole(HWND hwnd);
