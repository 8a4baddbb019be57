// The headless backend: no screen. Top-level windows live only as back buffers (which
// SaveWindowToPng writes out); input comes from the Inject* calls; a chooser waits for a test to
// answer it.
#include <poll.h>

#include <utility>

#include "platform/win/backend.h"
#include "platform/win/window_system.h"

namespace {

class THeadlessBackend : public TWindowBackend {
 public:
  std::string Name() const override { return "headless"; }
  bool IsHeadless() const override { return true; }
  void ProcessPending() override {}
  void Wait(int timeout_ms, const std::vector<int>& fds) override {
    std::vector<pollfd> polls;
    for (int fd : fds) {
      if (fd >= 0) polls.push_back(pollfd{fd, POLLIN, 0});
    }
    poll(polls.data(), polls.size(), timeout_ms);
  }
  void CreateNative(const TNativeWindowParams&) override {}
  void DestroyNative(HWND) override {}
  void ShowNative(HWND, bool, bool) override {}
  void MoveNative(HWND, const TRect&) override {}
  void SetTitle(HWND, const std::string&) override {}
  void SetTopmost(HWND, bool) override {}
  void Restack(const std::vector<HWND>&) override {}
  void SetOpacity(HWND, BYTE) override {}
  void SetPerPixelAlpha(HWND, bool) override {}
  void SetShape(HWND, const TRegion*) override {}
  void Present(HWND, const TSurfacePtr&, const TRegion&) override {}
  void SetCursorShape(HWND, HCURSOR) override {}
  void Activate(HWND) override {}
  void SetIconic(HWND, bool) override {}
  void GrabPointer(HWND, bool) override {}
  void WarpPointer(TPoint screen) override { InjectMouseMove(screen); }
  std::vector<TMonitorDesc> Monitors() override { return Sys().headless_monitors; }

  bool ShowChooser(const TChooserRequest& request, TChooserDone done) override {
    if (chooser_) return false;
    chooser_ = request;
    chooser_done_ = std::move(done);
    return true;
  }
  void CancelChooser() override { Answer(std::nullopt); }

  std::optional<TChooserRequest> PendingChooser() const { return chooser_; }
  bool Answer(std::optional<std::string> path) {
    if (!chooser_) return false;
    chooser_.reset();
    const TChooserDone done = std::exchange(chooser_done_, nullptr);
    if (done) done(std::move(path));
    return true;
  }

 private:
  std::optional<TChooserRequest> chooser_;
  TChooserDone chooser_done_;
};

THeadlessBackend* InstalledHeadlessBackend() { return dynamic_cast<THeadlessBackend*>(&Sys().Backend()); }

}  // namespace

std::unique_ptr<TWindowBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

std::optional<TChooserRequest> PendingHeadlessChooser() {
  return OnMainThread([&]() -> std::optional<TChooserRequest> {
    const THeadlessBackend* backend = InstalledHeadlessBackend();
    return backend != nullptr ? backend->PendingChooser() : std::nullopt;
  });
}

bool AnswerHeadlessChooser(std::optional<std::string> path) {
  return OnMainThread([&] {
    THeadlessBackend* backend = InstalledHeadlessBackend();
    return backend != nullptr && backend->Answer(std::move(path));
  });
}
