// The headless backend: no screen. Top-level windows live only as back buffers (which
// SaveWindowToPng writes out); input comes from the Inject* calls. What is presented to a window
// is copied to the window's own screen image, so that checks can see what a screen would show; a
// chooser waits for a test to answer it.
#include <poll.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/win/backend.h"
#include "platform/win/window_system.h"

namespace {

// One top-level window's record. Both surfaces are null at first, and `when_shown` stays null if
// the window appears before anything was presented to it.
struct THeadlessNative {
  bool shown = false;
  int presents = 0;
  TSurfacePtr screen;       // what was presented so far
  TSurfacePtr when_shown;   // the screen as it was when the window last appeared
};

class THeadlessBackend : public TWindowBackend {
 public:
  // The clamp keeps the scale between 1 and TSurface::kMaxScale, so a request for 0 gives 1.
  explicit THeadlessBackend(int scale) : scale_(std::clamp(scale, 1, TSurface::kMaxScale)) {}
  std::string Name() const override { return "headless"; }
  bool IsHeadless() const override { return true; }
  int DeviceScale() const override { return scale_; }
  void ProcessPending() override {}
  // Sleeps in poll until a descriptor is readable or the time is up; a negative timeout sets no
  // limit. With no descriptors it is a plain sleep. The result is dropped, so the caller has to
  // find out for itself what became ready.
  void Wait(int timeout_ms, const std::vector<int>& fds) override {
    std::vector<pollfd> polls;
    for (int fd : fds) {
      if (fd >= 0) polls.push_back(pollfd{fd, POLLIN, 0});
    }
    poll(polls.data(), polls.size(), timeout_ms);
  }
  void CreateNative(const TNativeWindowParams& params) override { natives_[params.hwnd] = THeadlessNative{}; }
  void DestroyNative(HWND hwnd) override { natives_.erase(hwnd); }
  void ShowNative(HWND hwnd, bool show, bool) override {
    THeadlessNative& native = natives_[hwnd];
    // Runs before `shown` changes, because only the step from hidden to visible takes the picture.
    // It is a deep copy: later presents draw into `screen` and must not alter what the window
    // looked like when it appeared.
    if (show && !native.shown) native.when_shown = native.screen ? std::make_shared<TSurface>(*native.screen) : nullptr;
    native.shown = show;
  }
  void MoveNative(HWND, const TRect&) override {}
  void SetTitle(HWND, const std::string&) override {}
  void SetTopmost(HWND, bool) override {}
  void Restack(const std::vector<HWND>&) override {}
  void SetOpacity(HWND, BYTE) override {}
  void SetPerPixelAlpha(HWND, bool) override {}
  void SetShape(HWND, const TRegion*) override {}
  // Only the dirty area is copied, so the rest of the screen image keeps what earlier presents
  // left there. An area missing from `dirty` therefore shows up as stale pixels in a check.
  void Present(HWND hwnd, const TSurfacePtr& back_buffer, const TRegion& dirty) override {
    THeadlessNative& native = natives_[hwnd];
    ++native.presents;
    CopySurfaceArea(*back_buffer, native.screen, dirty);
  }
  void SetCursorShape(HWND, HCURSOR) override {}
  void Activate(HWND) override {}
  void SetIconic(HWND, bool) override {}
  void GrabPointer(HWND, bool) override {}
  // The warp becomes an ordinary queued mouse move, so hover, leave tracking and cursor follow it
  // as they follow a real one.
  void WarpPointer(TPoint screen) override { InjectMouseMove(screen); }
  std::vector<TMonitorDesc> Monitors() override { return Sys().headless_monitors; }

  std::optional<THeadlessScreen> Screen(HWND hwnd) const {
    const auto it = natives_.find(hwnd);
    if (it == natives_.end()) return std::nullopt;
    const THeadlessNative& native = it->second;
    // The live screen is copied because the next present changes it in place. `when_shown` can be
    // shared: ShowNative replaces that surface and never draws into it.
    return THeadlessScreen{native.shown, native.presents, native.screen ? std::make_shared<TSurface>(*native.screen) : nullptr,
                           native.when_shown};
  }


  // One chooser can wait at a time. A second request is refused with false and its `done` is not
  // called; otherwise `done` is kept until Answer runs it.
  bool ShowChooser(const TChooserRequest& request, TChooserDone done) override {
    if (chooser_) return false;
    chooser_ = request;
    chooser_done_ = std::move(done);
    return true;
  }
  void CancelChooser() override { Answer(std::nullopt); }

  std::optional<TChooserRequest> PendingChooser() const { return chooser_; }
  // Ends the waiting chooser with a path, or with none for a cancel. Both members are emptied
  // before `done` runs, so the callback may open the next chooser at once; ShowChooser would
  // refuse it if this one still counted as pending.
  bool Answer(std::optional<std::string> path) {
    if (!chooser_) return false;
    chooser_.reset();
    const TChooserDone done = std::exchange(chooser_done_, nullptr);
    if (done) done(std::move(path));
    return true;
  }

 private:
  std::map<HWND, THeadlessNative> natives_;
  int scale_ = 1;
  std::optional<TChooserRequest> chooser_;
  TChooserDone chooser_done_;
};

// Null when another kind of backend is installed. The functions below then answer with nothing or
// false instead of failing.
THeadlessBackend* InstalledHeadlessBackend() { return dynamic_cast<THeadlessBackend*>(&Sys().Backend()); }

}  // namespace

std::unique_ptr<TWindowBackend> CreateHeadlessBackend(int scale) { return std::make_unique<THeadlessBackend>(scale); }

std::optional<THeadlessScreen> HeadlessScreenOf(HWND top) {
  return OnMainThread([&]() -> std::optional<THeadlessScreen> {
    const THeadlessBackend* headless = InstalledHeadlessBackend();
    return headless != nullptr ? headless->Screen(top) : std::nullopt;
  });
}

std::optional<TChooserRequest> PendingHeadlessChooser() {
  return OnMainThread([&]() -> std::optional<TChooserRequest> {
    const THeadlessBackend* backend = InstalledHeadlessBackend();
    return backend != nullptr ? backend->PendingChooser() : std::nullopt;
  });
}

// False means that no chooser was waiting or that the backend is not the headless one; `path` is
// then dropped.
bool AnswerHeadlessChooser(std::optional<std::string> path) {
  return OnMainThread([&] {
    THeadlessBackend* backend = InstalledHeadlessBackend();
    return backend != nullptr && backend->Answer(std::move(path));
  });
}
