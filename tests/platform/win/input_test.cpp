#include "tests/platform/win/win_test_support.h"

#include <algorithm>

using Trace = std::vector<std::string>;

namespace {

void Click(TPoint p, TInputButton button = TInputButton::Left) {
  InjectMouseMove(p);
  InjectMouseButton(button, true, p);
  InjectMouseButton(button, false, p);
}

}  // namespace

TEST_F(WindowTest, CaptureKeepsTheMouseWhileAButtonIsHeld) {
  const HWND top = Top("t", {100, 100, 200, 200});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  On(child, WM_LBUTTONDOWN, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    SetCapture(child);
    return 0;
  });
  On(child, WM_LBUTTONUP, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    ReleaseCapture();
    return 0;
  });
  Pump();
  Watch({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_CAPTURECHANGED});
  InjectMouseMove({115, 115});
  InjectMouseButton(TInputButton::Left, true, {115, 115});
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEMOVE", "c:WM_LBUTTONDOWN"}));
  EXPECT_EQ(GetCapture(), child);
  InjectMouseMove({20, 500});  // far outside the window and its top-level window
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEMOVE"}));
  const MSG move = *Last(child, WM_MOUSEMOVE);
  EXPECT_EQ(PointFromLParam(move.lParam), (TPoint{20 - 110, 500 - 110}));
  EXPECT_EQ(move.wParam & MK_LBUTTON, MK_LBUTTON);
  InjectMouseButton(TInputButton::Left, false, {20, 500});
  EXPECT_EQ(Pump(), (Trace{"c:WM_LBUTTONUP", "c:WM_CAPTURECHANGED"}));
  EXPECT_EQ(GetCapture(), nullptr);
  InjectMouseMove({150, 150});
  EXPECT_EQ(Pump(), (Trace{"t:WM_MOUSEMOVE"}));
  EXPECT_EQ(Last(top, WM_MOUSEMOVE)->wParam & MK_LBUTTON, 0u);
  // A new capture tells the old one.
  SetCapture(top);
  SetCapture(child);
  EXPECT_EQ(TakeTrace(), (Trace{"t:WM_CAPTURECHANGED"}));
  EXPECT_EQ(reinterpret_cast<HWND>(Last(top, WM_CAPTURECHANGED)->lParam), child);
  DestroyWindow(child);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A release that ends a capture while the pointer's next move already waits (a program busy
// with the press gets the release and the move together): the window under the pointer is looked
// up where the pointer went, not where it was, so the window it left gets its leave.
TEST_F(WindowTest, AMoveThatWaitsWhenACaptureEndsIsWhereThePointerIs) {
  const HWND top = Top("t", {100, 100, 200, 200});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  On(child, WM_LBUTTONDOWN, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    SetCapture(child);
    return 0;
  });
  On(child, WM_LBUTTONUP, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The move after the release came in meanwhile.
    InjectMouseMove({180, 180});
    ReleaseCapture();
    return 0;
  });
  On(child, WM_MOUSEMOVE, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = child;
    TrackMouseEvent(&track);
    return 0;
  });
  Pump();
  Watch({WM_MOUSEMOVE, WM_MOUSELEAVE});
  Click({115, 115});
  const Trace trace = Pump();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "t:WM_MOUSEMOVE") << "the last move is the one over the parent";
  EXPECT_NE(std::find(trace.begin(), trace.end(), "c:WM_MOUSELEAVE"), trace.end());
  EXPECT_EQ(PointFromLParam(Last(top, WM_MOUSEMOVE)->lParam), (TPoint{80, 80}));
}

TEST_F(WindowTest, LeaveTrackingGivesOneLeavePerEntry) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND a = Child("a", top, {10, 10, 30, 30});
  const HWND b = Child("b", top, {50, 50, 70, 70});
  // Like a control: start tracking on the first move inside the client area, stop on the leave.
  std::set<HWND> tracked;
  for (HWND h : {top, a, b}) {
    On(h, WM_MOUSEMOVE, [h, &tracked](WPARAM, LPARAM l) -> std::optional<LRESULT> {
      TRect client;
      GetClientRect(h, &client);
      if (tracked.count(h) == 0 && client.Contains(PointFromLParam(l))) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = h;
        TrackMouseEvent(&track);
        tracked.insert(h);
      }
      return 0;
    });
    On(h, WM_MOUSELEAVE, [h, &tracked](WPARAM, LPARAM) -> std::optional<LRESULT> {
      tracked.erase(h);
      return 0;
    });
  }
  Pump();
  Watch({WM_MOUSELEAVE});
  struct Step {
    TPoint point;
    Trace leaves;
  };
  const Step steps[] = {
      {{5, 5}, {}},
      {{15, 15}, {"t:WM_MOUSELEAVE"}},  // over a child is not over the parent's client area
      {{20, 20}, {}},
      {{55, 55}, {"a:WM_MOUSELEAVE"}},
      {{80, 80}, {"b:WM_MOUSELEAVE"}},
  };
  for (const Step& step : steps) {
    InjectMouseMove(step.point);
    EXPECT_EQ(Pump(), step.leaves) << step.point.X;
  }
  InjectMouseLeft();
  EXPECT_EQ(Pump(), (Trace{"t:WM_MOUSELEAVE"}));
  // Tracking a window the pointer is not over posts the leave at once.
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = a;
  TrackMouseEvent(&track);
  EXPECT_EQ(Pump(), (Trace{"a:WM_MOUSELEAVE"}));
  // With the mouse captured, leaving the captured window's client area ends its tracking.
  InjectMouseMove({15, 15});
  Pump();
  SetCapture(a);
  InjectMouseMove({40, 40});
  EXPECT_EQ(Pump(), (Trace{"a:WM_MOUSELEAVE"}));
  ReleaseCapture();
  EXPECT_EQ(Pump(), Trace{});  // over the parent now, which tracks afresh on its move
}

TEST_F(WindowTest, FocusAndActivationMessages) {
  const HWND t1 = Top("t1", {0, 0, 100, 100}, WS_POPUP);
  const HWND e1 = Child("e1", t1, {0, 0, 10, 10});
  [[maybe_unused]] const HWND e2 = Child("e2", t1, {20, 0, 30, 10});  // the click below lands on it
  const HWND t2 = Top("t2", {200, 0, 300, 100}, WS_POPUP);
  const HWND e3 = Child("e3", t2, {0, 0, 10, 10});
  ShowWindow(t1, SW_SHOWNA);
  ShowWindow(t2, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  Watch({WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE});
  TakeTrace();
  SetFocus(e1);
  EXPECT_EQ(TakeTrace(), (Trace{"t1:WM_ACTIVATE", "t1:WM_SETFOCUS", "t1:WM_KILLFOCUS", "e1:WM_SETFOCUS"}));
  EXPECT_EQ(reinterpret_cast<HWND>(Last(e1, WM_SETFOCUS)->wParam), t1);
  EXPECT_EQ(GetFocus(), e1);
  EXPECT_EQ(GetActiveWindow(), t1);
  SetFocus(e3);
  EXPECT_EQ(TakeTrace(), (Trace{"t1:WM_ACTIVATE", "t2:WM_ACTIVATE", "e1:WM_KILLFOCUS", "t2:WM_SETFOCUS",
                                "t2:WM_KILLFOCUS", "e3:WM_SETFOCUS"}));
  EXPECT_EQ(LOWORD(Last(t1, WM_ACTIVATE)->wParam), WA_INACTIVE);
  // A click in an inactive window activates it first.
  Watch({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN, WM_SETFOCUS});
  Click({25, 5});
  EXPECT_EQ(Pump(), (Trace{"e2:WM_MOUSEACTIVATE", "t1:WM_MOUSEACTIVATE", "t2:WM_ACTIVATE", "t1:WM_ACTIVATE",
                           "t1:WM_SETFOCUS", "e2:WM_LBUTTONDOWN"}));
  EXPECT_EQ(LOWORD(Last(t1, WM_ACTIVATE)->wParam), WA_CLICKACTIVE);
  EXPECT_EQ(GetTopLevelWindows().front(), t1);
  // The program losing and regaining the desktop's focus.
  Watch({WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS});
  InjectNativeFocus(t1, false);
  EXPECT_EQ(Pump(), (Trace{"t1:WM_ACTIVATE", "t1:WM_ACTIVATEAPP", "t2:WM_ACTIVATEAPP", "t1:WM_KILLFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  InjectNativeFocus(t1, true);
  EXPECT_EQ(Pump(), (Trace{"t1:WM_ACTIVATEAPP", "t2:WM_ACTIVATEAPP", "t1:WM_ACTIVATE"}));
  // Focus moving between the program's own windows is no deactivation of the program.
  InjectNativeFocus(t1, false);
  InjectNativeFocus(t2, true);
  EXPECT_EQ(Pump(), (Trace{"t1:WM_ACTIVATE", "t2:WM_ACTIVATE", "t1:WM_KILLFOCUS"}));
}

TEST_F(WindowTest, MouseActivationCanBeRefused) {
  const HWND t1 = Top("t1", {0, 0, 100, 100});
  const HWND t2 = Top("t2", {200, 0, 300, 100});
  ASSERT_EQ(GetActiveWindow(), t2);
  Watch({WM_LBUTTONDOWN});
  On(t1, WM_MOUSEACTIVATE, [](WPARAM, LPARAM) -> std::optional<LRESULT> { return MA_NOACTIVATE; });
  Click({10, 10});
  EXPECT_EQ(Pump(), (Trace{"t1:WM_LBUTTONDOWN"}));
  EXPECT_EQ(GetActiveWindow(), t2);
  On(t1, WM_MOUSEACTIVATE, [](WPARAM, LPARAM) -> std::optional<LRESULT> { return MA_ACTIVATEANDEAT; });
  Click({10, 10});
  EXPECT_EQ(Pump(), Trace{});
  EXPECT_EQ(GetActiveWindow(), t1);
  // A disabled top-level window gets no mouse input at all.
  EnableWindow(t2, false);
  Watch({WM_LBUTTONDOWN, WM_MOUSEMOVE});
  Click({210, 10});
  EXPECT_EQ(Pump(), Trace{});
}

TEST_F(WindowTest, WheelGoesToTheWindowUnderThePointerAndUpToItsParent) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  const HWND other = Top("o", {200, 0, 300, 100});
  Pump();
  Watch({WM_MOUSEWHEEL});
  InjectMouseWheel(-WHEEL_DELTA, {15, 15});
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEWHEEL", "t:WM_MOUSEWHEEL"}));
  const MSG wheel = *Last(child, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.wParam), -120);
  EXPECT_EQ(PointFromLParam(wheel.lParam), (TPoint{15, 15}));  // screen coordinates
  On(child, WM_MOUSEWHEEL, [](WPARAM, LPARAM) -> std::optional<LRESULT> { return 0; });
  InjectMouseWheel(WHEEL_DELTA, {15, 15});
  EXPECT_EQ(Pump(), (Trace{"c:WM_MOUSEWHEEL"}));
  SetCapture(other);
  InjectMouseWheel(WHEEL_DELTA, {15, 15});
  EXPECT_EQ(Pump(), (Trace{"o:WM_MOUSEWHEEL"}));
}

TEST_F(WindowTest, DoubleClicksByTimeDistanceAndClass) {
  struct Case {
    const char* name;
    const char* window_class;
    std::uint64_t gap_ms;
    TPoint second;
    TInputButton second_button;
    const char* expected;
  };
  const Case cases[] = {
      {"quick and close", "RecDbl", 100, {50, 50}, TInputButton::Left, "w:WM_LBUTTONDBLCLK"},
      {"at the time limit", "RecDbl", 500, {50, 50}, TInputButton::Left, "w:WM_LBUTTONDBLCLK"},
      {"too slow", "RecDbl", 501, {50, 50}, TInputButton::Left, "w:WM_LBUTTONDOWN"},
      {"within the box", "RecDbl", 100, {52, 48}, TInputButton::Left, "w:WM_LBUTTONDBLCLK"},
      {"too far", "RecDbl", 100, {53, 50}, TInputButton::Left, "w:WM_LBUTTONDOWN"},
      {"other button", "RecDbl", 100, {50, 50}, TInputButton::Right, "w:WM_RBUTTONDOWN"},
      {"class without double clicks", "Rec", 100, {50, 50}, TInputButton::Left, "w:WM_LBUTTONDOWN"},
  };
  for (const Case& c : cases) {
    const HWND w = Top("w", {0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, 0, nullptr, c.window_class);
    Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK});
    Click({50, 50});
    Pump();
    clock_->Advance(c.gap_ms);
    InjectMouseButton(c.second_button, true, c.second);
    EXPECT_EQ(Pump(), (Trace{c.expected})) << c.name;
    InjectMouseButton(c.second_button, false, c.second);
    Pump();
    DestroyWindow(w);
  }
  // A third quick click is a plain press again.
  const HWND w = Top("w", {0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, 0, nullptr, "RecDbl");
  Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
  Click({50, 50});
  Click({50, 50});
  Click({50, 50});
  EXPECT_EQ(Pump(), (Trace{"w:WM_LBUTTONDOWN", "w:WM_LBUTTONDBLCLK", "w:WM_LBUTTONDOWN"}));
  DestroyWindow(w);
}

TEST_F(WindowTest, TransparentAndDisabledChildrenPassClicksOn) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND under = Child("u", top, {10, 10, 60, 60});
  const HWND over = Child("o", top, {20, 20, 80, 80});
  On(over, WM_NCHITTEST, [](WPARAM, LPARAM) -> std::optional<LRESULT> { return HTTRANSPARENT; });
  Pump();
  Watch({WM_LBUTTONDOWN});
  Click({30, 30});
  EXPECT_EQ(Pump(), (Trace{"u:WM_LBUTTONDOWN"}));
  EXPECT_EQ(PointFromLParam(Last(under, WM_LBUTTONDOWN)->lParam), (TPoint{20, 20}));
  Click({70, 70});  // only the transparent one is there: the parent takes it
  EXPECT_EQ(Pump(), (Trace{"t:WM_LBUTTONDOWN"}));
  EnableWindow(under, false);
  Click({30, 30});
  EXPECT_EQ(Pump(), (Trace{"t:WM_LBUTTONDOWN"}));
  EXPECT_EQ(WindowFromPoint({30, 30}), top);
}

TEST_F(WindowTest, KeysGoToTheFocusAndTranslateToCharacters) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND edit = Child("e", top, {0, 0, 10, 10});
  SetFocus(edit);
  Watch({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
  InjectKey('A', true, "\xC3\xA9");  // a key that types é
  InjectKey('A', false);
  EXPECT_EQ(Pump(), (Trace{"e:WM_KEYDOWN", "e:WM_CHAR", "e:WM_KEYUP"}));
  EXPECT_EQ(Last(edit, WM_CHAR)->wParam, 0xE9u);
  EXPECT_GT(Last(edit, WM_KEYDOWN)->lParam, 0);
  EXPECT_LT(Last(edit, WM_KEYUP)->lParam, 0);  // a release reads negative
  EXPECT_EQ(GetKeyState('A') & 0x8000, 0);
  InjectKey(VK_MENU, true);
  InjectKey('F', true, "f");
  EXPECT_EQ(Pump(), (Trace{"e:WM_SYSKEYDOWN", "e:WM_SYSKEYDOWN", "e:WM_SYSCHAR"}));
  EXPECT_NE(GetKeyState(VK_MENU) & 0x8000, 0);
  InjectKey('F', false);
  InjectKey(VK_MENU, false);
  Pump();
}

TEST_F(WindowTest, KeyboardHooksSeeKeysFirstAndCanSwallowThem) {
  const HWND top = Top("t", {0, 0, 100, 100});
  SetFocus(top);
  std::vector<LPARAM> seen;
  const HHOOK hook = SetWindowsHookEx(WH_KEYBOARD, [&](int code, WPARAM key, LPARAM data) -> LRESULT {
    if (code == HC_ACTION) seen.push_back(data);
    return key == 'O' ? 1 : 0;
  });
  ASSERT_NE(hook, nullptr);
  Watch({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
  InjectKey('O', true, "o");
  InjectKey('O', false);
  InjectKey('P', true, "p");
  EXPECT_EQ(Pump(), (Trace{"t:WM_KEYDOWN", "t:WM_CHAR"}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[0], 0);
  EXPECT_LT(seen[1], 0);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  InjectKey('O', true);
  EXPECT_EQ(Pump(), (Trace{"t:WM_KEYDOWN"}));
  EXPECT_EQ(SetWindowsHookEx(7, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }), nullptr);
}

TEST_F(WindowTest, CursorsComeFromTheWindowClass) {
  WNDCLASS hand;
  hand.lpszClassName = "Hand";
  hand.hCursor = LoadCursor(nullptr, IDC_HAND);
  RegisterClass(hand);
  const HWND top = Top("t", {0, 0, 100, 100});
  CreateWindowEx(0, "Hand", "", WS_CHILD | WS_VISIBLE, 50, 50, 20, 20, top);
  SetClassLongPtr(top, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursor(nullptr, IDC_ARROW)));
  InjectMouseMove({55, 55});
  Pump();
  // The parent is asked first and has a cursor of its own, so its cursor wins, as on the system.
  EXPECT_EQ(CursorId(GetCursor()), IDC_ARROW);
  SetClassLongPtr(top, GCLP_HCURSOR, 0);
  InjectMouseMove({56, 56});
  Pump();
  EXPECT_EQ(CursorId(GetCursor()), IDC_HAND);
  EXPECT_EQ(LoadCursor(nullptr, 12345), nullptr);
  TPoint p;
  GetCursorPos(&p);
  EXPECT_EQ(p, (TPoint{56, 56}));
  SetCursorPos(5, 6);
  Pump();
  GetCursorPos(&p);
  EXPECT_EQ(p, (TPoint{5, 6}));
}

// The desktop reports a window's bounds in its own time: a report that left before the program's
// own resize reached the desktop (the maximise before a restore, a move half done) must not undo
// that resize, which still goes out once its frame is painted; the desktop's answer to it then
// agrees, and a click where the window now lies reaches it.
TEST_F(WindowTest, AResizeOutlivesTheDesktopsOlderReport) {
  struct TCase {
    const char* what;
    TRect asked;
    TRect late_report;
  };
  const TCase cases[] = {
      {"restored while the maximise is reported", {190, 92, 1090, 707}, {0, 0, 1280, 800}},
      {"maximised while the move alone is reported", {0, 0, 1280, 800}, {0, 0, 900, 615}},
      {"maximised while the old place is reported", {0, 0, 1280, 800}, {190, 92, 1090, 707}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const HWND top = Top("top", c.late_report);
    Pump();
    SetWindowPos(top, nullptr, c.asked.Left, c.asked.Top, c.asked.Width(), c.asked.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InjectNativeConfigure(top, c.late_report);
    Pump();
    TRect now{};
    GetWindowRect(top, &now);
    EXPECT_EQ(now, c.asked);
    // The desktop's answer to the request.
    InjectNativeConfigure(top, c.asked);
    Pump();
    GetWindowRect(top, &now);
    EXPECT_EQ(now, c.asked);
    Watch({WM_LBUTTONDOWN});
    const TPoint inside{c.asked.Right - 40, c.asked.Top + 18};
    Click(inside);
    EXPECT_EQ(Pump(), (Trace{"top:WM_LBUTTONDOWN"}));
    // A resize by the desktop alone (a user dragging the frame) is taken as it comes.
    InjectNativeConfigure(top, c.late_report);
    Pump();
    GetWindowRect(top, &now);
    EXPECT_EQ(now, c.late_report);
    DestroyWindow(top);
    Pump();
  }
}
