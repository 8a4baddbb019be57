#pragma once
// A fixture for class-library tests: a clean headless window system on a virtual clock, the
// application's state reset, and helpers to drive the mouse and keyboard.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "platform/win/message_loop.h"
#include "platform/win/timers.h"

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Handles what waits (no blocking).
  void Pump() { Application().ProcessMessages(); }
  // Pumps the main thread and its call queue until the condition holds (a bound for safety, not
  // a timing) and fails the test when it never does.
  void PumpUntil(const std::function<bool()>& done);
  // Moves the virtual clock and handles what became due.
  void Advance(std::uint64_t ms);
  // Mouse input at a point of a control's client area (screen coordinates are worked out).
  void MoveTo(TControl* control, int x, int y);
  void Click(TControl* control, int x, int y, TInputButton button = TInputButton::Left);
  void Press(TControl* control, int x, int y, TInputButton button = TInputButton::Left);
  void Release(TControl* control, int x, int y, TInputButton button = TInputButton::Left);
  // A key press and release; `text` is what it types.
  void Key(UINT key, const std::string& text = {});
  void KeyDown(UINT key, const std::string& text = {});
  void KeyUp(UINT key);
  void Type(const std::string& text);

  // The colour a top-level window shows at a point of a control's client area.
  COLORREF PixelAt(TControl* control, int x, int y);

  std::shared_ptr<TVirtualClock> clock_;
};

// A font whose metrics tests can compute by hand (every character h/2 wide, cell h high).
void UseFixedFont(TControl* control, int height = 10);

// Readable rectangles in test failures.
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
