// Under a window manager (openbox, as on a user's desktop): hints, menus and drop-down lists are
// windows it never frames, lists or moves, each transient for the window it belongs to and
// typed as what it is; a dialog of the form is its transient, typed dialog, modal for it and
// kept above it, and a borderless form gets no title bar or border from the window manager.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/sk_menu_ctrl.h"
#include "controls/sk_skin_menu.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/gtk/gtk_backend.h"
#include "platform/win/window.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_window_state.h"
#include "tests/support/xvfb.h"

namespace {

bool WaitFor(const std::function<bool()>& done) {
  return WaitUntil(done, [] { Application().ProcessMessages(); });
}

// A drop-down list of a form's control.
class TDropDown final : public TPopupWindow {
 public:
  explicit TDropDown(TComponent* owner) : TPopupWindow(owner) { SetBounds(0, 0, 160, 80); }
};

// What the window manager made of a top-level window.
struct TSeen {
  bool override_redirect = false;
  bool reparented = false;
  long frame = -1;
  std::string type;
  bool transient = false;
};

TSeen Look(HWND window, HWND owner) {
  GdkWindow* native = GtkNativeWindow(window);
  TSeen seen;
  seen.override_redirect = IsOverrideRedirect(native);
  seen.reparented = IsReparented(native);
  seen.frame = FrameExtentsSum(native);
  seen.type = WindowTypeName(native);
  seen.transient = IsTransientFor(native, GtkNativeWindow(owner));
  return seen;
}

// A popup the window manager must leave alone.
void ExpectUnmanagedPopup(const TSeen& seen, const std::string& type, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(seen.override_redirect);
  EXPECT_FALSE(seen.reparented) << "the window manager framed it";
  EXPECT_EQ(seen.frame, -1) << "the window manager gave it frame extents";
  EXPECT_EQ(seen.type, type);
  EXPECT_TRUE(seen.transient);
}

}  // namespace

TEST(PopupFramesUnderAWindowManager, HintsMenusAndListsGetNoFrameAndDialogsStayWithTheirForm) {
  if (!ProgramInPath("Xvfb") || !WindowManagerAvailable()) GTEST_SKIP() << "Xvfb or openbox missing";
  std::string why;
  TGtkTestDisplay* xvfb = SharedGtkTestDisplay(800, 600, &why);
  ASSERT_NE(xvfb, nullptr) << why;
  TWindowManager manager;
  ASSERT_TRUE(manager.Start(xvfb->Display())) << "openbox did not take the screen";

  TForm* form = Application().CreateForm<TForm>();
  form->SetBorderStyle(bsNone);
  form->SetBounds(60, 40, 500, 360);
  form->SetColor(clWhite);
  TPanel* panel = MakeComponent<TPanel>(form);
  panel->SetParent(form);
  panel->SetBounds(20, 20, 160, 30);
  form->Show();
  ASSERT_TRUE(WaitFor([&] { return IsReparented(GtkNativeWindow(form->Handle())); })) << "openbox never managed the form";
  // The borderless form: managed, but without a border or title bar of the window manager's.
  ASSERT_TRUE(WaitFor([&] { return FrameExtentsSum(GtkNativeWindow(form->Handle())) >= 0; }));
  EXPECT_EQ(FrameExtentsSum(GtkNativeWindow(form->Handle())), 0);
  EXPECT_EQ(WindowTypeName(GtkNativeWindow(form->Handle())), "_NET_WM_WINDOW_TYPE_NORMAL");

  // The hint of the panel (a plain hint window with its one-pixel border of its own).
  THintWindow* hint = MakeComponent<THintWindow>(form);
  const TRect need = hint->CalcHintRect(300, "How to get data back from a backup?", nullptr);
  const TPoint at = panel->ClientToScreen({0, 34});
  hint->ActivateHint(Bounds(at.X, at.Y, need.Width(), need.Height()), "How to get data back from a backup?");
  ASSERT_TRUE(WaitFor([&] { return gdk_window_is_viewable(GtkNativeWindow(hint->Handle())) != FALSE; }));
  Application().ProcessMessages();
  ExpectUnmanagedPopup(Look(hint->Handle(), form->Handle()), "_NET_WM_WINDOW_TYPE_TOOLTIP", "hint");
  TRect placed;
  GetWindowRect(hint->Handle(), &placed);
  EXPECT_EQ(placed.TopLeft(), at) << "the hint lies where it was put";
  hint->ClosePopup();

  // A drop-down list of the panel.
  TDropDown* list = MakeComponent<TDropDown>(form);
  list->SetPopupOwner(panel);
  list->DropDownFrom(Bounds(at.X, at.Y - 34, 160, 30));
  ASSERT_TRUE(WaitFor([&] { return gdk_window_is_viewable(GtkNativeWindow(list->Handle())) != FALSE; }));
  ExpectUnmanagedPopup(Look(list->Handle(), form->Handle()), "_NET_WM_WINDOW_TYPE_COMBO", "drop-down list");
  list->ClosePopup();

  // The skinned popup menu.
  TSkSkinMenu* menu = MakeComponent<TSkSkinMenu>(form);
  for (const char* caption : {"Settings", "About"}) {
    TMenuItem* item = MakeComponent<TMenuItem>(menu);
    item->SetCaption(caption);
    menu->Items()->Add(item);
  }
  menu->Popup(at.X + 200, at.Y);
  TSkMenuCtrl* root = menu->RootMenuCtrl();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(WaitFor([&] { return gdk_window_is_viewable(GtkNativeWindow(root->Handle())) != FALSE; }))
      << "the menu never showed";
  ExpectUnmanagedPopup(Look(root->Handle(), form->Handle()), "_NET_WM_WINDOW_TYPE_POPUP_MENU", "menu");
  root->ClosePopup();

  // A borderless dialog of the form: transient for it, a dialog to the window manager, without
  // a frame of its, modal for the form while it shows.
  TForm* dialog = MakeComponent<TForm>(form);
  dialog->SetBorderStyle(bsNone);
  dialog->SetBounds(160, 120, 300, 160);
  std::optional<TSeen> dialog_seen;
  bool modal = false;
  TTimer* watch = MakeComponent<TTimer>(form);
  watch->SetInterval(50);
  int ticks = 0;
  watch->SetOnTimer([&](TObject*) {
    GdkWindow* native = GtkNativeWindow(dialog->Handle());
    if (!IsReparented(native) || FrameExtentsSum(native) < 0) {
      if (++ticks > 400) dialog->SetModalResult(mrAbort);
      return;
    }
    dialog_seen = Look(dialog->Handle(), form->Handle());
    modal = HasNetWmState(native, "_NET_WM_STATE_MODAL");
    dialog->SetModalResult(mrOk);
  });
  watch->SetEnabled(true);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  watch->SetEnabled(false);
  ASSERT_TRUE(dialog_seen.has_value()) << "openbox never managed the dialog";
  EXPECT_FALSE(dialog_seen->override_redirect);
  EXPECT_EQ(dialog_seen->frame, 0) << "the dialog got a frame";
  EXPECT_EQ(dialog_seen->type, "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_TRUE(dialog_seen->transient);
  EXPECT_TRUE(modal);
  form->Free();
  Application().ProcessMessages();
}
