/*
 * Creates, destroys, links and queries windows. Records are looked up by handle in the shared
 * window system; children are listed in their parent and other windows in top_levels, front entry
 * topmost, and top-level windows also get a back buffer and a native window. Calls into window
 * procedures can destroy windows, so handles are checked again and lists are copied before such
 * loops. Creation links the record before sending its first message, and destruction settles owned
 * windows, capture, focus and activation before DestroyTree unlinks anything.
 */
#include "platform/win/window.h"

#include <algorithm>

#include "platform/base/utf.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window_system.h"

namespace {

// Climbs the parent chain, telling one ancestor after another, and stops after a top-level window
// or one with WS_EX_NOPARENTNOTIFY. Handle and id are read first, so every ancestor told gets the
// same values even if a handler changes the id.
void ParentNotify(const TWindowPtr& w, WORD code) {
  if ((w->ex_style & WS_EX_NOPARENTNOTIFY) != 0 || !w->IsChild()) return;
  const HWND hwnd = w->handle;
  const LONG_PTR id = w->id;
  TWindowPtr parent = Sys().Find(w->parent);
  while (parent) {
    // The high word has room for just 16 bits of the id: 70000 arrives as 4464.
    CallProc(parent, WM_PARENTNOTIFY, MAKEWPARAM(code, static_cast<int>(id)), reinterpret_cast<LPARAM>(hwnd));
    if (!parent->IsChild() || (parent->ex_style & WS_EX_NOPARENTNOTIFY) != 0) break;
    parent = Sys().Find(parent->parent);
  }
}

// Keeps topmost windows as one block at the front. With two topmost windows ahead of a normal one,
// a new normal window goes in at index 2 and a new topmost one at index 0.
void InsertTopLevel(HWND hwnd, bool topmost) {
  std::vector<HWND>& list = Sys().top_levels;
  auto it = list.begin();
  if (!topmost) {
    while (it != list.end()) {
      const TWindowPtr other = Sys().Find(*it);
      if (!other || (other->ex_style & WS_EX_TOPMOST) == 0) break;
      ++it;
    }
  }
  list.insert(it, hwnd);
}

// Menus, hints and drop-downs: frameless tool windows, or windows that never take the activation.
// A frameless window that is neither (a borderless dialog, owned or not) is a normal window: the
// desktop manages it, gives it the keyboard and keeps it above its owner.
bool IsPopupKind(DWORD style, DWORD ex_style) {
  return (style & WS_POPUP) != 0 && !HasDesktopFrame(style) && (ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) != 0;
}

// Picks the window to activate when `leaving` stops being active: its owner when that can be,
// else the first visible, enabled, normal top-level window.
HWND NextActive(HWND leaving) {
  const TWindowPtr w = Sys().Find(leaving);
  if (w && w->owner != nullptr) {
    const TWindowPtr owner = Sys().Find(w->owner);
    if (owner && ReallyVisible(owner) && owner->Enabled()) return owner->handle;
  }
  for (HWND h : Sys().top_levels) {
    // The leaving window can still be in the list when this runs.
    if (h == leaving) continue;
    const TWindowPtr other = Sys().Find(h);
    if (other && ReallyVisible(other) && other->Enabled() && !IsPopupKind(other->style, other->ex_style) &&
        (other->ex_style & WS_EX_NOACTIVATE) == 0) {
      return h;
    }
  }
  return nullptr;
}

// Sends WM_DESTROY to a parent before its children and WM_NCDESTROY after them, so a parent can
// still reach its children in the first and finds them gone in the second. The caller must hold a
// shared pointer, since the record is used until its removal at the end.
void DestroyTree(const TWindowPtr& w) {
  TWindowSystem& sys = Sys();
  // Also marks children reached by recursion, so a DestroyWindow call from their own handlers
  // returns at once and starts no second teardown.
  w->destroying = true;
  CallProc(w, WM_DESTROY, 0, 0);
  // Each child erases itself from the parent's list, which would upset a loop over the original.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    const TWindowPtr c = sys.Find(child);
    if (c && !c->destroyed) DestroyTree(c);
  }
  CallProc(w, WM_NCDESTROY, 0, 0);
  const HWND hwnd = w->handle;
  // Done after the last message, so timers and posts made by the destroy handlers are dropped as
  // well.
  KillTimersOf(hwnd);
  ForgetPosted(hwnd);
  if (w->IsChild()) {
    const TWindowPtr parent = sys.Find(w->parent);
    if (parent) std::erase(parent->children, hwnd);
  } else {
    std::erase(sys.top_levels, hwnd);
    sys.Backend().DestroyNative(hwnd);
  }
  // Clears the shared handles that name this window, so input and activation code does not follow
  // a dead handle.
  for (HWND* ref : {&sys.focus, &sys.active, &sys.last_active, &sys.capture, &sys.tracking, &sys.hover,
                    &sys.click_window, &sys.cursor_top}) {
    if (*ref == hwnd) *ref = nullptr;
  }
  if (sys.hover_tracking.hwnd == hwnd) sys.hover_tracking = {};
  // Tells code that still holds the record, such as EnableWindow after its message, that the
  // window is gone.
  w->destroyed = true;
  sys.Remove(hwnd);
}

// Class keys are stored in lower-case ASCII, which makes lookups ignore case while the record
// keeps the registered spelling.
std::shared_ptr<TWindowClassInfo> FindClass(const std::string& name) {
  const auto it = Sys().classes.find(AsciiLower(name));
  return it == Sys().classes.end() ? nullptr : it->second;
}

}  // namespace

ATOM RegisterClass(const WNDCLASS& window_class) {
  return OnMainThread([&]() -> ATOM {
    const std::string key = AsciiLower(window_class.lpszClassName);
    // An empty name or one that differs from a registered class just by ASCII case is refused with
    // 0.
    if (key.empty() || Sys().classes.count(key) != 0) return 0;
    auto info = std::make_shared<TWindowClassInfo>();
    info->name = window_class.lpszClassName;
    info->style = window_class.style;
    info->proc = window_class.lpfnWndProc;
    info->cursor = window_class.hCursor;
    info->background = window_class.hbrBackground;
    Sys().classes.emplace(key, std::move(info));
    return static_cast<ATOM>(0xC000 + Sys().classes.size());
  });
}

// Windows of the class hold their own shared pointer to its record and keep working; the name just
// cannot be used for new ones.
bool UnregisterClass(const std::string& name) {
  return OnMainThread([&] { return Sys().classes.erase(AsciiLower(name)) != 0; });
}

bool GetClassInfo(const std::string& name, WNDCLASS* window_class) {
  return OnMainThread([&] {
    const auto info = FindClass(name);
    if (!info || window_class == nullptr) return false;
    window_class->style = info->style;
    window_class->lpfnWndProc = info->proc;
    window_class->hCursor = info->cursor;
    window_class->hbrBackground = info->background;
    window_class->lpszClassName = info->name;
    return true;
  });
}

std::string GetClassName(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w ? w->cls->name : std::string();
  });
}

LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  return OnMainThread([&]() -> LONG_PTR {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return 0;
    switch (index) {
      case GCL_STYLE: return w->cls->style;
      case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(w->cls->cursor);
      case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(w->cls->background);
      default: return 0;
    }
  });
}

// The record is shared, so a change reaches all windows of the class. Answers the previous value;
// 0 may also mean an unknown window or index.
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  return OnMainThread([&]() -> LONG_PTR {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return 0;
    switch (index) {
      case GCL_STYLE: return std::exchange(w->cls->style, static_cast<UINT>(value));
      case GCLP_HCURSOR:
        return reinterpret_cast<LONG_PTR>(std::exchange(w->cls->cursor, reinterpret_cast<HCURSOR>(value)));
      case GCLP_HBRBACKGROUND:
        return reinterpret_cast<LONG_PTR>(std::exchange(w->cls->background, reinterpret_cast<HBRUSH>(value)));
      default: return 0;
    }
  });
}

HWND CreateWindowEx(DWORD ex_style, const std::string& class_name, const std::string& window_name, DWORD style,
                    int x, int y, int width, int height, HWND parent, UINT_PTR id, void* create_params) {
  return OnMainThread([&]() -> HWND {
    TWindowSystem& sys = Sys();
    const auto cls = FindClass(class_name);
    if (!cls) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    TWindowPtr parent_window = sys.Find(parent);
    if (child && !parent_window) return nullptr;
    auto w = std::make_shared<TWindow>();
    w->cls = cls;
    w->proc = cls->proc;
    // Visibility is held back until the creation messages are done; ShowWindow at the end applies
    // it.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->text = window_name;
    if (child) {
      w->parent = parent;
      w->id = static_cast<LONG_PTR>(id);
    } else {
      // An owner is a top-level window: passing a child as `parent` makes that child's root the
      // owner.
      w->owner = parent_window ? RootOf(parent) : nullptr;
      // CW_USEDEFAULT in x replaces y too, and in width replaces height too. Child windows get no
      // such defaults.
      if (x == CW_USEDEFAULT) x = 100, y = 100;
      if (width == CW_USEDEFAULT) width = 640, height = 480;
    }
    w->rect = Bounds(x, y, std::max(width, 0), std::max(height, 0));
    // Provisional: the client covers the whole window until UpdateClientArea runs after
    // WM_NCCREATE.
    w->client = {0, 0, w->rect.Width(), w->rect.Height()};
    // The handle must resolve before the first message, because the procedure will call back with
    // it.
    const HWND hwnd = sys.Add(w);
    if (child) {
      parent_window->children.insert(parent_window->children.begin(), hwnd);
    } else {
      InsertTopLevel(hwnd, (ex_style & WS_EX_TOPMOST) != 0);
      w->back_buffer = std::make_shared<TSurface>(w->rect.Width(), w->rect.Height(), sys.Backend().DeviceScale());
      TNativeWindowParams params;
      params.hwnd = hwnd;
      params.owner = w->owner;
      params.rect = w->rect;
      params.title = window_name;
      params.popup = IsPopupKind(style, ex_style);
      params.decorated = HasDesktopFrame(style);
      params.topmost = (ex_style & WS_EX_TOPMOST) != 0;
      params.tool = (ex_style & WS_EX_TOOLWINDOW) != 0 || w->owner != nullptr;
      sys.Backend().CreateNative(params);
      // Comes after CreateNative, since it may ask the backend to change that native window.
      UpdateNativeModality(w);
    }
    CREATESTRUCT cs;
    cs.lpCreateParams = create_params;
    cs.hwndParent = parent;
    cs.hMenu = id;
    // Defaults are already filled in, but sizes are not clamped: a width of -5 is reported as -5
    // although the window's rectangle has width 0.
    cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
    cs.style = style;
    cs.dwExStyle = ex_style;
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    // A zero answer refuses creation; for WM_CREATE below the refusing answer is -1. Either way
    // the linked record is taken down through DestroyWindow.
    if (CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    UpdateClientArea(w, nullptr);
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      DestroyWindow(hwnd);
      return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window and still reported success.
    if (!sys.Exists(hwnd)) return nullptr;
    if (child) ParentNotify(w, static_cast<WORD>(WM_CREATE));
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.Width(), w->client.Height()));
    // Client origin in the parent's client coordinates, or on the screen for a top-level window: a
    // window at (100, 100) with client offset (1, 20) reports (101, 120).
    const TPoint origin{w->rect.Left + w->client.Left, w->rect.Top + w->client.Top};
    CallProc(w, WM_MOVE, 0, LParamFromPoint(origin));
    if ((style & WS_VISIBLE) != 0 && sys.Exists(hwnd)) {
      // Children and WS_EX_NOACTIVATE windows are shown without taking the activation.
      if (child || (ex_style & WS_EX_NOACTIVATE) != 0) {
        ShowWindow(hwnd, SW_SHOWNA);
      } else {
        ShowWindow(hwnd, SW_SHOW);
      }
    }
    return sys.Exists(hwnd) ? hwnd : nullptr;
  });
}

bool DestroyWindow(HWND hwnd) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    if (!w) return false;
    // A nested call from a handler during teardown reports success and leaves the work to the
    // outer call.
    if (w->destroying) return true;
    w->destroying = true;
    // Owned windows go first.
    const std::vector<HWND> tops = sys.top_levels;
    // Loops over a copy, since every destroyed window leaves top_levels; an owned window may in
    // turn take its own owned windows along.
    for (HWND top : tops) {
      const TWindowPtr other = sys.Find(top);
      if (other && other->owner == hwnd) DestroyWindow(top);
    }
    // Capture and focus are given up, also when a descendant has them, while the handles still
    // resolve.
    if (sys.capture != nullptr && (sys.capture == hwnd || IsChild(hwnd, sys.capture))) ReleaseCapture();
    if (sys.focus != nullptr && (sys.focus == hwnd || IsChild(hwnd, sys.focus))) SetFocus(nullptr);
    if (w->Visible()) {
      const TWindowPtr root = RootWindow(w);
      if (w->IsChild()) {
        // A child has no native window to hide, so the area it covered in the root is marked for
        // painting instead.
        if (root) InvalidateTopArea(root, TRegion(TopRect(w)));
      } else {
        sys.Backend().ShowNative(hwnd, false, false);
      }
      w->style &= ~WS_VISIBLE;
    }
    if (!w->IsChild() && (sys.active == hwnd)) {
      // Activation is passed on while the owner link is still there to prefer the owner.
      const HWND next = NextActive(hwnd);
      ChangeActive(next, WA_ACTIVE, false);
    }
    if (sys.last_active == hwnd) sys.last_active = nullptr;
    // Has to precede DestroyTree, which removes the child from its parent and from the handle
    // table.
    ParentNotify(w, static_cast<WORD>(WM_DESTROY));
    DestroyTree(w);
    return true;
  });
}

bool IsWindow(HWND hwnd) { return Sys().Exists(hwnd); }

WNDPROC GetWindowProc(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w ? w->proc : WNDPROC();
  });
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w ? std::exchange(w->proc, std::move(proc)) : WNDPROC();
  });
}

// A null procedure stands for DefWindowProc, so a subclasser can chain to whatever SetWindowProc
// answered without testing it.
LRESULT CallWindowProc(const WNDPROC& proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (!proc) return DefWindowProc(hwnd, message, w_param, l_param);
  return (*proc)(hwnd, message, w_param, l_param);
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  return OnMainThread([&]() -> LONG_PTR {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return 0;
    switch (index) {
      case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
      case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
      case GWLP_ID: return w->id;
      case GWLP_USERDATA: return w->user_data;
      case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
      default: return 0;
    }
  });
}

// Answers the previous value; 0 can also mean an unknown window or index, or a refused change.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  return OnMainThread([&]() -> LONG_PTR {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return 0;
    switch (index) {
      case GWL_STYLE:
      case GWL_EXSTYLE: {
        DWORD& field = index == GWL_STYLE ? w->style : w->ex_style;
        STYLESTRUCT change{field, static_cast<DWORD>(value)};
        if (index == GWL_STYLE) {
          // Visibility and the child bit are not changed this way.
          change.styleNew = (change.styleNew & ~(WS_VISIBLE | WS_CHILD)) | (field & (WS_VISIBLE | WS_CHILD));
        }
        // The handler gets a pointer to `change` and may edit styleNew, which is why the field is
        // assigned after this call.
        CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        const DWORD old = field;
        field = change.styleNew;
        CallProc(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        // The exclusive or finds a flipped topmost bit. The window must then change its place in
        // the z-order too, which the bit alone does not do.
        if (index == GWL_EXSTYLE && ((old ^ field) & WS_EX_TOPMOST) != 0 && !w->IsChild()) {
          SetWindowPos(hwnd, (field & WS_EX_TOPMOST) != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return static_cast<LONG_PTR>(old);
      }
      case GWLP_ID: return std::exchange(w->id, value);
      case GWLP_USERDATA: return std::exchange(w->user_data, value);
      case GWLP_HWNDPARENT: {
        // A child's parent is changed with SetParent, not here.
        if (w->IsChild()) return 0;
        HWND owner = RootOf(reinterpret_cast<HWND>(value));
        // A window owning itself would make the GA_ROOTOWNER walk in GetAncestor run forever.
        if (owner == hwnd) owner = nullptr;
        const HWND old = std::exchange(w->owner, owner);
        if (old != owner) {
          Sys().Backend().SetOwner(hwnd, owner);
          UpdateNativeModality(w);
        }
        return reinterpret_cast<LONG_PTR>(old);
      }
      default: return 0;
    }
  });
}

void SetWindowRole(HWND hwnd, TWindowRole role) {
  OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    // Roles are passed to the backend, which knows top-level windows alone, so children are
    // ignored.
    if (!w || w->IsChild() || w->role == role) return;
    w->role = role;
    Sys().Backend().SetRole(hwnd, role);
  });
}

TWindowRole GetWindowRole(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w ? w->role : TWindowRole::Normal;
  });
}

// Goes through WM_SETTEXT so the window's procedure can act on it. The text travels as a C string
// and ends at its first null character.
bool SetWindowText(HWND hwnd, const std::string& text) {
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

std::string GetWindowText(HWND hwnd) {
  const LRESULT length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  // One extra byte holds the terminator: for length 5 the buffer has 6 bytes and is cut back to
  // the count copied.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied = SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // A procedure may answer a count outside 0..length; clamping keeps the string within what was
  // announced.
  text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, length)));
  return text;
}

// Stores the bare pointer under the name, replacing an earlier one without freeing it. The caller
// keeps ownership and can get the pointer back with RemoveProp.
bool SetProp(HWND hwnd, const std::string& name, void* data) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    w->props[name] = data;
    return true;
  });
}

// Null means an unknown window, a missing name or a stored null.
void* GetProp(HWND hwnd, const std::string& name) {
  return OnMainThread([&]() -> void* {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    const auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
  });
}

void* RemoveProp(HWND hwnd, const std::string& name) {
  return OnMainThread([&]() -> void* {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    const auto it = w->props.find(name);
    if (it == w->props.end()) return nullptr;
    void* data = it->second;
    w->props.erase(it);
    return data;
  });
}

HWND GetParent(HWND hwnd) {
  return OnMainThread([&]() -> HWND {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    return w->IsChild() ? w->parent : w->owner;
  });
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  return OnMainThread([&]() -> HWND {
    TWindowSystem& sys = Sys();
    const TWindowPtr w = sys.Find(hwnd);
    const TWindowPtr target = sys.Find(new_parent);
    // A window cannot go under itself or one of its descendants: the parent chain would become a
    // loop that IsChild and similar walks never leave.
    if (!w || !w->IsChild() || !target || new_parent == hwnd || IsChild(hwnd, new_parent)) return nullptr;
    const HWND old = w->parent;
    if (old == new_parent) return old;
    const bool visible = ReallyVisible(w);
    const TWindowPtr old_root = RootWindow(w);
    // The old area is marked before relinking, because the window's place in the root follows from
    // its parent.
    if (visible && old_root) InvalidateTopArea(old_root, TRegion(TopRect(w)));
    const TWindowPtr old_parent = sys.Find(old);
    if (old_parent) std::erase(old_parent->children, hwnd);
    // The moved window becomes the topmost child of its new parent; its rectangle is kept and now
    // counts from there.
    target->children.insert(target->children.begin(), hwnd);
    w->parent = new_parent;
    // Visibility is asked again, as it depends on the new ancestors.
    if (ReallyVisible(w)) {
      const TWindowPtr root = RootWindow(w);
      if (root) InvalidateTopArea(root, TRegion(TopRect(w)));
    }
    return old;
  });
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  return OnMainThread([&]() -> HWND {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    switch (flags) {
      case GA_PARENT: return w->IsChild() ? w->parent : nullptr;
      case GA_ROOT: return RootOf(hwnd);
      case GA_ROOTOWNER: {
        HWND root = RootOf(hwnd);
        // Follows owners upwards: a popup owned by a dialog that is owned by a main window answers
        // the main window.
        for (TWindowPtr r = Sys().Find(root); r && r->owner != nullptr; r = Sys().Find(r->owner)) root = r->owner;
        return root;
      }
      default: return nullptr;
    }
  });
}

HWND GetWindow(HWND hwnd, UINT command) {
  return OnMainThread([&]() -> HWND {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return nullptr;
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER) return w->IsChild() ? nullptr : w->owner;
    // Siblings are the parent's children for a child window and the top-level list otherwise; both
    // run from top to bottom, so "next" is one step towards the back.
    const std::vector<HWND>* list = &Sys().top_levels;
    TWindowPtr parent;
    if (w->IsChild()) {
      parent = Sys().Find(w->parent);
      if (!parent) return nullptr;
      list = &parent->children;
    }
    if (list->empty()) return nullptr;
    const auto it = std::find(list->begin(), list->end(), hwnd);
    switch (command) {
      case GW_HWNDFIRST: return list->front();
      case GW_HWNDLAST: return list->back();
      case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
      case GW_HWNDPREV: return (it == list->end() || it == list->begin()) ? nullptr : *(it - 1);
      default: return nullptr;
    }
  });
}

HWND GetTopWindow(HWND hwnd) {
  return OnMainThread([&]() -> HWND {
    if (hwnd == nullptr) return Sys().top_levels.empty() ? nullptr : Sys().top_levels.front();
    return GetWindow(hwnd, GW_CHILD);
  });
}

// True for descendants at any depth, but not for the window itself. The walk ends at a top-level
// window, so being owned does not count.
bool IsChild(HWND parent, HWND hwnd) {
  return OnMainThread([&] {
    TWindowPtr w = Sys().Find(hwnd);
    while (w && w->IsChild()) {
      if (w->parent == parent) return true;
      w = Sys().Find(w->parent);
    }
    return false;
  });
}

// Answers a copy, which stays usable while children are created or destroyed but may then name
// dead windows.
std::vector<HWND> GetChildWindows(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w ? w->children : std::vector<HWND>();
  });
}

std::vector<HWND> GetTopLevelWindows() {
  return OnMainThread([&] { return Sys().top_levels; });
}

// Searches top-level windows from the top down. An empty class or title matches anything; a given
// title must match exactly.
HWND FindWindow(const std::string& class_name, const std::string& window_name) {
  return OnMainThread([&]() -> HWND {
    for (HWND h : Sys().top_levels) {
      const TWindowPtr w = Sys().Find(h);
      if (!w) continue;
      if (!class_name.empty() && !SameText(w->cls->name, class_name)) continue;
      if (!window_name.empty() && w->text != window_name) continue;
      return h;
    }
    return nullptr;
  });
}

bool GetWindowRect(HWND hwnd, TRect* rect) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || rect == nullptr) return false;
    *rect = ScreenRect(w);
    return true;
  });
}

bool GetClientRect(HWND hwnd, TRect* rect) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || rect == nullptr) return false;
    *rect = {0, 0, w->client.Width(), w->client.Height()};
    return true;
  });
}

bool ClientToScreen(HWND hwnd, TPoint* point) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || point == nullptr) return false;
    const TRect c = ScreenClient(w);
    point->X += c.Left;
    point->Y += c.Top;
    return true;
  });
}

bool ScreenToClient(HWND hwnd, TPoint* point) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w || point == nullptr) return false;
    const TRect c = ScreenClient(w);
    point->X -= c.Left;
    point->Y -= c.Top;
    return true;
  });
}

// A null window means the screen, whose origin is (0, 0). With client origins (100, 50) and (30,
// 20) the shift is (70, 30), so (5, 5) becomes (75, 35). `points` must hold `count` entries.
int MapWindowPoints(HWND from, HWND to, TPoint* points, int count) {
  return OnMainThread([&] {
    TPoint a{0, 0}, b{0, 0};
    if (from != nullptr) {
      const TWindowPtr w = Sys().Find(from);
      if (!w) return 0;
      a = ScreenClient(w).TopLeft();
    }
    if (to != nullptr) {
      const TWindowPtr w = Sys().Find(to);
      if (!w) return 0;
      b = ScreenClient(w).TopLeft();
    }
    const int dx = a.X - b.X, dy = a.Y - b.Y;
    for (int i = 0; i < count; ++i) {
      points[i].X += dx;
      points[i].Y += dy;
    }
    // Packs dx into the low word and dy into the high word. An unknown window answers 0 before
    // touching a point, which looks the same as a zero shift.
    return static_cast<int>(MAKELPARAM(dx, dy));
  });
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The window and all its ancestors up to the top-level one must be visible; a chain that breaks
// off answers false.
bool IsWindowVisible(HWND hwnd) {
  return OnMainThread([&] {
    for (TWindowPtr w = Sys().Find(hwnd); w; w = Sys().Find(w->parent)) {
      if (!w->Visible()) return false;
      if (!w->IsChild()) return true;
    }
    return false;
  });
}

bool IsIconic(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w && w->iconic;
  });
}

bool IsZoomed(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w && w->zoomed;
  });
}

// Answers whether the window was disabled before the call, not whether the call worked. Asking for
// the present state sends no messages.
bool EnableWindow(HWND hwnd, bool enable) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    if (!w) return false;
    const bool was_disabled = !w->Enabled();
    if (was_disabled == !enable) return was_disabled;
    if (!enable) {
      // Sent while the window is still enabled, so it can end a drag or similar mode first.
      CallProc(w, WM_CANCELMODE, 0, 0);
      w->style |= WS_DISABLED;
    } else {
      w->style &= ~WS_DISABLED;
    }
    CallProc(w, WM_ENABLE, enable ? 1 : 0, 0);
    if (!w->IsChild() && !w->destroyed) {
      UpdateNativeModality(w);
      // Disabling or enabling an owner changes whether its owned windows are modal, so they are
      // worked out again.
      for (HWND h : std::vector<HWND>(Sys().top_levels)) {
        const TWindowPtr owned = Sys().Find(h);
        if (owned && owned->owner == hwnd) UpdateNativeModality(owned);
      }
    }
    return was_disabled;
  });
}

// A window is modal while it is enabled and its owner is disabled, as with a dialog whose main
// window is blocked. The last result is kept in native_modal, so the backend hears about changes
// alone.
void UpdateNativeModality(const TWindowPtr& w) {
  if (!w || w->IsChild() || w->destroyed) return;
  const TWindowPtr owner = Sys().Find(w->owner);
  const bool modal = owner && !owner->Enabled() && w->Enabled();
  if (modal == w->native_modal) return;
  w->native_modal = modal;
  Sys().Backend().SetModal(w->handle, modal);
}

bool IsWindowEnabled(HWND hwnd) {
  return OnMainThread([&] {
    const TWindowPtr w = Sys().Find(hwnd);
    return w && w->Enabled();
  });
}

// Looks at direct children from the top down, hidden and disabled ones included. A point outside
// the client area answers null; one that hits no child answers the parent itself.
HWND ChildWindowFromPoint(HWND parent, TPoint client) {
  return OnMainThread([&]() -> HWND {
    const TWindowPtr w = Sys().Find(parent);
    if (!w) return nullptr;
    if (!TRect{0, 0, w->client.Width(), w->client.Height()}.Contains(client)) return nullptr;
    for (HWND h : w->children) {
      const TWindowPtr c = Sys().Find(h);
      if (!c) continue;
      if (c->rect.Contains(client)) {
        // A shape counts from the child's own corner: with the child at (10, 10), client point
        // (15, 12) is tested as (5, 2).
        const TPoint inside{client.X - c->rect.Left, client.Y - c->rect.Top};
        if (!c->shape || c->shape->Contains(inside)) return h;
      }
    }
    return parent;
  });
}

void ResetWindowSystem() {
  OnMainThread([&] {
    TWindowSystem& sys = Sys();
    const std::vector<HWND> tops = sys.top_levels;
    // Windows go first, while classes, timers and input state still exist for their destroy
    // handlers. Handles already gone with their owner are simply not found.
    for (HWND top : tops) DestroyWindow(top);
    sys.classes.clear();
    sys.timers.clear();
    sys.keyboard_hooks.clear();
    sys.raw.clear();
    sys.input.clear();
    {
      // The queue of posted messages and the quit state are changed under their lock.
      std::lock_guard guard(sys.post_lock);
      sys.posted.clear();
      sys.quit_posted = false;
      sys.quit_code = 0;
    }
    // A backend that was not used is left untouched.
    if (sys.backend_used) sys.Backend().CancelChooser();
    sys.focus = sys.active = sys.last_active = sys.capture = sys.tracking = sys.hover = nullptr;
    sys.hover_tracking = {};
    sys.smooth_scroll = {};
    sys.click_window = sys.cursor_top = nullptr;
    sys.click_time = 0;
    sys.app_active = true;
    sys.cursor = nullptr;
    sys.cursor_pos = {0, 0};
    sys.cursor_known = false;
    sys.keys.fill(0);
    sys.double_click_time = 500;
    sys.last_key_message = MSG{};
    sys.last_key_text.clear();
    ResetHeadlessMonitors();
    SetClock(nullptr);
  });
}
