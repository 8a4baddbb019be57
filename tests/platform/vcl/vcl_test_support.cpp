/*
 * Puts each test on a freshly reset window system with a virtual clock, and clears the shared
 * application state again afterwards. The input helpers turn control points into screen points,
 * inject the event and then pump, so its handlers have run by the time they return. Time moves for
 * timers only through Advance, while PumpUntil measures its limit in real time. PixelAt reads what
 * has already been painted and does not pump.
 */
#include "tests/platform/vcl/vcl_test_support.h"

#include <chrono>

#include "platform/base/main_queue.h"
#include "platform/gfx/text_face.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "tests/support/hang_limit.h"

void VclTest::SetUp() {
  ResetWindowSystem();
  clock_ = std::make_shared<TVirtualClock>();
  SetClock(clock_);
  Application().ResetTerminated();
  Application().SetShowHint(true);
}

void VclTest::TearDown() {
  // Forms a test left behind go before the window system is reset (their handlers may refer to
  // what the test has already left).
  for (TCustomForm* form : Screen().FormList()) {
    // Every form loses its handlers before the first one is freed, so freeing one form cannot call
    // a handler of another.
    form->OnActivate = nullptr;
    form->OnDeactivate = nullptr;
    form->OnShow = nullptr;
    form->OnHide = nullptr;
    form->OnClose = nullptr;
    form->OnCloseQuery = nullptr;
    form->OnDestroy = nullptr;
    form->OnPaint = nullptr;
  }
  while (Screen().FormCount() > 0) Screen().Forms(Screen().FormCount() - 1)->Free();
  Application().SetMainForm(nullptr);
  Application().CancelHint();
  Application().SetHintWindow(nullptr);
  Application().SetMouseControl(nullptr);
  Application().OnException = nullptr;
  Application().OnMessage = nullptr;
  Application().OnShowHint = nullptr;
  Application().OnActivate = nullptr;
  Application().OnDeactivate = nullptr;
  Application().OnIdle = nullptr;
  // Messages still waiting are handled here, after the application's handlers are cleared, so they
  // cannot call into the finished test.
  Application().ProcessMessages();
  // This follows the pump so that a termination flagged by those last messages does not carry
  // over.
  Application().ResetTerminated();
  ResetWindowSystem();
  SetClock(nullptr);
}

void VclTest::PumpUntil(const std::function<bool()>& done) {
  // However long a busy machine takes: only a hang makes it give up.
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  // The condition is tested before any waiting and may be called many times, so it must be cheap
  // and repeatable.
  while (!done() && std::chrono::steady_clock::now() < hung) {
    WaitAndPumpMainThreadQueue(10);
    Pump();
  }
  // The condition is tested once more, so a state reached in the last round still passes. A failed
  // ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(done()) << "waited " << kHungAfter.count() << " minutes for a state that never came";
}

void VclTest::Advance(std::uint64_t ms) {
  clock_->Advance(ms);
  Pump();
}

void VclTest::MoveTo(TControl* control, int x, int y) {
  InjectMouseMove(control->ClientToScreen({x, y}));
  Pump();
}

void VclTest::Press(TControl* control, int x, int y, TInputButton button) {
  const TPoint p = control->ClientToScreen({x, y});
  InjectMouseMove(p);
  InjectMouseButton(button, true, p);
  Pump();
}

void VclTest::Release(TControl* control, int x, int y, TInputButton button) {
  // The point is worked out afresh, so the release follows a control that its press has moved.
  InjectMouseButton(button, false, control->ClientToScreen({x, y}));
  Pump();
}

void VclTest::Click(TControl* control, int x, int y, TInputButton button) {
  // The press is fully handled before the release is sent, so the control must survive its own
  // press handlers.
  Press(control, x, y, button);
  Release(control, x, y, button);
}

void VclTest::KeyDown(UINT key, const std::string& text) {
  InjectKey(key, true, text);
  Pump();
}

void VclTest::KeyUp(UINT key) {
  InjectKey(key, false);
  Pump();
}

void VclTest::Key(UINT key, const std::string& text) {
  KeyDown(key, text);
  KeyUp(key);
}

void VclTest::Type(const std::string& text) {
  for (char c : text) {
    // Virtual key codes of letters are those of the capitals: 'b' gives 66, while a digit such as
    // '5' keeps its own code, 53. The text still carries the character as typed.
    const UINT key = (c >= 'a' && c <= 'z') ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c);
    Key(key, std::string(1, c));
  }
}

COLORREF VclTest::PixelAt(TControl* control, int x, int y) {
  const TPoint screen = control->ClientToScreen({x, y});
  TWinControl* window = nullptr;
  // The walk goes up to the outermost parent and keeps the last windowed control met, since a
  // control without a window has no handle to ask. At least one must be found.
  for (TControl* c = control; c != nullptr; c = c->Parent()) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) window = w;
  }
  const HWND top = GetAncestor(window->Handle(), GA_ROOT);
  TRect top_rect;
  GetWindowRect(top, &top_rect);
  const TSurfacePtr buffer = GetWindowBackBuffer(top);
  // The buffer starts at the window's top left corner: with the window at (100, 50), screen point
  // (130, 70) is buffer pixel (30, 20).
  return PixelColor(buffer->At(screen.X - top_rect.Left, screen.Y - top_rect.Top));
}

void UseFixedFont(TControl* control, int height) {
  // A negative height asks for the character height rather than the cell height, so the default of
  // 10 is set as -10.
  control->Font()->SetName(std::string(kFixedMetricsFaceName));
  control->Font()->SetHeight(-height);
}
