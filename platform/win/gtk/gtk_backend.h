#pragma once
// The GTK 3 backend, always on its X11 side (so that popups can be placed in screen coordinates;
// on a Wayland desktop it runs through XWayland). Each top-level window is a GtkWindow that shows
// the window's back buffer; popups (menus, hints, drop-downs) are GTK popup windows; GLib's main
// loop is served by the window system's message loop.
#include <memory>

#include "platform/win/backend.h"

typedef struct _GdkWindow GdkWindow;

// Opens the display (DISPLAY) and answers the backend, or null when no X display can be opened.
// Install it with InstallWindowBackend before the first window is made.
std::unique_ptr<TWindowBackend> CreateGtkBackend();

// The GDK window that shows a top-level window (null when none), for tools and end-to-end checks
// that drive the real display.
GdkWindow* GtkNativeWindow(HWND top);
