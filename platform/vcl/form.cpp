/*
 * Runs a form from construction to release: creating its window, showing and placing it, modal
 * loops, closing, activation and focus. Visibility changes arrive back as CM_VISIBLECHANGED in
 * Dispatch, which calls ShowWindowNow to fire OnShow or OnHide and move the real window. Closing
 * goes through CloseQuery and then DoClose, whose action decides between hiding, minimising,
 * freeing or staying. Setters store their value first and touch the window only if it exists, so
 * CreateParams, CreateWnd and ShowWindowNow can apply the same fields later. A form with a Parent
 * skips the top-level handling and behaves as a child control.
 */
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/window_role.h"

// Climbs the Parent chain. Without top_form it stops at the nearest form, which may be the control
// itself; with top_form it goes on to the outermost parent. The result is null for a null control
// or when the climb ends at something that is not a form.
TCustomForm* GetParentForm(TControl* control, bool top_form) {
  while (control != nullptr && (top_form || dynamic_cast<TCustomForm*>(control) == nullptr) &&
         control->Parent() != nullptr) {
    control = control->Parent();
  }
  return dynamic_cast<TCustomForm*>(control);
}

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
  // Set before anything else so that a request to show the form during construction is held back
  // by SetVisible until AfterConstruction.
  form_state_ += fsCreating;
  control_style_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  InitVisible(false);
  SetBounds(0, 0, 320, 240);
  SetParentColor(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  CreateCanvas();
  Screen().AddForm(this);
}

TCustomForm::~TCustomForm() { TCustomForm::BeforeDestruction(); }

void TCustomForm::AfterConstruction() {
  TScrollingWinControl::AfterConstruction();
  // fsCreating has to go before SetVisible below, or the request would merely be recorded again.
  // OnCreate runs in between, so its handler finishes before the form first appears.
  form_state_ -= fsCreating;
  DoCreate();
  if (form_state_.Contains(fsVisible)) {
    // Until now fsVisible meant "show when ready"; ShowWindowNow sets it again once the window is
    // really shown.
    form_state_ -= fsVisible;
    SetVisible(true);
  }
}

void TCustomForm::BeforeDestruction() {
  // The destructor calls this again, so the flag keeps OnDestroy and the unregistering to a single
  // run. OnDestroy fires while the form is still known to Application and Screen.
  if (!form_destroyed_) {
    form_destroyed_ = true;
    if (key_stop_.control != nullptr) key_stop_.control->RemoveFreeNotification(this);
    key_stop_ = {};
    Destroying();
    try {
      DoDestroy();
    } catch (...) {
      // A failing OnDestroy must not stop the form from going.
    }
    Application().ControlDestroyed(this);
    Screen().RemoveForm(this);
    active_control_ = nullptr;
    focused_control_ = nullptr;
  }
  TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC dc) {
  // Has to stay alive until Paint returns, because OnPaint draws on the control's canvas and this
  // ties that canvas to dc.
  const TControlCanvasDC paint_dc(*ControlCanvas(), dc);
  Paint();
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (Parent() != nullptr) return;  // a form placed in another control is a child window
  // Assigned, not or-ed: the styles the base class chose for a child window are dropped, which is
  // why WS_DISABLED is added again further down.
  params.Style = WS_CLIPCHILDREN;
  params.ExStyle &= ~static_cast<DWORD>(WS_EX_CONTROLPARENT);
  switch (border_style_) {
    case bsNone: params.Style |= WS_POPUP; break;
    case bsSingle: params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION;
      params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      params.Style |= WS_CAPTION;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_THICKFRAME;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (border_style_ != bsNone) {
    if (border_icons_.Contains(biSystemMenu)) params.Style |= WS_SYSMENU;
    // Only these two borders get the minimise and maximise boxes. For example, bsSingle with
    // biSystemMenu and biMinimize adds WS_SYSMENU and WS_MINIMIZEBOX, while bsDialog with the same
    // icons adds just WS_SYSMENU.
    if (border_style_ == bsSingle || border_style_ == bsSizeable) {
      if (border_icons_.Contains(biMinimize)) params.Style |= WS_MINIMIZEBOX;
      if (border_icons_.Contains(biMaximize)) params.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (form_style_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  if (alpha_blend_) params.ExStyle |= WS_EX_LAYERED;
  // The owner window is picked in order: the one ShowModal chose, then the main form if its window
  // already exists, then ParentWindow().
  params.WndParent = modal_owner_;
  if (params.WndParent == nullptr && Application().MainForm() != nullptr && Application().MainForm() != this &&
      Application().MainForm()->HandleAllocated()) {
    params.WndParent = Application().MainForm()->Handle();
  }
  if (params.WndParent == nullptr) params.WndParent = ParentWindow();
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  // A top-level form with an owner (a dialog, a message box) is its owner's dialog to the desktop.
  if (Parent() == nullptr && GetWindowLongPtr(Handle(), GWLP_HWNDPARENT) != 0) {
    SetWindowRole(Handle(), TWindowRole::Dialog);
  }
  // Windows does not show a layered window until its attributes are set, so this is repeated each
  // time the window is created.
  if (alpha_blend_) SetLayeredWindowAttributes(Handle(), 0, alpha_blend_value_, LWA_ALPHA);
}

// Showing

void TCustomForm::SetVisible(bool visible) {
  if (form_state_.Contains(fsCreating) && visible) {
    form_state_ += fsVisible;
    return;
  }
  TScrollingWinControl::SetVisible(visible);
}

bool TCustomForm::Showing() const {
  if (Parent() != nullptr) return TScrollingWinControl::Showing();
  // Reads WindowHandle() and tests it for null, so a form whose window is not there yet simply
  // counts as not showing.
  return Visible() && WindowHandle() != nullptr && IsWindowVisible(WindowHandle());
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::ShowWindowNow(bool show) {
  if (Parent() != nullptr) {
    UpdateControlState();
    return;
  }
  if (show) {
    HandleNeeded();
    // The position is applied at the first showing only; a form that was moved and hidden comes
    // back where it was left.
    if (!positioned_) {
      ApplyPosition();
      positioned_ = true;
    }
    DoShow();
    // Chosen after OnShow has run, so a window state set by that handler is honoured.
    int command = SW_SHOWNORMAL;
    if (window_state_ == wsMaximized) command = SW_SHOWMAXIMIZED;
    if (window_state_ == wsMinimized) command = SW_SHOWMINIMIZED;
    ShowWindow(Handle(), command);
    form_state_ += fsVisible;
  } else {
    form_state_ -= fsVisible;
    DoHide();
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  }
  NoteLayoutChange();
}

void TCustomForm::ApplyPosition() {
  auto center_on = [this](const TRect& area) {
    // Keeps the size and halves the spare room: a 320 by 240 form on a 1920 by 1080 area at 0,0
    // lands at 800,420. A form larger than the area starts left of or above it.
    SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
  };
  auto screen_area = [this] {
    TCustomForm* active = Screen().ActiveForm();
    if (default_monitor_ == dmActiveForm && active != nullptr && active != this && active->HandleAllocated()) {
      return Screen().MonitorFromWindow(active->Handle()).BoundsRect();
    }
    if (default_monitor_ == dmMainForm && Application().MainForm() != nullptr &&
        Application().MainForm()->HandleAllocated()) {
      return Screen().MonitorFromWindow(Application().MainForm()->Handle()).BoundsRect();
    }
    // Reached for the other monitor settings too, and when the wanted form is missing or has no
    // window.
    return Screen().Monitors(0).BoundsRect();
  };
  switch (position_) {
    case poScreenCenter: center_on(screen_area()); break;
    case poDesktopCenter: center_on(Screen().DesktopRect()); break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* over = nullptr;
      if (position_ == poOwnerFormCenter) over = dynamic_cast<TCustomForm*>(Owner());
      // An owner that is not a form gives null here and falls back to the main form. If that is
      // this form itself or is not visible, the screen is used instead.
      if (over == nullptr) over = Application().MainForm();
      if (over != nullptr && over != this && over->Visible()) {
        center_on(over->BoundsRect());
      } else {
        center_on(screen_area());
      }
      break;
    }
    default: break;
  }
}

// Blocks in its own message loop until modal_result_ is set and closing is agreed, then returns
// that result. The form must be hidden, enabled, parentless and not already modal.
TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || form_state_.Contains(fsModal) || Parent() != nullptr) {
    throw EInvalidOperation("Cannot make a visible window modal");
  }
  // Lets the window holding the mouse end its drag or menu properly before the capture is taken
  // away.
  if (GetCapture() != nullptr) SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  Application().CancelHint();
  form_state_ += fsModal;
  const HWND active_window = GetActiveWindow();
  // The dialog is owned by the window that was active, so it stays above it.
  HWND owner = FindControl(active_window) != nullptr ? active_window : nullptr;
  if (owner == nullptr && Application().MainForm() != nullptr && Application().MainForm() != this &&
      Application().MainForm()->HandleAllocated()) {
    owner = Application().MainForm()->Handle();
  }
  if (HandleAllocated() && owner == Handle()) owner = nullptr;
  modal_owner_ = owner;
  // A window that already exists gets its owner here; one still to be created picks up
  // modal_owner_ in CreateParams.
  if (HandleAllocated()) SetWindowLongPtr(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  // Holds only the windows this call disabled. When dialog B opens over dialog A, the main form is
  // already disabled and is not listed, so closing B enables A and leaves the main form blocked.
  std::vector<HWND> disabled;
  for (TCustomForm* form : Screen().FormList()) {
    if (form == this || !form->HandleAllocated() || form->Parent() != nullptr) continue;
    const HWND hwnd = form->Handle();
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
      EnableWindow(hwnd, false);
      disabled.push_back(hwnd);
    }
  }
  // The windows below take no pointer while the dialog is up: what the pointer lit up there (the
  // button that opened it) goes back to its plain look.
  Application().SetMouseControl(nullptr);
  Application().ModalStarted();
  // Cleared before Show, so a result set in OnShow is kept and ends the loop after its first
  // message.
  modal_result_ = mrNone;
  auto finish = [&] {
    // Enabling comes before SetActiveWindow. Forms may have been destroyed while the dialog ran,
    // so each handle is checked first.
    for (HWND hwnd : disabled) {
      if (IsWindow(hwnd)) EnableWindow(hwnd, true);
    }
    Application().ModalFinished();
    form_state_ -= fsModal;
    modal_owner_ = nullptr;
    if (active_window != nullptr && IsWindow(active_window) && IsWindowVisible(active_window)) {
      SetActiveWindow(active_window);
    }
  };
  TModalResult result = mrNone;
  try {
    Show();
    ShowFirstKeyStop();
    // CloseModal may put modal_result_ back to mrNone, and then the loop goes on: an mrOk refused
    // by OnCloseQuery leaves the dialog open. Termination gives mrCancel without asking.
    do {
      Application().HandleMessage();
      if (Application().Terminated()) {
        modal_result_ = mrCancel;
      } else if (modal_result_ != mrNone) {
        CloseModal();
      }
    } while (modal_result_ == mrNone);
    // Copied before Hide, since OnHide could change the field.
    result = modal_result_;
    if (Visible()) Hide();
  } catch (...) {
    // A second failure while hiding is swallowed so that finish still runs and the first exception
    // is the one passed on.
    try {
      if (Visible()) Hide();
    } catch (...) {
    }
    finish();
    throw;
  }
  finish();
  return result;
}

// Asks whether the pending modal result may stand. caNone cancels it; the other actions keep it,
// and ShowModal does the hiding. caFree also posts the release.
void TCustomForm::CloseModal() {
  TCloseAction action = caHide;
  if (CloseQuery()) {
    DoClose(action);
  } else {
    action = caNone;
  }
  if (action == caNone) {
    modal_result_ = mrNone;
  } else if (action == caFree) {
    Release();
  }
}

bool TCustomForm::CloseQuery() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  return can_close;
}

void TCustomForm::Close() {
  // A modal form only records mrCancel here; the loop in ShowModal then asks CloseQuery through
  // CloseModal, so the question is put once.
  if (form_state_.Contains(fsModal)) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // For the main form any action but caNone ends the application, even caHide or caMinimize.
  if (Application().MainForm() == this) {
    Application().Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

// Posted rather than freed at once, so an event handler of the form can call it and still return
// into a living object.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

// Looks

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border is read in CreateParams, so the window has to be made anew.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == border_icons_) return;
  border_icons_ = icons;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == form_style_) return;
  form_style_ = style;
  if (HandleAllocated()) {
    SetWindowPos(Handle(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TCustomForm::SetWindowState(TWindowState state) {
  if (state == window_state_) return;
  // On a hidden form the state is just stored, and ShowWindowNow turns it into the show command
  // later.
  window_state_ = state;
  if (HandleAllocated() && Visible()) {
    ShowWindow(Handle(), state == wsMaximized ? SW_MAXIMIZE : (state == wsMinimized ? SW_MINIMIZE : SW_RESTORE));
  }
}

void TCustomForm::SetAlphaBlend(bool on) {
  if (on == alpha_blend_) return;
  alpha_blend_ = on;
  if (!HandleAllocated()) return;
  LONG_PTR ex = GetWindowLongPtr(Handle(), GWL_EXSTYLE);
  ex = on ? (ex | WS_EX_LAYERED) : (ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  SetWindowLongPtr(Handle(), GWL_EXSTYLE, ex);
  if (on) SetLayeredWindowAttributes(Handle(), 0, alpha_blend_value_, LWA_ALPHA);
}

void TCustomForm::SetAlphaBlendValue(BYTE value) {
  if (value == alpha_blend_value_) return;
  alpha_blend_value_ = value;
  if (alpha_blend_ && HandleAllocated()) SetLayeredWindowAttributes(Handle(), 0, value, LWA_ALPHA);
}

// Focus

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == active_control_) return;
  // While loading, the control may not be able to take focus yet, so it is stored unchecked;
  // HandleActivate tests CanFocus when the form becomes active.
  if (control != nullptr && !ComponentState().Contains(csLoading) && !control->CanFocus()) {
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  active_control_ = control;
  if (active_ && control != nullptr && !ComponentState().Contains(csLoading)) ::SetFocus(control->Handle());
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (control == nullptr) return;
  if (!control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  active_control_ = control;
  // Needs only a visible window, not an active form as SetActiveControl does, and repeats the call
  // even for the control already stored.
  if (HandleAllocated() && IsWindowVisible(Handle())) ::SetFocus(control->Handle());
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (active_control_ != nullptr && active_control_->CanFocus()) {
    ::SetFocus(active_control_->Handle());
  } else {
    ::SetFocus(Handle());
  }
}

// Records the new focus and sends the exit and enter messages. Moving from edit A in panel P to
// edit B in panel Q sends CM_EXIT to A and P, then CM_ENTER to Q and B. If both edits sit in P, P
// gets neither.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (control == nullptr || control->ComponentState().Contains(csDestroying)) return false;
  TWinControl* old = focused_control_;
  focused_control_ = control;
  if (control != this) SetKeyStop({});
  if (old != control) {
    InvalidateFocusMark(old);
    InvalidateFocusMark(control);
  }
  // When the form itself takes focus the last control is kept, so activation can return to it.
  if (control != this) active_control_ = control;
  Screen().SetActiveForm(this);
  Screen().SetActiveControl(control);
  // Screen has been told by now, which matters when the form regains focus on the same control; no
  // exit or enter is due.
  if (old == control) return true;
  if (old != nullptr && ContainsControl(old)) {
    for (TWinControl* c = old; c != nullptr && c != this && !c->ContainsControl(control); c = c->Parent()) {
      c->Perform(CM_EXIT, 0, 0);
    }
  }
  // Collected from the inside out and played in reverse, so containers are entered before what
  // they hold.
  std::vector<TWinControl*> chain;
  for (TWinControl* c = control; c != nullptr && c != this; c = c->Parent()) {
    if (old != nullptr && c->ContainsControl(old)) break;
    chain.push_back(c);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Perform(CM_ENTER, 0, 0);
  for (TWinControl* c = control->Parent(); c != nullptr && c != this; c = c->Parent()) {
    if (auto* scroller = dynamic_cast<TScrollingWinControl*>(c)) scroller->AutoScrollInView(control);
  }
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  return true;
}

void TCustomForm::HandleActivate(bool active) {
  active_ = active;
  if (active) {
    form_state_ += fsActivated;
    Screen().SetActiveForm(this);
    Perform(CM_ACTIVATE, 0, 0);
    // Read after CM_ACTIVATE, so an OnActivate handler can still change which control gets the
    // focus.
    TWinControl* target = active_control_;
    if (target != nullptr && target->CanFocus()) {
      ::SetFocus(target->Handle());
    } else if (HandleAllocated()) {
      ::SetFocus(Handle());
    }
  } else {
    Perform(CM_DEACTIVATE, 0, 0);
  }
  if (focus_marks_shown_) InvalidateFocusMark(KeyboardControl());
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TScrollingWinControl::Notification(component, operation);
  // The control is being destroyed, so the pointer to it must be dropped.
  if (operation == opRemove && component == key_stop_.control) key_stop_ = {};
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ACTIVATE:
      if (LOWORD(m.WParam) == WA_INACTIVE) TPopupWindow::CloseOwnedBy(this);
      // A minimised form is treated as inactive even when Windows activates it. The default
      // handling, which would set the focus itself, is skipped because HandleActivate does that.
      HandleActivate(LOWORD(m.WParam) != WA_INACTIVE && !IsIconic(Handle()));
      m.Result = 0;
      return;
    case WM_ACTIVATEAPP:
      Application().DoActivate(m.WParam != 0);
      DefaultHandler(m);
      return;
    case CM_ACTIVATE: Activate(); return;
    case CM_DEACTIVATE: Deactivate(); return;
    case WM_CLOSE: Close(); return;
    case WM_SETFOCUS:
      DefaultHandler(m);
      // Focus given to the bare form is passed on to its active control; the test against this
      // keeps the form from refocusing itself.
      if (active_control_ != nullptr && active_control_ != this && active_control_->CanFocus()) {
        ::SetFocus(active_control_->Handle());
      }
      return;
    case WM_SIZE:
      TScrollingWinControl::Dispatch(m);
      // Keeps window_state_ in step when the user resizes with the title bar buttons, so a later
      // showing uses the same state.
      if (m.WParam == SIZE_MAXIMIZED) window_state_ = wsMaximized;
      if (m.WParam == SIZE_MINIMIZED) window_state_ = wsMinimized;
      if (m.WParam == SIZE_RESTORED) window_state_ = wsNormal;
      return;
    case CM_VISIBLECHANGED:
      ShowWindowNow(Visible());
      NotifyShowingChanged();
      return;
    // The object is gone after Free, so nothing may touch it before returning.
    case CM_RELEASE: Free(); return;
    case CM_DIALOGKEY:
      // GetKeyState is negative while a key is down: plain Tab passes true for forward, Shift+Tab
      // passes false, and Ctrl+Tab is left to the code below.
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        SelectNextStop(GetKeyState(VK_SHIFT) >= 0);
        m.Result = 1;
        return;
      }
      if (KeyDataToShiftState(m.LParam).Empty() && KeyStopKey(static_cast<WORD>(m.WParam))) {
        m.Result = 1;
        return;
      }
      TScrollingWinControl::Dispatch(m);
      return;
    case CM_DIALOGCHAR:
      if (m.WParam == U' ' && KeyStopKey(VK_SPACE)) {
        m.Result = 1;
        return;
      }
      TScrollingWinControl::Dispatch(m);
      return;
    default: TScrollingWinControl::Dispatch(m); return;
  }
}
