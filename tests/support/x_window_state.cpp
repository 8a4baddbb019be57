/*
 * Reads from the X server what it holds about a GDK window: properties, attributes and its place
 * in the window tree. The functions take the display and the X id from the GdkWindow, so the
 * window has to come from GDK's X11 backend. A null window or a failed request gives the answer
 * for "not so": false, -1 or an empty string. What Xlib allocates for an answer is released with
 * XFree before the function returns.
 */
#include "tests/support/x_window_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace {

Display* XDisplayOf(GdkWindow* window) { return GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window)); }

// The values of a 32-bit property of the window (empty when it is not set).
std::vector<long> LongProperty(GdkWindow* window, const char* name, Atom type) {
  std::vector<long> values;
  if (window == nullptr) return values;
  Display* x = XDisplayOf(window);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 items from the start. A property of another type than asked for comes back
  // with a count of zero, so the result stays empty.
  if (XGetWindowProperty(x, GDK_WINDOW_XID(window), XInternAtom(x, name, False), 0, 64, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib hands out 32-bit items as C longs, eight bytes each on 64-bit Linux, so stepping
      // through them as 32-bit integers would read wrong values.
      const auto* items = reinterpret_cast<const long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

}  // namespace

bool IsTransientFor(GdkWindow* window, GdkWindow* owner) {
  if (window == nullptr || owner == nullptr) return false;
  Window to = 0;
  // The call answers 0 for a window without the hint, so the ids are compared only when there is
  // one.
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
    // A state name the server does not know yet gets a new atom, which is then simply not in the
    // list.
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
  // Only direct children of the root are listed. A window inside a window manager's frame is not
  // among them, and the answer for it is false.
  Window* u = std::find(children, end, GDK_WINDOW_XID(upper));
  Window* l = std::find(children, end, GDK_WINDOW_XID(lower));
  // With children {A, B, C}, C at index 2 is above A at index 0. The pointers lead into the list,
  // so they are compared before it is freed.
  const bool above = u != end && l != end && u > l;  // children come bottom to top
  if (children != nullptr) XFree(children);
  return above;
}

bool IsOverrideRedirect(GdkWindow* window) {
  if (window == nullptr) return false;
  XWindowAttributes attributes;
  // The attributes are filled in only when the call succeeds, so its result is tested first.
  return XGetWindowAttributes(XDisplayOf(window), GDK_WINDOW_XID(window), &attributes) != 0 &&
         attributes.override_redirect != 0;
}

bool IsReparented(GdkWindow* window) {
  if (window == nullptr) return false;
  Display* x = XDisplayOf(window);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, GDK_WINDOW_XID(window), &root, &parent, &children, &count) == 0) return false;
  if (children != nullptr) XFree(children);
  // Any parent but the root counts, so a window created inside another one gives true without a
  // window manager. Ask this of toplevel windows.
  return parent != root;
}

long FrameExtentsSum(GdkWindow* window) {
  const std::vector<long> extents = LongProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // The four widths are left, right, top and bottom: 1, 1, 24 and 5 give 31.
  if (extents.size() != 4) return -1;
  return extents[0] + extents[1] + extents[2] + extents[3];
}

std::string WindowTypeName(GdkWindow* window) {
  const std::vector<long> types = LongProperty(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  if (types.empty()) return {};
  // The list is in order of preference, so the first type is the one the window wants most.
  char* name = XGetAtomName(XDisplayOf(window), static_cast<Atom>(types.front()));
  if (name == nullptr) return {};
  std::string text = name;
  XFree(name);
  return text;
}
