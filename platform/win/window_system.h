#pragma once
// The state of the window system (window system code only). Everything here belongs to the main
// thread, except the table of handles and the posted-message queue, which have locks of their own.
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/main_queue.h"
#include "platform/gfx/region.h"
#include "platform/gfx/surface.h"
#include "platform/win/backend.h"
#include "platform/win/messages.h"
#include "platform/win/scroll_info.h"
#include "platform/win/styles.h"
#include "platform/win/timers.h"

struct TWindowClassInfo {
  std::string name;
  UINT style = 0;
  WNDPROC proc;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct TScrollBarState {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  bool set = false;      // ever given information
  bool enabled = true;
};

// Whether a top-level window with the style gets the desktop's frame: a caption, a sizing frame or
// a dialog frame. WS_CAPTION is WS_BORDER | WS_DLGFRAME, so a plain WS_BORDER (a hint's one-pixel
// line) is no frame of the desktop's: the window draws it itself.
constexpr bool HasDesktopFrame(DWORD style) { return (style & (WS_DLGFRAME | WS_THICKFRAME)) != 0; }

struct TWindow {
  HWND handle = nullptr;
  std::shared_ptr<TWindowClassInfo> cls;
  WNDPROC proc;
  DWORD style = 0;
  DWORD ex_style = 0;
  TWindowRole role = TWindowRole::Normal;  // top-level windows: what the desktop is told it is
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // top of the z-order first
  TRect rect;    // parent client coordinates (children) or screen coordinates (top-level)
  TRect client;  // client area in window coordinates
  std::string text;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  std::map<std::string, void*> props;

  TRegion update;  // client coordinates
  bool erase_pending = false;
  bool frame_pending = false;
  bool internal_paint = false;
  bool redraw = true;  // WM_SETREDRAW
  unsigned paint_serial = 0;  // counts BeginPaint and validations

  std::optional<TRegion> shape;  // window coordinates
  TScrollBarState hscroll, vscroll;

  BYTE alpha = 255;  // layered windows
  COLORREF color_key = CLR_INVALID;
  bool per_pixel_alpha = false;  // content from UpdateLayeredWindow

  bool iconic = false;
  bool zoomed = false;
  bool native_modal = false;  // the backend was told the window is modal for its owner
  TRect restore_rect;
  bool destroying = false;
  bool destroyed = false;

  TSurfacePtr back_buffer;  // top-level windows
  TRegion present_pending;   // top-level windows: back-buffer area changed and not yet shown
  bool native_size_pending = false;  // top-level windows: sized, the backend not yet told
  bool native_show_pending = false;  // top-level windows: shown, the backend not yet told
  bool native_show_activates = false;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style & WS_DISABLED) == 0; }
};

using TWindowPtr = std::shared_ptr<TWindow>;

struct TTimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  std::uint64_t due = 0;
  TIMERPROC proc;
};

struct TRawInput {
  enum class TKind {
    MouseMove, MouseButton, MouseWheel, MouseLeft, Key, Text, NativeFocus, NativeConfigure, NativeIconic,
    NativeClose, DisplayChange
  };
  TKind kind = TKind::MouseMove;
  TPoint point;
  HWND native = nullptr;
  TInputButton button = TInputButton::Left;
  bool down = false;
  bool flag = false;  // horizontal wheel, key repeat, focus gained, iconic
  int delta = 0;
  UINT key = 0;
  std::string text;
  TRect rect;
  DWORD time = 0;
};

struct THook {
  HHOOK handle = nullptr;
  HOOKPROC proc;
};

class TWindowSystem {
 public:
  static TWindowSystem& Get();

  TWindowSystem();
  ~TWindowSystem();

  // Handles.
  TWindowPtr Find(HWND hwnd) const;
  HWND Add(TWindowPtr window);
  void Remove(HWND hwnd);
  bool Exists(HWND hwnd) const;

  TWindowBackend& Backend();
  bool backend_used = false;

  std::map<std::string, std::shared_ptr<TWindowClassInfo>> classes;  // by lower-case name
  std::vector<HWND> top_levels;  // z-order, front first (top-most band first)

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND last_active = nullptr;
  HWND capture = nullptr;
  bool app_active = true;
  HWND tracking = nullptr;  // TrackMouseEvent(TME_LEAVE)
  // TrackMouseEvent(TME_HOVER): WM_MOUSEHOVER is due when the pointer has rested near `anchor`
  // in the window's client area until `due`.
  struct THoverTracking {
    HWND hwnd = nullptr;
    UINT time = 0;
    TPoint anchor;
    std::uint64_t due = 0;
  };
  THoverTracking hover_tracking;
  // Parts of smooth-scroll turns not yet given out as wheel notches.
  struct TSmoothScroll {
    double x = 0;
    double y = 0;
    HWND native = nullptr;
    std::uint64_t last = 0;
  };
  TSmoothScroll smooth_scroll;
  HWND hover = nullptr;     // the window the mouse is over
  LRESULT hover_hit = HTNOWHERE;
  TPoint cursor_pos{0, 0};
  bool cursor_known = false;
  HCURSOR cursor = nullptr;
  HWND cursor_top = nullptr;

  // Double clicks.
  HWND click_window = nullptr;
  UINT click_message = 0;
  std::uint64_t click_time = 0;
  TPoint click_point;
  UINT double_click_time = 500;

  std::array<BYTE, 256> keys{};     // 0x80 down, 0x01 toggled
  MSG last_key_message;             // for TranslateMessage
  std::string last_key_text;

  struct TQueuedInput {
    MSG msg;
    std::string text;  // what a key press types
  };
  std::deque<TRawInput> raw;
  std::deque<TQueuedInput> input;
  std::vector<TTimerEntry> timers;
  UINT_PTR next_thread_timer = 0x1000;
  std::vector<THook> keyboard_hooks;  // newest first
  std::uintptr_t next_hook = 0x100;
  DWORD message_time = 0;
  TPoint message_pos;
  DWORD foreground_lock_timeout = 200000;
  // Since when queued calls have waited for painting (the message loop's; empty: they do not).
  std::chrono::steady_clock::time_point queue_held_since;
  // Whether the last message taken was a late timer or hover, taken ahead of queued calls and
  // painting: the next look gives those their turn first.
  bool took_late_timer = false;

  // Device contexts handed out by GetDC, GetWindowDC and BeginPaint: the top-level window and
  // the back-buffer area they may draw in (shown when they are released).
  struct TOpenDC {
    HWND top = nullptr;
    TRegion area;
  };
  std::unordered_map<HDC, TOpenDC> open_dcs;

  std::vector<TMonitorDesc> monitors;  // cached from the backend
  std::vector<TMonitorDesc> headless_monitors;

  // Posted messages (any thread).
  std::mutex post_lock;
  std::deque<MSG> posted;
  bool quit_posted = false;
  int quit_code = 0;
  int wake_fd = -1;
  void Wake();
  void DrainWake();

  std::shared_ptr<IClock> clock;
  std::uint64_t NowMs();

 private:
  mutable std::mutex table_lock_;
  std::unordered_map<std::uintptr_t, TWindowPtr> windows_;
  std::uintptr_t next_handle_ = 0x20000;
  std::unique_ptr<TWindowBackend> backend_;
  friend bool InstallWindowBackend(std::unique_ptr<TWindowBackend>);
};

inline TWindowSystem& Sys() { return TWindowSystem::Get(); }

// Runs the call on the main thread (at once when already there) and answers its result.
template <class F>
auto OnMainThread(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (IsMainThread()) return f();
  if constexpr (std::is_void_v<R>) {
    RunOnMainThreadAndWait(std::forward<F>(f));
  } else {
    std::optional<R> result;
    RunOnMainThreadAndWait([&] { result.emplace(f()); });
    return std::move(*result);
  }
}

// Helpers shared by the window system's files.
LRESULT CallProc(const TWindowPtr& w, UINT message, WPARAM w_param, LPARAM l_param);
HWND RootOf(HWND hwnd);
TWindowPtr RootWindow(const TWindowPtr& w);
// The window's rectangle and client area in screen coordinates.
TRect ScreenRect(const TWindowPtr& w);
TRect ScreenClient(const TWindowPtr& w);
// The window rectangle in the coordinates of its top-level window's back buffer.
TRect TopRect(const TWindowPtr& w);
// Visible: this window and all its ancestors have WS_VISIBLE (and no top-level is iconic).
bool ReallyVisible(const TWindowPtr& w);
// What of the window can be seen, in back-buffer coordinates: its client area (or whole window
// rectangle), cut by its ancestors' client areas, its shape, the opaque siblings above it and
// (unless `with_children`) its own opaque children.
TRegion VisibleRegion(const TWindowPtr& w, bool whole_window, bool with_children = false);
// Recomputes the client area through WM_NCCALCSIZE.
void UpdateClientArea(const TWindowPtr& w, WINDOWPOS* pos);
// Marks the area (back-buffer coordinates of the window's top-level) invalid in every window of
// that top-level that shows there.
void InvalidateTopArea(const TWindowPtr& top, const TRegion& area);
void InvalidateClient(const TWindowPtr& w, const TRegion& client_area, bool erase, bool children);
void ChangeActive(HWND top, WORD how, bool from_native);
void KillTimersOf(HWND hwnd);
void ForgetPosted(HWND hwnd);
void RestackNative();
// Notes a changed area of a top-level window's back buffer (back-buffer coordinates). The backend
// is handed it by FlushPresents, once no window of that top-level waits for painting, so that a
// screen never shows a half-painted frame.
void PresentArea(const TWindowPtr& w, const TRegion& top_area);
// Hands the backend the new size, the changed area and then the showing of each top-level
// window none of whose windows waits for painting. The message loop calls it whenever it finds
// no paint to do.
void FlushPresents();
bool NeedsPaint(const TWindowPtr& w);
// The first window of a top-level window's tree that waits for painting (a window before its
// children, lower children before upper ones), or none. One look at each window that shows.
HWND FirstWaitingForPaint(const TWindowPtr& top);
// Sends WM_PAINT; when the procedure neither painted nor validated, the region is taken anyway.
LRESULT DispatchPaint(const TWindowPtr& w);
std::vector<TMonitorDesc> CurrentMonitors();
void ResetHeadlessMonitors();  // the default set, quietly
void TranslateRawInput(const TRawInput& raw);
void QueueInput(const MSG& msg, std::string text = {});
// WM_MOUSEHOVER when the hover tracked by TrackMouseEvent is due (taken like a timer message).
bool TakeMouseHover(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, bool remove);
// When the tracked hover is due (0: none).
std::uint64_t MouseHoverDue();
// Tells the backend whether a top-level window is modal for its owner: its owner is disabled
// while it is enabled.
void UpdateNativeModality(const TWindowPtr& w);
LRESULT DoSetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_native);
