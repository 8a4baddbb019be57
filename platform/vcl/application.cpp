/*
 * Runs the program's message loop and keeps what its windows share: the main form, the control
 * under the mouse, the active state and the handling of uncaught exceptions. Run repeats
 * HandleMessage, which takes one message through ProcessMessage or, when there was nothing to do,
 * goes to Idle, where the thread may wait. Standard exceptions from message and idle handlers are
 * caught there and passed to HandleException, which offers them to the registered handlers before
 * a dialog appears. TApplicationEvents objects add themselves to the shared list when built and
 * leave it when destroyed.
 */
#include <algorithm>
#include <cstdio>

#include "platform/gfx/draw_text.h"
#include "platform/vcl/component_dump.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"

namespace {

constexpr const char* kApplicationWindowClass = "TApplication";

// The window the default exception display shows: the message and an OK button; Enter, Esc,
// Space or a click on OK closes it.
class TExceptionDialog final : public TForm {
 public:
  TExceptionDialog(TComponent* owner, const std::string& title, const std::string& message)
      : TForm(owner), message_(message) {
    SetCaption(title);
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetKeyPreview(true);
    // DT_CALCRECT draws nothing: it wraps the message at 360 pixels and writes the size needed
    // into text. Paint has to wrap and treat "&" the same way, or the text would not fit its
    // rectangle.
    TRect text{0, 0, 360, 0};
    TDCHandle dc(CreateInfoDC());
    SelectObject(dc.get(), Font()->Handle());
    DrawText(dc.get(), message_, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // A text of 300 by 40 ends at 56, so the button lies at 126, 72 and the client area becomes
    // 332 by 110. The minimum width of 200 leaves room for the button under a short text.
    text_rect_ = Bounds(16, 16, std::max(text.Width(), 200), text.Height());
    ok_rect_ = Bounds(16 + text_rect_.Width() / 2 - 40, text_rect_.Bottom + 16, 80, 26);
    SetClientSize(text_rect_.Width() + 32, ok_rect_.Bottom + 12);
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
      if (key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE) SetModalResult(mrOk);
    };
    // The button is only painted, not a control, so the click is tested against its rectangle
    // here.
    OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
      if (button == mbLeft && ok_rect_.Contains({x, y})) SetModalResult(mrOk);
    };
  }

 protected:
  void Paint() override {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    canvas->Brush()->SetStyle(bsClear);
    // TextRect gets copies, so message_ and text_rect_ stay as measured for the next paint.
    TRect r = text_rect_;
    std::string text = message_;
    canvas->TextRect(r, text, {tfWordBreak, tfNoPrefix});
    canvas->Brush()->SetColor(clBtnFace);
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->Rectangle(ok_rect_);
    r = ok_rect_;
    std::string ok = "OK";
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(r, ok, {tfCenter, tfVerticalCenter, tfSingleLine});
  }

 private:
  std::string message_;
  TRect text_rect_;
  TRect ok_rect_;
};

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

// Creates the window on first use and again when the earlier one no longer exists. The class
// outlives the window, hence the check before registering it.
HWND TApplication::Handle() {
  if (handle_ != nullptr && IsWindow(handle_)) return handle_;
  WNDCLASS existing;
  if (!GetClassInfo(kApplicationWindowClass, &existing)) {
    WNDCLASS window_class;
    window_class.lpszClassName = kApplicationWindowClass;
    RegisterClass(window_class);
  }
  handle_ = CreateWindowEx(WS_EX_TOOLWINDOW, kApplicationWindowClass, title_, WS_POPUP, 0, 0, 0, 0, nullptr);
  return handle_;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == main_form_) main_form_ = nullptr;
}

// Forgets the raw pointers to a control that goes away; otherwise the next mouse change would send
// CM_MOUSELEAVE to a destroyed object. A hint that belongs to it is taken down along with its
// timer.
void TApplication::ControlDestroyed(TControl* control) {
  if (mouse_control_ == control) mouse_control_ = nullptr;
  if (hint_control_ == control) {
    hint_control_ = nullptr;
    hint_active_ = false;
    StopHintTimer();
    HideHint();
  }
  if (main_form_ == control) main_form_ = nullptr;
}

void TApplication::SetMouseControl(TControl* control) {
  if (control == mouse_control_) return;
  TControl* old = mouse_control_;
  // Set before the leave message goes out, so that a handler which calls back in here finds the
  // new state.
  mouse_control_ = control;
  if (old != nullptr) old->Perform(CM_MOUSELEAVE, 0, 0);
  // The leave handler may have moved the mouse control on or destroyed this one, which clears
  // mouse_control_; the second test then skips the enter message.
  if (control != nullptr && mouse_control_ == control) control->Perform(CM_MOUSEENTER, 0, 0);
  if (control == nullptr) CancelHint();
}

// The loop

void TApplication::Run() {
  if (main_form_ != nullptr && !main_form_->Visible()) main_form_->Show();
  while (!terminated_) HandleMessage();
}

// Only asks for the end: terminated_ is set when ProcessMessage takes the WM_QUIT, so code after
// this call still runs.
void TApplication::Terminate() { PostQuitMessage(0); }

// Handles what is waiting and returns when nothing is left. It does not go through Idle, so it
// does not wait for new messages.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  // Calls queued for the main thread run inside the message loop; when some ran, the caller
  // (a modal loop) looks at what they changed before anything waits.
  const std::uint64_t calls = MainThreadCallsRun();
  if (!ProcessMessage(msg) && MainThreadCallsRun() == calls) Idle(msg);
}

bool TApplication::ProcessMessage(MSG& msg) {
  bool got = false;
  try {
    got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  } catch (const std::exception&) {
    // A call queued for the main thread raised.
    HandleException(this);
    // True although msg holds no message: work was done, so HandleMessage must not go idle.
    return true;
  }
  if (!got) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  bool handled = false;
  try {
    if (OnMessage) OnMessage(msg, handled);
    // The copy keeps this iteration valid when a handler registers another events object, which is
    // then first asked about the next message. Once a handler sets handled, the later ones are
    // skipped and the message is not dispatched.
    for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_)) {
      if (!handled && events->OnMessage) events->OnMessage(msg, handled);
    }
    if (!handled) {
      IsHintMsg(msg);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  } catch (const std::exception&) {
    HandleException(this);
  }
  return true;
}

void TApplication::Idle(const MSG&) {
  FreeDeviceContexts();
  // All idle handlers share this flag. One that sets it to false keeps the loop turning without a
  // wait, unless a later one sets it back.
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
    for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_)) {
      if (events->OnIdle) events->OnIdle(this, done);
    }
  } catch (const std::exception&) {
    HandleException(this);
  }
  WriteComponentDumpWhenAsked();
  // Blocks until there is something new, so an idle program uses no processor time.
  if (done) WaitMessage();
}

bool TApplication::IsKeyMsg(MSG&) { return false; }

void TApplication::DoActivate(bool active) {
  // Repeated reports of the same state stop here, so the handlers run once for each change.
  if (active == active_) return;
  active_ = active;
  if (!active) CancelHint();
  TNotifyEvent& own = active ? OnActivate : OnDeactivate;
  if (own) own(this);
  for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_)) {
    TNotifyEvent& handler = active ? events->OnActivate : events->OnDeactivate;
    if (handler) handler(this);
  }
}

void TApplication::Minimize() {
  // The window is touched only if it exists already; the event below fires either way.
  if (main_form_ != nullptr && main_form_->HandleAllocated()) ShowWindow(main_form_->Handle(), SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  if (main_form_ != nullptr && main_form_->HandleAllocated()) ShowWindow(main_form_->Handle(), SW_RESTORE);
  if (OnRestore) OnRestore(this);
}

void TApplication::BringToFront() {
  if (main_form_ != nullptr && main_form_->HandleAllocated()) SetForegroundWindow(main_form_->Handle());
}

// Exceptions

void TApplication::HandleException(TObject* sender) {
  // Works only while an exception is being handled, as in a catch block; elsewhere there is no
  // current exception and the call does nothing. Rethrowing it here sorts it by type, and EAbort
  // has to be tested before the general clause to stay silent.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    // Silent by design.
  } catch (const std::exception& error) {
    if (OnException) {
      OnException(sender, error);
      return;
    }
    // Only the first object with a handler gets the exception, in the order of registration; the
    // dialog is left for when there is none.
    for (TApplicationEvents* events : events_) {
      if (events->OnException) {
        events->OnException(sender, error);
        return;
      }
    }
    ShowException(error);
  } catch (...) {
  }
}

void TApplication::ShowException(const std::exception& error) {
  // Written before the check below, so an error that arrives while the dialog is open still leaves
  // a trace.
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), error.what());
  if (showing_exception_) return;  // one error window at a time
  showing_exception_ = true;
  try {
    TComponentPtr<TExceptionDialog> dialog = MakeOwned<TExceptionDialog>(title_, error.what());
    dialog->ShowModal();
  } catch (...) {
    // If the flag stayed set after a failed dialog, no later error would get a window.
    showing_exception_ = false;
    throw;
  }
  showing_exception_ = false;
}

// Application events

void TApplication::AddApplicationEvents(TApplicationEvents* events) { events_.push_back(events); }
void TApplication::RemoveApplicationEvents(TApplicationEvents* events) { std::erase(events_, events); }

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
  Application().AddApplicationEvents(this);
}

// The list holds plain pointers, so the object has to leave it before its memory goes.
TApplicationEvents::~TApplicationEvents() { Application().RemoveApplicationEvents(this); }
