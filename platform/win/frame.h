#pragma once
// The standard frame of a window (window system code only): borders and the standard scroll
// bars around the client area.
#include "platform/win/window_system.h"

// Client area within a window rectangle (both in the same coordinates).
TRect DefaultClientArea(const TWindowPtr& w, const TRect& window_rect);
// The standard scroll bars' rectangles in window coordinates (empty when not shown).
TRect VerticalBarRect(const TWindowPtr& w);
TRect HorizontalBarRect(const TWindowPtr& w);
LRESULT DefaultHitTest(const TWindowPtr& w, TPoint screen);
void PaintDefaultFrame(const TWindowPtr& w);
