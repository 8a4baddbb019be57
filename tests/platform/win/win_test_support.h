#pragma once
// A fixture for window-system tests: a clean, headless window system on a virtual clock, and a
// window class whose procedure records the messages it gets (as "name:WM_X" lines) and lets a
// test answer some of them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/shapes.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/timers.h"
#include "platform/win/window.h"

const char* MessageName(UINT message);

class WindowTest : public ::testing::Test {
 protected:
  using THandler = std::function<std::optional<LRESULT>(WPARAM, LPARAM)>;

  void SetUp() override;
  void TearDown() override;

  // Creates and names windows (names appear in the trace).
  HWND Top(const std::string& name, TRect rect, DWORD style = WS_POPUP | WS_VISIBLE, DWORD ex_style = 0,
           HWND owner = nullptr, const std::string& window_class = "Rec");
  HWND Child(const std::string& name, HWND parent, TRect rect, DWORD style = WS_CHILD | WS_VISIBLE,
             DWORD ex_style = 0, const std::string& window_class = "Rec");

  // Records only these messages (all when empty), from now on: the trace so far is dropped.
  void Watch(std::set<UINT> messages) {
    watched_ = std::move(messages);
    trace_.clear();
  }
  void On(HWND hwnd, UINT message, THandler handler) { handlers_[{hwnd, message}] = std::move(handler); }
  // WM_PAINT of the window fills what it paints with this colour.
  void PaintWith(HWND hwnd, COLORREF color) { colors_[hwnd] = color; }

  // Runs the loop until nothing waits; then the trace so far, and clears it.
  std::vector<std::string> Pump();
  std::vector<std::string> TakeTrace();
  std::string Name(HWND hwnd) const;
  // Last recorded message of that kind for the window.
  std::optional<MSG> Last(HWND hwnd, UINT message) const;

  // What the screen shows at a point of a top-level window's back buffer.
  COLORREF PixelAt(HWND top, int x, int y);

  std::shared_ptr<TVirtualClock> clock_;
  std::vector<MSG> log_;
  std::vector<std::string> trace_;
  std::set<UINT> watched_;
  std::map<std::pair<HWND, UINT>, THandler> handlers_;
  std::map<HWND, COLORREF> colors_;
  std::map<HWND, std::string> names_;
  std::string pending_name_;
};
