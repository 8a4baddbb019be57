/*
 * Ties controls to system windows: it makes and destroys the window, routes messages and keeps
 * children, bounds, focus and painting in step with it. A message enters at ControlWindowProc,
 * which finds the control by its handle; MainWndProc passes it to WndProc, where mouse messages
 * may go to a child without a window, and Dispatch does the rest. The control works without a
 * window too, and the fields it keeps then feed CreateParams. Handlers may change the child list,
 * so several loops walk a copy of it. Windows are destroyed children first, while the parent links
 * still stand.
 */
#include <algorithm>
#include <unordered_map>

#include "platform/gfx/blit.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/paint_scratch.h"
#include "platform/win/input.h"
#include "platform/win/notify.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_window.h"

namespace {

// A static inside the function is made at the first call, so the map is there however early a
// control asks for it. BindHandle adds the entries and HandleDestroyed removes them.
std::unordered_map<HWND, TWinControl*>& ControlMap() {
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}

TWinControl* g_creating = nullptr;  // the control whose window is being made

bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }
bool IsWheelMessage(UINT msg) { return msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL; }

WNDPROC CommonWindowProc();

}  // namespace

// The first messages of a window arrive inside CreateWindowEx, before it has returned the handle.
// An unknown handle is therefore taken for the window of g_creating, which is cleared at once so
// that a window made by the control's own handlers is not bound to it as well.
LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM w_param, LPARAM l_param) {
  TWinControl* control = FindControl(hwnd);
  if (control == nullptr && g_creating != nullptr) {
    control = g_creating;
    g_creating = nullptr;
    control->BindHandle(hwnd);
  }
  if (control == nullptr) return DefWindowProc(hwnd, msg, w_param, l_param);
  TMessage m{msg, w_param, l_param, 0};
  control->MainWndProc(m);
  // WM_NCDESTROY is the last message a window gets, so the link is cut only after the control has
  // handled it.
  if (msg == WM_NCDESTROY) control->HandleDestroyed();
  return m.Result;
}

namespace {
// One procedure serves the window classes CreateWnd registers; the static keeps it from being made
// again for each class.
WNDPROC CommonWindowProc() {
  static const WNDPROC proc = MakeWndProc(ControlWindowProc);
  return proc;
}
}  // namespace

TWinControl* FindControl(HWND window) {
  if (window == nullptr) return nullptr;
  const auto it = ControlMap().find(window);
  return it == ControlMap().end() ? nullptr : it->second;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { brush_.SetColor(Color()); }

// The class name makes the call non-virtual: the derived parts are already gone here. When
// BeforeDestruction has run before, win_destroyed_ skips its body.
TWinControl::~TWinControl() { TWinControl::BeforeDestruction(); }

// The order matters: the focus is given up while the parent chain still leads to the form, then
// the windows go, then the children are unlinked. RemoveControl takes each child out of controls_,
// which ends the loop; the children are not deleted here.
void TWinControl::BeforeDestruction() {
  if (!win_destroyed_) {
    win_destroyed_ = true;
    Destroying();
    if (Parent() != nullptr) RemoveFocus(true);
    DestroyHandle();
    while (!controls_.empty()) RemoveControl(controls_.back());
  }
  TControl::BeforeDestruction();
}

void TWinControl::BindHandle(HWND hwnd) {
  handle_ = hwnd;
  ControlMap()[hwnd] = this;
}

void TWinControl::HandleDestroyed() {
  // May be called twice for one window, from WM_NCDESTROY and from DestroyWindowHandle; the second
  // call finds no handle and does nothing.
  if (handle_ == nullptr) return;
  ControlMap().erase(handle_);
  handle_ = nullptr;
}

// Asking for the handle makes the window when there is none, so this can throw what CreateWnd
// throws. Code that only wants to know whether a window exists must test handle_ or
// HandleAllocated.
HWND TWinControl::Handle() {
  if (handle_ == nullptr) CreateHandle();
  return handle_;
}

void TWinControl::SetParentWindow(HWND window) {
  if (window == parent_window_) return;
  parent_window_ = window;
  // CreateParams uses parent_window_ only for a control without a parent, so otherwise the window
  // need not be made again.
  if (Parent() == nullptr && handle_ != nullptr) RecreateWnd();
}

// Turns the control's fields into window styles and bounds. Setters that change such a field on a
// live window must update that window themselves or call RecreateWnd.
void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = Caption();
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (control_style_.Contains(csAcceptsControls)) {
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (tab_stop_) params.Style |= WS_TABSTOP;
  if (Visible()) params.Style |= WS_VISIBLE;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WndParent = Parent() != nullptr ? Parent()->Handle() : parent_window_;
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  params.WinClassName = ClassName();
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  // Making a window can make others inside its messages, so the outer value is put back
  // afterwards. It is null when the outer window has already been bound.
  TWinControl* outer = g_creating;
  g_creating = this;
  const HWND hwnd = CreateWindowEx(params.ExStyle, params.WinClassName, params.Caption, params.Style, params.X,
                                   params.Y, params.Width, params.Height, params.WndParent, params.ID, params.Param);
  g_creating = outer;
  // Binds the window here when its messages did not pass through ControlWindowProc, as with a
  // class that was already registered with another procedure.
  if (hwnd != nullptr && handle_ == nullptr) BindHandle(hwnd);
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & WS_CHILD) != 0 && params.WndParent == nullptr) {
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  }
  WNDCLASS existing;
  // A class is registered once under its name. Later controls with the same class name get the
  // style and cursor of the first, and a class that exists already keeps its own procedure.
  if (!GetClassInfo(params.WinClassName, &existing)) {
    WNDCLASS window_class = params.WindowClass;
    window_class.lpszClassName = params.WinClassName;
    window_class.lpfnWndProc = CommonWindowProc();
    RegisterClass(window_class);
  }
  CreateWindowHandle(params);
  if (handle_ == nullptr) throw EOutOfResources("Error creating window");
}

// Makes the control's window, corrects the children's anchor rules for the real frame, takes over
// the real bounds, makes the child windows and only then aligns. A second call does nothing. When
// CreateWnd throws, csCreating is taken back and the exception goes on.
void TWinControl::CreateHandle() {
  if (handle_ != nullptr) return;
  // The children's rules were taken against this client area. Without a window the control
  // does not align its children, so they may still stand where an earlier size put them: the
  // rules, not where they stand, say where they go once the window is there.
  const TRect windowless_client = GetClientRect();
  // Must be taken before the window exists, because GetClientRect answers from the window
  // afterwards.
  const TPoint windowless_frame{width_ - windowless_client.Width(), height_ - windowless_client.Height()};
  control_state_ += csCreating;
  try {
    CreateWnd();
  } catch (...) {
    control_state_ -= csCreating;
    throw;
  }
  control_state_ -= csCreating;
  // The room the window's frame takes may differ from what was assumed without it. Scroll bars
  // are not part of it: they come and go with the content, and the children follow them.
  TRect window_rect;
  if (::GetWindowRect(handle_, &window_rect)) {
    const TRect client = GetClientRect();
    const LONG_PTR style = GetWindowLongPtr(handle_, GWL_STYLE);
    const int bar_width = (style & WS_VSCROLL) != 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int bar_height = (style & WS_HSCROLL) != 0 ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    // A control 200 wide whose client area was assumed to be 200 wide has a frame of 0. If the
    // window's client area is 196, the frame is 4 and delta.X is -4. With a scroll bar of 17 the
    // client area is 179, and 200 - 179 - 17 still gives 4.
    const TPoint delta{windowless_frame.X - (window_rect.Width() - client.Width() - bar_width),
                       windowless_frame.Y - (window_rect.Height() - client.Height() - bar_height)};
    for (TControl* child : controls_) child->ShiftAnchorRules(delta);
  }
  // The window's real bounds (the system may have changed them).
  UpdateBoundsFromWindow();
  // A copy is walked, since making a window runs handlers that may add or remove children.
  for (TControl* child : std::vector<TControl*>(controls_)) {
    if (auto* window = dynamic_cast<TWinControl*>(child)) window->CreateHandle();
  }
  Realign();
}

void TWinControl::DestroyWindowHandle() {
  if (handle_ == nullptr) return;
  control_state_ += csDestroyingHandle;
  FreeDeviceContexts();
  // Kept because handle_ is usually null after DestroyWindow: WM_NCDESTROY has cleared it by then.
  // If that message did not reach ControlWindowProc, the next lines cut the link.
  const HWND hwnd = handle_;
  ::DestroyWindow(hwnd);
  if (handle_ == hwnd) HandleDestroyed();
  control_state_ -= csDestroyingHandle;
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

// The children go first, so each closes its window through its own DestroyWnd instead of losing it
// when the system destroys the parent's.
void TWinControl::DestroyHandle() {
  if (handle_ == nullptr) return;
  for (TControl* child : std::vector<TControl*>(controls_)) {
    if (auto* window = dynamic_cast<TWinControl*>(child)) window->DestroyHandle();
  }
  DestroyWnd();
}

// Without a window there is nothing to do: the next CreateParams reads the changed fields anyway.
// The work itself is under CM_RECREATEWND in Dispatch.
void TWinControl::RecreateWnd() {
  if (handle_ != nullptr) Perform(CM_RECREATEWND, 0, 0);
}

// A WindowProc that has been set takes the place of WndProc. Exceptions derived from
// std::exception end here, as they must not pass through the system code that called the window
// procedure.
void TWinControl::MainWndProc(TMessage& m) {
  try {
    const TWndMethod proc = WindowProc();
    if (proc) {
      (*proc)(m);
    } else {
      WndProc(m);
    }
    // wParam 0 is a paint of the window itself; otherwise the control is painted into a device
    // context it was handed, and the mark, which is drawn on the window, is left out.
    if (m.Msg == WM_PAINT && m.WParam == 0) PaintFocusMark();
  } catch (const std::exception&) {
    Application().HandleException(this);
  }
}

// Children

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
  return controls_[static_cast<std::size_t>(index)];
}

// A control that is already a child is ignored. One that still has another parent must be taken
// out there first, as only this parent's lists are changed here.
void TWinControl::InsertControl(TControl* control) {
  if (control == nullptr || control->parent_ == this) return;
  // Set before the messages below, whose handling may read colour, font and hint settings from the
  // parent.
  control->parent_ = this;
  controls_.push_back(control);
  auto* window = dynamic_cast<TWinControl*>(control);
  if (window != nullptr) tab_list_.push_back(window);
  control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  control->Perform(CM_PARENTFONTCHANGED, 0, 0);
  control->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  // While this control has no window the child gets none either; CreateHandle makes both later.
  if (window != nullptr && handle_ != nullptr && !ComponentState().Contains(csDestroying)) window->CreateHandle();
  control->UpdateAnchorRules();
  NoteLayoutChange();
  if (window == nullptr) control->Invalidate();
  control->RequestAlign();
}

// The parent link stays until the focus, the window and the screen area have been dealt with,
// because those steps find the form or the area through it. The control itself is not deleted.
void TWinControl::RemoveControl(TControl* control) {
  if (control == nullptr || control->parent_ != this) return;
  if (auto* window = dynamic_cast<TWinControl*>(control)) {
    window->RemoveFocus(true);
    window->DestroyHandle();
    std::erase(tab_list_, window);
  } else if (handle_ != nullptr) {
    control->InvalidateControl(control->Visible(), false);
  }
  std::erase(controls_, control);
  control->parent_ = nullptr;
  NoteLayoutChange();
  if (!ComponentState().Contains(csDestroying)) Realign();
}

// Makes the form forget this control or one inside it, both as active and as focused control. If
// the focus was in here and the form's window is showing, the system focus moves to that window,
// so keys still arrive somewhere.
void TWinControl::RemoveFocus(bool removing) {
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return;
  if (form->active_control_ == this || (form->active_control_ != nullptr && ContainsControl(form->active_control_))) {
    form->active_control_ = nullptr;
  }
  if (form->focused_control_ == this || (form->focused_control_ != nullptr && ContainsControl(form->focused_control_))) {
    form->focused_control_ = nullptr;
    if (form != this && form->HandleAllocated() && IsWindowVisible(form->Handle())) ::SetFocus(form->Handle());
  }
}

// Walks up the parents. A control contains itself, and null is contained by nothing.
bool TWinControl::ContainsControl(const TControl* control) const {
  while (control != nullptr && control != this) control = control->Parent();
  return control == this;
}

// The position is in this control's client coordinates. The lists are walked from the back, since
// the last child is on top, and child windows come before graphic controls, because they cover
// them. CM_HITTEST lets a child refuse a point inside its bounds; it gets the point relative to
// itself.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allow_disabled, bool allow_win_controls, bool all_levels) {
  auto hit = [&](TControl* c) {
    if (!c->Visible() || (!allow_disabled && !c->Enabled())) return false;
    if (!c->BoundsRect().Contains(pos)) return false;
    return c->Perform(CM_HITTEST, 0, LParamFromPoint({pos.X - c->Left(), pos.Y - c->Top()})) != 0;
  };
  if (allow_win_controls) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      auto* window = dynamic_cast<TWinControl*>(*it);
      if (window == nullptr || !hit(window)) continue;
      if (all_levels) {
        // When no deeper control is hit, the child window itself is the answer.
        TControl* inner = window->ControlAtPos({pos.X - window->Left(), pos.Y - window->Top()}, allow_disabled, true, true);
        if (inner != nullptr) return inner;
      }
      return window;
    }
  }
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if (dynamic_cast<TWinControl*>(*it) != nullptr) continue;
    if (hit(*it)) return *it;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& message) {
  for (TControl* control : std::vector<TControl*>(controls_)) {
    // A handler may remove children, and the copy still holds their pointers, so each is looked up
    // in the live list before it is used. The first non-zero Result ends the round.
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    const TWndMethod proc = control->WindowProc();
    if (proc) {
      (*proc)(message);
    } else {
      control->WndProc(message);
    }
    if (message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage m{msg, 0, 0, 0};
  Broadcast(m);
}

void TWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // A shown window moves its pixels and child windows (whose bounds follow their WM_MOVE); only
  // the uncovered strip is painted again.
  const bool pixels = handle_ != nullptr && IsWindowVisible(handle_);
  if (pixels) ScrollWindowEx(handle_, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  scrolling_ = true;
  try {
    for (TControl* control : controls_) {
      const auto* windowed = dynamic_cast<TWinControl*>(control);
      // The system has moved this child already and its WM_MOVE brings the bounds along. Moving it
      // again would double the step: with dy -20, a child at 50 would end at 10 instead of 30.
      if (pixels && windowed != nullptr && windowed->HandleAllocated()) continue;
      control->control_state_ += csAligning;
      control->SetBounds(control->Left() + dx, control->Top() + dy, control->Width(), control->Height());
      control->control_state_ -= csAligning;
    }
  } catch (...) {
    scrolling_ = false;
    throw;
  }
  scrolling_ = false;
  if (!pixels) Invalidate();
}

void TWinControl::ShowControl(TControl* control) {
  // Each level passes itself on, not the control it was given, so every ancestor is asked about
  // its own direct child.
  if (Parent() != nullptr) Parent()->ShowControl(this);
}

void TWinControl::SetParent(TWinControl* parent) { TControl::SetParent(parent); }

void TWinControl::BringToFront() {
  TControl::BringToFront();
  // A top-level window brought to the front is activated too.
  const UINT activate = Parent() != nullptr ? SWP_NOACTIVATE : 0;
  if (handle_ != nullptr) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | activate);
}

void TWinControl::SendToBack() {
  TControl::SendToBack();
  if (handle_ != nullptr) SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Geometry

void TWinControl::SetBounds(int left, int top, int width, int height) { TControl::SetBounds(left, top, width, height); }

void TWinControl::BoundsChanged(const TRect& old_bounds) {
  const bool resized = old_bounds.Width() != Width() || old_bounds.Height() != Height();
  if (handle_ != nullptr) {
    // The WM_SIZE and WM_MOVE this causes lead to UpdateBoundsFromWindow, which finds the bounds
    // equal and stops, so the two do not call each other in circles.
    SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (resized) InvalidateRect(handle_, nullptr, !control_style_.Contains(csOpaque));
  }
  if (resized) Realign();
}

// Takes over the bounds the window really has, after a move or size that may have come from the
// system. It writes the fields directly, because SetBounds would move the window again.
void TWinControl::UpdateBoundsFromWindow() {
  if (handle_ == nullptr) return;
  TRect r;
  if (!GetWindowRect(handle_, &r)) return;
  if ((GetWindowLongPtr(handle_, GWL_STYLE) & WS_CHILD) != 0) {
    // GetWindowRect answers in screen coordinates, while a child's bounds are kept in its parent's
    // client coordinates.
    TPoint corners[2] = {r.TopLeft(), r.BottomRight()};
    MapWindowPoints(nullptr, ::GetParent(handle_), corners, 2);
    r = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }
  if (r == BoundsRect()) return;
  const bool resized = r.Width() != Width() || r.Height() != Height();
  left_ = r.Left;
  top_ = r.Top;
  width_ = r.Width();
  height_ = r.Height();
  NoteLayoutChange();
  if (resized) {
    Realign();
    if (!ComponentState().Contains(csLoading)) Resize();
  }
}

TRect TWinControl::GetClientRect() {
  if (handle_ != nullptr) {
    TRect r;
    ::GetClientRect(handle_, &r);
    return r;
  }
  return TControl::GetClientRect();
}

TPoint TWinControl::ClientOrigin() {
  if (handle_ != nullptr) {
    TPoint p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::ClientOrigin();
}

// Every control up the chain must be visible, but only the topmost one is asked whether its window
// really shows.
bool TWinControl::Showing() const {
  if (!Visible()) return false;
  if (Parent() != nullptr) return Parent()->Showing();
  return handle_ != nullptr && IsWindowVisible(handle_);
}

void TWinControl::NotifyShowingChanged() {
  Perform(CM_SHOWINGCHANGED, 0, 0);
  for (TControl* child : std::vector<TControl*>(controls_)) {
    // A hidden child did not show before and does not now, so its whole branch is skipped.
    if (auto* window = dynamic_cast<TWinControl*>(child); window != nullptr && window->Visible()) {
      window->NotifyShowingChanged();
    }
  }
}

void TWinControl::UpdateControlState() {
  if (handle_ == nullptr) return;
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               (Visible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetBorderWidth(int width) {
  if (width == border_width_) return;
  border_width_ = width;
  Realign();
  Invalidate();
}

void TWinControl::SetParentBackground(bool on) {
  if (on == ParentBackground()) return;
  control_style_.Set(csParentBackground, on);
  Invalidate();
}

// Focus and keys

bool TWinControl::Focused() { return handle_ != nullptr && GetFocus() == handle_; }

// The control and its parents up to the form must be visible and enabled, the form included. What
// lies beyond the form is not asked. Without a form only the control itself counts.
bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return Visible() && Enabled();
  for (TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (c == form) break;
  }
  return true;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  // Within a form the form moves the focus, so that its own record of the focused control stays
  // right. A form, or a control without one, sets the system focus directly, which makes its
  // window if needed.
  if (form != nullptr && form != this) {
    form->FocusControl(this);
  } else {
    ::SetFocus(Handle());
  }
}

void TWinControl::SetTabStop(bool on) {
  if (on == tab_stop_) return;
  tab_stop_ = on;
  if (handle_ != nullptr) {
    LONG_PTR style = GetWindowLongPtr(handle_, GWL_STYLE);
    // Changes the style on the live window, which saves making it again; CreateParams sets it for
    // a window made later.
    style = on ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtr(handle_, GWL_STYLE, style);
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->tab_list_;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->tab_list_;
  std::erase(list, this);
  // The limit is the size without this control. In the list A, B, C, order 5 for A is cut to 2 and
  // gives B, C, A; a negative order puts it first.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

// Each child is followed by its own descendants before the next child comes, so tabbing goes
// through a container completely before it leaves it.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* child : tab_list_) {
    list.push_back(child);
    child->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool go_forward, bool check_tab_stop,
                                          bool check_parent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const int count = static_cast<int>(list.size());
  const auto found = std::find(list.begin(), list.end(), current);
  // The loop steps before it looks, so a control that is not in the list starts one place outside:
  // with 3 entries, going forward starts at 2 and looks at 0 first; going back starts at 0 and
  // looks at 2 first.
  int start = found == list.end() ? (go_forward ? count - 1 : 0) : static_cast<int>(found - list.begin());
  int i = start;
  do {
    if (go_forward) {
      i = (i + 1) % count;
    } else {
      i = (i + count - 1) % count;
    }
    TWinControl* c = list[static_cast<std::size_t>(i)];
    // The start is looked at last, and current itself is never returned, so a sole candidate gives
    // null and the focus stays where it is.
    if (c != current && c->CanFocus() && (!check_tab_stop || c->TabStop()) && (!check_parent || c->Parent() == this)) {
      return c;
    }
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop) {
  // With tab stops the search covers all levels; without them it stays among the direct children.
  TWinControl* next = FindNextControl(current, go_forward, check_tab_stop, !check_tab_stop);
  if (next != nullptr) next->SetFocus();
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// True means the key is used up. A form with KeyPreview sees it first, even when csNoStdEvents
// keeps this control's own event from firing. A handler swallows the key by setting it to 0;
// another value is written back, so the default handling sees the changed key.
bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(m.WParam);
    KeyDown(key, KeyDataToShiftState(m.LParam));
    if (key == 0) return true;
    m.WParam = key;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    WORD key = static_cast<WORD>(m.WParam);
    KeyUp(key, KeyDataToShiftState(m.LParam));
    if (key == 0) return true;
    m.WParam = key;
  }
  return false;
}

// Works as DoKeyDown does, but for the character: 0 swallows it and a replacement goes on to the
// default handling.
bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  if (!control_style_.Contains(csNoStdEvents)) {
    auto key = static_cast<char32_t>(m.WParam);
    KeyPress(key);
    if (key == 0) return true;
    m.WParam = key;
  }
  return false;
}

// Asks whether the control keeps a key the form would otherwise use for navigation.
// CM_WANTSPECIALKEY can claim a single key; the dialog code then claims all keys, Tab or the
// arrows. Return and Escape are kept only through the first two ways.
bool TWinControl::WantsKey(WORD key) {
  if (Perform(CM_WANTSPECIALKEY, key, 0) != 0) return true;
  const LRESULT code = Perform(WM_GETDLGCODE, 0, 0);
  if ((code & DLGC_WANTALLKEYS) != 0) return true;
  if (key == VK_TAB) return (code & DLGC_WANTTAB) != 0;
  if (key >= VK_LEFT && key <= VK_DOWN) return (code & DLGC_WANTARROWS) != 0;
  return false;
}

void TWinControl::WMKeyDown(TMessage& m) {
  const WORD key = static_cast<WORD>(m.WParam);
  // Home and End too where the form's own window has the keys (a graphic stop holds them).
  const bool dialog_key = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || (key >= VK_LEFT && key <= VK_DOWN) ||
                          ((key == VK_HOME || key == VK_END) && dynamic_cast<TCustomForm*>(this) != nullptr);
  // The form gets the navigation keys before the control's key events, and when it uses one no
  // OnKeyDown follows. Keys the control wants skip the form here, but KeyPreview still applies in
  // DoKeyDown.
  if (dialog_key && !WantsKey(key)) {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form->Perform(CM_DIALOGKEY, key, m.LParam) != 0) return;
  }
  if (DoKeyDown(m)) return;
  DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  // A control that takes characters, such as an edit field, keeps the form from using them as
  // accelerators.
  if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
  }
  if (DoKeyPress(m)) return;
  DefaultHandler(m);
}

// Messages

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS: {
      TCustomForm* form = GetParentForm(this);
      // The form can refuse the focus change, and then the message goes no further.
      if (form != nullptr && !form->SetFocusedControl(this)) return;
      break;
    }
    case WM_KILLFOCUS:
      if (control_state_.Contains(csFocusing)) return;
      break;
    case WM_NCHITTEST:
      TControl::WndProc(m);
      // A see-through control would let the mouse pass to the window behind it. Where one of its
      // children is hit it answers HTCLIENT, so that it gets the mouse messages and can route them
      // to that child.
      if (m.Result == HTTRANSPARENT && ControlAtPos(ScreenToClient(m.Pos()), false) != nullptr) m.Result = HTCLIENT;
      return;
    default:
      if (IsMouseMessage(m.Msg) && !IsWheelMessage(m.Msg)) {
        if (m.Msg == WM_MOUSEMOVE && handle_ != nullptr) {
          TRACKMOUSEEVENT track;
          track.dwFlags = TME_LEAVE;
          track.hwndTrack = handle_;
          // The system reports a leave once for each request, so the request is renewed with every
          // move.
          TrackMouseEvent(&track);
        }
        if (IsControlMouseMsg(m)) return;
      }
      break;
  }
  TControl::WndProc(m);
}

// Hands a mouse message to the child without a window that should get it; true means it was
// handled there. A child that holds the capture gets it wherever the pointer is. If another
// control holds the capture nothing is routed, and if this one does with its left button down, it
// keeps the message.
bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* target = nullptr;
  TControl* capture = GetCaptureControl();
  if (capture != nullptr && capture != this) {
    if (capture->Parent() == this && dynamic_cast<TWinControl*>(capture) == nullptr) target = capture;
  } else if (capture == nullptr || capture == this) {
    if (capture == nullptr || !control_state_.Contains(csLButtonDown)) target = ControlAtPos(m.Pos(), false);
  }
  if (target == nullptr) return false;
  const TPoint p = m.Pos();
  TMessage routed = m;
  // The child gets its own coordinates: 50, 30 over a child at 40, 10 becomes 10, 20. The change
  // is made in a copy, so m keeps its position, and only the result is carried back.
  routed.LParam = LParamFromPoint({p.X - target->Left(), p.Y - target->Top()});
  const TWndMethod proc = target->WindowProc();
  if (proc) {
    (*proc)(routed);
  } else {
    target->WndProc(routed);
  }
  m.Result = routed.Result;
  return true;
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case WM_SIZE:
    case WM_MOVE:
      // The default handling comes first, and the bounds are then read from the window, not from
      // the message.
      DefaultHandler(m);
      UpdateBoundsFromWindow();
      return;
    case WM_SETCURSOR: WMSetCursor(m); return;
    case WM_MOUSEWHEEL: WMMouseWheel(m); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: WMKeyDown(m); return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(m)) DefaultHandler(m);
      return;
    case WM_CHAR: WMChar(m); return;
    case WM_SYSCHAR: {
      TCustomForm* form = GetParentForm(this);
      if (form != nullptr && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
      DefaultHandler(m);
      return;
    }
    case WM_MOUSELEAVE: {
      TControl* over = Application().MouseControl();
      // Only this control or one of its windowless children is forgotten; if the mouse has already
      // been noted over another window's control, that entry stays.
      if (over == this || (over != nullptr && over->Parent() == this && dynamic_cast<TWinControl*>(over) == nullptr)) {
        Application().SetMouseControl(nullptr);
      }
      DefaultHandler(m);
      return;
    }
    case CM_VISIBLECHANGED:
      // The focus is moved before the window is hidden or, below, disabled, so that it does not
      // stay with a window that cannot take keys.
      if (!Visible() && Parent() != nullptr) RemoveFocus(false);
      UpdateControlState();
      NotifyShowingChanged();
      return;
    case CM_ENABLEDCHANGED:
      if (!Enabled() && Parent() != nullptr) RemoveFocus(false);
      if (handle_ != nullptr) EnableWindow(handle_, Enabled());
      Invalidate();
      return;
    case CM_FONTCHANGED:
      Invalidate();
      NotifyControls(CM_PARENTFONTCHANGED);
      return;
    case CM_COLORCHANGED:
      // WMEraseBkgnd fills with brush_, so it must follow the colour before the repaint is asked
      // for.
      brush_.SetColor(Color());
      NotifyControls(CM_PARENTCOLORCHANGED);
      Invalidate();
      return;
    case CM_SHOWHINTCHANGED: NotifyControls(CM_PARENTSHOWHINTCHANGED); return;
    case WM_NOTIFY: {
      // A control's notification goes back to that control (CN_NOTIFY) when it is one of ours.
      const auto* header = reinterpret_cast<const NMHDR*>(m.LParam);
      TWinControl* from = header != nullptr ? FindControl(header->hwndFrom) : nullptr;
      if (from != nullptr && from != this) {
        m.Result = from->Perform(CN_NOTIFY, m.WParam, m.LParam);
        return;
      }
      DefaultHandler(m);
      return;
    }
    case CM_DIALOGCHAR:
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED: Broadcast(m); return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_RECREATEWND: {
      // Asked before the window goes, as destroying it loses the focus. It is given back only if
      // the control can still take it.
      const bool was_focused = Focused();
      control_state_ += csRecreating;
      try {
        DestroyHandle();
        CreateHandle();
      } catch (...) {
        control_state_ -= csRecreating;
        throw;
      }
      control_state_ -= csRecreating;
      if (was_focused && CanFocus()) SetFocus();
      return;
    }
    default: TControl::Dispatch(m); return;
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (handle_ == nullptr) {
    TControl::DefaultHandler(m);
    return;
  }
  m.Result = CallWindowProc(def_wnd_proc_, handle_, m.Msg, m.WParam, m.LParam);
}

void TWinControl::WMSetCursor(TMessage& m) {
  // The hit code is signed, since some codes, such as HTTRANSPARENT, are negative.
  const auto hit = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(m.LParam)));
  if (reinterpret_cast<HWND>(m.WParam) == handle_ && hit == HTCLIENT) {
    // The screen-wide cursor wins, then that of the child under the pointer, then this control's
    // own. crDefault at each stage means no choice was made, and at the end it leaves the cursor
    // to the default handling.
    TCursor cursor = Screen().Cursor();
    if (cursor == crDefault) {
      TPoint p;
      GetCursorPos(&p);
      TControl* control = ControlAtPos(ScreenToClient(p), false);
      if (control != nullptr) cursor = control->Cursor();
      if (cursor == crDefault) cursor = Cursor();
    }
    if (cursor != crDefault) {
      ::SetCursor(Screen().Cursors(cursor));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMMouseWheel(TMessage& m) {
  // The control's own wheel handling is asked first; a result of 0 means nobody used the turn.
  m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
  if (m.Result == 0) DefaultHandler(m);
}

// Painting

void TWinControl::Invalidate() {
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, !control_style_.Contains(csOpaque));
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::Update() {
  if (handle_ != nullptr) UpdateWindow(handle_);
}

void TWinControl::InvalidateRectOf(const TRect& rect, bool erase) {
  if (handle_ != nullptr) InvalidateRect(handle_, &rect, erase);
}

void TWinControl::WMPaint(TMessage& m) {
  // A device context in wParam asks for a paint into it, as PaintControls does for its children.
  // It belongs to the caller, so there is no BeginPaint here.
  if (m.WParam != 0) {
    PaintHandler(reinterpret_cast<HDC>(m.WParam));
    return;
  }
  if (handle_ == nullptr) return;
  // The buffer is clipped to the update region itself, not only to the rectangle around it, so
  // that what lies between two invalidated parts is left alone.
  TGdiHandle<HRGN> update;
  if (double_buffered_) {
    // The region must be fetched before BeginPaint, which marks the window as painted and empties
    // it. If there is none, the rectangle alone limits the paint.
    update.reset(CreateRectRgn(0, 0, 0, 0));
    if (update && GetUpdateRgn(handle_, update.get(), false) <= NULLREGION) update.reset();
  }
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(handle_, &ps);
  try {
    if (dc != nullptr) {
      if (double_buffered_) {
        PaintDoubleBuffered(dc, ps.rcPaint, update.get());
      } else {
        PaintHandler(dc);
      }
    }
  } catch (...) {
    // Each BeginPaint needs its EndPaint, also when a handler throws, or the device context is not
    // given back.
    EndPaint(handle_, &ps);
    throw;
  }
  EndPaint(handle_, &ps);
}

void TWinControl::PaintDoubleBuffered(HDC dc, const TRect& area, HRGN update) {
  // Only the update region is painted: into a bitmap of its size, whose origin stands for the
  // area's top-left corner, clipped to the region (the bitmap alone keeps it from flickering).
  TRect r;
  // An empty area stands for the whole client area; nothing is painted when the area lies outside
  // it.
  if (!IntersectRect(r, area.IsEmpty() ? GetClientRect() : area, GetClientRect())) return;
  // The window's thread keeps one bitmap for its double-buffered paints (one of the client's size
  // allocated and cleared anew for every paint, a wheel step over a list included, cost more than
  // the paint): what it held before is painted over inside the clip, and the window's own clip
  // keeps the rest off the screen. A paint inside a paint gets a bitmap of its own.
  TPaintScratch::TLease lease = MainPaintScratch().Take(dc, r.Width(), r.Height());
  TDCHandle memory(CreateCompatibleDC(dc));
  if (!lease.Bitmap() || !memory) {
    // Without a bitmap or memory context the paint goes straight to the window: it may flicker,
    // but it is not lost.
    PaintHandler(dc);
    return;
  }
  SelectObject(memory.get(), lease.Bitmap());
  // With this origin the painting code keeps using client coordinates although the bitmap holds
  // only the area.
  SetWindowOrgEx(memory.get(), r.Left, r.Top, nullptr);
  IntersectClipRect(memory.get(), r.Left, r.Top, r.Right, r.Bottom);
  if (update != nullptr) {
    // The region is in client coordinates, a clip region in the bitmap's.
    TGdiHandle<HRGN> clip(CreateRectRgn(0, 0, 0, 0));
    if (clip && CombineRgn(clip.get(), update, nullptr, RGN_COPY) != RGN_ERROR) {
      // With r.Left at 100, a part of the region that begins at 120 begins at 20 in the bitmap.
      OffsetRgn(clip.get(), -r.Left, -r.Top);
      ExtSelectClipRgn(memory.get(), clip.get(), RGN_AND);
    }
  }
  // The same context in both parameters tells WMEraseBkgnd that this is the buffer and must really
  // be erased. The bitmap may still hold an earlier paint.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.get()), reinterpret_cast<LPARAM>(memory.get()));
  PaintHandler(memory.get());
  // Back to the bitmap's own origin, so that the copy below can start at 0, 0.
  SetWindowOrgEx(memory.get(), 0, 0, nullptr);
  BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), memory.get(), 0, 0, SRCCOPY);
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  if (double_buffered_ && m.WParam != static_cast<WPARAM>(m.LParam)) {
    m.Result = 1;  // the buffer is erased when painted
    return;
  }
  const HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (dc == nullptr) return;
  if (ParentBackground() && Parent() != nullptr) {
    PaintParentBackgroundInto(dc);
  } else {
    TRect r = GetClientRect();
    ::FillRect(dc, r, brush_.Handle());
  }
  m.Result = 1;
}

// Lets the parent paint what lies behind this control. The origin is moved so that the parent's
// coordinates fit: for a control at 40, 10 it shifts by -40, -10, and the parent's point 40, 10
// falls on this control's corner. The clip keeps the parent inside this control's area.
void TWinControl::PaintParentBackgroundInto(HDC dc) {
  TWinControl* parent = Parent();
  if (parent == nullptr) return;
  TPoint origin;
  GetViewportOrgEx(dc, &origin);
  const int saved = SaveDC(dc);
  SetViewportOrgEx(dc, origin.X - Left(), origin.Y - Top(), nullptr);
  IntersectClipRect(dc, Left(), Top(), Left() + Width(), Top() + Height());
  parent->control_state_ += csPaintCopy;
  try {
    // Passing the context twice makes a double-buffered parent erase too, instead of leaving it to
    // its own buffer.
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    parent->PaintWindow(dc);
  } catch (...) {
    parent->control_state_ -= csPaintCopy;
    RestoreDC(dc, saved);
    throw;
  }
  parent->control_state_ -= csPaintCopy;
  RestoreDC(dc, saved);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintHandler(HDC dc) {
  bool has_graphic = false;
  for (TControl* c : controls_) {
    if (dynamic_cast<TWinControl*>(c) == nullptr) {
      has_graphic = true;
      break;
    }
  }
  if (!has_graphic) {
    PaintWindow(dc);
    return;
  }
  const int saved = SaveDC(dc);
  for (TControl* c : controls_) {
    if (dynamic_cast<TWinControl*>(c) == nullptr && c->Visible() && c->ControlStyle().Contains(csOpaque)) {
      // Opaque graphic children cover their area completely, so the control does not paint there
      // first, which would flicker. RestoreDC lifts this clip before the children are painted.
      ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    }
  }
  PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

// Paints the children without windows from back to front, beginning with first; null or an unknown
// control begins at the back. The focus marks come afterwards, so no child paints over them.
void TWinControl::PaintControls(HDC dc, TControl* first) {
  auto it = controls_.begin();
  if (first != nullptr) {
    it = std::find(controls_.begin(), controls_.end(), first);
    if (it == controls_.end()) it = controls_.begin();
  }
  const std::vector<TControl*> list(it, controls_.end());
  const TCustomForm* form = GetParentForm(this);
  for (TControl* c : list) {
    if (dynamic_cast<TWinControl*>(c) != nullptr || !c->Visible()) continue;
    const TRect bounds = c->BoundsRect();
    // Children outside the clip are skipped, so a small update does not run every paint handler.
    if (bounds.IsEmpty() || !RectVisible(dc, bounds)) continue;
    const int saved = SaveDC(dc);
    // Each child paints as if its corner were 0, 0 and is clipped to its size. SaveDC and
    // RestoreDC keep one child's settings from reaching the next, also when its paint throws.
    OffsetViewportOrgEx(dc, c->Left(), c->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    try {
      c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    } catch (...) {
      RestoreDC(dc, saved);
      throw;
    }
    RestoreDC(dc, saved);
  }
  // Over every graphic control, as the mark may reach past the one it marks.
  TControl* marked = form != nullptr ? form->KeyStopControl() : nullptr;
  if (marked != nullptr && marked->Parent() == this && marked->Visible() && form->ShowsFocusMark(marked)) {
    std::vector<TPoint> outline = marked->FocusMarkOutline();
    if (!outline.empty()) {
      for (TPoint& p : outline) p = {p.X + marked->Left(), p.Y + marked->Top()};
      DrawFocusMarkOutline(dc, outline, FocusMarkWidth(*marked), form->FocusMarkColor());
    } else {
      TRect mark = marked->FocusMarkRect();
      OffsetRect(mark, marked->Left(), marked->Top());
      DrawFocusMark(dc, mark, FocusMarkWidth(*marked), form->FocusMarkColor());
    }
  }
  // The mark that stands around a child window.
  auto* focused = form != nullptr ? dynamic_cast<TWinControl*>(form->KeyboardControl()) : nullptr;
  if (focused != nullptr && focused->Parent() == this && focused->Visible() &&
      !focused->FocusMarkAround().IsEmpty() && form->ShowsFocusMark(focused)) {
    TRect mark = focused->FocusMarkAround();
    OffsetRect(mark, focused->Left(), focused->Top());
    DrawFocusMark(dc, mark, FocusMarkWidth(*focused), form->FocusMarkColor());
  }
}

// Over whatever the control painted of itself, once its painting is done.
void TWinControl::PaintFocusMark() {
  const TRect mark = ShownFocusMark();
  if (mark.IsEmpty()) return;
  const HDC dc = GetDC(handle_);
  if (dc == nullptr) return;
  // The form exists here: ShownFocusMark gives an empty rectangle without one.
  DrawFocusMark(dc, mark, FocusMarkWidth(*this), GetParentForm(this)->FocusMarkColor());
  ReleaseDC(handle_, dc);
}

// Empty when there is no window or form, or when the form shows no mark here. It is also empty
// when focus_mark_around_ is set, because the parent then draws the mark around this control in
// PaintControls.
TRect TWinControl::ShownFocusMark() {
  if (handle_ == nullptr) return {};
  const TCustomForm* form = GetParentForm(this);
  if (form == nullptr || !form->ShowsFocusMark(this) || !focus_mark_around_.IsEmpty()) return {};
  TRect mark;
  IntersectRect(mark, FocusMarkRect(), GetClientRect());
  return mark;
}

// TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) { CreateCanvas(); }

void TCustomControl::PaintWindow(HDC dc) {
  // Paint draws on the control's canvas, so the canvas is tied to this device context first, and
  // paint_dc lives until Paint has returned.
  const TControlCanvasDC paint_dc(*ControlCanvas(), dc);
  Paint();
}
