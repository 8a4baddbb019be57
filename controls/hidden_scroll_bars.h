#pragma once
// Windows whose own scroll bars are never seen: a skinned bar beside them shows the scroll state
// instead, and their client area takes the room the own bars would have had.
#include "platform/vcl/controls.h"

// After the window's default handling of WM_NCCALCSIZE: widens the client rectangle in the
// message by the room of each own bar whose style is set.
void WidenClientOverOwnScrollBars(HWND window, TMessage& message);
