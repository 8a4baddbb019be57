/*
 * Answers monitor, metric and parameter queries from one cached list, sys.monitors, whose first
 * entry counts as the primary. CurrentMonitors fills that list when it is empty, so clearing it is
 * how a changed set of monitors gets picked up. Monitor handles are positions in the list, and so
 * keep their meaning only while its order stays the same. Queries that need the window system go
 * through OnMainThread, while the fixed metrics are answered on the calling thread.
 */
#include "platform/win/screen.h"

#include <algorithm>
#include <climits>

#include "platform/win/window_system.h"

namespace {

// Index 0 becomes handle 1, which keeps null free to mean "no monitor"; GetMonitorInfo subtracts
// the one again.
HMONITOR HandleOf(std::size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }

std::vector<TMonitorDesc> DefaultMonitors() {
  return {TMonitorDesc{TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}}};
}

// Squared distance from the point to the nearest pixel of the rectangle, 0 inside it. Right and
// Bottom lie just outside, hence the + 1: with Right = 1920, X = 1919 gives 0 and X = 1920 gives
// 1. The results are only compared, so no root is needed.
long long DistanceTo(const TRect& r, TPoint p) {
  const long long dx = p.X < r.Left ? r.Left - p.X : (p.X >= r.Right ? p.X - r.Right + 1 : 0);
  const long long dy = p.Y < r.Top ? r.Top - p.Y : (p.Y >= r.Bottom ? p.Y - r.Bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// Chooses a monitor when none contains the point or overlaps the rectangle. The empty check comes
// first because HandleOf(0) would otherwise name a monitor that does not exist.
HMONITOR Fallback(const std::vector<TMonitorDesc>& monitors, TPoint p, DWORD flags) {
  if (monitors.empty()) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(0);
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  std::size_t best = 0;
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    // Strictly less, so the earlier monitor wins a tie.
    if (DistanceTo(monitors[i].bounds, p) < DistanceTo(monitors[best].bounds, p)) best = i;
  }
  return HandleOf(best);
}

LOGFONT GuiFont() {
  LOGFONT font;
  font.lfHeight = -11;
  font.lfFaceName = "Tahoma";
  return font;
}

}  // namespace

// An empty cache means "not fetched yet". The default set stands in when the backend reports
// nothing, so the result has at least one monitor. Callers get a copy, which a later clearing of
// the cache does not affect.
std::vector<TMonitorDesc> CurrentMonitors() {
  TWindowSystem& sys = Sys();
  if (sys.monitors.empty()) sys.monitors = sys.Backend().Monitors();
  if (sys.monitors.empty()) sys.monitors = DefaultMonitors();
  return sys.monitors;
}

int ScreenDeviceScale() {
  return OnMainThread([] { return Sys().Backend().DeviceScale(); });
}

// Unlike SetHeadlessMonitors, this announces no display change and does not switch to the main
// thread itself.
void ResetHeadlessMonitors() {
  Sys().headless_monitors = DefaultMonitors();
  Sys().monitors.clear();
}

void SetHeadlessMonitors(std::vector<TMonitorDesc> monitors) {
  OnMainThread([&] {
    TWindowSystem& sys = Sys();
    sys.headless_monitors = monitors.empty() ? DefaultMonitors() : std::move(monitors);
    // The cache is cleared before the change is announced, so handlers that ask for monitors see
    // the new set. With another backend in use, the list is only stored and the cache stays.
    if (sys.backend_used && sys.Backend().IsHeadless()) {
      sys.monitors.clear();
      InjectDisplayChange();
    } else if (!sys.backend_used) {
      sys.monitors.clear();
    }
  });
}

HMONITOR MonitorFromPoint(TPoint point, DWORD flags) {
  return OnMainThread([&]() -> HMONITOR {
    const std::vector<TMonitorDesc> monitors = CurrentMonitors();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      if (monitors[i].bounds.Contains(point)) return HandleOf(i);
    }
    return Fallback(monitors, point, flags);
  });
}

HMONITOR MonitorFromRect(const TRect& rect, DWORD flags) {
  return OnMainThread([&]() -> HMONITOR {
    const std::vector<TMonitorDesc> monitors = CurrentMonitors();
    long long best_area = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      TRect overlap;
      if (!IntersectRect(overlap, monitors[i].bounds, rect)) continue;
      // Widened before multiplying so that a large overlap does not overflow int. A rectangle from
      // X = 1800 to 2100 over monitors meeting at 1920 overlaps them by 120 and 180 columns, so
      // the second wins; equal areas keep the earlier one.
      const long long area = static_cast<long long>(overlap.Width()) * overlap.Height();
      if (area > best_area) best_area = area, best = i;
    }
    if (best_area > 0) return HandleOf(best);
    // Without any overlap, the rectangle's centre stands for it in the distance test.
    return Fallback(monitors, {rect.Left + rect.Width() / 2, rect.Top + rect.Height() / 2}, flags);
  });
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  return OnMainThread([&]() -> HMONITOR {
    // A child window is placed by its top-level window's rectangle, not its own.
    const TWindowPtr w = RootWindow(Sys().Find(window));
    // An unknown window has no position to measure from, so MONITOR_DEFAULTTONEAREST also ends at
    // the monitor holding the origin, or else the first.
    if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return MonitorFromRect(w->rect, flags);
  });
}

bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  return OnMainThread([&] {
    const std::vector<TMonitorDesc> monitors = CurrentMonitors();
    const auto index = reinterpret_cast<std::uintptr_t>(monitor);
    // Handles count from 1, so index == size is still valid. A handle beyond the current list
    // fails and leaves info untouched.
    if (info == nullptr || index == 0 || index > monitors.size()) return false;
    info->rcMonitor = monitors[index - 1].bounds;
    info->rcWork = monitors[index - 1].work;
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    return true;
  });
}

std::vector<HMONITOR> EnumDisplayMonitors() {
  return OnMainThread([&] {
    std::vector<HMONITOR> handles;
    const std::size_t count = CurrentMonitors().size();
    for (std::size_t i = 0; i < count; ++i) handles.push_back(HandleOf(i));
    return handles;
  });
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_SWAPBUTTON: return 0;
    default: break;
  }
  return OnMainThread([&] {
    const std::vector<TMonitorDesc> monitors = CurrentMonitors();
    const TMonitorDesc primary = monitors.empty() ? TMonitorDesc{} : monitors.front();
    TRect all = primary.bounds;
    // Monitors left of or above the primary make the origin negative: bounds 0 to 1920 joined with
    // -1280 to 0 give Left -1280 and width 3200.
    for (const TMonitorDesc& m : monitors) UnionRect(all, all, m.bounds);
    switch (index) {
      case SM_CXSCREEN: return primary.bounds.Width();
      case SM_CYSCREEN: return primary.bounds.Height();
      case SM_CXFULLSCREEN: return primary.work.Width();
      // Takes off the caption height, the same 22 as SM_CYCAPTION: a work area 1040 high gives
      // 1018.
      case SM_CYFULLSCREEN: return primary.work.Height() - 22;
      case SM_XVIRTUALSCREEN: return all.Left;
      case SM_YVIRTUALSCREEN: return all.Top;
      case SM_CXVIRTUALSCREEN: return all.Width();
      case SM_CYVIRTUALSCREEN: return all.Height();
      case SM_CMONITORS: return static_cast<int>(monitors.size());
      default: return 0;
    }
  });
}

// The action decides what type pv_param must point to, and nothing checks it. The two unnamed
// arguments are ignored.
bool SystemParametersInfo(UINT action, UINT, void* pv_param, UINT) {
  return OnMainThread([&] {
    TWindowSystem& sys = Sys();
    switch (action) {
      case SPI_GETDRAGFULLWINDOWS:
        if (pv_param == nullptr) return false;
        *static_cast<int*>(pv_param) = 1;
        return true;
      case SPI_GETWORKAREA: {
        if (pv_param == nullptr) return false;
        const std::vector<TMonitorDesc> monitors = CurrentMonitors();
        *static_cast<TRect*>(pv_param) = monitors.empty() ? TRect{} : monitors.front().work;
        return true;
      }
      case SPI_GETWHEELSCROLLLINES:
        if (pv_param == nullptr) return false;
        *static_cast<UINT*>(pv_param) = 3;
        return true;
      case SPI_GETMOUSEHOVERWIDTH:
      case SPI_GETMOUSEHOVERHEIGHT:
        if (pv_param == nullptr) return false;
        *static_cast<UINT*>(pv_param) = 4;
        return true;
      case SPI_GETMOUSEHOVERTIME:
        if (pv_param == nullptr) return false;
        *static_cast<UINT*>(pv_param) = 400;
        return true;
      case SPI_GETMENUSHOWDELAY:
        if (pv_param == nullptr) return false;
        *static_cast<UINT*>(pv_param) = 400;
        return true;
      case SPI_GETFOREGROUNDLOCKTIMEOUT:
        if (pv_param == nullptr) return false;
        *static_cast<DWORD*>(pv_param) = sys.foreground_lock_timeout;
        return true;
      case SPI_SETFOREGROUNDLOCKTIMEOUT:
        // The pointer itself carries the number here, so null is a valid 0 and is not rejected as
        // in the other cases.
        sys.foreground_lock_timeout = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pv_param));
        return true;
      case SPI_GETNONCLIENTMETRICS: {
        if (pv_param == nullptr) return false;
        NONCLIENTMETRICS metrics;
        metrics.lfCaptionFont = metrics.lfSmCaptionFont = metrics.lfMenuFont = metrics.lfStatusFont =
            metrics.lfMessageFont = GuiFont();
        // Set after the shared assignment, so only this font is made bold and the small caption
        // keeps the common weight.
        metrics.lfCaptionFont.lfWeight = FW_BOLD;
        *static_cast<NONCLIENTMETRICS*>(pv_param) = metrics;
        return true;
      }
      default: return false;
    }
  });
}
