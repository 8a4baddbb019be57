/*
 * Hands nearly all window calls to an inner headless backend and does the work of a present
 * itself. A present copies the dirty area into one screen image, then records the wall-clock time,
 * the thread's processor time and the frame count in static atomics. Readers therefore need no
 * pointer to the installed object, and the figures cover the whole process.
 */
#pragma once
// The headless window system with a backend that copies every presented area to a screen image,
// the upload a real display pays, and counts the frames it was given.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include "platform/win/backend.h"

// The headless backend, except that what is presented is copied to a screen image.
class TCopyingBackend : public TWindowBackend {
 public:
  TCopyingBackend() : inner_(CreateHeadlessBackend()) {}
  std::string Name() const override { return "bench"; }
  bool IsHeadless() const override { return true; }
  void ProcessPending() override { inner_->ProcessPending(); }
  void Wait(int timeout_ms, const std::vector<int>& fds) override { inner_->Wait(timeout_ms, fds); }
  void CreateNative(const TNativeWindowParams& params) override { inner_->CreateNative(params); }
  void DestroyNative(HWND hwnd) override { inner_->DestroyNative(hwnd); }
  void ShowNative(HWND hwnd, bool show, bool activate) override { inner_->ShowNative(hwnd, show, activate); }
  void MoveNative(HWND hwnd, const TRect& rect) override { inner_->MoveNative(hwnd, rect); }
  void SetTitle(HWND hwnd, const std::string& title) override { inner_->SetTitle(hwnd, title); }
  void SetTopmost(HWND hwnd, bool topmost) override { inner_->SetTopmost(hwnd, topmost); }
  void Restack(const std::vector<HWND>& order) override { inner_->Restack(order); }
  void SetOpacity(HWND hwnd, BYTE alpha) override { inner_->SetOpacity(hwnd, alpha); }
  void SetPerPixelAlpha(HWND hwnd, bool on) override { inner_->SetPerPixelAlpha(hwnd, on); }
  void SetShape(HWND hwnd, const TRegion* shape) override { inner_->SetShape(hwnd, shape); }
  void Present(HWND, const TSurfacePtr& buffer, const TRegion& dirty) override {
    // One image serves every window, as the handle is ignored; a buffer of another size replaces
    // it with a new one.
    if (!screen_ || screen_->Width() != buffer->Width() || screen_->Height() != buffer->Height()) {
      screen_ = std::make_shared<TSurface>(buffer->Width(), buffer->Height());
    }
    TRegion area = dirty;
    // Clipping keeps the row pointers below inside both images, which have equal size by now: a
    // dirty right edge of 700 on a buffer 676 wide is copied only to 676.
    area.Intersect(buffer->Bounds());
    for (const TRect& r : area.Rects()) {
      // Right and Bottom are exclusive: Left 10 and Right 14 copy pixels 10 to 13 of each row.
      for (int y = r.Top; y < r.Bottom; ++y) std::copy(buffer->Row(y) + r.Left, buffer->Row(y) + r.Right, screen_->Row(y) + r.Left);
    }
    // Both times are taken after the copy, so they include its cost.
    last_present_ = Clock::now().time_since_epoch().count();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    // Seconds and nanoseconds joined in 64 bits: 2 s and 5 ns give 2000000005.
    last_present_cpu_ = static_cast<std::int64_t>(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    // Raised last, so a thread that sees the new count also finds the times of that present, or of
    // a later one.
    ++presents_;
  }
  void SetCursorShape(HWND hwnd, HCURSOR cursor) override { inner_->SetCursorShape(hwnd, cursor); }
  void Activate(HWND hwnd) override { inner_->Activate(hwnd); }
  void SetIconic(HWND hwnd, bool iconic) override { inner_->SetIconic(hwnd, iconic); }
  void GrabPointer(HWND hwnd, bool grab) override { inner_->GrabPointer(hwnd, grab); }
  void WarpPointer(TPoint screen) override { inner_->WarpPointer(screen); }
  std::vector<TMonitorDesc> Monitors() override { return inner_->Monitors(); }
  bool ShowChooser(const TChooserRequest& request, TChooserDone done) override {
    return inner_->ShowChooser(request, std::move(done));
  }
  void CancelChooser() override { inner_->CancelChooser(); }

  // Frames presented so far, and when the last one was (both read from any thread).
  static std::uint64_t Presents() { return presents_; }
  static std::chrono::steady_clock::time_point LastPresent() {
    // Before the first present this is the clock's epoch, as the stored tick count starts at 0.
    return Clock::time_point(Clock::duration(last_present_.load()));
  }
  // The presenting thread's processor time at the last present, in nanoseconds.
  static std::int64_t LastPresentProcessorNs() { return last_present_cpu_; }
  static void Install() {
    // The static's initializer runs once, so further calls install nothing and the counts go on.
    static const bool installed = InstallWindowBackend(std::make_unique<TCopyingBackend>());
    (void)installed;
  }

 private:
  std::unique_ptr<TWindowBackend> inner_;
  TSurfacePtr screen_;
  using Clock = std::chrono::steady_clock;
  static inline std::atomic<std::uint64_t> presents_{0};
  static inline std::atomic<Clock::rep> last_present_{0};
  static inline std::atomic<std::int64_t> last_present_cpu_{0};
};
