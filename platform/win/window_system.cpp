/*
 * Keeps the one table that turns window handles into shared window objects, together with the
 * backend, the clock and the wake-up descriptor, and works out where windows lie and which parts
 * of them show. The geometry helpers climb from a child to its top-level window through parent
 * handles, looking each one up in the table, so a handle already removed ends the climb. Visible
 * areas are computed in the coordinates of the top-level window's back buffer. A backend has to be
 * installed before anything first asks for one, because that request settles the choice.
 */
#include "platform/win/window_system.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/win/window.h"

namespace {

class TRealClock : public IClock {
 public:
  std::uint64_t NowMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }
};

}  // namespace

TWindowSystem& TWindowSystem::Get() {
  // Lives to the very end of the process: windows may still be asked about from destructors of
  // other static objects.
  static TWindowSystem* system = new TWindowSystem();
  return *system;
}

TWindowSystem::TWindowSystem()
    : headless_monitors{TMonitorDesc{TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}}},
      wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      clock(std::make_shared<TRealClock>()) {}

TWindowSystem::~TWindowSystem() {
  if (wake_fd >= 0) close(wake_fd);
}

// The caller gets a shared pointer, so the window object outlives a Remove that happens meanwhile.
TWindowPtr TWindowSystem::Find(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  std::lock_guard guard(table_lock_);
  const auto it = windows_.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == windows_.end() ? nullptr : it->second;
}

HWND TWindowSystem::Add(TWindowPtr window) {
  std::lock_guard guard(table_lock_);
  // Handles grow by two from 0x20000, so the first is 0x20002 and a removed window's handle is not
  // soon given to another.
  next_handle_ += 2;
  const HWND hwnd = reinterpret_cast<HWND>(next_handle_);
  window->handle = hwnd;
  windows_.emplace(next_handle_, std::move(window));
  return hwnd;
}

void TWindowSystem::Remove(HWND hwnd) {
  std::lock_guard guard(table_lock_);
  windows_.erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

bool TWindowSystem::Exists(HWND hwnd) const { return Find(hwnd) != nullptr; }

TWindowBackend& TWindowSystem::Backend() {
  // Set on every request, even one that only asks whether the system is headless; from then on
  // InstallWindowBackend refuses.
  backend_used = true;
  if (!backend_) backend_ = CreateHeadlessBackend();
  return *backend_;
}

void TWindowSystem::Wake() {
  const std::uint64_t one = 1;
  if (wake_fd >= 0) {
    // The eventfd adds up its writes, so several wakes before a drain count as one.
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
  }
}

void TWindowSystem::DrainWake() {
  std::uint64_t count;
  if (wake_fd >= 0) {
    // One read takes the whole count back to zero; with nothing pending the non-blocking
    // descriptor returns at once.
    [[maybe_unused]] const ssize_t n = read(wake_fd, &count, sizeof count);
  }
}

std::uint64_t TWindowSystem::NowMs() {
  // The local pointer keeps the clock alive if SetClock replaces it during the call.
  std::shared_ptr<IClock> c = std::atomic_load(&clock);
  return c->NowMs();
}

bool InstallWindowBackend(std::unique_ptr<TWindowBackend> backend) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    if (sys.backend_used || !backend) return false;
    sys.backend_ = std::move(backend);
    return true;
  });
}

TWindowBackend& WindowBackend() { return Sys().Backend(); }

bool IsHeadlessWindowSystem() { return Sys().Backend().IsHeadless(); }

// --- clock ---

void TVirtualClock::Advance(std::uint64_t ms) {
  now_ += ms;
  // Whatever waits on wake_fd computed its wait from the old time, so it has to look again.
  Sys().Wake();
}

void TVirtualClock::Set(std::uint64_t ms) {
  now_ = ms;
  Sys().Wake();
}

void SetClock(std::shared_ptr<IClock> clock) {
  // Null brings the real clock back, so NowMs always has a clock to call.
  if (!clock) clock = std::make_shared<TRealClock>();
  std::atomic_store(&Sys().clock, std::move(clock));
  Sys().Wake();
}

std::shared_ptr<IClock> GetClock() { return std::atomic_load(&Sys().clock); }

// Cut to 32 bits, this wraps to zero after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(Sys().NowMs()); }

std::uint64_t GetTickCount64() { return Sys().NowMs(); }

// --- helpers ---

LRESULT CallProc(const TWindowPtr& w, UINT message, WPARAM w_param, LPARAM l_param) {
  if (!w || w->destroyed) return 0;
  const WNDPROC proc = w->proc;  // a copy: the procedure may replace itself
  if (!proc) return DefWindowProc(w->handle, message, w_param, l_param);
  return (*proc)(w->handle, message, w_param, l_param);
}

TWindowPtr RootWindow(const TWindowPtr& w) {
  TWindowPtr current = w;
  while (current && current->IsChild()) {
    TWindowPtr parent = Sys().Find(current->parent);
    // A child whose parent is gone counts as its own root, so the result can still be a child
    // window.
    if (!parent) break;
    current = std::move(parent);
  }
  return current;
}

HWND RootOf(HWND hwnd) {
  const TWindowPtr root = RootWindow(Sys().Find(hwnd));
  return root ? root->handle : nullptr;
}

TRect ScreenRect(const TWindowPtr& w) {
  TRect r = w->rect;
  if (w->IsChild()) {
    const TWindowPtr parent = Sys().Find(w->parent);
    if (parent) {
      // Recurses up to the top-level window. With that at (100, 50), its client area at (8, 30)
      // and a child at (10, 10), the child lands at (118, 90), and TopRect gives (18, 40).
      const TRect pc = ScreenClient(parent);
      OffsetRect(r, pc.Left, pc.Top);
    }
  }
  return r;
}

TRect ScreenClient(const TWindowPtr& w) {
  const TRect r = ScreenRect(w);
  TRect c = w->client;
  OffsetRect(c, r.Left, r.Top);
  return c;
}

TRect TopRect(const TWindowPtr& w) {
  const TWindowPtr root = RootWindow(w);
  TRect r = ScreenRect(w);
  if (root) OffsetRect(r, -root->rect.Left, -root->rect.Top);
  return r;
}

bool ReallyVisible(const TWindowPtr& w) {
  TWindowPtr current = w;
  while (current) {
    if (!current->Visible() || current->destroyed) return false;
    // Only the top-level window's iconic flag counts; a child whose parent is not found falls out
    // of the loop as not visible.
    if (!current->IsChild()) return !current->iconic;
    current = Sys().Find(current->parent);
  }
  return false;
}

namespace {

// The window's shape (or rectangle) in back-buffer coordinates.
TRegion OuterArea(const TWindowPtr& w) {
  const TRect r = TopRect(w);
  if (!w->shape) return TRegion(r);
  TRegion shape = *w->shape;
  shape.Offset(r.Left, r.Top);
  // A shape may reach past the window's rectangle, but nothing is shown there.
  shape.Intersect(r);
  return shape;
}

bool Covers(const TWindowPtr& w) { return w->Visible() && (w->ex_style & WS_EX_TRANSPARENT) == 0; }

}  // namespace

TRegion VisibleRegion(const TWindowPtr& w, bool whole_window, bool with_children) {
  if (!ReallyVisible(w)) return TRegion();
  TRegion area = OuterArea(w);
  if (!whole_window) {
    TRect client = w->client;
    const TRect r = TopRect(w);
    OffsetRect(client, r.Left, r.Top);
    area.Intersect(client);
  }
  // With children included the list is empty, so their areas stay in the result.
  for (HWND child_handle : with_children ? std::vector<HWND>() : w->children) {
    const TWindowPtr child = Sys().Find(child_handle);
    if (child && Covers(child)) area.Subtract(OuterArea(child));
  }
  // Up the tree: each ancestor's client area, and the siblings above at every level.
  TWindowPtr current = w;
  while (current && current->IsChild()) {
    const TWindowPtr parent = Sys().Find(current->parent);
    if (!parent) break;
    TRect pc = parent->client;
    const TRect pr = TopRect(parent);
    OffsetRect(pc, pr.Left, pr.Top);
    area.Intersect(pc);
    // The parent's client rectangle alone would ignore its shape, which cuts its children too.
    area.Intersect(OuterArea(parent));
    for (HWND sibling_handle : parent->children) {
      // Children are listed front first, so those before this one are the ones that can cover it.
      if (sibling_handle == current->handle) break;  // the rest lie below
      const TWindowPtr sibling = Sys().Find(sibling_handle);
      if (sibling && Covers(sibling)) area.Subtract(OuterArea(sibling));
    }
    current = parent;
  }
  return area;
}
