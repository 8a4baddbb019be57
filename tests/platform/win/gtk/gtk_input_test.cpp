// The GTK backend's input and window management on a real X server: smooth scrolling from the
// desktop gives whole wheel notches, a button goes up where the pointer was last seen, a
// character composed through the input method arrives once,
// an owned window is transient for its owner (and modal while the owner is disabled), the
// clipboard is read from another program while the message loop keeps running, and GTK's file
// chooser answers inside the program's own loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/win/chooser.h"
#include "platform/win/clipboard.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/timers.h"
#include "platform/win/window.h"
#include "tests/support/test_support.h"
#include "tests/support/x_window_state.h"
#include "tests/support/xvfb.h"

// Xlib (another program's clipboard) comes last: its macros (None, Status...) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The X server and GTK backend every real-window test of the program shares.
class GtkInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ProgramInPath("Xvfb")) return;
    display_ = SharedGtkTestDisplay(640, 480, &why_);
  }

  void SetUp() override {
    if (!ProgramInPath("Xvfb")) GTEST_SKIP() << "no Xvfb";
    ASSERT_NE(display_, nullptr) << why_;
    WNDCLASS check;
    check.lpszClassName = "GtkInputCheck";
    check.lpfnWndProc = MakeWndProc([this](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      switch (message) {
        case WM_KEYDOWN: keys.push_back(static_cast<UINT>(w)); return 0;
        case WM_CHAR: chars.push_back(static_cast<std::uint32_t>(w)); return 0;
        case WM_MOUSEWHEEL: wheel.push_back(GET_WHEEL_DELTA_WPARAM(w)); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: {
          const TPoint at = PointFromLParam(l);
          mouse.push_back(std::string(message == WM_LBUTTONDOWN ? "down" : message == WM_LBUTTONUP ? "up" : "move") +
                          " " + std::to_string(at.X) + "," + std::to_string(at.Y));
          return 0;
        }
        default: return DefWindowProc(hwnd, message, w, l);
      }
    });
    RegisterClass(check);
  }

  void TearDown() override {
    for (HWND top : GetTopLevelWindows()) DestroyWindow(top);
    ProcessMessages();
    UnregisterClass("GtkInputCheck");
  }

  static bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, [] { ProcessMessages(); }); }
  // A window reaches the screen with its first painted frame: its native window exists from then on.
  static GdkWindow* WaitShown(HWND hwnd) {
    GdkWindow* native = nullptr;
    WaitFor([&] {
      native = GtkNativeWindow(hwnd);
      return native != nullptr && gdk_window_is_viewable(native);
    });
    return native != nullptr && gdk_window_is_viewable(native) ? native : nullptr;
  }
  // Hands an event to GDK as coming from the seat's pointer, and frees it.
  static void PutFromPointer(GdkEvent* event) {
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gdk_event_put(event);
    gdk_event_free(event);
  }

  std::vector<UINT> keys;
  std::vector<std::uint32_t> chars;
  std::vector<int> wheel;
  std::vector<std::string> mouse;  // "down x,y", "up x,y", "move x,y" in client points

  static inline TGtkTestDisplay* display_ = nullptr;
  static inline std::string why_;
};

void Key(GdkWindow* window, guint keyval, int state, bool down) {
  gdk_test_simulate_key(window, 5, 5, keyval, static_cast<GdkModifierType>(state),
                        down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
}

void Tap(GdkWindow* window, guint keyval, int state = 0) {
  Key(window, keyval, state, true);
  Key(window, keyval, state, false);
}

// GTK's file chooser dialog while one shows.
GtkWindow* VisibleChooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_WINDOW(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

}  // namespace

TEST_F(GtkInput, SmoothScrollingFromTheDesktopGivesWholeNotches) {
  const HWND window = CreateWindowEx(0, "GtkInputCheck", "scroll", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, nullptr);
  ASSERT_NE(window, nullptr);
  GdkWindow* native = WaitShown(window);
  ASSERT_NE(native, nullptr);
  // A touchpad's steps: a quarter of a notch down each, then one back up.
  for (double dy : {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, -1.0}) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(native));
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = dy;
    event->scroll.x = event->scroll.y = 50;
    event->scroll.x_root = event->scroll.y_root = 70;
    event->scroll.time = GDK_CURRENT_TIME;
    PutFromPointer(event);
  }
  ASSERT_TRUE(WaitFor([&] { return wheel.size() >= 3; }));
  ProcessMessages();
  EXPECT_EQ(wheel, (std::vector<int>{-120, -120, 120}));
}

// A click's release counts where the pointer was last seen: an X server that held the release
// back (a window manager's grab froze the pointer on a busy desktop) may stamp it with where the
// pointer went next, and the control pressed would lose its click. A drag's release, after the
// moves that took the pointer there, is where the pointer is.
TEST_F(GtkInput, AButtonGoesUpWhereThePointerWasLastSeen) {
  const HWND window = CreateWindowEx(0, "GtkInputCheck", "click", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, nullptr);
  ASSERT_NE(window, nullptr);
  GdkWindow* native = WaitShown(window);
  ASSERT_NE(native, nullptr);
  const auto put = [&](GdkEventType type, int x, int y) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(native));
      event->motion.x = x - 20, event->motion.y = y - 20;
      event->motion.x_root = x, event->motion.y_root = y;
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(native));
      event->button.button = 1;
      event->button.x = x - 20, event->button.y = y - 20;
      event->button.x_root = x, event->button.y_root = y;
      event->button.time = GDK_CURRENT_TIME;
    }
    PutFromPointer(event);
  };
  struct TCase {
    const char* what;
    std::vector<std::tuple<GdkEventType, int, int>> events;
    std::vector<std::string> seen;
  };
  const TCase cases[] = {
      {"a click whose release is stamped with the next place",
       {{GDK_MOTION_NOTIFY, 70, 70}, {GDK_BUTTON_PRESS, 70, 70}, {GDK_BUTTON_RELEASE, 170, 150}},
       {"move 50,50", "down 50,50", "up 50,50", "move 150,130"}},
      {"a drag",
       {{GDK_MOTION_NOTIFY, 70, 70}, {GDK_BUTTON_PRESS, 70, 70}, {GDK_MOTION_NOTIFY, 120, 100},
        {GDK_BUTTON_RELEASE, 120, 100}},
       {"move 50,50", "down 50,50", "move 100,80", "up 100,80"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    mouse.clear();
    for (const auto& [type, x, y] : c.events) put(type, x, y);
    ASSERT_TRUE(WaitFor([&] { return mouse.size() >= c.seen.size(); })) << mouse.size();
    ProcessMessages();
    EXPECT_EQ(mouse, c.seen);
  }
}

TEST_F(GtkInput, AComposedCharacterArrivesOnce) {
  const HWND window = CreateWindowEx(0, "GtkInputCheck", "compose", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, nullptr);
  ASSERT_NE(window, nullptr);
  SetFocus(window);
  GdkWindow* native = WaitShown(window);
  ASSERT_NE(native, nullptr);
  // Plain typing first: the key and its character.
  Tap(native, GDK_KEY_a);
  ASSERT_TRUE(WaitFor([&] { return !chars.empty(); }));
  EXPECT_EQ(chars, (std::vector<std::uint32_t>{'a'}));
  EXPECT_EQ(keys, (std::vector<UINT>{'A'}));
  keys.clear();
  chars.clear();
  // Ctrl+Shift+U, e, 9, space: "é", once; the keys that made it act as none of themselves.
  const int ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK;
  Key(native, GDK_KEY_Control_L, 0, true);
  Key(native, GDK_KEY_Shift_L, ctrl, true);
  Tap(native, GDK_KEY_U, ctrl | shift);
  Key(native, GDK_KEY_Shift_L, ctrl | shift, false);
  Key(native, GDK_KEY_Control_L, ctrl, false);
  Tap(native, GDK_KEY_e);
  Tap(native, GDK_KEY_9);
  Tap(native, GDK_KEY_space);
  Tap(native, GDK_KEY_b);  // typing goes on as usual after it
  ASSERT_TRUE(WaitFor([&] { return chars.size() >= 2; })) << chars.size();
  ProcessMessages();
  EXPECT_EQ(chars, (std::vector<std::uint32_t>{0xE9, 'b'}));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 'E'), 0) << "the e went into the code point";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_SPACE), 0) << "the space ended the composition";
  EXPECT_GE(std::count(keys.begin(), keys.end(), VK_PROCESSKEY), 3);
  EXPECT_EQ(keys.back(), 'B');
}

TEST_F(GtkInput, AnOwnedWindowIsTransientForItsOwnerAndModalWhileTheOwnerIsDisabled) {
  const HWND owner = CreateWindowEx(0, "GtkInputCheck", "owner", WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200, nullptr);
  const HWND other = CreateWindowEx(0, "GtkInputCheck", "other", WS_CAPTION | WS_VISIBLE, 330, 10, 200, 200, nullptr);
  const HWND dialog = CreateWindowEx(0, "GtkInputCheck", "dialog", WS_CAPTION, 60, 60, 200, 100, owner);
  ASSERT_NE(dialog, nullptr);
  auto transient_for = [](HWND hwnd, HWND owner) {
    return IsTransientFor(GtkNativeWindow(hwnd), GtkNativeWindow(owner));
  };
  auto modal = [](HWND hwnd) { return HasNetWmState(GtkNativeWindow(hwnd), "_NET_WM_STATE_MODAL"); };
  ProcessMessages();
  // A window the owner is not disabled for is only transient for it.
  const HWND tool = CreateWindowEx(0, "GtkInputCheck", "tool", WS_CAPTION | WS_VISIBLE, 400, 250, 100, 100, owner);
  ASSERT_NE(WaitShown(tool), nullptr);
  EXPECT_TRUE(transient_for(tool, owner));
  EXPECT_FALSE(modal(tool));
  DestroyWindow(tool);
  // A modal dialog: the owner disabled while the dialog is enabled (the desktop is told when
  // the dialog shows).
  EnableWindow(owner, false);
  ShowWindow(dialog, SW_SHOW);
  ASSERT_NE(WaitShown(dialog), nullptr);
  gdk_display_sync(gdk_display_get_default());
  EXPECT_TRUE(transient_for(dialog, owner));
  EXPECT_TRUE(modal(dialog));
  // The desktop focuses the disabled owner (a click on it): the dialog comes to the front.
  gdk_window_raise(GtkNativeWindow(owner));
  InjectNativeFocus(owner, true);
  EXPECT_TRUE(WaitFor([&] {
    gdk_display_sync(gdk_display_get_default());
    return IsStackedAbove(GtkNativeWindow(dialog), GtkNativeWindow(owner));
  }));
  EXPECT_EQ(GetActiveWindow(), dialog);
  // The owner changes: the native window follows.
  SetWindowLongPtr(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(other));
  gdk_display_sync(gdk_display_get_default());
  EXPECT_TRUE(transient_for(dialog, other));
  EnableWindow(owner, true);
}

TEST_F(GtkInput, TheClipboardIsReadWhileTheLoopKeepsRunning) {
  const HWND window = CreateWindowEx(0, "GtkInputCheck", "clipboard", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr);
  ASSERT_NE(window, nullptr);
  // Another program owns the clipboard and answers only when asked the third time it looks.
  Display* owner = XOpenDisplay(display_->Display().c_str());
  ASSERT_NE(owner, nullptr);
  const Window owner_window = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(owner, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(owner, "UTF8_STRING", False);
  const Atom targets = XInternAtom(owner, "TARGETS", False);
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e vom Nachbarn";
  XSetSelectionOwner(owner, clipboard, owner_window, CurrentTime);
  XSync(owner, False);
  int looks = 0;
  int ticks_when_answered = -1;
  int ticks = 0;
  auto serve = [&] {
    while (XPending(owner) > 0) {
      XEvent event;
      XNextEvent(owner, &event);
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.display = request.display;
      reply.requestor = request.requestor;
      reply.selection = request.selection;
      reply.target = request.target;
      reply.time = request.time;
      reply.property = request.property;
      if (request.target == utf8 || request.target == XA_STRING) {
        XChangeProperty(owner, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      } else if (request.target == targets) {
        const Atom offered[] = {targets, utf8};
        XChangeProperty(owner, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
      } else {
        reply.property = None;
      }
      XSendEvent(owner, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      ticks_when_answered = ticks;
    }
    XFlush(owner);
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [&](HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
    if (++looks >= 3) serve();
  });
  std::optional<std::string> answer;
  bool answered = false;
  RequestClipboardText([&](std::optional<std::string> got) {
    answered = true;
    answer = std::move(got);
  });
  EXPECT_FALSE(answered) << "nothing waited for the other program";
  ASSERT_TRUE(WaitFor([&] { return answered; }));
  KillTimer(nullptr, timer);
  EXPECT_EQ(answer, std::optional<std::string>(text));
  EXPECT_GE(ticks_when_answered, 3) << "the timers fired while the read was under way";
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>(text)) << "the copy kept for quick readers";
  XDestroyWindow(owner, owner_window);
  XCloseDisplay(owner);
}

TEST_F(GtkInput, TheFileChooserAnswersInsideTheProgramsOwnLoop) {
  ScopedTempFolder folder;
  const std::string firmware = JoinPath(folder.Path(), "iPhone_14.8_Restore.IPSW");
  WriteStringToFile(firmware, "not really firmware");
  const HWND owner = CreateWindowEx(0, "GtkInputCheck", "owner", WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200, nullptr);
  ASSERT_NE(WaitShown(owner), nullptr);
  const auto find_chooser = VisibleChooser;
  struct Case {
    const char* name;
    TChooserKind kind;
    const char* title;
    bool accept;
    std::optional<std::string> expected;
  };
  std::string chosen_folder = folder.Path();
  if (chosen_folder.size() > 1 && chosen_folder.back() == '/') chosen_folder.pop_back();
  // A chooser asked without a title still carries one that says what it picks.
  const Case cases[] = {{"chosen", TChooserKind::OpenFile, "Select firmware", true, firmware},
                        {"cancelled", TChooserKind::OpenFile, "Select firmware", false, std::nullopt},
                        {"folder without a title", TChooserKind::Folder, "", true, chosen_folder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ticks = 0;
    bool transient = false;
    bool owner_disabled = false;
    std::string title;
    int width = 0, height = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [&](HWND, UINT, UINT_PTR, DWORD) {
      ++ticks;
      GtkWindow* chooser = find_chooser();
      if (chooser == nullptr || ticks < 5) return;
      transient = gtk_window_get_transient_for(chooser) != nullptr;
      owner_disabled = !IsWindowEnabled(owner);
      title = gtk_window_get_title(chooser) != nullptr ? gtk_window_get_title(chooser) : "";
      gtk_window_get_size(chooser, &width, &height);
      if (c.accept && c.kind == TChooserKind::Folder) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), c.expected->c_str());
      } else if (c.accept) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), firmware.c_str());
      }
      gtk_dialog_response(GTK_DIALOG(chooser), c.accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    });
    TChooserRequest request;
    request.owner = owner;
    request.kind = c.kind;
    request.title = c.title;
    request.folder = folder.Path();
    if (c.kind == TChooserKind::OpenFile) request.filters = {{"Firmware (*.ipsw)", {"*.ipsw"}}};
    const std::optional<std::string> chosen = RunChooser(request);
    KillTimer(nullptr, timer);
    EXPECT_EQ(chosen, c.expected);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(transient);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(title, *c.title != '\0' ? std::string(c.title) : "Select a Folder");
    // It fits the 640 x 480 screen, with room for a window manager's frame.
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 640);
    EXPECT_LE(height, 480 - 40);
  }
}

// A chooser opens in a folder, never on GTK's list of recently used files, where a path typed
// into its location box is not taken: the folder asked for, else the user's home folder. A path
// typed there (Ctrl+L, the path, Return) is its answer.
TEST_F(GtkInput, TheFolderChooserOpensInAFolderAndTakesATypedPath) {
  ScopedTempFolder folder;
  const std::string root = ExcludeTrailingPathDelimiter(folder.Path());
  const std::string home = root + "/home";
  const std::string start = root + "/start";
  const std::string typed = root + "/typed here";
  for (const std::string& made : {home, start, typed}) ASSERT_TRUE(ForceDirectories(made));
  const ScopedEnv home_env("HOME", home);
  const HWND owner = CreateWindowEx(0, "GtkInputCheck", "owner", WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200, nullptr);
  ASSERT_NE(WaitShown(owner), nullptr);
  struct Case {
    const char* name;
    std::string folder;
    std::string file_name;
    std::string opens_in;
    bool type;  // a path typed, else cancelled
  };
  const Case cases[] = {
      {"no folder asked for", "", "", home, true},
      {"a folder that is not there", root + "/gone", root + "/gone", home, false},
      {"a folder", start, "", start, true},
      {"a folder chosen at the start", start, start, root, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ticks = 0;
    int typed_at = 0;  // the tick the keys were sent at
    std::optional<std::string> opened_in;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [&](HWND, UINT, UINT_PTR, DWORD) {
      GtkWindow* chooser = VisibleChooser();
      if (chooser == nullptr || ++ticks < 5) return;
      if (typed_at > 0) {
        // The keys are all with the program since the tick they were sent at; a chooser that has
        // had hundreds of turns of the loop to take them and still shows did not take them.
        if (ticks - typed_at > 500) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return;
      }
      gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
      if (current != nullptr) opened_in = current;
      g_free(current);
      if (!c.type) {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return;
      }
      GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(chooser));
      Tap(window, GDK_KEY_l, GDK_CONTROL_MASK);
      for (const char ch : typed) Tap(window, gdk_unicode_to_keyval(static_cast<unsigned char>(ch)));
      Tap(window, GDK_KEY_Return);
      gdk_display_sync(gdk_display_get_default());
      typed_at = ticks;
    });
    TChooserRequest request;
    request.owner = owner;
    request.kind = TChooserKind::Folder;
    request.folder = c.folder;
    request.file_name = c.file_name;
    const std::optional<std::string> chosen = RunChooser(request);
    KillTimer(nullptr, timer);
    EXPECT_EQ(opened_in, std::optional<std::string>(c.opens_in));
    EXPECT_EQ(chosen, c.type ? std::optional<std::string>(typed) : std::nullopt);
  }
}
