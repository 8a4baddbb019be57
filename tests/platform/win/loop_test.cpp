#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/main_queue.h"
#include "tests/platform/win/win_test_support.h"

using Trace = std::vector<std::string>;

TEST_F(WindowTest, InputComesAfterPostedMessages) {
  const HWND top = Top("t", {0, 0, 100, 100});
  Pump();
  Watch({WM_APP, WM_APP + 1, WM_LBUTTONDOWN});
  InjectMouseButton(TInputButton::Left, true, {10, 10});
  PostMessage(top, WM_APP, 0, 0);
  PostMessage(top, WM_APP + 1, 0, 0);
  EXPECT_EQ(Pump(), (Trace{"t:32768", "t:32769", "t:WM_LBUTTONDOWN"}));
  InjectMouseButton(TInputButton::Left, false, {10, 10});
  Pump();
}

TEST_F(WindowTest, PeekMessageFilters) {
  const HWND a = Top("a", {0, 0, 10, 10});
  const HWND b = Top("b", {20, 0, 30, 10});
  Pump();
  PostMessage(a, WM_APP, 1, 0);
  PostMessage(b, WM_APP + 5, 2, 0);
  PostMessage(nullptr, WM_APP + 9, 3, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP + 1, WM_APP + 100, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);  // the first in the range
  ASSERT_TRUE(PeekMessage(&msg, kThreadMessagesOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 100, PM_REMOVE));
}

TEST_F(WindowTest, QuitEndsGetMessageAfterWhatWasPostedBefore) {
  const HWND top = Top("t", {0, 0, 10, 10});
  Pump();
  PostMessage(top, WM_APP, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // ProcessMessages leaves a quit for the main loop.
  PostQuitMessage(4);
  ProcessMessages();
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(WindowTest, TimersRunOnTheVirtualClock) {
  const HWND top = Top("t", {0, 0, 10, 10});
  Pump();
  Watch({WM_TIMER});
  EXPECT_EQ(SetTimer(top, 7, 100), 7u);
  clock_->Advance(99);
  EXPECT_EQ(Pump(), Trace{});
  clock_->Advance(1);
  EXPECT_EQ(Pump(), (Trace{"t:WM_TIMER"}));
  EXPECT_EQ(Last(top, WM_TIMER)->wParam, 7u);
  clock_->Advance(1000);  // many periods pass: one tick, missed ones are not made up
  EXPECT_EQ(Pump(), (Trace{"t:WM_TIMER"}));
  clock_->Advance(50);
  SetTimer(top, 7, 100);  // setting it again restarts the count-down
  clock_->Advance(60);
  EXPECT_EQ(Pump(), Trace{});
  clock_->Advance(40);
  EXPECT_EQ(Pump(), (Trace{"t:WM_TIMER"}));
  // A tick already taken but not yet dispatched is dropped once the timer is killed.
  clock_->Advance(100);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(KillTimer(top, 7));
  DispatchMessage(&msg);
  clock_->Advance(1000);
  EXPECT_EQ(Pump(), Trace{});
  EXPECT_FALSE(KillTimer(top, 7));
  EXPECT_EQ(GetTickCount(), 100000u + 99 + 1 + 1000 + 50 + 60 + 40 + 100 + 1000);
  // Timers go with their window.
  SetTimer(top, 1, 10);
  DestroyWindow(top);
  clock_->Advance(100);
  EXPECT_EQ(Pump(), Trace{});
}

TEST_F(WindowTest, ThreadTimersCallTheirProcedure) {
  std::vector<UINT_PTR> ticks;
  const UINT_PTR first = SetTimer(nullptr, 0, 30, [&](HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(hwnd, nullptr);
    EXPECT_EQ(message, WM_TIMER);
    ticks.push_back(id);
  });
  const UINT_PTR second = SetTimer(nullptr, 0, 50, [&](HWND, UINT, UINT_PTR id, DWORD) { ticks.push_back(id); });
  ASSERT_NE(first, 0u);
  ASSERT_NE(first, second);
  clock_->Advance(30);
  ProcessMessages();
  clock_->Advance(20);
  ProcessMessages();
  EXPECT_EQ(ticks, (std::vector<UINT_PTR>{first, second}));
  EXPECT_EQ(SetTimer(nullptr, first, 5, [&](HWND, UINT, UINT_PTR id, DWORD) { ticks.push_back(id + 1000); }), first);
  clock_->Advance(10);  // at least USER_TIMER_MINIMUM
  ProcessMessages();
  EXPECT_EQ(ticks.back(), first + 1000);
  KillTimer(nullptr, first);
  KillTimer(nullptr, second);
  ticks.clear();
  clock_->Advance(1000);
  ProcessMessages();
  EXPECT_TRUE(ticks.empty());
}

TEST_F(WindowTest, GetMessageWaitsForTheClockAndOtherThreads) {
  SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR, DWORD) {});
  const auto clock = clock_;
  std::thread worker([clock] { clock->Advance(500); });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));  // woken by the clock moving
  EXPECT_EQ(msg.message, WM_TIMER);
  worker.join();
  std::atomic<bool> ran{false};
  std::thread queuer([&ran] { QueueOnMainThread([&ran] { ran = true; }); PostThreadMessage(WM_APP, 0, 0); });
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_TRUE(ran);  // calls queued for the main thread run in the loop, before messages
  queuer.join();
}

TEST_F(WindowTest, SendMessageFromAWorkerRunsOnTheMainThread) {
  const HWND top = Top("t", {0, 0, 10, 10});
  Pump();
  On(top, WM_APP, [](WPARAM w, LPARAM) -> std::optional<LRESULT> {
    EXPECT_TRUE(IsMainThread());
    return static_cast<LRESULT>(w * 2);
  });
  On(top, WM_APP + 1, [](WPARAM, LPARAM) -> std::optional<LRESULT> { throw Exception("refused"); });
  std::atomic<LRESULT> answer{0};
  std::string error;
  std::thread worker([&] {
    answer = SendMessage(top, WM_APP, 21, 0);
    try {
      SendMessage(top, WM_APP + 1, 0, 0);
    } catch (const Exception& e) {
      error = e.Message();
    }
    for (int i = 0; i < 100; ++i) PostMessage(top, WM_APP + 2, static_cast<WPARAM>(i), 0);
    PostQuitMessage(0);
  });
  std::vector<WPARAM> order;
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_APP + 2) order.push_back(msg.wParam);
    DispatchMessage(&msg);
  }
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(error, "refused");
  ASSERT_EQ(order.size(), 100u);
  for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// What a queued call or an input gives a window to paint is painted before the next queued calls
// run, so that a frame is not held up by work queued behind it.
TEST_F(WindowTest, WhatACallInvalidatesIsPaintedBeforeTheNextCall) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  Pump();
  Watch({WM_PAINT});
  QueueOnMainThread([&] {
    trace_.push_back("first");
    InvalidateRect(child, nullptr, true);
  });
  const auto presents = [top] { return HeadlessScreenOf(top)->presents; };
  const int presents_before = presents();
  int presents_at_second = 0;
  QueueOnMainThread([&] {
    trace_.push_back("second");
    presents_at_second = presents();
  });
  EXPECT_EQ(Pump(), (Trace{"first", "c:WM_PAINT", "second"}));
  EXPECT_EQ(presents_at_second, presents_before + 1);  // the frame was on the screen
  InvalidateRect(child, nullptr, true);
  QueueOnMainThread([&] { trace_.push_back("queued"); });
  EXPECT_EQ(Pump(), (Trace{"c:WM_PAINT", "queued"}));
  // A loop that does not paint (a filter) is not held up.
  InvalidateRect(child, nullptr, true);
  QueueOnMainThread([&] { trace_.push_back("filtered"); });
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, kThreadMessagesOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(TakeTrace(), (Trace{"filtered"}));
  Pump();
}

// A window that gives itself more to paint as it paints holds queued calls back only for a while.
TEST_F(WindowTest, PaintingWithoutEndLetsQueuedCallsRun) {
  const HWND top = Top("t", {0, 0, 100, 100});
  Pump();
  On(top, WM_PAINT, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT paint;
    BeginPaint(top, &paint);
    EndPaint(top, &paint);
    InvalidateRect(top, nullptr, false);
    return 0;
  });
  InvalidateRect(top, nullptr, false);
  bool ran = false;
  QueueOnMainThread([&] { ran = true; });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  MSG msg;
  while (!ran) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the queued call never ran while the window painted";
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  handlers_.erase({top, WM_PAINT});
  ValidateRect(top, nullptr);
}

// Calls that keep coming, each giving a window something to paint (a long list filling a slice at
// a time), hold a due timer and a mouse hover back only for a while, not for as long as they come.
TEST_F(WindowTest, ATimerAndAHoverComeWhileQueuedCallsKeepAWindowPainting) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  InjectMouseMove({20, 20});
  Pump();
  bool filling = true;
  std::function<void()> slice = [&] {
    InvalidateRect(child, nullptr, true);
    if (filling) QueueOnMainThread(slice);
  };
  // Takes messages until one of `wanted` comes, a hundred at most (none is sought with a
  // virtual clock that stands still).
  const auto taken_within_a_hundred = [](UINT wanted) {
    MSG msg;
    for (int n = 0; n < 100; ++n) {
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
      DispatchMessage(&msg);
      if (msg.message == wanted) return true;
    }
    return false;
  };
  for (const bool hover : {false, true}) {
    SCOPED_TRACE(hover ? "hover" : "timer");
    if (hover) {
      TRACKMOUSEEVENT track{};
      track.dwFlags = TME_HOVER;
      track.hwndTrack = child;
      track.dwHoverTime = 100;
      ASSERT_TRUE(TrackMouseEvent(&track));
    } else {
      SetTimer(top, 3, 100);
    }
    QueueOnMainThread(slice);
    ASSERT_FALSE(taken_within_a_hundred(hover ? WM_MOUSEHOVER : WM_TIMER)) << "came before it was due";
    clock_->Advance(99);
    ASSERT_FALSE(taken_within_a_hundred(hover ? WM_MOUSEHOVER : WM_TIMER)) << "came before it was due";
    // A fifth of a second after it was due.
    clock_->Advance(201);
    EXPECT_TRUE(taken_within_a_hundred(hover ? WM_MOUSEHOVER : WM_TIMER)) << "held back by the calls";
    KillTimer(top, 3);
    filling = false;
    Pump();
    filling = true;
  }
}

// A timer whose handler takes longer than its interval is late again as soon as it returns: it
// still leaves queued calls and painting their turn between its ticks.
TEST_F(WindowTest, ATimerSlowerThanItsIntervalLeavesQueuedCallsAndPaintingTheirTurn) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND child = Child("c", top, {10, 10, 30, 30});
  Pump();
  int ticks = 0;
  On(top, WM_TIMER, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    ++ticks;
    clock_->Advance(200);
    return 0;
  });
  SetTimer(top, 5, 50);
  clock_->Advance(300);
  InvalidateRect(child, nullptr, true);
  bool ran = false;
  QueueOnMainThread([&] { ran = true; });
  bool painted = false;
  MSG msg;
  for (int n = 0; n < 100 && !(ran && painted); ++n) {
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
    if (msg.message == WM_PAINT && msg.hwnd == child) painted = true;
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(ran) << "the queued call waited for the timer";
  EXPECT_TRUE(painted) << "the painting waited for the timer";
  EXPECT_GT(ticks, 0);
  KillTimer(top, 5);
  handlers_.erase({top, WM_TIMER});
  Pump();
}
