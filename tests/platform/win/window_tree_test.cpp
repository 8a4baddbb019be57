/*
 * Checks how windows are created, arranged, shown and destroyed as a tree, and which messages they
 * get on the way. A test builds a small tree with the fixture's Top and Child, clears the trace
 * where message order matters, makes one call and compares the lines it caused. Z-order lists run
 * from the topmost window down. Child rectangles are relative to the parent's client area, while
 * GetWindowRect and hit tests use screen coordinates, so many expected values are sums of offsets
 * along the parent chain.
 */
#include "tests/platform/win/win_test_support.h"

using Trace = std::vector<std::string>;

TEST_F(WindowTest, CreatingAChildSendsItsMessagesInOrder) {
  const HWND top = Top("t", {0, 0, 100, 100});
  // Drops the messages of the parent's own creation, so the list below holds just what the child
  // causes.
  TakeTrace();
  const HWND child = Child("c", top, {10, 10, 30, 40});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(TakeTrace(), (Trace{"c:WM_NCCREATE", "c:WM_NCCALCSIZE", "c:WM_CREATE", "t:WM_PARENTNOTIFY", "c:WM_SIZE",
                                "c:WM_MOVE", "c:WM_SHOWWINDOW", "c:WM_WINDOWPOSCHANGING", "c:WM_WINDOWPOSCHANGED"}));
  // The low word of wParam tells the parent which event happened and lParam carries the child's
  // handle.
  const MSG notify = *Last(top, WM_PARENTNOTIFY);
  EXPECT_EQ(LOWORD(notify.wParam), WM_CREATE);
  EXPECT_EQ(reinterpret_cast<HWND>(notify.lParam), child);
  // The size comes from the edges: 30 - 10 = 20 wide and 40 - 10 = 30 high.
  EXPECT_EQ(Last(child, WM_SIZE)->lParam, MAKELPARAM(20, 30));
  EXPECT_EQ(GetClassName(child), "Rec");
  EXPECT_EQ(GetParent(child), top);
  EXPECT_TRUE(IsChild(top, child));
  // Creation yields null for a class that was not registered, and on the next line for a child
  // style without a parent.
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_CHILD, 0, 0, 1, 1, top), nullptr);
  EXPECT_EQ(CreateWindowEx(0, "Rec", "", WS_CHILD, 0, 0, 1, 1, nullptr), nullptr);
}

TEST_F(WindowTest, CreationRefusedByTheProcedure) {
  // A procedure answering -1 to WM_CREATE makes creation fail and the window go away.
  WNDCLASS refusing;
  refusing.lpszClassName = "Refusing";
  // The other messages go to DefWindowProc, so WM_NCCREATE is accepted and creation gets as far as
  // WM_CREATE.
  refusing.lpfnWndProc = MakeWndProc([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  });
  RegisterClass(refusing);
  EXPECT_EQ(CreateWindowEx(0, "Refusing", "", WS_POPUP, 0, 0, 10, 10, nullptr), nullptr);
  EXPECT_TRUE(GetTopLevelWindows().empty());
  EXPECT_EQ(RegisterClass(refusing), 0);  // the name is taken
}

TEST_F(WindowTest, DestroyingGoesDownTheTreeAndEndsWithTheParent) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND a = Child("a", top, {0, 0, 10, 10});
  const HWND a1 = Child("a1", a, {0, 0, 5, 5});
  const HWND b = Child("b", top, {20, 0, 30, 10});
  // This one is owned by the top window and is not its child, yet it has to go when its owner
  // does.
  const HWND owned = Top("owned", {0, 0, 10, 10}, WS_POPUP, 0, top);
  Watch({WM_DESTROY, WM_NCDESTROY, WM_PARENTNOTIFY});
  TakeTrace();
  ASSERT_TRUE(DestroyWindow(b));
  // The parent hears of the loss before the child gets WM_DESTROY.
  EXPECT_EQ(TakeTrace(), (Trace{"t:WM_PARENTNOTIFY", "b:WM_DESTROY", "b:WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(b));
  ASSERT_TRUE(DestroyWindow(top));
  // The owned window is gone completely before its owner starts. WM_DESTROY then runs from parent
  // to child, while WM_NCDESTROY reaches a parent after its children have ended. No
  // WM_PARENTNOTIFY appears, since the children go as part of their parent's destruction.
  EXPECT_EQ(TakeTrace(), (Trace{"owned:WM_DESTROY", "owned:WM_NCDESTROY", "t:WM_DESTROY", "a:WM_DESTROY",
                                "a1:WM_DESTROY", "a1:WM_NCDESTROY", "a:WM_NCDESTROY", "t:WM_NCDESTROY"}));
  for (HWND h : {top, a, a1, owned}) EXPECT_FALSE(IsWindow(h));
  // Calls on a handle that is no longer a window fail quietly: false from destroying and posting,
  // 0 from sending.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));
}

TEST_F(WindowTest, ChildZOrder) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND a = Child("a", top, {0, 0, 50, 50});
  const HWND b = Child("b", top, {0, 0, 50, 50});
  const HWND c = Child("c", top, {0, 0, 50, 50});
  EXPECT_EQ(GetChildWindows(top), (std::vector<HWND>{c, b, a}));  // the newest on top
  EXPECT_EQ(GetWindow(top, GW_CHILD), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  // The two flags make the call ignore the zero position and size, so nothing but the order
  // changes.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetChildWindows(top), (std::vector<HWND>{a, c, b}));
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetChildWindows(top), (std::vector<HWND>{c, b, a}));
  SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // just below c
  EXPECT_EQ(GetChildWindows(top), (std::vector<HWND>{c, a, b}));
  // All three children cover (10, 10), so the order decides the hit. The parent lies at the
  // screen's origin, which makes screen and client points equal here.
  EXPECT_EQ(WindowFromPoint({10, 10}), c);
  EXPECT_EQ(ChildWindowFromPoint(top, {10, 10}), c);
  // The point is inside the parent but outside the 50 by 50 children, so the parent itself is the
  // answer.
  EXPECT_EQ(ChildWindowFromPoint(top, {70, 70}), top);
}

TEST_F(WindowTest, TopLevelZOrderBandsAndOwners) {
  const HWND n1 = Top("n1", {0, 0, 50, 50});
  const HWND n2 = Top("n2", {0, 0, 50, 50});
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{n2, n1}));
  const HWND tm = Top("tm", {0, 0, 50, 50}, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{tm, n2, n1}));
  // SWP_NOACTIVATE keeps activation out of it, so the new order comes from this call alone.
  SetWindowPos(n1, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{tm, n1, n2}));  // the top-most one stays above
  // Joining the top-most band puts n2 above tm, which was already there, and sets the extended
  // style bit checked below.
  SetWindowPos(n2, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{n2, tm, n1}));
  EXPECT_NE(GetWindowLongPtr(n2, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Created hidden with n1 as its owner, then shown without activation; it takes a place directly
  // above n1 and below the top-most windows.
  const HWND popup = Top("p", {0, 0, 50, 50}, WS_POPUP, WS_EX_TOOLWINDOW, n1);
  ShowWindow(popup, SW_SHOWNA);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), n1);
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{n2, tm, popup, n1}));
  BringWindowToTop(n1);
  EXPECT_EQ(GetTopLevelWindows(), (std::vector<HWND>{n2, tm, popup, n1}));  // owned windows stay above
  EXPECT_EQ(WindowFromPoint({5, 5}), n2);
  // Leaving the band puts n2 at the head of the ordinary windows. With tm hidden the point finds
  // n2, and with n2 hidden as well it finds the popup, which shows the order without listing it.
  SetWindowPos(n2, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(tm, SW_HIDE);
  EXPECT_EQ(WindowFromPoint({5, 5}), n2);
  ShowWindow(n2, SW_HIDE);
  EXPECT_EQ(WindowFromPoint({5, 5}), popup);
}

TEST_F(WindowTest, SubclassingChainsProcedures) {
  const HWND top = Top("t", {0, 0, 10, 10});
  std::vector<std::string> seen;
  // Captured by reference because its value is known only once SetWindowProc has returned, after
  // the new procedure was made; no message may reach that procedure before then.
  WNDPROC original;
  const WNDPROC sub = MakeWndProc([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      seen.push_back("sub");
      return CallWindowProc(original, h, m, w, l) + 1;
    }
    return CallWindowProc(original, h, m, w, l);
  });
  On(top, WM_USER, [&](WPARAM, LPARAM) -> std::optional<LRESULT> {
    seen.push_back("class");
    return 41;
  });
  // SetWindowProc returns the procedure it replaces, here the recording one of the class, and the
  // new one has to pass messages on to it.
  original = SetWindowProc(top, sub);
  WNDCLASS info;
  ASSERT_TRUE(GetClassInfo("rec", &info));  // names ignore case
  EXPECT_EQ(original, info.lpfnWndProc);
  EXPECT_EQ(GetWindowProc(top), sub);
  // The handler's 41 comes back through the outer procedure, which adds 1, so 42 proves that both
  // ran.
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 42);
  EXPECT_EQ(seen, (std::vector<std::string>{"sub", "class"}));
  // Putting the old procedure back hands out the subclass and takes it off the chain, so the
  // answer is 41 again.
  EXPECT_EQ(SetWindowProc(top, original), sub);
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 41);
}

TEST_F(WindowTest, LongsTextPropsAndParents) {
  const HWND top = Top("t", {0, 0, 100, 100});
  const HWND other = Top("o", {200, 0, 300, 100});
  const HWND child = Child("c", top, {10, 10, 20, 20});
  EXPECT_EQ(GetWindowText(top), "t");
  // The text holds a character of two UTF-8 bytes, which must come back unchanged and still match
  // in FindWindow.
  ASSERT_TRUE(SetWindowText(top, "h\xC3\xA9llo"));
  EXPECT_EQ(GetWindowText(top), "h\xC3\xA9llo");
  EXPECT_EQ(FindWindow("REC", "h\xC3\xA9llo"), top);
  SetWindowLongPtr(child, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_USERDATA), 77);
  Watch({WM_STYLECHANGING, WM_STYLECHANGED});
  TakeTrace();
  SetWindowLongPtr(child, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER);
  EXPECT_EQ(TakeTrace(), (Trace{"c:WM_STYLECHANGING", "c:WM_STYLECHANGED"}));
  int data = 5;
  // A property keeps the pointer itself, so the same address must come back; removing it returns
  // it one last time.
  SetProp(child, "key", &data);
  EXPECT_EQ(GetProp(child, "key"), &data);
  EXPECT_EQ(RemoveProp(child, "key"), &data);
  EXPECT_EQ(GetProp(child, "key"), nullptr);
  // SetParent returns the former parent. The child keeps its offset of (10, 10), now counted from
  // the new parent at x = 200, so its left edge is at 210.
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_TRUE(IsChild(other, child));
  TRect rect;
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect, (TRect{210, 10, 220, 20}));
  EXPECT_EQ(SetParent(other, child), nullptr);  // a top-level window keeps its place
}

TEST_F(WindowTest, CoordinatesThroughFramesAndParents) {
  const HWND top = Top("t", {100, 50, 300, 250});
  // A one-pixel border on each side and a vertical scroll bar make the client area smaller than
  // the 100 by 100 window and move its origin by (1, 1).
  const HWND framed = Child("f", top, {10, 20, 110, 120}, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
  const HWND inner = Child("i", framed, {5, 5, 15, 15});
  TRect client;
  GetClientRect(framed, &client);
  EXPECT_EQ(client, (TRect{0, 0, 100 - 2 - GetSystemMetrics(SM_CXVSCROLL), 98}));
  TPoint p{0, 0};
  ClientToScreen(inner, &p);
  // The terms are the top window, the framed child, its border and the inner child, which gives
  // (116, 76); taking off the top window's (100, 50) leaves (16, 26).
  EXPECT_EQ(p, (TPoint{100 + 10 + 1 + 5, 50 + 20 + 1 + 5}));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, (TPoint{16, 26}));
  TPoint points[1] = {{1, 2}};
  MapWindowPoints(inner, top, points, 1);
  // The point (1, 2) is added to the inner window's origin of (16, 26).
  EXPECT_EQ(points[0], (TPoint{17, 28}));
  // Hit tests take screen points. The framed window covers x from 110 to 210 and y from 70 to 170,
  // so its first pixel is border, x = 200 falls in the scroll bar at the right, and (120, 100) is
  // well inside the client area.
  EXPECT_EQ(SendMessage(framed, WM_NCHITTEST, 0, MAKELPARAM(110, 70)), HTBORDER);
  EXPECT_EQ(SendMessage(framed, WM_NCHITTEST, 0, MAKELPARAM(200, 100)), HTVSCROLL);
  EXPECT_EQ(SendMessage(framed, WM_NCHITTEST, 0, MAKELPARAM(120, 100)), HTCLIENT);
}

TEST_F(WindowTest, ShowHideEnableAndMaximise) {
  const HWND top = Top("t", {10, 10, 110, 110}, WS_POPUP);
  const HWND child = Child("c", top, {0, 0, 10, 10});
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // The result tells whether the window was visible before the call, not whether showing it
  // worked.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  // The child carried the visible style all along; it counts as visible once its parent is shown
  // too.
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(GetActiveWindow(), top);
  Watch({WM_ENABLE, WM_CANCELMODE, WM_SIZE});
  TakeTrace();
  // EnableWindow returns whether the window was disabled before: false for the first call, true
  // for the second.
  EXPECT_FALSE(EnableWindow(child, false));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, true));
  // WM_CANCELMODE comes with disabling alone, so enabling again adds just one line.
  EXPECT_EQ(TakeTrace(), (Trace{"c:WM_CANCELMODE", "c:WM_ENABLE", "c:WM_ENABLE"}));
  ShowWindow(top, SW_MAXIMIZE);
  TRect rect;
  GetWindowRect(top, &rect);
  EXPECT_EQ(rect, (TRect{0, 0, 1920, 1040}));  // the work area
  EXPECT_TRUE(IsZoomed(top));
  // Restoring must bring back the rectangle from before maximising, which shows that the system
  // kept it.
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &rect);
  EXPECT_EQ(rect, (TRect{10, 10, 110, 110}));
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  // There is no other top-level window to take over, so none is active after minimising.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(child));  // minimised windows stay visible
}
