/*
 * Holds the process-wide application and screen objects and answers questions about forms, cursors
 * and monitors. The list of forms and the active form are kept here, fed by AddForm, RemoveForm
 * and SetActiveForm. Monitor data is not kept: it is asked from the system at each call, so it
 * follows changes of the display. Adding or removing a form also moves the layout generation on,
 * which lets a caller notice that something it worked out earlier may be stale.
 */
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"

namespace {
unsigned long g_layout_generation = 0;
}  // namespace

unsigned long LayoutGeneration() { return g_layout_generation; }
void NoteLayoutChange() { ++g_layout_generation; }

TApplication& Application() {
  // Lives as long as the process: forms it still owns at exit are not freed one by one.
  static TApplication* application = new TApplication();
  return *application;
}

TScreen& Screen() {
  // Built on first use and not deleted, so the reference stays valid while static objects are
  // destroyed at exit.
  static TScreen* screen = new TScreen();
  return *screen;
}

// TMonitor

TRect TMonitor::BoundsRect() const {
  MONITORINFO info;
  return GetMonitorInfo(handle_, &info) ? info.rcMonitor : TRect{};
}

TRect TMonitor::WorkareaRect() const {
  MONITORINFO info;
  return GetMonitorInfo(handle_, &info) ? info.rcWork : TRect{};
}

bool TMonitor::Primary() const {
  MONITORINFO info;
  // False also when the query fails, so it does not prove that another monitor is the primary one.
  return GetMonitorInfo(handle_, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
}

// TScreen

TScreen::TScreen() : TComponent(nullptr) {
  hint_font_.SetColor(clInfoText);
  menu_font_.SetColor(clMenuText);
}

TScreen::~TScreen() = default;

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) RaiseListIndexError(index);
  return forms_[static_cast<std::size_t>(index)];
}

TCustomForm* TScreen::FindForm(std::string_view class_name) const {
  for (TCustomForm* form : forms_) {
    if (SameText(form->ClassName(), class_name)) return form;
  }
  return nullptr;
}

std::vector<TCustomForm*> TScreen::FindForms(std::string_view class_name) const {
  std::vector<TCustomForm*> found;
  for (TCustomForm* form : forms_) {
    if (SameText(form->ClassName(), class_name)) found.push_back(form);
  }
  return found;
}

void TScreen::AddForm(TCustomForm* form) {
  forms_.push_back(form);
  NoteLayoutChange();
}

void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(forms_, form);
  if (active_form_ == form) active_form_ = nullptr;
  // Asks the form about its children, so RemoveForm must run while the form and they still exist;
  // a pointer left here would dangle once the control is freed.
  if (active_control_ != nullptr && (active_control_ == form || form->ContainsControl(active_control_))) {
    active_control_ = nullptr;
  }
  NoteLayoutChange();
}

void TScreen::SetActiveForm(TCustomForm* form) { active_form_ = form; }

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  ::SetCursor(Cursors(cursor == crDefault ? crArrow : cursor));
}

HCURSOR TScreen::Cursors(TCursor index) const {
  // Registered cursors are searched first, so SetCursors can replace a standard shape too, even
  // crNone.
  for (const auto& [i, cursor] : cursors_) {
    if (i == index) return cursor;
  }
  int id = IDC_ARROW;
  switch (index) {
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS:
    case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass:
    case crSQLWait: id = IDC_WAIT; break;
    case crNo:
    case crNoDrop: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    case crNone: return nullptr;
    // An index with neither an entry nor a case keeps the arrow that id started with.
    default: break;
  }
  return LoadCursor(nullptr, id);
}

void TScreen::SetCursors(TCursor index, HCURSOR cursor) {
  for (auto& entry : cursors_) {
    if (entry.first == index) {
      // Overwriting keeps one entry per index; the handle it held is not destroyed here.
      entry.second = cursor;
      return;
    }
  }
  cursors_.emplace_back(index, cursor);
}

int TScreen::Width() const { return Monitors(0).Width(); }
int TScreen::Height() const { return Monitors(0).Height(); }

TRect TScreen::DesktopRect() const {
  TRect all;
  for (HMONITOR m : EnumDisplayMonitors()) {
    MONITORINFO info;
    // UnionRect ignores an empty rectangle, so the empty start adds nothing: (0,0,1920,1080) and
    // (1920,0,3200,1024) give (0,0,3200,1080).
    if (GetMonitorInfo(m, &info)) UnionRect(all, all, info.rcMonitor);
  }
  return all;
}

TRect TScreen::WorkAreaRect() const { return Monitors(0).WorkareaRect(); }

int TScreen::MonitorCount() const { return static_cast<int>(EnumDisplayMonitors().size()); }

TMonitor TScreen::Monitors(int index) const {
  const std::vector<HMONITOR> monitors = EnumDisplayMonitors();
  // The list is fetched anew, so an index taken from an earlier MonitorCount can be out of range
  // by now and raise.
  if (index < 0 || index >= static_cast<int>(monitors.size())) RaiseListIndexError(index);
  return TMonitor(monitors[static_cast<std::size_t>(index)]);
}

TMonitor TScreen::MonitorFromPoint(TPoint point) const {
  return TMonitor(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromRect(const TRect& rect) const {
  return TMonitor(::MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromWindow(HWND window) const {
  return TMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}
