#include "tests/support/x_window_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace {

Display* XDisplayOf(GdkWindow* window) { return GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window)); }

}  // namespace

bool IsTransientFor(GdkWindow* window, GdkWindow* owner) {
  if (window == nullptr || owner == nullptr) return false;
  Window to = 0;
  return XGetTransientForHint(XDisplayOf(window), GDK_WINDOW_XID(window), &to) != 0 && to == GDK_WINDOW_XID(owner);
}

bool HasNetWmState(GdkWindow* window, const char* state) {
  if (window == nullptr) return false;
  Display* x = XDisplayOf(window);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x, GDK_WINDOW_XID(window), XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, XInternAtom(x, state, False)) != atoms + count;
    XFree(data);
  }
  return found;
}

bool IsStackedAbove(GdkWindow* upper, GdkWindow* lower) {
  if (upper == nullptr || lower == nullptr) return false;
  Display* x = XDisplayOf(upper);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return false;
  Window* end = children + count;
  Window* u = std::find(children, end, GDK_WINDOW_XID(upper));
  Window* l = std::find(children, end, GDK_WINDOW_XID(lower));
  const bool above = u != end && l != end && u > l;  // children come bottom to top
  if (children != nullptr) XFree(children);
  return above;
}
