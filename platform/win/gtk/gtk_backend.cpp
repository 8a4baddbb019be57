#include "platform/win/gtk/gtk_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/win/gtk/gtk_chooser.h"
#include "platform/win/gtk/gtk_clipboard.h"
#include "platform/win/gtk/gtk_input_method.h"
#include "platform/win/gtk/gtk_keys.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"

namespace {

class TGtkBackend;
TGtkBackend* g_backend = nullptr;  // the one backend of the process, while it lives

struct TNative {
  GtkWidget* window = nullptr;
  // What the screen shows: the last presented frame, copied from the back buffer, so that a
  // redraw never shows a frame the window system is still painting.
  TSurfacePtr front;
  bool popup = false;
  bool per_pixel_alpha = false;
  // The window region set for it, and whether it is cut to its opaque pixels as well.
  std::optional<TRegion> region;
  bool alpha_shaped = false;
  // Drawing held back after the desktop sized the window, until a frame of that size arrives.
  bool frozen = false;
  guint thaw_timer = 0;
};

// The (logical) pixels of a frame that are at least half opaque; on a scaled frame the top-left
// pixel of each block stands for it.
TRegion OpaqueArea(const TSurface& frame) {
  TRegion area;
  const int s = frame.Scale(), width = frame.LogicalWidth();
  auto opaque = [&](const std::uint32_t* row, int x) { return PixelAlpha(row[x * s]) >= 128; };
  for (int y = 0; y < frame.LogicalHeight(); ++y) {
    const std::uint32_t* row = frame.Row(y * s);
    int x = 0;
    while (x < width) {
      while (x < width && !opaque(row, x)) ++x;
      const int start = x;
      while (x < width && opaque(row, x)) ++x;
      if (x > start) area.Union(TRect{start, y, x, y + 1});
    }
  }
  return area;
}

// The window's shape: its region, and without a compositing desktop (where nothing shows through
// a window) a window with per-pixel alpha cut to its opaque pixels.
void ApplyShape(TNative& native) {
  std::optional<TRegion> shape = native.region;
  if (native.alpha_shaped && native.front) {
    TRegion opaque = OpaqueArea(*native.front);
    if (shape) opaque.Intersect(*shape);
    shape = std::move(opaque);
  }
  cairo_region_t* region = shape ? shape->Native() : nullptr;
  gtk_widget_shape_combine_region(native.window, region);
  gtk_widget_input_shape_combine_region(native.window, region);
}

// How long a window sized by the desktop waits at most for a frame of its new size.
constexpr guint kResizeFreezeMs = 300;

HWND HwndOf(gpointer data) { return static_cast<HWND>(data); }

// The pixel of ours under a point GDK gives in its (logical) coordinates; on a scaled screen a
// point may lie inside one of our pixels (13.5 is still pixel 13).
TPoint RootPoint(double x, double y) {
  return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

const char* CursorName(HCURSOR cursor) {
  switch (CursorId(cursor)) {
    case IDC_IBEAM: return "text";
    case IDC_WAIT: return "wait";
    case IDC_CROSS: return "crosshair";
    case IDC_SIZENWSE: return "nwse-resize";
    case IDC_SIZENESW: return "nesw-resize";
    case IDC_SIZEWE: return "ew-resize";
    case IDC_SIZENS: return "ns-resize";
    case IDC_SIZEALL: return "move";
    case IDC_NO: return "not-allowed";
    case IDC_HAND: return "pointer";
    case IDC_APPSTARTING: return "progress";
    case IDC_HELP: return "help";
    case 0: return "none";
    default: return "default";
  }
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data);
void NotePointer(TPoint at);
std::optional<TPoint> LastPointer();

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  const TPoint at = RootPoint(event->x_root, event->y_root);
  NotePointer(at);
  InjectMouseMove(at, HwndOf(data));
  return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;  // we count clicks ourselves
  TInputButton button;
  switch (event->button) {
    case 1: button = TInputButton::Left; break;
    case 2: button = TInputButton::Middle; break;
    case 3: button = TInputButton::Right; break;
    default: return TRUE;
  }
  const TPoint at = RootPoint(event->x_root, event->y_root);
  if (event->type == GDK_BUTTON_PRESS) {
    NotePointer(at);
    InjectMouseButton(button, true, at, HwndOf(data));
    return TRUE;
  }
  // A button goes up where the pointer was last seen: the press and every move since came to
  // this program (the press grabbed the pointer for it). The server may stamp a release it held
  // back (while a window manager's grab froze the pointer on a busy desktop) with where the
  // pointer went after it, which would lose the click on the control pressed; the move there
  // follows the release.
  const std::optional<TPoint> last = LastPointer();
  InjectMouseButton(button, false, last.value_or(at), HwndOf(data));
  if (last && *last != at) {
    NotePointer(at);
    InjectMouseMove(at, HwndOf(data));
  }
  return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  const TPoint at = RootPoint(event->x_root, event->y_root);
  GdkEvent* any = reinterpret_cast<GdkEvent*>(event);
  if (event->direction == GDK_SCROLL_SMOOTH) {
    InjectSmoothScroll(event->delta_x, event->delta_y, at, HwndOf(data), gdk_event_is_scroll_stop_event(any) != FALSE);
    return TRUE;
  }
  // A wheel that also gives smooth deltas sends its notches twice: the copy marked emulated goes.
  if (gdk_event_get_pointer_emulated(any)) return TRUE;
  switch (event->direction) {
    case GDK_SCROLL_UP: InjectMouseWheel(WHEEL_DELTA, at, false, HwndOf(data)); break;
    case GDK_SCROLL_DOWN: InjectMouseWheel(-WHEEL_DELTA, at, false, HwndOf(data)); break;
    case GDK_SCROLL_LEFT: InjectMouseWheel(-WHEEL_DELTA, at, true, HwndOf(data)); break;
    case GDK_SCROLL_RIGHT: InjectMouseWheel(WHEEL_DELTA, at, true, HwndOf(data)); break;
    default: break;
  }
  return TRUE;
}

std::string TypedText(const GdkEventKey* event) {
  gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (c == 0) {
    switch (event->keyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter: c = '\r'; break;
      case GDK_KEY_BackSpace: c = '\b'; break;
      case GDK_KEY_Escape: c = 0x1B; break;
      case GDK_KEY_Tab:
      case GDK_KEY_ISO_Left_Tab: c = '\t'; break;
      default: return {};
    }
  }
  // Control with a letter types the control character, as on the system.
  if ((event->state & GDK_CONTROL_MASK) != 0) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      c &= 0x1F;
    } else if (c >= 0x20) {
      return {};
    }
  }
  char utf8[8] = {};
  const int n = g_unichar_to_utf8(c, utf8);
  return std::string(utf8, static_cast<std::size_t>(n));
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer);

gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer) {
  if (event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  // Into another window of the program, such as a tip that shows under the resting pointer: the
  // pointer has not left the program, and the window system finds the window a move there is
  // for (a tip lets the pointer through to the window below it). GDK knows no window of another
  // program.
  GdkDevice* pointer = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event));
  if (pointer != nullptr && gdk_device_get_window_at_position(pointer, nullptr, nullptr) != nullptr) return FALSE;
  InjectMouseLeft();
  return FALSE;
}

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer data);

void HoldDrawing(HWND hwnd, int width, int height);

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  HoldDrawing(HwndOf(data), event->width, event->height);
  int x = event->x, y = event->y;
  if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_get_origin(window, &x, &y);
  InjectNativeConfigure(HwndOf(data), Bounds(x, y, event->width, event->height));
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  InjectNativeClose(HwndOf(data));
  return TRUE;  // the window system decides
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    InjectNativeIconic(HwndOf(data), (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  return FALSE;
}

gboolean NoOp(gint, GIOCondition, gpointer) { return G_SOURCE_CONTINUE; }

void MonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer) { InjectDisplayChange(); }

class TGtkBackend : public TWindowBackend {
 public:
  TGtkBackend() {
    g_backend = this;
    GdkDisplay* display = gdk_display_get_default();
    g_signal_connect(display, "monitor-added", G_CALLBACK(MonitorsChanged), nullptr);
    g_signal_connect(display, "monitor-removed", G_CALLBACK(MonitorsChanged), nullptr);
  }

  ~TGtkBackend() override {
    for (auto& [hwnd, native] : natives_) {
      input_method_.Forget(gtk_widget_get_window(native.window));
      gtk_widget_destroy(native.window);
    }
    for (auto& [id, cursor] : cursors_) g_object_unref(cursor);
    g_backend = nullptr;
  }

  std::string Name() const override { return "gtk-x11"; }
  bool IsHeadless() const override { return false; }
  int DeviceScale() const override {
    GdkWindow* root = gdk_get_default_root_window();
    return root != nullptr ? std::clamp(gdk_window_get_scale_factor(root), 1, TSurface::kMaxScale) : 1;
  }

  void ProcessPending() override {
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  void Wait(int timeout_ms, const std::vector<int>& fds) override {
    if (timeout_ms == 0) {
      g_main_context_iteration(nullptr, FALSE);
      return;
    }
    std::vector<guint> sources;
    for (int fd : fds) {
      if (fd >= 0) sources.push_back(g_unix_fd_add(fd, G_IO_IN, NoOp, nullptr));
    }
    if (timeout_ms > 0) sources.push_back(g_timeout_add(static_cast<guint>(timeout_ms), [](gpointer) -> gboolean {
      return G_SOURCE_CONTINUE;
    }, nullptr));
    // Adding the sources wakes the context up; an iteration that only took that wake-up
    // dispatched nothing, and returning then would make the caller's loop spin.
    while (!g_main_context_iteration(nullptr, TRUE)) {
    }
    for (guint id : sources) g_source_remove(id);
  }

  void CreateNative(const TNativeWindowParams& params) override {
    TNative native;
    native.popup = params.popup;
    native.window = gtk_window_new(params.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(native.window);
    GtkWidget* widget = native.window;
    gtk_widget_set_app_paintable(widget, TRUE);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen); visual != nullptr && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_window_set_title(window, params.title.c_str());
    gtk_window_set_decorated(window, params.decorated);
    gtk_window_set_resizable(window, params.decorated);
    if (params.tool) {
      gtk_window_set_skip_taskbar_hint(window, TRUE);
      gtk_window_set_skip_pager_hint(window, TRUE);
    }
    if (params.topmost) gtk_window_set_keep_above(window, TRUE);
    if (params.owner != nullptr) {
      const auto owner = natives_.find(params.owner);
      if (owner != natives_.end()) gtk_window_set_transient_for(window, GTK_WINDOW(owner->second.window));
    }
    if (params.popup) gtk_window_set_accept_focus(window, FALSE);
    gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK |
                                      GDK_STRUCTURE_MASK);
    gpointer data = params.hwnd;
    g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), data);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), data);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), data);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), data);
    g_signal_connect(widget, "scroll-event", G_CALLBACK(OnScroll), data);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), data);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), data);
    g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), data);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocus), data);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocus), data);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigure), data);
    g_signal_connect(widget, "delete-event", G_CALLBACK(OnDelete), data);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(OnWindowState), data);
    natives_[params.hwnd] = native;
    MoveNative(params.hwnd, params.rect);
  }

  void DestroyNative(HWND hwnd) override {
    const auto it = natives_.find(hwnd);
    if (it == natives_.end()) return;
    if (it->second.thaw_timer != 0) g_source_remove(it->second.thaw_timer);
    if (grab_waiting_ == hwnd) grab_waiting_ = nullptr;
    input_method_.Forget(gtk_widget_get_window(it->second.window));
    g_signal_handlers_disconnect_matched(it->second.window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, hwnd);
    gtk_widget_destroy(it->second.window);
    natives_.erase(it);
  }

  void ShowNative(HWND hwnd, bool show, bool activate) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    GtkWindow* window = GTK_WINDOW(native->window);
    if (!show) {
      gtk_widget_hide(native->window);
      return;
    }
    gtk_window_set_focus_on_map(window, activate && !native->popup);
    gtk_widget_show(native->window);
    if (activate && !native->popup) gtk_window_present(window);
    // The window system shows a window once its first frame is painted: a pointer grab asked
    // for in between starts now.
    if (grab_waiting_ == hwnd) GrabPointer(hwnd, true);
  }

  void MoveNative(HWND hwnd, const TRect& rect) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    GtkWindow* window = GTK_WINDOW(native->window);
    const int width = std::max(1, rect.Width());
    const int height = std::max(1, rect.Height());
    gtk_window_move(window, rect.Left, rect.Top);
    // GTK gives a window that is not resizable the size it requests (200 x 200 by default), not
    // the one asked for with gtk_window_resize: the request carries the size.
    if (!gtk_window_get_resizable(window)) gtk_widget_set_size_request(native->window, width, height);
    gtk_window_resize(window, width, height);
  }

  void SetTitle(HWND hwnd, const std::string& title) override {
    if (TNative* native = Find(hwnd)) gtk_window_set_title(GTK_WINDOW(native->window), title.c_str());
  }

  void SetTopmost(HWND hwnd, bool topmost) override {
    if (TNative* native = Find(hwnd)) gtk_window_set_keep_above(GTK_WINDOW(native->window), topmost);
  }

  void Restack(const std::vector<HWND>& front_to_back) override {
    for (auto it = front_to_back.rbegin(); it != front_to_back.rend(); ++it) {
      TNative* native = Find(*it);
      if (native == nullptr || !gtk_widget_get_visible(native->window)) continue;
      if (GdkWindow* window = gtk_widget_get_window(native->window)) gdk_window_raise(window);
    }
  }

  void SetOpacity(HWND hwnd, BYTE alpha) override {
    if (TNative* native = Find(hwnd)) gtk_widget_set_opacity(native->window, alpha / 255.0);
  }

  void SetPerPixelAlpha(HWND hwnd, bool on) override {
    if (TNative* native = Find(hwnd)) {
      native->per_pixel_alpha = on;
      if (!on && native->alpha_shaped) {
        native->alpha_shaped = false;
        ApplyShape(*native);
      }
      gtk_widget_queue_draw(native->window);
    }
  }

  void SetShape(HWND hwnd, const TRegion* shape) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    native->region = shape != nullptr ? std::optional<TRegion>(*shape) : std::nullopt;
    ApplyShape(*native);
  }

  void Present(HWND hwnd, const TSurfacePtr& back_buffer, const TRegion& dirty) override {
    TNative* native = Find(hwnd);
    if (native == nullptr || !back_buffer) return;
    TRegion area = dirty;
    if (!native->front || native->front->Width() != back_buffer->Width() ||
        native->front->Height() != back_buffer->Height() || native->front->Scale() != back_buffer->Scale()) {
      native->front = nullptr;
      area = TRegion(back_buffer->LogicalBounds());
    }
    area.Intersect(back_buffer->LogicalBounds());
    CopySurfaceArea(*back_buffer, native->front, area);
    if (native->per_pixel_alpha && !gdk_screen_is_composited(gtk_widget_get_screen(native->window))) {
      native->alpha_shaped = true;
      ApplyShape(*native);
    }
    if (native->frozen && native->front->LogicalWidth() == gtk_widget_get_allocated_width(native->window) &&
        native->front->LogicalHeight() == gtk_widget_get_allocated_height(native->window)) {
      Thaw(*native);
      gtk_widget_queue_draw(native->window);
      return;
    }
    gtk_widget_queue_draw_region(native->window, area.Native());
  }

  // The desktop gave the window a size its frame does not have yet: drawing waits for the frame.
  void Hold(HWND hwnd, int width, int height) {
    TNative* native = Find(hwnd);
    if (native == nullptr || !native->front || native->frozen) return;
    if (native->front->LogicalWidth() == width && native->front->LogicalHeight() == height) return;
    GdkWindow* window = gtk_widget_get_window(native->window);
    if (window == nullptr) return;
    gdk_window_freeze_updates(window);
    native->frozen = true;
    native->thaw_timer = g_timeout_add(kResizeFreezeMs, [](gpointer data) -> gboolean {
      if (g_backend != nullptr) {
        if (TNative* held = g_backend->Find(HwndOf(data))) {
          held->thaw_timer = 0;
          g_backend->Thaw(*held);
        }
      }
      return G_SOURCE_REMOVE;
    }, hwnd);
  }

  void Thaw(TNative& native) {
    if (!native.frozen) return;
    native.frozen = false;
    if (native.thaw_timer != 0) g_source_remove(native.thaw_timer);
    native.thaw_timer = 0;
    if (GdkWindow* window = gtk_widget_get_window(native.window)) gdk_window_thaw_updates(window);
  }

  void SetCursorShape(HWND hwnd, HCURSOR cursor) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    GdkWindow* window = gtk_widget_get_window(native->window);
    if (window == nullptr) return;
    const int id = CursorId(cursor);
    auto it = cursors_.find(id);
    if (it == cursors_.end()) {
      GdkCursor* made = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(cursor));
      if (made == nullptr) made = gdk_cursor_new_from_name(gdk_window_get_display(window), "default");
      it = cursors_.emplace(id, made).first;
    }
    gdk_window_set_cursor(window, it->second);
  }

  void Activate(HWND hwnd) override {
    TNative* native = Find(hwnd);
    if (native != nullptr && !native->popup && gtk_widget_get_visible(native->window)) {
      gtk_window_present(GTK_WINDOW(native->window));
    }
  }

  void SetIconic(HWND hwnd, bool iconic) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    if (iconic) {
      gtk_window_iconify(GTK_WINDOW(native->window));
    } else {
      gtk_window_deiconify(GTK_WINDOW(native->window));
    }
  }

  void SetOwner(HWND hwnd, HWND owner) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    TNative* owner_native = Find(owner);
    gtk_window_set_transient_for(GTK_WINDOW(native->window),
                                 owner_native != nullptr ? GTK_WINDOW(owner_native->window) : nullptr);
  }

  // Popups are windows the desktop never manages (override-redirect); their type still tells a
  // compositor what they are (no frame shadow of a normal window, a menu's or a tooltip's effects).
  void SetRole(HWND hwnd, TWindowRole role) override {
    TNative* native = Find(hwnd);
    if (native == nullptr) return;
    GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
    switch (role) {
      case TWindowRole::Normal: hint = GDK_WINDOW_TYPE_HINT_NORMAL; break;
      case TWindowRole::Dialog: hint = GDK_WINDOW_TYPE_HINT_DIALOG; break;
      case TWindowRole::Tooltip: hint = GDK_WINDOW_TYPE_HINT_TOOLTIP; break;
      case TWindowRole::PopupMenu: hint = GDK_WINDOW_TYPE_HINT_POPUP_MENU; break;
      case TWindowRole::DropDown: hint = GDK_WINDOW_TYPE_HINT_COMBO; break;
    }
    gtk_window_set_type_hint(GTK_WINDOW(native->window), hint);  // read by the desktop when it maps
  }

  // Only the desktop is told (GTK's own modality would also take the program's pointer and keys
  // from its other windows, popups of the dialog among them; the window system disables them).
  void SetModal(HWND hwnd, bool modal) override {
    TNative* native = Find(hwnd);
    if (native == nullptr || native->popup) return;
    gtk_widget_realize(native->window);
    if (GdkWindow* window = gtk_widget_get_window(native->window)) gdk_window_set_modal_hint(window, modal);
  }

  void GrabPointer(HWND hwnd, bool grab) override {
    TNative* native = Find(hwnd);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    grab_waiting_ = nullptr;
    if (!grab) {
      gdk_seat_ungrab(seat);
      return;
    }
    if (native == nullptr) return;
    GdkWindow* window = gtk_widget_get_window(native->window);
    if (window == nullptr || !gdk_window_is_viewable(window)) {
      grab_waiting_ = hwnd;  // not on the screen yet (see ShowNative)
      return;
    }
    gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr);
  }

  void WarpPointer(TPoint screen) override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_device_warp(gdk_seat_get_pointer(seat), gdk_screen_get_default(), screen.X, screen.Y);
  }

  std::vector<TMonitorDesc> Monitors() override {
    std::vector<TMonitorDesc> monitors;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle geometry, work;
      gdk_monitor_get_geometry(monitor, &geometry);
      gdk_monitor_get_workarea(monitor, &work);
      const TMonitorDesc desc{Bounds(geometry.x, geometry.y, geometry.width, geometry.height),
                              Bounds(work.x, work.y, work.width, work.height)};
      if (monitor == primary) {
        monitors.insert(monitors.begin(), desc);
      } else {
        monitors.push_back(desc);
      }
    }
    return monitors;
  }

  void SetClipboardText(const std::string& text) override { clipboard_.Set(text); }
  std::optional<std::string> ClipboardText() override { return clipboard_.Known(); }
  void RequestClipboardText(std::function<void(std::optional<std::string>)> done) override {
    clipboard_.Request(std::move(done));
  }

  bool ShowChooser(const TChooserRequest& request, TChooserDone done) override {
    TNative* owner = Find(request.owner);
    return chooser_.Show(request, owner != nullptr ? GTK_WINDOW(owner->window) : nullptr, std::move(done));
  }
  void CancelChooser() override { chooser_.Cancel(); }

  TGtkInputMethod& InputMethod() { return input_method_; }

  TNative* Find(HWND hwnd) {
    const auto it = natives_.find(hwnd);
    return it == natives_.end() ? nullptr : &it->second;
  }

  // Where the pointer was last seen over a window of the program (a move or a press).
  std::optional<TPoint> pointer_;

 private:
  std::map<HWND, TNative> natives_;
  std::map<int, GdkCursor*> cursors_;
  HWND grab_waiting_ = nullptr;
  TGtkInputMethod input_method_;
  TGtkClipboard clipboard_;
  TGtkChooser chooser_;
};

void NotePointer(TPoint at) {
  if (g_backend != nullptr) g_backend->pointer_ = at;
}

std::optional<TPoint> LastPointer() { return g_backend != nullptr ? g_backend->pointer_ : std::nullopt; }

void HoldDrawing(HWND hwnd, int width, int height) {
  if (g_backend != nullptr) g_backend->Hold(hwnd, width, height);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  if (g_backend == nullptr) return FALSE;
  const bool down = event->type == GDK_KEY_PRESS;
  return g_backend->InputMethod().HandleKey(event, VirtualKeyOf(event), down ? TypedText(event) : std::string()) ? TRUE
                                                                                                              : FALSE;
}

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  if (g_backend != nullptr) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (event->in != 0) {
      g_backend->InputMethod().FocusIn(window);
    } else {
      g_backend->InputMethod().FocusOut(window);
    }
  }
  InjectNativeFocus(HwndOf(data), event->in != 0);
  return FALSE;
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  TNative* native = g_backend != nullptr ? g_backend->Find(HwndOf(data)) : nullptr;
  if (native == nullptr || !native->front || native->front->IsEmpty()) return TRUE;
  TSurface& buffer = *native->front;
  // Windows without per-pixel alpha show opaque, whatever the alpha bytes hold.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(buffer.Bits()), native->per_pixel_alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
      buffer.Width(), buffer.Height(), buffer.Stride());
  // The frame holds the screen's device pixels (the back buffer is made at the screen's scale):
  // they land one for one. A frame of another scale than the window's is scaled, sharp.
  cairo_surface_set_device_scale(image, buffer.Scale(), buffer.Scale());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  if (gtk_widget_get_scale_factor(widget) != buffer.Scale()) {
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  }
  cairo_paint(cr);
  cairo_surface_destroy(image);
  return TRUE;
}

}  // namespace

std::unique_ptr<TWindowBackend> CreateGtkBackend() {
  if (g_backend != nullptr) return nullptr;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<TGtkBackend>();
}

GdkWindow* GtkNativeWindow(HWND top) {
  if (g_backend == nullptr) return nullptr;
  TNative* native = g_backend->Find(top);
  return native != nullptr ? gtk_widget_get_window(native->window) : nullptr;
}
