/*
 * Gives controls their common behaviour: messages, mouse capture, place, looks, painting and
 * teardown. A message enters through Perform and the stored window procedure, WndProc does the
 * shared mouse work, Dispatch picks a handler, and the handler calls the method that fires the
 * event. Property setters mostly return early on an unchanged value, otherwise store it and send a
 * CM_ message so that the control can react. A graphic control has no window, so it borrows its
 * parent's for capture, drawing and invalidation. Changes of place go through SetBounds, which
 * limits the size, records anchor rules, repaints and asks the parent to align.
 */
#include <algorithm>
#include <cctype>

#include "platform/gfx/dc.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"

namespace {

TControl* g_capture_control = nullptr;  // a graphic control holding its parent window's capture

// Held in a function so that it is built on first use, whatever the order in which static objects
// are initialised.
TControl::TSetCustomHintProc& SetCustomHintProc() {
  static TControl::TSetCustomHintProc proc;
  return proc;
}

bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }
bool IsWheelMessage(UINT msg) { return msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL; }

// The middle button is left out, so pressing it does not reach the form's ControlPressed.
bool IsButtonPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
}

}  // namespace

// Helpers

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if ((keys & MK_SHIFT) != 0) s += ssShift;
  if ((keys & MK_CONTROL) != 0) s += ssCtrl;
  if ((keys & MK_LBUTTON) != 0) s += ssLeft;
  if ((keys & MK_RBUTTON) != 0) s += ssRight;
  if ((keys & MK_MBUTTON) != 0) s += ssMiddle;
  // The key flags of a mouse message have no bit for Alt, so it is read from the key state, where
  // a negative value means the key is down.
  if (GetKeyState(VK_MENU) < 0) s += ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LPARAM key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s += ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s += ssCtrl;
  // Bit 29 of a key message's lParam says that Alt was held when the key was struck; the key state
  // covers messages that lack it.
  if ((static_cast<std::uint32_t>(key_data) & 0x20000000u) != 0 || GetKeyState(VK_MENU) < 0) s += ssAlt;
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s += ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s += ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s += ssAlt;
  if (GetKeyState(VK_LBUTTON) < 0) s += ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s += ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s += ssMiddle;
  return s;
}

// The first single "&" decides; a pair stands for a plain ampersand and is skipped whole. In "Save
// && &Exit" the pair at index 5 moves the search to 7, the next mark is at 8, and the key E
// matches.
bool IsAccel(UINT key, std::string_view caption) {
  std::size_t at = 0;
  while ((at = caption.find('&', at)) != std::string_view::npos) {
    if (at + 1 >= caption.size()) return false;
    if (caption[at + 1] != '&') {
      // The key is masked to one byte for toupper, so the last test must refuse larger codes:
      // 0x141 would otherwise pass for 0x41, the letter A.
      return std::toupper(static_cast<unsigned char>(caption[at + 1])) ==
             std::toupper(static_cast<int>(key & 0xFF)) && key < 0x100;
    }
    at += 2;
  }
  return false;
}

// "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongHint; without a bar both
// answer the whole text.
std::string GetShortHint(std::string_view hint) {
  const std::size_t bar = hint.find('|');
  return std::string(bar == std::string_view::npos ? hint : hint.substr(0, bar));
}

std::string GetLongHint(std::string_view hint) {
  const std::size_t bar = hint.find('|');
  return std::string(bar == std::string_view::npos ? hint : hint.substr(bar + 1));
}

// TSizeConstraints / TMargins

void TSizeConstraints::SetMinWidth(int v) {
  if (v == min_width_) return;
  min_width_ = std::max(v, 0);
  // Zero means no limit. The side set last wins and drags the other along: with a maximum of 80,
  // setting a minimum of 100 makes both 100.
  if (max_width_ > 0 && max_width_ < min_width_) max_width_ = min_width_;
  Changed();
}
void TSizeConstraints::SetMaxWidth(int v) {
  if (v == max_width_) return;
  max_width_ = std::max(v, 0);
  // The reverse case: with a minimum of 100, a maximum of 80 pulls the minimum down to 80. A
  // maximum of 0 lifts the limit and leaves the minimum alone.
  if (max_width_ > 0 && min_width_ > max_width_) min_width_ = max_width_;
  Changed();
}
void TSizeConstraints::SetMinHeight(int v) {
  if (v == min_height_) return;
  min_height_ = std::max(v, 0);
  if (max_height_ > 0 && max_height_ < min_height_) max_height_ = min_height_;
  Changed();
}
void TSizeConstraints::SetMaxHeight(int v) {
  if (v == max_height_) return;
  max_height_ = std::max(v, 0);
  if (max_height_ > 0 && min_height_ > max_height_) min_height_ = max_height_;
  Changed();
}
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* o = dynamic_cast<TSizeConstraints*>(source)) {
    // Copied field by field and not through the setters, which would adjust half-copied pairs and
    // report up to four changes.
    min_width_ = o->min_width_;
    max_width_ = o->max_width_;
    min_height_ = o->min_height_;
    max_height_ = o->max_height_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TMargins::SetMargins(int left, int top, int right, int bottom) {
  if (left == left_ && top == top_ && right == right_ && bottom == bottom_) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  if (OnChange) OnChange(this);
}
void TMargins::Assign(TPersistent* source) {
  if (auto* o = dynamic_cast<TMargins*>(source)) {
    SetMargins(o->left_, o->top_, o->right_, o->bottom_);
    return;
  }
  TPersistent::Assign(source);
}

// Capture

TControl* GetCaptureControl() {
  TWinControl* window = FindControl(GetCapture());
  if (window == nullptr) return nullptr;
  // The system only knows which window has the capture. The remembered graphic control counts just
  // while that window is its parent, so a mark left from an earlier capture is ignored once the
  // capture has moved on.
  if (g_capture_control != nullptr && g_capture_control->Parent() == window) return g_capture_control;
  return window;
}

void SetCaptureControl(TControl* control) {
  g_capture_control = nullptr;
  if (control == nullptr) {
    ReleaseCapture();
    return;
  }
  if (auto* window = dynamic_cast<TWinControl*>(control)) {
    SetCapture(window->Handle());
    return;
  }
  // A graphic control captures through its parent's window. With no such window there is nothing
  // to capture, and only the earlier mark has been cleared.
  if (control->Parent() != nullptr && control->Parent()->HandleAllocated()) {
    SetCapture(control->Parent()->Handle());
    g_capture_control = control;
  }
}

TControl* FindDragTarget(TPoint screen, bool allow_disabled) {
  TWinControl* window = FindControl(WindowFromPoint(screen));
  if (window == nullptr) return nullptr;
  // The system finds the window; ControlAtPos then refines the answer to a control inside it,
  // since graphic controls are unknown to WindowFromPoint.
  TControl* control = window->ControlAtPos(window->ScreenToClient(screen), allow_disabled);
  return control != nullptr ? control : window;
}

// TControlCanvas

namespace {
std::vector<TControlCanvas*>& CanvasList() {
  static std::vector<TControlCanvas*> list;
  return list;
}
}  // namespace

// Gives back every device context that control canvases fetched outside painting.
void FreeDeviceContexts() {
  // Walks a copy, because FreeHandle takes the canvas out of the list. A locked canvas is passed
  // over, as someone is drawing with it.
  const std::vector<TControlCanvas*> list = CanvasList();
  for (TControlCanvas* canvas : list) {
    if (canvas->LockCount() == 0) canvas->FreeHandle();
  }
}

TControlCanvas::~TControlCanvas() { FreeHandle(); }

TControlCanvasDC::TControlCanvasDC(TControlCanvas& canvas, HDC dc) : canvas_(canvas) {
  // Lends the canvas a device context for the life of this object. The lock keeps
  // FreeDeviceContexts away, and the canvas gives up its own context before the new one is set,
  // because FreeHandle also clears the handle.
  canvas_.Lock();
  canvas_.FreeHandle();
  canvas_.SetHandle(dc);
}

TControlCanvasDC::~TControlCanvasDC() {
  // The lent context is only detached. It never was in own_dc_, so FreeHandle will not release it
  // either.
  canvas_.SetHandle(nullptr);
  canvas_.Unlock();
}

void TControlCanvas::FreeHandle() {
  if (own_dc_ == nullptr) return;
  // Detached before it is released, so the canvas never holds a context that has gone back to the
  // system.
  SetHandle(nullptr);
  ReleaseDC(dc_window_, own_dc_);
  own_dc_ = nullptr;
  dc_window_ = nullptr;
  std::erase(CanvasList(), this);
}

void TControlCanvas::CreateHandle() {
  FreeHandle();
  if (auto* window = dynamic_cast<TWinControl*>(control_)) {
    dc_window_ = window->Handle();
    own_dc_ = GetDC(dc_window_);
  } else if (control_->Parent() != nullptr) {
    dc_window_ = control_->Parent()->Handle();
    own_dc_ = GetDC(dc_window_);
    if (own_dc_ != nullptr) {
      // The context belongs to the parent's window. Moving the origin lets the control draw from
      // (0, 0), and the clip keeps it out of its neighbours' pixels.
      SetViewportOrgEx(own_dc_, control_->Left(), control_->Top(), nullptr);
      IntersectClipRect(own_dc_, 0, 0, control_->Width(), control_->Height());
    }
  } else {
    // A control on no window measures on a context that draws nowhere.
    dc_window_ = nullptr;
    own_dc_ = GetDC(nullptr);
  }
  if (own_dc_ != nullptr) CanvasList().push_back(this);
  SetHandle(own_dc_);
}

// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  window_proc_ = MakeWndMethod([this](TMessage& m) { WndProc(m); });
  font_.OnChange = [this](TObject*) { FontChanged(); };
  constraints_.OnChange = [this](TObject*) {
    // Setting the bounds to what they are is enough to apply new limits, as SetBounds clamps the
    // size before it compares. While loading this waits, since the limits and the size may still
    // be arriving.
    if (!ComponentState().Contains(csLoading)) SetBounds(left_, top_, width_, height_);
  };
  margins_.OnChange = [this](TObject*) {
    if (align_with_margins_) RequestAlign();
  };
}

TControl::~TControl() { TControl::BeforeDestruction(); }

void TControl::BeforeDestruction() {
  // A flag of its own, apart from the base class's, because this part can be entered from Free and
  // again from the destructor.
  if (!control_destroyed_) {
    control_destroyed_ = true;
    Destroying();
    // From here on, whatever still points at the control is made to let go: the application, the
    // capture, the parent, and the hint and menu that would otherwise notify it later.
    Application().ControlDestroyed(this);
    if (g_capture_control == this) SetCaptureControl(nullptr);
    if (parent_ != nullptr) SetParent(nullptr);
    if (custom_hint_ != nullptr) custom_hint_->RemoveFreeNotification(this);
    if (popup_menu_ != nullptr) popup_menu_->RemoveFreeNotification(this);
    custom_hint_ = nullptr;
    popup_menu_ = nullptr;
  }
  TComponent::BeforeDestruction();
}

// Runs the message to its end at once, without a queue, and answers the result the handlers left,
// 0 if none set it.
LRESULT TControl::Perform(UINT msg, WPARAM w_param, LPARAM l_param) {
  TMessage m{msg, w_param, l_param, 0};
  if (window_proc_) {
    (*window_proc_)(m);
  } else {
    WndProc(m);
  }
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  if (IsMouseMessage(m.Msg)) {
    // Without csDoubleClicks the second press of a quick pair counts as a plain one, so fast
    // clicking gives a Click for each press and release.
    if (!control_style_.Contains(csDoubleClicks)) {
      if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
      if (m.Msg == WM_RBUTTONDBLCLK) m.Msg = WM_RBUTTONDOWN;
      if (m.Msg == WM_MBUTTONDBLCLK) m.Msg = WM_MBUTTONDOWN;
    }
    if (!IsWheelMessage(m.Msg)) {
      // The control under the pointer is looked up afresh. During a capture the moves come to the
      // holder even when the pointer is over something else.
      if (m.Msg == WM_MOUSEMOVE) Application().SetMouseControl(FindDragTarget(ClientToScreen(m.Pos()), true));
      Application().HintMouseMessage(this, m);
    }
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) control_state_ += csLButtonDown;
    if (m.Msg == WM_LBUTTONUP) control_state_ -= csLButtonDown;
    // The keyboard follows the pointer's press before the control sees it (a press may open a
    // loop of its own that lasts until the button is let go).
    if (IsButtonPress(m.Msg)) {
      if (TCustomForm* form = GetParentForm(this)) form->ControlPressed(this);
    }
  }
  Dispatch(m);
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: WMLButtonDown(m); return;
    case WM_LBUTTONUP: WMLButtonUp(m); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: WMButtonDown(m, mbRight); return;
    case WM_RBUTTONUP: WMButtonUp(m, mbRight); return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: WMButtonDown(m, mbMiddle); return;
    case WM_MBUTTONUP: WMButtonUp(m, mbMiddle); return;
    case WM_MOUSEMOVE: WMMouseMove(m); return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case WM_CANCELMODE:
      if (MouseCapture()) {
        SetMouseCapture(false);
        // Ends the press with a release at (-1, -1). That is outside the client area, so
        // WMLButtonUp clears csClicked without calling Click.
        if (control_state_.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, LParamFromPoint({-1, -1}));
      }
      DefaultHandler(m);
      return;
    case CM_MOUSEENTER: CMMouseEnter(m); return;
    case CM_MOUSELEAVE: CMMouseLeave(m); return;
    case CM_HITTEST: m.Result = HTCLIENT; return;
    // Passed as visible even when hiding: visible_ is false by now, and InvalidateControl would
    // otherwise leave the old picture on the parent. The background is erased unless an opaque
    // control is about to cover it.
    case CM_VISIBLECHANGED: InvalidateControl(true, visible_ && control_style_.Contains(csOpaque)); return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED: Invalidate(); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(m); return;
    case CM_MOUSEWHEEL: CMMouseWheel(m); return;
    // These have no effect at this level and stop here instead of reaching DefaultHandler; a
    // derived Dispatch can act on them first.
    case CM_TEXTCHANGED:
    case CM_SHOWHINTCHANGED:
    case CM_HINTSHOW:
    case CM_HINTSHOWPAUSE:
    case CM_CHANGED:
    case CM_CURSORCHANGED:
    case CM_DIALOGCHAR:
    case CM_DIALOGKEY:
    case CM_ENTER:
    case CM_EXIT:
    case CM_FOCUSCHANGED: return;
    default: DefaultHandler(m); return;
  }
}

void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    // The length is in bytes, not characters, and leaves out the ending zero.
    case WM_GETTEXTLENGTH: m.Result = static_cast<LRESULT>(text_.size()); return;
    default: return;
  }
}

void TControl::WMLButtonDown(TMessage& m) {
  DefaultHandler(m);
  // The capture makes sure that the release comes back here even if the pointer has left the
  // control. csClicked arms the Click that WMLButtonUp may fire.
  if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (control_style_.Contains(csClickEvents)) control_state_ += csClicked;
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    MouseDown(mbLeft, KeysToShiftState(m.WParam), p.X, p.Y);
  }
}

void TControl::WMLButtonDblClk(TMessage& m) {
  DefaultHandler(m);
  if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // csClicked is not set here, so the release that follows gives no second Click. A double click
  // runs as Click and MouseUp, then DblClick, MouseDown with ssDouble, and MouseUp.
  if (control_style_.Contains(csClickEvents)) DblClick();
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    MouseDown(mbLeft, KeysToShiftState(m.WParam) + ssDouble, p.X, p.Y);
  }
}

void TControl::WMLButtonUp(TMessage& m) {
  DefaultHandler(m);
  // The capture is given up before Click runs, so a handler that opens another window does not do
  // so with the mouse still held.
  if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (control_state_.Contains(csClicked)) {
    control_state_ -= csClicked;
    // Letting go outside cancels the click: on a control 75 wide, a release at x = 80 clears
    // csClicked and fires only MouseUp.
    if (GetClientRect().Contains(m.Pos())) Click();
  }
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    MouseUp(mbLeft, KeysToShiftState(m.WParam), p.X, p.Y);
  }
}

void TControl::WMButtonDown(TMessage& m, TMouseButton button) {
  DefaultHandler(m);
  // The right and middle buttons neither take the capture nor arm csClicked, so they never lead to
  // Click.
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    TShiftState shift = KeysToShiftState(m.WParam);
    if (m.Msg == WM_RBUTTONDBLCLK || m.Msg == WM_MBUTTONDBLCLK) shift += ssDouble;
    MouseDown(button, shift, p.X, p.Y);
  }
}

void TControl::WMButtonUp(TMessage& m, TMouseButton button) {
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    MouseUp(button, KeysToShiftState(m.WParam), p.X, p.Y);
  }
  // MouseUp has run by now, so its handler comes before the context menu. WM_CONTEXTMENU carries
  // screen coordinates, hence the conversion from the client position.
  if (button == mbRight && dynamic_cast<TWinControl*>(this) == nullptr) {
    // A graphic control asks for its context menu itself (a window's default handling does).
    Perform(WM_CONTEXTMENU, 0, LParamFromPoint(ClientToScreen(m.Pos())));
    return;
  }
  DefaultHandler(m);
}

void TControl::WMMouseMove(TMessage& m) {
  DefaultHandler(m);
  if (!control_style_.Contains(csNoStdEvents)) {
    const TPoint p = m.Pos();
    MouseMove(KeysToShiftState(m.WParam), p.X, p.Y);
  }
}

void TControl::WMContextMenu(TMessage& m) {
  if (m.Result != 0) return;
  TPoint screen = m.Pos();
  // A position of (-1, -1) means the request came from the keyboard. It goes to DoContextPopup
  // unconverted so that the handler can tell; the menu itself then opens at the control's top left
  // corner.
  const bool by_keyboard = screen.X == -1 && screen.Y == -1;
  const TPoint local = by_keyboard ? screen : ScreenToClient(screen);
  bool handled = false;
  DoContextPopup(local, handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (popup_menu_ != nullptr && popup_menu_->AutoPopup()) {
    if (by_keyboard) screen = ClientToScreen({0, 0});
    // Set before the menu opens, because Popup may run the menu's handlers, which can ask which
    // control it belongs to.
    popup_menu_->SetPopupComponent(this);
    popup_menu_->Popup(screen.X, screen.Y);
    m.Result = 1;
    return;
  }
  if (dynamic_cast<TWinControl*>(this) != nullptr) {
    DefaultHandler(m);
  } else if (parent_ != nullptr) {
    // A graphic control without a menu hands the request to its parent with the position
    // unchanged, as it is already in screen coordinates.
    m.Result = parent_->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
  }
}

void TControl::CMMouseEnter(TMessage& m) {
  if (m.LParam == 0 && OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& m) {
  if (m.LParam == 0 && OnMouseLeave) OnMouseLeave(this);
}

void TControl::CMMouseWheel(TMessage& m) {
  // The turn is the signed high word. Without the cast, a step of -120 (0xFF88) would read as
  // 65416 and count as a turn the other way.
  const auto delta = static_cast<std::int16_t>(HIWORD(m.WParam));
  const TShiftState shift = KeysToShiftState(LOWORD(m.WParam));
  // The window's default handling passes an unused turn on to the parent window.
  m.Result = DoMouseWheel(shift, delta, m.Pos()) ? 1 : 0;
}

bool TControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  bool handled = false;
  // The general event comes first and can use up the turn; only otherwise does the sign choose the
  // down or up event. A turn of 0 that nobody handled counts as unused.
  if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, handled);
  if (handled) return true;
  if (wheel_delta < 0) return DoMouseWheelDown(shift, mouse_pos);
  if (wheel_delta > 0) return DoMouseWheelUp(shift, mouse_pos);
  return false;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mouse_pos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mouse_pos, handled);
  return handled;
}

void TControl::DoContextPopup(TPoint mouse_pos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mouse_pos, handled);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool capture) {
  if (capture) {
    if (!MouseCapture()) SetCaptureControl(this);
  } else if (MouseCapture()) {
    // Only the holder can let go: a call with false on another control leaves the capture where it
    // is.
    SetCaptureControl(nullptr);
  }
}

// Goes by the control last recorded in Application, which WndProc updates on mouse moves, and not
// by where the pointer is at this moment.
bool TControl::MouseInClient() const { return Application().MouseControl() == this; }

// Place

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

void TControl::ConstrainedResize(int& width, int& height) {
  if (constraints_.MinWidth() > 0 && width < constraints_.MinWidth()) width = constraints_.MinWidth();
  if (constraints_.MaxWidth() > 0 && width > constraints_.MaxWidth()) width = constraints_.MaxWidth();
  if (constraints_.MinHeight() > 0 && height < constraints_.MinHeight()) height = constraints_.MinHeight();
  if (constraints_.MaxHeight() > 0 && height > constraints_.MaxHeight()) height = constraints_.MaxHeight();
}

bool TControl::CanResize(int& new_width, int& new_height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, new_width, new_height, resize);
  return resize;
}

bool TControl::CanAutoSize(int& new_width, int& new_height) { return true; }

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The handler may change both values as well as refuse. A refusal keeps the old size, but the
  // new left and top still apply.
  if ((width != width_ || height != height_) && !CanResize(width, height)) {
    width = width_;
    height = height_;
  }
  // Comes after the handler, so that a size it chose also meets the limits, and before the
  // comparison, so that a request clamped back to the present size ends there.
  ConstrainedResize(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // While csAligning is set, the new place is the outcome of an alignment. Recording it as a new
  // rule would let rounding and clamping creep in, and asking to align again below would start
  // over from within.
  if (!control_state_.Contains(csAligning)) UpdateAnchorRules();
  BoundsChanged(old);
  NoteLayoutChange();
  if (!control_state_.Contains(csAligning)) RequestAlign();
  // Resize comes last, when bounds, anchors and alignment are up to date; a mere move does not
  // fire it.
  if ((old.Width() != width || old.Height() != height) && !ComponentState().Contains(csLoading)) Resize();
}

void TControl::BoundsChanged(const TRect& old_bounds) {
  // While the parent scrolls, its pixels move with the control.
  if (parent_ == nullptr || !parent_->HandleAllocated() || !visible_ || parent_->scrolling_) return;
  const bool erase = !control_style_.Contains(csOpaque);
  // The place left behind shows the parent again and is erased; an opaque control fills its new
  // place itself, so that one is not erased for it.
  parent_->InvalidateRectOf(old_bounds, true);
  parent_->InvalidateRectOf(BoundsRect(), erase);
}

TRect TControl::GetClientRect() { return {0, 0, width_, height_}; }

void TControl::SetClientSize(int width, int height) {
  const TRect c = GetClientRect();
  // The difference between outer and client size is the frame, and it is kept: at 200 outside and
  // 190 inside, asking for 100 inside gives 110 outside.
  SetBounds(left_, top_, width_ - c.Width() + width, height_ - c.Height() + height);
}
void TControl::SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
void TControl::SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }

TPoint TControl::ClientOrigin() {
  // Without a parent the position counts as being on the screen already; otherwise the origins add
  // up along the parent chain.
  if (parent_ == nullptr) return {left_, top_};
  const TPoint p = parent_->ClientOrigin();
  return {p.X + left_, p.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) {
  const TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) {
  const TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) {
  if (parent == nullptr) parent = parent_;
  if (parent == nullptr) return p;
  return parent->ScreenToClient(ClientToScreen(p));
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  const TAlign old = align_;
  align_ = align;
  if (old == alNone || align == alNone) {
    // Aligned controls are anchored by their alignment; a control leaving it keeps its place.
    if (align == alNone) UpdateAnchorRules();
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors) {
  if (anchors == anchors_) return;
  anchors_ = anchors;
  // While loading, the size and the parent may not be final yet, so Loaded records the rules
  // instead.
  if (!ComponentState().Contains(csLoading)) UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool on) {
  if (on == align_with_margins_) return;
  align_with_margins_ = on;
  RequestAlign();
}

void TControl::UpdateAnchorRules() {
  // Left and top anchors mean that the control stays where it is, so nothing is recorded. A size
  // of (0, 0) marks this for ShiftAnchorRules.
  if (anchors_ == TAnchors{akLeft, akTop}) {
    original_parent_size_ = {0, 0};
    return;
  }
  // What is kept depends on the anchors. With left 10 and width 80, X is the width 80 for both
  // sides, the left edge 10 for right alone, and the centre 50 without the right anchor. Y works
  // the same way.
  if (anchors_.Contains(akRight)) {
    anchor_rules_.X = anchors_.Contains(akLeft) ? width_ : left_;
  } else {
    anchor_rules_.X = left_ + width_ / 2;
  }
  if (anchors_.Contains(akBottom)) {
    anchor_rules_.Y = anchors_.Contains(akTop) ? height_ : top_;
  } else {
    anchor_rules_.Y = top_ + height_ / 2;
  }
  if (parent_ != nullptr) {
    const TRect r = parent_->GetClientRect();
    original_parent_size_ = {r.Width(), r.Height()};
    // Remembers that the parent's size was taken before its window existed, so that
    // ShiftAnchorRules may correct it later.
    windowless_rules_ = !parent_->HandleAllocated();
  } else {
    original_parent_size_ = {0, 0};
  }
}

void TControl::ShiftAnchorRules(TPoint delta) {
  if (original_parent_size_.X == 0 && original_parent_size_.Y == 0) {
    UpdateAnchorRules();
    return;
  }
  // The correction is made once, and only to a size taken without a window: 300 x 200 with a delta
  // of (-8, -30) becomes 292 x 170, and clearing the flag stops a second shift.
  if (!windowless_rules_) return;
  original_parent_size_.X += delta.X;
  original_parent_size_.Y += delta.Y;
  windowless_rules_ = false;
}

void TControl::RequestAlign() {
  if (parent_ != nullptr) parent_->AlignControl(this);
}

void TControl::BringToFront() {
  if (parent_ == nullptr) return;
  // The end of the parent's list is the front and its beginning the back, so moving the entry is
  // all that changes the order.
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.push_back(this);
  Invalidate();
}

void TControl::SendToBack() {
  if (parent_ == nullptr) return;
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.insert(list.begin(), this);
  Invalidate();
}

// Looks

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  // Runs while visible_ still has the old value; the message below is sent with the new one in
  // place.
  VisibleChanging();
  visible_ = visible;
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
  NoteLayoutChange();
  RequestAlign();
}

bool TControl::ParentShowing() const { return parent_ != nullptr && parent_->Showing(); }

bool TControl::Showing() const { return visible_ && ParentShowing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::FontChanged() {
  // A change of the control's own font ends its link to the parent's. setting_parent_font_ tells
  // such a change from the copy made in CMParentFontChanged.
  if (!setting_parent_font_) parent_font_ = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool on) {
  if (on == parent_font_) return;
  parent_font_ = on;
  if (on && parent_ != nullptr) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::CMParentFontChanged(TMessage& m) {
  if (!parent_font_) return;
  // A nonzero WParam means that LParam carries the font to take; otherwise the parent is asked for
  // it.
  TFont* source = m.WParam != 0 ? reinterpret_cast<TFont*>(m.LParam) : (parent_ != nullptr ? parent_->Font() : nullptr);
  if (source == nullptr) return;
  setting_parent_font_ = true;
  try {
    font_.Assign(source);
  } catch (...) {
    // Reset on failure too, or later changes of the control's own font would be taken for the
    // parent's.
    setting_parent_font_ = false;
    throw;
  }
  setting_parent_font_ = false;
  parent_font_ = true;
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool on) {
  if (on == parent_color_) return;
  parent_color_ = on;
  if (on && parent_ != nullptr) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::CMParentColorChanged(TMessage& m) {
  if (!parent_color_) return;
  if (m.WParam != 0) {
    SetColor(static_cast<TColor>(m.LParam));
  } else if (parent_ != nullptr) {
    SetColor(parent_->Color());
  }
  // SetColor has just cleared this flag, as it does for a colour set directly, so following the
  // parent has to be switched on again.
  parent_color_ = true;
}

void TControl::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (auto* window = dynamic_cast<TWinControl*>(this); window != nullptr && window->HandleAllocated()) {
    ::SetWindowText(window->Handle(), text_);
  }
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool on) {
  if (on == show_hint_) return;
  show_hint_ = on;
  parent_show_hint_ = false;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool on) {
  if (on == parent_show_hint_) return;
  parent_show_hint_ = on;
  if (on && parent_ != nullptr) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parent_show_hint_ || parent_ == nullptr) return;
  SetShowHint(parent_->ShowHint());
  // Restored for the same reason as parent_color_: SetShowHint counts as the control's own choice
  // and clears it.
  parent_show_hint_ = true;
}

void TControl::SetCustomHint(TCustomHint* hint) {
  // One replaceable procedure serves all controls. ReplaceSetCustomHintProc answers the previous
  // one so that a caller can put it back, and an empty one means the default.
  TSetCustomHintProc& proc = SetCustomHintProc();
  if (proc) {
    proc(*this, hint);
  } else {
    DefaultSetCustomHint(hint);
  }
}

void TControl::DefaultSetCustomHint(TCustomHint* hint) {
  if (custom_hint_ != hint) {
    if (custom_hint_ != nullptr) custom_hint_->RemoveFreeNotification(this);
    custom_hint_ = hint;
    // Registered so that the hint's destruction reaches Notification, which clears the pointer.
    if (hint != nullptr) hint->FreeNotification(this);
  }
  // The two differ only when the control's own hint is null and the parent supplies one; setting
  // null then also stops the control from inheriting it.
  if (parent_custom_hint_ && GetCustomHint() != custom_hint_) parent_custom_hint_ = false;
}

TControl::TSetCustomHintProc TControl::ReplaceSetCustomHintProc(TSetCustomHintProc proc) {
  TSetCustomHintProc old = std::move(SetCustomHintProc());
  SetCustomHintProc() = std::move(proc);
  return old;
}

TCustomHint* TControl::GetCustomHint() const {
  if (custom_hint_ != nullptr) return custom_hint_;
  if (parent_custom_hint_ && parent_ != nullptr) return parent_->GetCustomHint();
  return nullptr;
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == popup_menu_) return;
  // The old registration is withdrawn before the new one is made, so a menu no longer in use does
  // not notify this control when it goes.
  if (popup_menu_ != nullptr) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = menu;
  if (menu != nullptr) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == popup_menu_) popup_menu_ = nullptr;
  if (component == custom_hint_) custom_hint_ = nullptr;
}

void TControl::SetAutoSize(bool on) {
  if (on == auto_size_) return;
  auto_size_ = on;
  if (on) AdjustSize();
}

void TControl::AdjustSize() {
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  int w = width_;
  int h = height_;
  // CanAutoSize may replace w and h with the size it wants. The basic version leaves them as they
  // are, and SetBounds then finds nothing to change.
  if (CanAutoSize(w, h)) SetBounds(left_, top_, w, h);
}

// Painting

void TControl::InvalidateControl(bool is_visible, bool is_opaque) {
  if (parent_ == nullptr || !parent_->HandleAllocated() || !is_visible) return;
  parent_->InvalidateRectOf(BoundsRect(), !is_opaque);
  // A focus mark that reaches past the control goes (or comes) with it.
  const TCustomForm* form = GetParentForm(this);
  if (form == nullptr || form->KeyboardControl() != this) return;
  // As far as a mark clear of the control reaches, also where the last one stood.
  TRect mark = FocusMarkRect();
  UnionRect(mark, mark, FocusMarkOutside(*this));
  // Both rectangles are in the control's own coordinates; the parent invalidates in its own.
  OffsetRect(mark, left_, top_);
  parent_->InvalidateRectOf(mark, true);
}

TRect TControl::FocusMarkRect() { return GetClientRect(); }

void TControl::Invalidate() { InvalidateControl(visible_, control_style_.Contains(csOpaque)); }

void TControl::Repaint() {
  if (!visible_ || parent_ == nullptr || !parent_->HandleAllocated()) return;
  // An opaque control covers its whole area and can be painted straight away on the parent's
  // context. Any other needs the parent's background under it, so its area is invalidated and the
  // parent updated.
  if (control_style_.Contains(csOpaque)) {
    const HDC dc = GetDC(parent_->Handle());
    if (dc == nullptr) return;
    IntersectClipRect(dc, left_, top_, left_ + width_, top_ + height_);
    parent_->PaintControls(dc, this);
    ReleaseDC(parent_->Handle(), dc);
  } else {
    Invalidate();
    parent_->Update();
  }
}

void TControl::Update() {
  if (parent_ != nullptr) parent_->Update();
}

void TControl::PaintTo(HDC dc, int x, int y) {
  // The origin and clip are changed for this control only. Restoring them at the end lets the
  // caller, which may be this method at work on the parent, go on with the next child from its own
  // origin.
  const int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  IntersectClipRect(dc, 0, 0, width_, height_);
  if (auto* window = dynamic_cast<TWinControl*>(this)) {
    window->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    window->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    // Only child windows are visited here, in list order, so a later one is painted over an
    // earlier one where they overlap.
    for (TControl* child : window->ControlList()) {
      auto* child_window = dynamic_cast<TWinControl*>(child);
      if (child_window != nullptr && child_window->Visible()) child_window->PaintTo(dc, child->Left(), child->Top());
    }
  } else {
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
  RestoreDC(dc, saved);
}

void TControl::CreateCanvas() {
  if (!canvas_) canvas_ = std::make_unique<TControlCanvas>(this);
}

// Loading

void TControl::ReadState(TBuildReader& reader) {
  control_state_ += csReadingState;
  // The parent is set before the properties are applied, since setters such as SetParentFont and
  // SetParentColor look at parent_.
  if (auto* parent = dynamic_cast<TWinControl*>(reader.Parent())) SetParent(parent);
  TComponent::ReadState(reader);
  control_state_ -= csReadingState;
}

void TControl::Loaded() {
  // The base call comes first because it clears csLoading, without which AdjustSize would return
  // at once. The anchor rules are recorded here from the loaded bounds.
  TComponent::Loaded();
  UpdateAnchorRules();
  AdjustSize();
}

// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) { CreateCanvas(); }

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    // The context comes in wParam, as a graphic control has no window to begin painting on; with
    // none, nothing is drawn. The canvas borrows it for this block, and paint_dc detaches it even
    // if Paint throws.
    if (m.WParam != 0) {
      const TControlCanvasDC paint_dc(*ControlCanvas(), reinterpret_cast<HDC>(m.WParam));
      Paint();
    }
    return;
  }
  TControl::Dispatch(m);
}
