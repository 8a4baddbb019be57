// Hints: the hint window, custom hints and the application's hint machinery (a control's hint
// shows after the mouse has rested on it for HintPause, hides after HintHidePause or at the next
// key, click or wheel turn, and follows the mouse from control to control after
// HintShortPause).
#include <algorithm>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/timers.h"

// Returned by reference, so a caller can put another class here. ActivateHint copies it into each
// THintInfo, where a handler may still choose a different class for that one hint.
THintWindowClass& HintWindowClass() {
  static THintWindowClass window_class = THintWindowClass::Of<THintWindow>();
  return window_class;
}

// THintWindow

THintWindow::THintWindow(TComponent* owner) : TPopupWindow(owner) {
  // The parent's colour and font are switched off so that the hint keeps its own. ActivateHint
  // later sets the colour again from THintInfo, and painting and measuring read
  // Screen().HintFont() directly.
  SetParentColor(false);
  SetColor(clInfoBk);
  SetParentFont(false);
  Font()->Assign(Screen().HintFont());
}

void THintWindow::CreateParams(TCreateParams& params) {
  TPopupWindow::CreateParams(params);
  // The style is replaced, not extended, so none of the base class's style bits survive; the class
  // style below only gains the shadow.
  params.Style = WS_POPUP | WS_BORDER;
  params.WindowClass.style |= CS_DROPSHADOW;
}

// DT_CALCRECT measures without drawing: max_width is where lines wrap, and the rectangle comes
// back fitted to the text. A text measuring 100 by 13 gives 106 by 15. The result starts at 0, 0;
// the caller moves it into place.
TRect THintWindow::CalcHintRect(int max_width, const std::string& hint, void*) {
  TRect r{0, 0, max_width, 0};
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), Screen().HintFont()->Handle());
  DrawText(dc.get(), hint, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect rect, const std::string& hint) {
  SetCaption(hint);
  PopupIn(rect);  // kept on the monitor the hint starts on
}

void THintWindow::ActivateHintData(TRect rect, const std::string& hint, void*) { ActivateHint(rect, hint); }

// WM_MOUSEMOVE is left out on purpose of the range test (m > WM_MOUSEMOVE): moves inside a control
// must not end its hint, and DefaultHintMouseMessage decides about them.
bool THintWindow::IsHintMsg(const MSG& msg) {
  const UINT m = msg.message;
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == CM_ACTIVATE || m == CM_DEACTIVATE || m == CM_APPKEYDOWN ||
         m == CM_APPSYSCOMMAND || m == WM_COMMAND || (m > WM_MOUSEMOVE && m <= WM_MOUSELAST) || m == WM_NCMOUSEMOVE;
}

void THintWindow::Paint() {
  if (custom_hint_ != nullptr) {
    custom_hint_->PaintHint(this);
    return;
  }
  TCanvas* canvas = Canvas();
  TRect r = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(r);
  canvas->SetFont(Screen().HintFont());
  canvas->Brush()->SetStyle(bsClear);
  r.Left += 2;
  r.Top += 2;
  std::string text = Caption();
  canvas->TextRect(r, text, {tfLeft, tfNoPrefix, tfWordBreak});
}

void THintWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // HTTRANSPARENT passes the mouse on to the window beneath, so a hint under the cursor does not
    // take the mouse from the control it describes.
    case WM_NCHITTEST: m.Result = HTTRANSPARENT; return;
    case CM_TEXTCHANGED: Invalidate(); return;
    default: TPopupWindow::Dispatch(m); return;
  }
}

// TCustomHint

void TCustomHint::ShowHint(TControl* control) {
  if (control == nullptr) return;
  Application().SetHintControl(control);
  ShowHint(control->ClientToScreen({control->Width() / 2, control->Height()}));
}

void TCustomHint::ShowHint(TPoint point) { Application().ActivateHint(point); }

void TCustomHint::HideHint() { Application().CancelHint(); }

// Draws a title in bold with the description under it, or just one text when there is no title.
// The window's caption stands in for whichever of the two texts is used but empty.
void TCustomHint::PaintHint(THintWindow* window) {
  TCanvas* canvas = window->Canvas();
  TRect r = window->ClientRect();
  canvas->Brush()->SetColor(window->Color());
  canvas->FillRect(r);
  canvas->SetFont(Screen().HintFont());
  canvas->Brush()->SetStyle(bsClear);
  InflateRect(r, -2, -2);
  std::string text = title_.empty() ? window->Caption() : title_;
  if (!title_.empty()) {
    canvas->Font()->SetStyle({fsBold});
    TRect title_rect = r;
    // The first call only measures, fitting title_rect to the wrapped title; the second draws in
    // it. The body then starts 2 below: a title from 2 to 15 puts it at 17.
    canvas->TextRect(title_rect, text, {tfCalcRect, tfWordBreak, tfNoPrefix});
    canvas->TextRect(title_rect, text, {tfWordBreak, tfNoPrefix});
    canvas->Font()->SetStyle({});
    r.Top = title_rect.Bottom + 2;
    text = description_.empty() ? window->Caption() : description_;
  }
  canvas->TextRect(r, text, {tfWordBreak, tfNoPrefix});
}

// Called by ActivateHint once the window has been given CalcHintRect's size; the base class leaves
// that size alone.
void TCustomHint::SetHintSize(THintWindow*) {}

// The application's hints

void TApplication::SetShowHint(bool on) {
  if (on == show_hint_) return;
  show_hint_ = on;
  if (!on) {
    // The hint is cancelled while its window still exists, since HideHint needs the window to hide
    // it.
    CancelHint();
    hint_window_.reset();
  }
}

void TApplication::SetHintWindow(TComponentPtr<THintWindow> window) { hint_window_ = std::move(window); }

// The previous procedure goes back to the caller, who can restore it later. While one is set,
// DefaultHintMouseMessage is not run by HintMouseMessage.
TApplication::THintMouseMessageProc TApplication::SetHintMouseMessageProc(THintMouseMessageProc proc) {
  THintMouseMessageProc old = std::move(hint_mouse_message_proc_);
  hint_mouse_message_proc_ = std::move(proc);
  return old;
}

void TApplication::HintMouseMessage(TControl* control, TMessage& message) {
  if (hint_mouse_message_proc_) {
    hint_mouse_message_proc_(*this, control, message);
  } else {
    DefaultHintMouseMessage(control, message);
  }
}

void TApplication::DefaultHintMouseMessage(TControl* control, TMessage& message) {
  if (!show_hint_ || control == nullptr) return;
  const TPoint screen = control->ClientToScreen(message.Pos());
  // The hint belongs to the nearest control, from the one under the mouse upwards through its
  // parents, that shows hints.
  TControl* hint = FindDragTarget(screen, true);
  while (hint != nullptr && !hint->ShowHint()) hint = hint->Parent();
  if (hint == nullptr) {
    CancelHint();
    return;
  }
  // Still inside the rectangle of the hint last handled for this control: nothing restarts, so a
  // hint that timed out does not come back while the mouse stays there.
  if (hint == hint_control_ && hint_cursor_rect_.Contains(screen)) return;
  const bool was_active = hint_active_;
  int pause = was_active ? hint_short_pause_ : hint_pause_;
  // The control may change the pause through the pointer; wParam tells it whether a hint was
  // already active.
  hint->Perform(CM_HINTSHOWPAUSE, was_active ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  CancelHint();
  // CancelHint has just cleared this flag. It is put back so that moving on before the next hint
  // shows still counts as going from hint to hint and gets the short pause.
  hint_active_ = was_active;
  hint_control_ = hint;
  if (was_active && pause == 0) {
    ActivateHint(screen);
  } else {
    StartHintTimer(pause, tmShow);
  }
}

void TApplication::ActivateHint(TPoint cursor_pos) {
  StopHintTimer();
  if (hint_control_ == nullptr || !show_hint_) return;
  if (TPopupWindow::InputHeldAwayFrom(hint_control_)) {
    CancelHint();
    return;
  }
  // The control is looked up again because the timer may fire after the mouse has left it; a hint
  // is shown only if the search still ends at hint_control_.
  TControl* under = FindDragTarget(cursor_pos, true);
  while (under != nullptr && !under->ShowHint()) under = under->Parent();
  if (under != hint_control_) {
    CancelHint();
    return;
  }
  THintInfo info;
  info.HintControl = hint_control_;
  info.HintWindowClass = HintWindowClass();
  // The hint starts 20 below the cursor position: a cursor at 100, 200 puts it at 100, 220 unless
  // a handler moves it.
  info.HintPos = {cursor_pos.X, cursor_pos.Y + 20};
  info.HintMaxWidth = Screen().Width();
  info.HintColor = hint_color_;
  info.CursorRect = hint_control_->ClientRect();
  info.CursorPos = hint_control_->ScreenToClient(cursor_pos);
  info.HideTimeout = hint_hide_pause_;
  info.HintStr = GetShortHint(hint_control_->Hint());
  // A zero result lets the hint show. The control, then the application, then each events
  // component may edit info or refuse; after a refusal the later handlers are not called.
  bool can_show = hint_control_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (can_show && OnShowHint) OnShowHint(info.HintStr, can_show, info);
  // The loop runs over a copy, so a handler may change events_ meanwhile.
  for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_)) {
    if (can_show && events->OnShowHint) events->OnShowHint(info.HintStr, can_show, info);
  }
  if (hint_control_ == nullptr) return;  // a handler cancelled it
  const TPoint origin = hint_control_->ClientToScreen({0, 0});
  hint_cursor_rect_ = info.CursorRect;
  // CursorRect is in the control's client coordinates, while mouse moves are compared in screen
  // coordinates.
  OffsetRect(hint_cursor_rect_, origin.X, origin.Y);
  hint_active_ = can_show && !info.HintStr.empty();
  if (!hint_active_) {
    // With nothing to show, the control stays the current one, and a positive ReshowTimeout asks
    // it again later.
    if (info.ReshowTimeout > 0) StartHintTimer(info.ReshowTimeout, tmShow);
    return;
  }
  const THintWindow* current = hint_window_.get();
  // The window is kept between hints and made anew only when the wanted class differs from its
  // actual type.
  if (current == nullptr || std::type_index(typeid(*current)) != info.HintWindowClass.type) {
    hint_window_.reset();
    hint_window_ = info.HintWindowClass.factory();
  }
  hint_window_->SetColor(info.HintColor);
  hint_window_->SetWindowCustomHint(hint_control_->GetCustomHint());
  TRect rect = hint_window_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(rect, info.HintPos.X, info.HintPos.Y);
  hint_window_->ActivateHintData(rect, info.HintStr, info.HintData);
  if (TCustomHint* custom = hint_window_->WindowCustomHint()) custom->SetHintSize(hint_window_.get());
  // A timeout of zero or less leaves the hint up until something cancels it.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, tmHide);
}

// Hides the window but keeps hint_control_ and hint_active_, which is what separates a hint that
// timed out from one that CancelHint ended.
void TApplication::HideHint() {
  if (!hint_window_ || !hint_window_->HandleAllocated()) return;
  const HWND hwnd = hint_window_->Handle();
  if (IsWindowVisible(hwnd) && hint_window_->ShouldHideHint()) ShowWindow(hwnd, SW_HIDE);
}

void TApplication::CancelHint() {
  if (hint_control_ != nullptr) {
    HideHint();
    hint_control_ = nullptr;
  }
  hint_active_ = false;
  StopHintTimer();
}

void TApplication::StartHintTimer(int milliseconds, THintTimerMode mode) {
  StopHintTimer();
  hint_timer_mode_ = mode;
  // Show and hide share one timer, so starting either stops the other. Shorter pauses are raised
  // to USER_TIMER_MINIMUM: 0 becomes 10 ms.
  const UINT elapse = static_cast<UINT>(std::max<int>(milliseconds, static_cast<int>(USER_TIMER_MINIMUM)));
  hint_timer_ = SetTimer(nullptr, 0, elapse, [](HWND, UINT, UINT_PTR, DWORD) { Application().HintTimerTick(); });
}

void TApplication::StopHintTimer() {
  if (hint_timer_ != 0) KillTimer(nullptr, hint_timer_);
  hint_timer_ = 0;
}

void TApplication::HintTimerTick() {
  // SetTimer repeats until killed; stopping first makes each start fire once.
  StopHintTimer();
  if (hint_timer_mode_ == tmHide) {
    HideHint();
    return;
  }
  TPoint p;
  GetCursorPos(&p);
  ActivateHint(p);
}

bool TApplication::IsHintMsg(const MSG& msg) {
  if (hint_window_ && hint_active_ && hint_window_->IsHintMsg(msg)) CancelHint();
  // The answer is false even when the hint was cancelled, so the message still goes on to its
  // normal handling.
  return false;
}
