// The keyboard walk of a form: Tab and Shift+Tab through the stops the form lists (windowed
// controls take the focus, graphic ones hold the keyboard while the form's window has it),
// Return and Space on a graphic stop, the arrow keys between graphic stops of one parent, and the
// focus mark on the control that holds the keyboard.
#include <algorithm>

#include <cairo.h>

#include "platform/gfx/cairo_dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"

namespace {

// Visible and enabled up to the form, and shown.
bool Usable(const TControl* control) {
  if (control == nullptr || !control->Showing()) return false;
  for (const TControl* c = control; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return false;
  }
  return true;
}

bool Contains(const TControl* outer, const TControl* inner) {
  for (const TControl* c = inner; c != nullptr; c = c->Parent()) {
    if (c == outer) return true;
  }
  return false;
}

}  // namespace

int FocusMarkWidth(const TControl& control) { return control.Height() < 24 ? 1 : 2; }

TRect FocusMarkOutside(TControl& control) {
  const int width = FocusMarkWidth(control);
  TRect mark = control.ClientRect();
  InflateRect(mark, width + 2, width + 1);
  return mark;
}

void DrawFocusMark(HDC dc, const TRect& frame, int width, TColor color) {
  if (color == clNone || frame.Width() <= 0 || frame.Height() <= 0) return;
  const TGdiHandle<HBRUSH> brush(CreateSolidBrush(ColorToRGB(color)));
  TRect r = frame;
  for (int i = 0; i < width; ++i) {
    FrameRect(dc, r, brush.get());
    InflateRect(r, -1, -1);
  }
}

void DrawFocusMarkOutline(HDC dc, const std::vector<TPoint>& outline, int width, TColor color) {
  if (color == clNone || outline.size() < 3 || width <= 0) return;
  const TCairoDC cairo(dc, false);
  if (!cairo) return;
  cairo_t* cr = cairo.get();
  // The points are pixels' corners; a line twice the mark's width along the outline, clipped to
  // what it encloses, leaves the mark's width inside it.
  for (const TPoint& p : outline) cairo_line_to(cr, p.X, p.Y);
  cairo_close_path(cr);
  cairo_clip_preserve(cr);
  cairo_set_line_width(cr, 2.0 * width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo.SetColor(ColorToRGB(color));
  cairo_stroke(cr);
}

TControl* TCustomForm::KeyboardControl() const {
  if (key_stop_.control != nullptr) return key_stop_.control;
  return focused_control_ != this ? focused_control_ : nullptr;
}

bool TCustomForm::ShowsFocusMark(const TControl* control) const {
  if (!focus_marks_shown_ || focus_mark_color_ == clNone || control == nullptr || !active_) return false;
  if (key_stop_.control != nullptr) return control == key_stop_.control;
  auto* windowed = dynamic_cast<TWinControl*>(const_cast<TControl*>(control));
  return windowed != nullptr && control == focused_control_ && control != this && windowed->Focused();
}

void TCustomForm::SetFocusMarkColor(TColor color) {
  if (color == focus_mark_color_) return;
  focus_mark_color_ = color;
  InvalidateFocusMark(KeyboardControl());
}

void TCustomForm::SetFocusMarksShown(bool shown) {
  if (shown == focus_marks_shown_) return;
  focus_marks_shown_ = shown;
  InvalidateFocusMark(KeyboardControl());
}

void TCustomForm::InvalidateFocusMark(TControl* control) {
  if (control == nullptr || control == this) return;
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    windowed->Invalidate();
    TWinControl* parent = windowed->Parent();
    if (windowed->FocusMarkAround().IsEmpty() || parent == nullptr || !parent->HandleAllocated()) return;
    TRect mark = windowed->FocusMarkAround();
    OffsetRect(mark, windowed->Left(), windowed->Top());
    parent->InvalidateRectOf(mark, true);
    return;
  }
  control->Invalidate();
  // The part of the mark that lies past the control.
  TWinControl* parent = control->Parent();
  if (parent == nullptr || !parent->HandleAllocated() || !control->Visible()) return;
  TRect mark = control->FocusMarkRect();
  UnionRect(mark, mark, FocusMarkOutside(*control));
  OffsetRect(mark, control->Left(), control->Top());
  parent->InvalidateRectOf(mark, true);
}

void TCustomForm::ControlPressed(TControl* control) {
  if (!OnKeyStops || control == nullptr) return;
  const std::vector<TKeyStop> stops = UsableKeyStops();
  // The stop nearest to the control: itself, one of its parts, or the nearest that holds it.
  const TKeyStop* pressed = nullptr;
  for (const TControl* c = control; c != nullptr && c != this && pressed == nullptr; c = c->Parent()) {
    for (const TKeyStop& stop : stops) {
      if (stop.control == c || std::find(stop.parts.begin(), stop.parts.end(), c) != stop.parts.end()) {
        pressed = &stop;
        break;
      }
    }
  }
  if (pressed == nullptr || pressed->keys_only) return;
  SetFocusMarksShown(true);
  // A window that holds the focus in a part of its own (a list's scroll bar) keeps it there.
  auto* windowed = dynamic_cast<TWinControl*>(pressed->control);
  if (windowed != nullptr && key_stop_.control == nullptr && focused_control_ != nullptr &&
      Contains(windowed, focused_control_) && focused_control_->Focused()) {
    return;
  }
  FocusKeyStop(*pressed);
}

std::vector<TKeyStop> TCustomForm::UsableKeyStops() {
  std::vector<TKeyStop> stops;
  if (OnKeyStops) OnKeyStops(stops);
  std::erase_if(stops, [this](const TKeyStop& stop) {
    if (!Usable(stop.control) || !Contains(this, stop.control)) return true;
    auto* windowed = dynamic_cast<TWinControl*>(stop.control);
    return windowed != nullptr && !windowed->CanFocus();
  });
  return stops;
}

int TCustomForm::KeyStopIndex(const std::vector<TKeyStop>& stops) const {
  const TControl* current = KeyboardControl();
  if (current == nullptr) return -1;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (stops[i].control == current) return static_cast<int>(i);
  }
  // The focus may lie in a part of a stop (a list's own scroll bar).
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (Contains(stops[i].control, current)) return static_cast<int>(i);
  }
  return -1;
}

void TCustomForm::SetKeyStop(const TKeyStop& stop) {
  TControl* old = key_stop_.control;
  if (old != nullptr && old != stop.control) old->RemoveFreeNotification(this);
  key_stop_ = stop;
  if (stop.control != nullptr && stop.control != old) stop.control->FreeNotification(this);
  if (old != stop.control) {
    InvalidateFocusMark(old);
    InvalidateFocusMark(stop.control);
  }
}

void TCustomForm::FocusKeyStop(const TKeyStop& stop) {
  if (stop.control == nullptr) return;
  if (auto* windowed = dynamic_cast<TWinControl*>(stop.control)) {
    SetKeyStop({});
    FocusControl(windowed);
  } else {
    TControl* before = KeyboardControl();
    SetKeyStop(stop);
    // The form's own window takes the keys; no windowed control is active meanwhile.
    active_control_ = nullptr;
    if (HandleAllocated() && IsWindowVisible(Handle())) ::SetFocus(Handle());
    if (before != stop.control) InvalidateFocusMark(before);
  }
  InvalidateFocusMark(stop.control);
}

void TCustomForm::SelectNextStop(bool go_forward) {
  SetFocusMarksShown(true);
  if (!OnKeyStops) {
    SelectNext(active_control_, go_forward, true);
    return;
  }
  const std::vector<TKeyStop> stops = UsableKeyStops();
  if (stops.empty()) return;
  const int count = static_cast<int>(stops.size());
  const int current = KeyStopIndex(stops);
  const int step = go_forward ? 1 : count - 1;
  int next = 0;
  if (current < 0) {
    next = go_forward ? 0 : count - 1;
  } else {
    // Past the members of the group the keyboard is in.
    const int group = stops[static_cast<std::size_t>(current)].group;
    next = (current + step) % count;
    while (group != 0 && next != current && stops[static_cast<std::size_t>(next)].group == group)
      next = (next + step) % count;
  }
  // A group is entered at its entry member.
  if (const int group = stops[static_cast<std::size_t>(next)].group; group != 0) {
    int first = -1;
    for (int i = 0; i < count; ++i) {
      const TKeyStop& stop = stops[static_cast<std::size_t>(i)];
      if (stop.group != group) continue;
      if (first < 0) first = i;
      if (stop.group_entry) {
        first = i;
        break;
      }
    }
    next = first;
  }
  FocusKeyStop(stops[static_cast<std::size_t>(next)]);
}

bool TCustomForm::GroupKey(const TKeyStop& stop, WORD key) {
  if (stop.group == 0) return false;
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT && key != VK_HOME && key != VK_END)
    return false;
  const std::vector<TKeyStop> stops = UsableKeyStops();
  const int current = KeyStopIndex(stops);
  if (current < 0) return false;
  std::vector<int> members;
  int at = -1;
  for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
    if (stops[static_cast<std::size_t>(i)].group != stop.group) continue;
    if (i == current) at = static_cast<int>(members.size());
    members.push_back(i);
  }
  if (at < 0) return false;
  int to = at;
  switch (key) {
    case VK_HOME: to = 0; break;
    case VK_END: to = static_cast<int>(members.size()) - 1; break;
    case VK_UP:
    case VK_LEFT: to = std::max(at - 1, 0); break;
    default: to = std::min(at + 1, static_cast<int>(members.size()) - 1); break;
  }
  if (to == at) return true;
  const TKeyStop target = stops[static_cast<std::size_t>(members[static_cast<std::size_t>(to)])];
  SetFocusMarksShown(true);
  FocusKeyStop(target);
  if (target.press) target.press();
  return true;
}

void TCustomForm::ShowFirstKeyStop() {
  if (!OnKeyStops) return;
  const std::vector<TKeyStop> stops = UsableKeyStops();
  if (stops.empty()) return;
  SetFocusMarksShown(true);
  FocusKeyStop(stops.front());
}

// Keys for the graphic stop that holds the keyboard; true when taken.
bool TCustomForm::KeyStopKey(WORD key) {
  if (key_stop_.control == nullptr) return false;
  if (!Usable(key_stop_.control)) {
    SetKeyStop({});
    return false;
  }
  const TKeyStop stop = key_stop_;
  if (stop.keys && stop.keys(key)) return true;
  if (GroupKey(stop, key)) return true;
  switch (key) {
    case VK_RETURN:
      // A stop that only toggles (a check, a list to open) leaves Return to the default button.
      if (stop.press) {
        stop.press();
      } else if (stop.toggle) {
        return false;
      } else {
        stop.control->Click();
      }
      return true;
    case VK_SPACE:
      if (stop.toggle) {
        stop.toggle();
      } else if (stop.press) {
        stop.press();
      } else {
        stop.control->Click();
      }
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      // Between graphic stops of one parent (a row of buttons, a list of categories).
      const std::vector<TKeyStop> stops = UsableKeyStops();
      const int current = KeyStopIndex(stops);
      if (current < 0) return false;
      const int next = current + (key == VK_RIGHT || key == VK_DOWN ? 1 : -1);
      if (next < 0 || next >= static_cast<int>(stops.size())) return true;
      const TKeyStop& target = stops[static_cast<std::size_t>(next)];
      if (dynamic_cast<TWinControl*>(target.control) == nullptr && target.control->Parent() == stop.control->Parent()) {
        SetFocusMarksShown(true);
        FocusKeyStop(target);
      }
      return true;
    }
    default: return false;
  }
}
