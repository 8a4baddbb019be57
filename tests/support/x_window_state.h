#pragma once
// What the X server records of a GDK window, for the end-to-end checks of the GTK backend (kept
// apart so that test files need not include Xlib, whose macros clash with other names).
#include <string>

typedef struct _GdkWindow GdkWindow;

// WM_TRANSIENT_FOR of the window names the owner's window.
bool IsTransientFor(GdkWindow* window, GdkWindow* owner);
// _NET_WM_STATE of the window holds the state ("_NET_WM_STATE_MODAL").
bool HasNetWmState(GdkWindow* window, const char* state);
// Among the root window's children, `upper` lies above `lower`.
bool IsStackedAbove(GdkWindow* upper, GdkWindow* lower);
// The window is override-redirect: no window manager ever frames, lists or moves it.
bool IsOverrideRedirect(GdkWindow* window);
// A window manager took the window into a frame of its own (its X parent is not the root).
bool IsReparented(GdkWindow* window);
// The sum of the four _NET_FRAME_EXTENTS a window manager set on the window (its frame's
// border and title bar), -1 when none is set.
long FrameExtentsSum(GdkWindow* window);
// The first atom of _NET_WM_WINDOW_TYPE ("_NET_WM_WINDOW_TYPE_TOOLTIP"), "" when none is set.
std::string WindowTypeName(GdkWindow* window);
