// Smooth scrolling gathered into wheel notches, hover tracking on the virtual clock, and text
// that an input method commits.
#include <chrono>
#include <thread>

#include "tests/platform/win/win_test_support.h"

using Trace = std::vector<std::string>;

namespace {

// The wheel turns a window got, as signed notches ("+1" away from the user or to the right),
// vertical and horizontal apart.
struct Turns {
  std::vector<int> vertical;
  std::vector<int> horizontal;
  friend bool operator==(const Turns&, const Turns&) = default;
};

void PrintTo(const Turns& t, std::ostream* os) {
  *os << "v{";
  for (int n : t.vertical) *os << n << " ";
  *os << "} h{";
  for (int n : t.horizontal) *os << n << " ";
  *os << "}";
}

}  // namespace

TEST_F(WindowTest, SmoothScrollingGivesWholeNotches) {
  const HWND top = Top("t", {0, 0, 100, 100});
  Turns turns;
  On(top, WM_MOUSEWHEEL, [&](WPARAM w, LPARAM) -> std::optional<LRESULT> {
    turns.vertical.push_back(GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA);
    return 0;
  });
  On(top, WM_MOUSEHWHEEL, [&](WPARAM w, LPARAM) -> std::optional<LRESULT> {
    turns.horizontal.push_back(GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA);
    return 0;
  });
  Pump();
  struct Step {
    double dx;
    double dy;
    std::uint64_t after_ms = 10;  // time since the step before
    bool stop = false;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Turns expected;
  };
  const Case cases[] = {
      {"a wheel notch down", {{0, 1}}, {{-1}, {}}},
      {"a wheel notch up", {{0, -1}}, {{1}, {}}},
      {"ten tenths make one notch", std::vector<Step>(10, Step{0, 0.1}), {{-1}, {}}},
      {"quarters make a notch at the fourth", {{0, 0.25}, {0, 0.25}, {0, 0.25}, {0, 0.25}, {0, 0.25}}, {{-1}, {}}},
      {"a fast flick gives each notch", {{0, 2.5}, {0, 0.5}}, {{-1, -1, -1}, {}}},
      {"turning back forgets the part", {{0, 0.8}, {0, -0.8}, {0, 0.8}}, {{}, {}}},
      {"a pause forgets the part", {{0, 0.6}, {0, 0.6, 600}}, {{}, {}}},
      {"a short rest keeps it", {{0, 0.6}, {0, 0.6, 400}}, {{-1}, {}}},
      {"the end of a scroll forgets the part", {{0, 0.6, 10, true}, {0, 0.6}}, {{}, {}}},
      {"right and left", {{0.5, 0}, {0.5, 0}, {-1, 0}}, {{}, {1, -1}}},
      {"both ways at once", {{0.7, 0.7}, {0.7, 0.7}}, {{-1}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->Advance(10000);  // nothing left over from the case before
    turns = {};
    for (const Step& step : c.steps) {
      clock_->Advance(step.after_ms);
      InjectSmoothScroll(step.dx, step.dy, {50, 50}, top, step.stop);
    }
    Pump();
    EXPECT_EQ(turns, c.expected);
  }
}

TEST_F(WindowTest, SmoothScrollingStartsAfreshInAnotherWindow) {
  const HWND a = Top("a", {0, 0, 100, 100});
  const HWND b = Top("b", {200, 0, 300, 100});
  Pump();
  Watch({WM_MOUSEWHEEL});
  InjectSmoothScroll(0, 0.6, {50, 50}, a);
  InjectSmoothScroll(0, 0.6, {250, 50}, b);
  EXPECT_EQ(Pump(), Trace{});
  InjectSmoothScroll(0, 0.6, {250, 50}, b);
  EXPECT_EQ(Pump(), (Trace{"b:WM_MOUSEWHEEL"}));
}

TEST_F(WindowTest, HoverComesOnceAfterItsTimeOnTheVirtualClock) {
  const HWND top = Top("t", {0, 0, 200, 200});
  const HWND child = Child("c", top, {50, 50, 150, 150});
  Pump();
  auto track = [](HWND hwnd, DWORD time, DWORD flags = TME_HOVER) {
    TRACKMOUSEEVENT t;
    t.dwFlags = flags;
    t.hwndTrack = hwnd;
    t.dwHoverTime = time;
    return TrackMouseEvent(&t);
  };
  InjectMouseMove({60, 60});
  Pump();
  Watch({WM_MOUSEHOVER});
  ASSERT_TRUE(track(child, 100));
  clock_->Advance(99);
  EXPECT_EQ(Pump(), Trace{});
  clock_->Advance(1);
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEHOVER"}));
  EXPECT_EQ(PointFromLParam(Last(child, WM_MOUSEHOVER)->lParam), (TPoint{10, 10}));  // client coordinates
  clock_->Advance(1000);
  EXPECT_EQ(Pump(), Trace{}) << "one hover for each TrackMouseEvent";

  // Small moves stay in the hover rectangle; a larger one starts the time again.
  ASSERT_TRUE(track(child, 100));
  clock_->Advance(60);
  InjectMouseMove({62, 61});
  Pump();
  clock_->Advance(40);
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEHOVER"}));
  ASSERT_TRUE(track(child, 100));
  clock_->Advance(60);
  InjectMouseMove({70, 60});
  Pump();
  clock_->Advance(40);
  EXPECT_EQ(Pump(), Trace{});
  clock_->Advance(60);
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEHOVER"}));

  // Leaving the client area ends it; so does TME_CANCEL.
  ASSERT_TRUE(track(child, 100));
  InjectMouseMove({20, 20});
  Pump();
  clock_->Advance(500);
  EXPECT_EQ(Pump(), Trace{});
  InjectMouseMove({60, 60});
  Pump();
  ASSERT_TRUE(track(child, 100));
  ASSERT_TRUE(track(child, 0, TME_HOVER | TME_CANCEL));
  clock_->Advance(500);
  EXPECT_EQ(Pump(), Trace{});

  // The default time, and what TME_QUERY reports.
  ASSERT_TRUE(track(child, HOVER_DEFAULT));
  TRACKMOUSEEVENT query;
  query.dwFlags = TME_QUERY;
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags & TME_HOVER, TME_HOVER);
  EXPECT_EQ(query.hwndTrack, child);
  EXPECT_EQ(query.dwHoverTime, 400u);
  clock_->Advance(399);
  EXPECT_EQ(Pump(), Trace{});
  clock_->Advance(1);
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEHOVER"}));
}

TEST_F(WindowTest, GetMessageWakesForAHover) {
  const HWND top = Top("t", {0, 0, 100, 100});
  InjectMouseMove({50, 50});
  Pump();
  TRACKMOUSEEVENT t;
  t.dwFlags = TME_HOVER;
  t.hwndTrack = top;
  t.dwHoverTime = 50;
  ASSERT_TRUE(TrackMouseEvent(&t));
  std::thread clock_mover([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock_->Advance(50);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  clock_mover.join();
  EXPECT_EQ(msg.message, WM_MOUSEHOVER);
  EXPECT_EQ(msg.hwnd, top);
}

TEST_F(WindowTest, CommittedTextArrivesOnceAsCharacters) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND edit = Child("e", top, {0, 0, 10, 10});
  SetFocus(edit);
  Watch({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
  // A composition: the keys that made it type nothing; the character comes once, with the key
  // that finished it.
  InjectKey(VK_PROCESSKEY, true);
  InjectKey(VK_PROCESSKEY, false);
  InjectKey(VK_PROCESSKEY, true, "\xC3\xA9");
  InjectKey(VK_PROCESSKEY, false);
  EXPECT_EQ(Pump(), (Trace{"e:WM_KEYDOWN", "e:WM_KEYUP", "e:WM_KEYDOWN", "e:WM_CHAR", "e:WM_KEYUP"}));
  EXPECT_EQ(Last(edit, WM_CHAR)->wParam, 0xE9u);
  // Text an input method commits on its own: one character each, to the focus.
  InjectText("\xE4\xBD\xA0\xE5\xA5\xBD!");  // 你好!
  EXPECT_EQ(Pump(), (Trace{"e:WM_CHAR", "e:WM_CHAR", "e:WM_CHAR"}));
  std::vector<WPARAM> chars;
  for (const MSG& m : log_) {
    if (m.message == WM_CHAR) chars.push_back(m.wParam);
  }
  EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9, 0x4F60, 0x597D, '!'}));
}
