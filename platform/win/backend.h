#pragma once
// The backend shows top-level windows on a screen and brings input to the window system:
// GTK 3 over X11 (platform/win/gtk) or headless (no screen, for tests). One backend is installed
// per process, before the first window is made; without one the headless backend is used.
//
// Input from a backend, or injected by a test, arrives as raw events at screen coordinates and
// goes through the same routing (capture, hit testing, activation, double clicks, focus) when
// the message loop takes it. All of it runs on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/region.h"
#include "platform/gfx/surface.h"
#include "platform/win/chooser.h"
#include "platform/win/screen.h"
#include "platform/win/window_role.h"
#include "platform/win/win_types.h"

struct TNativeWindowParams {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  TRect rect;              // screen coordinates
  std::string title;
  bool popup = false;      // placed exactly, no decoration, never takes the desktop's focus
  bool decorated = false;  // a frame and caption from the desktop
  bool topmost = false;
  bool tool = false;       // not listed in the task bar
};

class TWindowBackend {
 public:
  virtual ~TWindowBackend() = default;
  virtual std::string Name() const = 0;
  virtual bool IsHeadless() const = 0;
  // Device pixels per logical pixel of the screen (GDK_SCALE and the like): back buffers are made
  // at that scale so text and pictures are drawn at the screen's resolution. All positions and
  // sizes stay in logical pixels.
  virtual int DeviceScale() const { return 1; }

  // Handles what the backend has waiting, without blocking.
  virtual void ProcessPending() = 0;
  // Blocks until the backend has events, one of the descriptors is readable, or the time-out
  // (milliseconds, -1 none) passes.
  virtual void Wait(int timeout_ms, const std::vector<int>& fds) = 0;

  virtual void CreateNative(const TNativeWindowParams& params) = 0;
  virtual void DestroyNative(HWND hwnd) = 0;
  virtual void ShowNative(HWND hwnd, bool show, bool activate) = 0;
  virtual void MoveNative(HWND hwnd, const TRect& rect) = 0;
  virtual void SetTitle(HWND hwnd, const std::string& title) = 0;
  virtual void SetTopmost(HWND hwnd, bool topmost) = 0;
  virtual void Restack(const std::vector<HWND>& front_to_back) = 0;
  virtual void SetOpacity(HWND hwnd, BYTE alpha) = 0;
  virtual void SetPerPixelAlpha(HWND hwnd, bool on) = 0;
  // The window's shape in window coordinates; null: the whole rectangle.
  virtual void SetShape(HWND hwnd, const TRegion* shape) = 0;
  // The back buffer changed in `dirty` (window coordinates): show it.
  virtual void Present(HWND hwnd, const TSurfacePtr& back_buffer, const TRegion& dirty) = 0;
  virtual void SetCursorShape(HWND hwnd, HCURSOR cursor) = 0;
  // Asks the desktop to give the window its focus (normal windows only).
  virtual void Activate(HWND hwnd) = 0;
  virtual void SetIconic(HWND hwnd, bool iconic) = 0;
  // The window's owner changed (null: none): the desktop keeps an owned window above its owner.
  virtual void SetOwner(HWND /*hwnd*/, HWND /*owner*/) {}
  // What the window is to the desktop (before it first shows).
  virtual void SetRole(HWND /*hwnd*/, TWindowRole /*role*/) {}
  // The window is modal for its owner (which is disabled meanwhile), or no longer.
  virtual void SetModal(HWND /*hwnd*/, bool /*modal*/) {}
  // Keeps the pointer's events coming to this window while it is outside it.
  virtual void GrabPointer(HWND hwnd, bool grab) = 0;
  virtual void WarpPointer(TPoint screen) = 0;
  virtual std::vector<TMonitorDesc> Monitors() = 0;

  // The clipboard's text. The default keeps it inside the process (headless); a backend with a
  // desktop shares it with other programs. ClipboardText answers at once what is known of the
  // clipboard (a desktop backend keeps a copy that it refreshes when the clipboard changes
  // hands); RequestClipboardText asks the clipboard's owner and calls `done` on the main thread,
  // at once when the text is at hand, else from the message loop when it arrives. Neither waits.
  virtual void SetClipboardText(const std::string& text) { clipboard_text_ = text; }
  virtual std::optional<std::string> ClipboardText() { return clipboard_text_; }
  virtual void RequestClipboardText(std::function<void(std::optional<std::string>)> done) { done(ClipboardText()); }

  // Shows a chooser for a file or a folder without waiting: `done` is called once, from the
  // message loop, with the chosen path or nothing (cancelled). One chooser at a time; false
  // when one is showing already. CancelChooser closes it (done gets nothing).
  virtual bool ShowChooser(const TChooserRequest& request, TChooserDone done) = 0;
  virtual void CancelChooser() = 0;

 private:
  std::optional<std::string> clipboard_text_;
};

// Installs the backend; fails (false) once a window exists or a backend has been used.
bool InstallWindowBackend(std::unique_ptr<TWindowBackend> backend);
TWindowBackend& WindowBackend();
bool IsHeadlessWindowSystem();
// `scale`: the device scale the headless screen stands for (1 to TSurface::kMaxScale).
std::unique_ptr<TWindowBackend> CreateHeadlessBackend(int scale = 1);

// What the headless backend shows of a top-level window, for checks: whether it is on its
// (imagined) screen, how many presents it got, the pixels presented to it so far, and those as
// they were when it last appeared (null when nothing had been presented then). None when the
// headless backend is not in use or does not know the window.
struct THeadlessScreen {
  bool shown = false;
  int presents = 0;
  TSurfacePtr pixels;
  TSurfacePtr pixels_when_shown;
};
std::optional<THeadlessScreen> HeadlessScreenOf(HWND top);

// Raw input. `native` names the top-level window the backend saw the event on (null: found by
// position). Times come from the window system's clock.
enum class TInputButton { Left, Right, Middle };
void InjectMouseMove(TPoint screen, HWND native = nullptr);
void InjectMouseButton(TInputButton button, bool down, TPoint screen, HWND native = nullptr);
// Wheel turns: WHEEL_DELTA (120) per notch, positive away from the user (or to the right).
void InjectMouseWheel(int delta, TPoint screen, bool horizontal = false, HWND native = nullptr);
// Smooth scrolling (touchpads, high-resolution wheels): deltas in notches, positive down (or to
// the right) as the desktop gives them. They are gathered, and each whole notch becomes one
// wheel turn of WHEEL_DELTA. What is left over is forgotten when the direction reverses, the
// window changes, `stop` ends a scroll, or no scroll came for a moment.
void InjectSmoothScroll(double dx, double dy, TPoint screen, HWND native = nullptr, bool stop = false);
// The pointer left every window of the program.
void InjectMouseLeft();
// A key; `text` is what the key types (for WM_CHAR), empty for none.
void InjectKey(UINT virtual_key, bool down, const std::string& text = {}, bool repeat = false);
// Text that an input method committed without a key of its own: WM_CHAR to the focus window,
// one per character.
void InjectText(const std::string& text);
// The desktop gave or took the focus of a top-level window.
void InjectNativeFocus(HWND top, bool focused);
// The desktop moved or sized a top-level window, minimised or restored it, or asked it to close.
void InjectNativeConfigure(HWND top, const TRect& rect);
void InjectNativeIconic(HWND top, bool iconic);
void InjectNativeClose(HWND top);
// The monitors changed.
void InjectDisplayChange();
