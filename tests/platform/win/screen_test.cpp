/*
 * Checks what the platform layer reports about monitors, system settings and standard scroll bars.
 * Monitor layouts are set by the test itself, so the answers do not depend on the machine's real
 * screens. The scroll bar test is one long sequence in which each step starts from the range, page
 * and position left by the step before.
 */
#include "platform/win/scroll_info.h"
#include "tests/platform/win/win_test_support.h"

using Trace = std::vector<std::string>;

TEST_F(WindowTest, MonitorsAndWorkAreas) {
  // Each pair is a monitor and its work area: the first, the primary one, loses 40 pixels at the
  // bottom, the second 30 at the top. The messages are processed before the window exists, so this
  // change stays out of the trace.
  SetHeadlessMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}}, {{1000, 0, 1800, 600}, {1000, 30, 1800, 600}}});
  ProcessMessages();
  // Of its 400 pixels in width, 100 are on the first monitor and 300 on the second.
  const HWND top = Top("t", {900, 10, 1300, 110});  // mostly on the second monitor
  Watch({WM_DISPLAYCHANGE});
  EXPECT_EQ(Pump(), Trace{});
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor, (TRect{1000, 0, 1800, 600}));
  EXPECT_EQ(info.rcWork, (TRect{1000, 30, 1800, 600}));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(MonitorFromPoint({5000, 100}, MONITOR_DEFAULTTONULL), nullptr);
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint({5000, 100}, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor.Left, 1000);
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint({-50, -50}, MONITOR_DEFAULTTOPRIMARY), &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1000);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1800);
  EXPECT_EQ(EnumDisplayMonitors().size(), 2u);
  TRect work;
  // Covers the primary monitor only, unlike the virtual screen, which spans both.
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, (TRect{0, 0, 1000, 760}));
  SetHeadlessMonitors({{{0, 0, 640, 480}, {0, 0, 640, 480}}});
  EXPECT_EQ(Pump(), (Trace{"t:WM_DISPLAYCHANGE"}));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
}

TEST_F(WindowTest, FixedSystemValues) {
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CYVTHUMB), 17);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
  int full = 0;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0));
  EXPECT_EQ(full, 1);
  // This setting takes its value in the pointer argument itself, not in memory it points to. The
  // timeout below starts at 1 so that the 0 read back must have been written.
  ASSERT_TRUE(SystemParametersInfo(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(std::uintptr_t{0}), 0));
  DWORD timeout = 1;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0));
  EXPECT_EQ(timeout, 0u);
  NONCLIENTMETRICS metrics;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
  EXPECT_EQ(metrics.lfStatusFont.lfFaceName, "Tahoma");
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

TEST_F(WindowTest, StandardScrollBarsShowWhenThereIsSomethingToScroll) {
  const HWND top = Top("t", {0, 0, 200, 200});
  const HWND list = Child("l", top, {0, 0, 100, 100});
  SCROLLINFO query;
  query.fMask = SIF_ALL;
  EXPECT_FALSE(GetScrollInfo(list, SB_VERT, &query));  // never set, no bar
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 95;
  // The highest position is 99 - 10 + 1 = 90, so 95 is cut to that.
  EXPECT_EQ(SetScrollInfo(list, SB_VERT, &info, true), 90);  // kept within max - page + 1
  EXPECT_NE(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL, 0);
  TRect client;
  GetClientRect(list, &client);
  EXPECT_EQ(client.Right, 100 - 17);
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &query));
  EXPECT_EQ(query.nPos, 90);
  EXPECT_EQ(query.nPage, 10u);
  SCROLLBARINFO bar;
  ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &bar));
  EXPECT_EQ(bar.rgstate[0], 0u);
  // The 17 pixels taken from the client width are the bar's, from 83 to 100. It has the full
  // height because there is no horizontal bar.
  EXPECT_EQ(bar.rcScrollBar, (TRect{83, 0, 100, 100}));
  ASSERT_TRUE(GetScrollBarInfo(list, OBJID_HSCROLL, &bar));
  EXPECT_NE(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE, 0u);
  // Only the page changes; the range stays 0 to 99. A page of 100 brings the highest position to
  // 99 - 100 + 1 = 0.
  info.fMask = SIF_PAGE;
  info.nPage = 100;  // everything fits: the bar goes
  SetScrollInfo(list, SB_VERT, &info, true);
  EXPECT_EQ(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL, 0);
  GetClientRect(list, &client);
  EXPECT_EQ(client.Right, 100);
  info.fMask = SIF_PAGE | SIF_DISABLENOSCROLL;
  SetScrollInfo(list, SB_VERT, &info, true);  // kept, but disabled
  ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &bar));
  EXPECT_EQ(bar.rgstate[0], STATE_SYSTEM_UNAVAILABLE);
  // Returns the position before the call, which was already pulled from 90 to 0 when the page
  // grew.
  EXPECT_EQ(SetScrollPos(list, SB_VERT, 5, false), 0);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);  // nothing to scroll: position stays at the minimum
  ShowScrollBar(list, SB_BOTH, false);
  EXPECT_EQ(GetWindowLongPtr(list, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
}
