#pragma once
// What the X server records of a GDK window, for the end-to-end checks of the GTK backend (kept
// apart so that test files need not include Xlib, whose macros clash with other names).
typedef struct _GdkWindow GdkWindow;

// WM_TRANSIENT_FOR of the window names the owner's window.
bool IsTransientFor(GdkWindow* window, GdkWindow* owner);
// _NET_WM_STATE of the window holds the state ("_NET_WM_STATE_MODAL").
bool HasNetWmState(GdkWindow* window, const char* state);
// Among the root window's children, `upper` lies above `lower`.
bool IsStackedAbove(GdkWindow* upper, GdkWindow* lower);
