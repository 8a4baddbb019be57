/*
 * Shows popup windows without activating them and closes them when the user turns elsewhere.
 * PopupIn places a window and adds it to the shared list; popups that grab input also take the
 * mouse capture and share one keyboard hook. Captured mouse messages are routed to the popup under
 * the pointer, and a press outside the chain can close it from the root. Each way of going away
 * clears popped_up_ before calling Forget, which drops the list entry, the capture and, after the
 * last grabbing popup, the hook.
 */
#include "platform/vcl/popup_window.h"

#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/window_role.h"

namespace {

// The popups showing now, in the order they opened, and the keyboard hook that hands keys to
// the last one that grabs the input (set while there is one).
struct TOpenPopups {
  std::vector<TPopupWindow*> list;
  HHOOK hook = nullptr;
};

TOpenPopups& Open() {
  static TOpenPopups open;
  return open;
}

bool IsMouseMessage(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL;
}

// The second press of a double click arrives as its own message, so it has to count as a press
// too.
bool IsPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
         msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

TRect WindowRectOf(HWND hwnd) {
  TRect r;
  GetWindowRect(hwnd, &r);
  return r;
}

// The control a popup belongs to, up to its top: the window that owns the popup's window.
HWND OwnerWindowOf(TControl* owner) {
  TControl* top = owner;
  while (top != nullptr && top->Parent() != nullptr) top = top->Parent();
  if (auto* window = dynamic_cast<TWinControl*>(top); window != nullptr && window->HandleAllocated()) {
    return window->Handle();
  }
  // A popup of no control (the application's hint) belongs to the active window, above which the
  // desktop keeps it; the application's own window is never on the screen.
  if (owner == nullptr) {
    if (const HWND active = GetActiveWindow(); active != nullptr) return active;
  }
  return Application().Handle();
}

}  // namespace

TRect FitRectInto(TRect rect, const TRect& area) {
  // Shrinking comes first: it keeps the upper bound of each clamp from falling below the lower
  // one. In an area from 0 to 100, a left of 90 with a width of 30 moves to 70.
  const int width = std::min(rect.Width(), area.Width());
  const int height = std::min(rect.Height(), area.Height());
  const int left = std::clamp(rect.Left, area.Left, area.Right - width);
  const int top = std::clamp(rect.Top, area.Top, area.Bottom - height);
  return Bounds(left, top, width, height);
}

// With the area's right edge at 1920, a popup 200 wide asked for at x 1900 would end at 2100, so
// it flips to start at 1700.
TRect PopupRectAt(TPoint at, TSize size, const TRect& area) {
  TRect r = Bounds(at.X, at.Y, size.cx, size.cy);
  // Flipped only where the flipped side has the room; else moved just inside.
  if (r.Right > area.Right && at.X - size.cx >= area.Left) OffsetRect(r, -size.cx, 0);
  if (r.Bottom > area.Bottom && at.Y - size.cy >= area.Top) OffsetRect(r, 0, -size.cy);
  return FitRectInto(r, area);
}

// Opens upwards only if the list does not fit below and there is more room above. In an area from
// 0 to 1000 with the anchor from 900 to 920, a height of 300 finds 80 below and 900 above, so it
// spans 600 to 900. Where neither side fits, the height is cut to the larger one.
TRect DropDownRect(const TRect& anchor, TSize size, const TRect& area) {
  const int below = std::max(0, area.Bottom - anchor.Bottom);
  const int above = std::max(0, anchor.Top - area.Top);
  const bool up = size.cy > below && above > below;
  const int height = std::min(size.cy, up ? above : below);
  const TRect r = up ? Bounds(anchor.Left, anchor.Top - height, size.cx, height)
                     : Bounds(anchor.Left, anchor.Bottom, size.cx, height);
  return FitRectInto(r, area);
}

TRect WorkAreaAt(TPoint screen) { return Screen().MonitorFromPoint(screen).WorkareaRect(); }

LRESULT PopupKeyHook(int code, WPARAM w_param, LPARAM l_param) {
  if (code == HC_ACTION) {
    // A copy, because handling the key may close popups and change the shared list.
    const std::vector<TPopupWindow*> open = Open().list;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (!(*it)->GrabsInput()) continue;
      // The top bit of the key data is set on release, which makes the 32-bit value negative.
      const bool release = static_cast<std::int32_t>(l_param) < 0;
      // A nonzero answer means the popup used the key, and returning 1 keeps it from the focused
      // window.
      if ((*it)->Perform(release ? WM_KEYUP : WM_KEYDOWN, w_param, l_param) != 0) return 1;
      // Only the newest grabbing popup is asked; a key it leaves unused goes on down the hook
      // chain, not to older popups.
      break;
    }
  }
  return CallNextHookEx(Open().hook, code, w_param, l_param);
}

TPopupWindow::TPopupWindow(TComponent* owner) : TCustomControl(owner) {
  InitVisible(false);
  control_style_ -= csCaptureMouse;  // the popup holds the capture itself
}

TPopupWindow::~TPopupWindow() { TPopupWindow::BeforeDestruction(); }

void TPopupWindow::BeforeDestruction() {
  if (popped_up_) {
    // A popup destroyed while open leaves the list and gives up the capture, but fires no
    // OnClosePopup.
    popped_up_ = false;
    Forget();
  }
  SetPopupOwner(nullptr);
  TCustomControl::BeforeDestruction();
}

void TPopupWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP | WS_CLIPCHILDREN;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  params.WindowClass.style |= CS_SAVEBITS;
  params.WndParent = OwnerWindowOf(popup_owner_);
}

void TPopupWindow::SetPopupOwner(TControl* control) {
  if (control == popup_owner_) return;
  if (popup_owner_ != nullptr) popup_owner_->RemoveFreeNotification(this);
  popup_owner_ = control;
  if (control != nullptr) control->FreeNotification(this);
}

void TPopupWindow::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == popup_owner_) {
    // Cleared before closing, so ClosePopup does not look for a parent popup in a component that
    // is being destroyed.
    popup_owner_ = nullptr;
    ClosePopup(pcProgram);
  }
}

TPopupWindow* TPopupWindow::ParentPopup() const { return dynamic_cast<TPopupWindow*>(popup_owner_); }

TPopupWindow* TPopupWindow::RootPopup() {
  TPopupWindow* root = this;
  while (TPopupWindow* parent = root->ParentPopup()) root = parent;
  return root;
}

std::vector<TPopupWindow*> TPopupWindow::OpenPopups() { return Open().list; }

// A control inside any open popup is never held off, even if another popup grabs the input. A null
// control gives true as soon as one open popup grabs.
bool TPopupWindow::InputHeldAwayFrom(const TControl* control) {
  const std::vector<TPopupWindow*>& open = Open().list;
  bool held = false;
  for (const TPopupWindow* popup : open) {
    for (const TControl* c = control; c != nullptr; c = c->Parent()) {
      if (c == popup) return false;
    }
    held = held || popup->GrabsInput();
  }
  return held;
}

void TPopupWindow::CloseOwnedBy(TCustomForm* form) {
  for (TPopupWindow* popup : OpenPopups()) {
    const auto& list = Open().list;
    // Closing one popup can close others in the copied list, so each pointer is looked up in the
    // live list before it is used.
    if (std::find(list.begin(), list.end(), popup) == list.end()) continue;  // closed on the way
    TControl* owner = popup->RootPopup()->PopupOwner();
    if (owner != nullptr && GetParentForm(owner) == form) popup->ClosePopup(pcDeactivated);
  }
}

// Popups with the same root form one chain, and child windows inside them count as part of it.
bool TPopupWindow::InChain(HWND window) {
  for (TPopupWindow* popup : Open().list) {
    if (popup->RootPopup() != RootPopup() || !popup->HandleAllocated()) continue;
    if (popup->Handle() == window || IsChild(popup->Handle(), window)) return true;
  }
  return false;
}

void TPopupWindow::PopupIn(TRect rect) {
  rect = FitRectInto(rect, WorkAreaAt(rect.TopLeft()));
  HandleNeeded();
  // A popup the desktop is told nothing else of is a hint or a drop-down list (menus say so).
  if (GetWindowRole(Handle()) == TWindowRole::Normal) {
    SetWindowRole(Handle(), dynamic_cast<THintWindow*>(this) != nullptr ? TWindowRole::Tooltip : TWindowRole::DropDown);
  }
  const HWND owner_window = OwnerWindowOf(popup_owner_);
  // The window may have been created for an earlier owner, so its owner window is brought up to
  // date at each showing.
  if (::GetParent(Handle()) != owner_window) {
    SetWindowLongPtr(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_window));
  }
  SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  SetWindowPos(Handle(), HWND_TOPMOST, rect.Left, rect.Top, rect.Width(), rect.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InitVisible(true);
  // Calling this on an open popup only moves and repaints it; it is not listed twice and does not
  // take the capture again.
  if (!popped_up_) {
    popped_up_ = true;
    Open().list.push_back(this);
    if (GrabsInput()) {
      if (Open().hook == nullptr) Open().hook = SetWindowsHookEx(WH_KEYBOARD, PopupKeyHook);
      TakeCapture();
      Application().CancelHint();
    }
  }
  Invalidate();
  Update();
}

void TPopupWindow::PopupAt(TPoint at) { PopupIn(PopupRectAt(at, {Width(), Height()}, WorkAreaAt(at))); }

void TPopupWindow::DropDownFrom(const TRect& anchor) {
  PopupIn(DropDownRect(anchor, {Width(), Height()}, WorkAreaAt(anchor.TopLeft())));
}

void TPopupWindow::TakeCapture() {
  if (popped_up_ && HandleAllocated() && GetCapture() != Handle()) SetCapture(Handle());
}

void TPopupWindow::Forget() {
  TOpenPopups& open = Open();
  std::erase(open.list, this);
  // Callers have already cleared popped_up_, so the messages this release causes neither close the
  // popup again nor take the capture back.
  if (HandleAllocated() && GetCapture() == WindowHandle()) ReleaseCapture();
  const bool grabbing_left =
      std::any_of(open.list.begin(), open.list.end(), [](TPopupWindow* p) { return p->GrabsInput(); });
  if (!grabbing_left && open.hook != nullptr) {
    UnhookWindowsHookEx(open.hook);
    open.hook = nullptr;
  }
}

void TPopupWindow::ClosePopup(TPopupCloseReason reason) {
  if (!popped_up_ || closing_) return;
  // Stops a nested call, for example from a child popup or a message sent during hiding, from
  // starting the close over again.
  closing_ = true;
  // The popups opened from this one close first.
  const std::vector<TPopupWindow*> open = OpenPopups();
  // Walks a copy from newest to oldest, since each close removes entries from the shared list.
  // Deeper levels close through the same recursion.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if ((*it)->ParentPopup() == this) (*it)->ClosePopup(reason);
  }
  popped_up_ = false;
  Forget();
  if (HandleAllocated()) ShowWindow(WindowHandle(), SW_HIDE);
  InitVisible(false);
  // The capture goes back to the popup this one was opened from.
  if (TPopupWindow* parent = ParentPopup(); parent != nullptr && parent->popped_up_ && parent->GrabsInput()) {
    parent->TakeCapture();
  }
  closing_ = false;
  // The handler runs last, when the popup is hidden, unlisted and no longer marked as closing, so
  // it may show the popup again.
  DoClosePopup(reason);
}

void TPopupWindow::DoClosePopup(TPopupCloseReason reason) {
  if (OnClosePopup) OnClosePopup(this, reason);
}

// With the capture, mouse messages come here wherever the pointer is: over another popup of the
// chain they go to that one; a press anywhere else is outside.
bool TPopupWindow::RouteCapturedMouse(TMessage& m) {
  if (!popped_up_ || !GrabsInput() || !IsMouseMessage(m.Msg) || !HandleAllocated() || GetCapture() != Handle()) {
    return false;
  }
  const TPoint screen = ClientToScreen(m.Pos());
  // Over its own window the popup handles the message in the usual way.
  if (WindowRectOf(Handle()).Contains(screen)) return false;
  const std::vector<TPopupWindow*> open = OpenPopups();
  // Newest first, so where popups overlap the one opened last gets the message.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    TPopupWindow* other = *it;
    if (other == this || other->RootPopup() != RootPopup() || !other->HandleAllocated()) continue;
    if (!WindowRectOf(other->Handle()).Contains(screen)) continue;
    // The position is converted to the other popup's client coordinates, because the message
    // carried this window's.
    m.Result = other->Perform(m.Msg, m.WParam, LParamFromPoint(other->ScreenToClient(screen)));
    return true;
  }
  if (!IsPress(m.Msg)) return false;
  bool closes = true;
  for (TPopupWindow* popup : open) {
    // One popup of the chain that refuses is enough to keep the whole chain open; the press is
    // used up either way.
    if (popup->RootPopup() == RootPopup() && !popup->ClosesOnPressAt(screen)) closes = false;
  }
  if (closes) RootPopup()->ClosePopup(pcOutsideClick);
  m.Result = 0;
  return true;
}

void TPopupWindow::WndProc(TMessage& m) {
  if (RouteCapturedMouse(m)) return;
  TCustomControl::WndProc(m);
  // A control of the popup that took the capture for a press gave it back to no one: the
  // popup that holds the input takes it again.
  if (popped_up_ && GrabsInput() && IsMouseMessage(m.Msg) && GetCapture() == nullptr) {
    // Looked up only now, since handling the message may have opened or closed popups.
    const std::vector<TPopupWindow*>& open = Open().list;
    const auto last = std::find_if(open.rbegin(), open.rend(), [](TPopupWindow* p) { return p->GrabsInput(); });
    if (last != open.rend()) (*last)->TakeCapture();
  }
}

void TPopupWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // A click in the popup must not move activation away from the window it belongs to.
    case WM_MOUSEACTIVATE: m.Result = MA_NOACTIVATE; return;
    case WM_ACTIVATEAPP:
      if (m.WParam == 0) ClosePopup(pcDeactivated);
      TCustomControl::Dispatch(m);
      return;
    case WM_CANCELMODE:
      RootPopup()->ClosePopup(pcCancelled);
      TCustomControl::Dispatch(m);
      return;
    case WM_CAPTURECHANGED: {
      const auto to = reinterpret_cast<HWND>(m.LParam);
      // A null target is a plain release, which WndProc deals with after mouse messages. Controls
      // inside the chain may take the capture; any other window taking it cancels the whole chain.
      if (popped_up_ && GrabsInput() && to != nullptr && !InChain(to)) RootPopup()->ClosePopup(pcCancelled);
      TCustomControl::Dispatch(m);
      return;
    }
    case WM_WINDOWPOSCHANGED: {
      // Hidden by other code (the application hides its hint window itself).
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      TCustomControl::Dispatch(m);
      // ClosePopup clears popped_up_ before it hides the window, so its own hiding does not get in
      // here and the close event is not fired twice.
      if (pos != nullptr && (pos->flags & SWP_HIDEWINDOW) != 0 && popped_up_ && !closing_ &&
          !IsWindowVisible(Handle())) {
        popped_up_ = false;
        Forget();
        InitVisible(false);
        DoClosePopup(pcProgram);
      }
      return;
    }
    case WM_DESTROY:
      if (popped_up_) {
        popped_up_ = false;
        Forget();
      }
      TCustomControl::Dispatch(m);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Keys come here through the keyboard hook; an answer of 1 uses the key up.
      if (m.WParam == VK_ESCAPE) {
        ClosePopup(pcEscape);
        m.Result = 1;
        return;
      }
      WORD key = static_cast<WORD>(m.WParam);
      KeyDown(key, KeyDataToShiftState(m.LParam));
      // A key handler sets the key to 0 to mark it used, and that becomes the answer 1 the hook
      // looks for.
      m.Result = key == 0 ? 1 : 0;
      return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(m.WParam);
      KeyUp(key, KeyDataToShiftState(m.LParam));
      m.Result = key == 0 ? 1 : 0;
      return;
    }
    default: TCustomControl::Dispatch(m); return;
  }
}
