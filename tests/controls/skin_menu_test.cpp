// The skinned popup menu: layout (separators, hidden items), placement at the monitor's edges,
// hot tracking and submenus, clicks, accelerators and Enter, closing, ModalMenu and painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/sk_menu_ctrl.h"
#include "controls/sk_skin_menu.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/input.h"
#include "platform/win/screen.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

constexpr TColor kBackground = 0x202020;
constexpr TColor kIconBar = 0x303030;
constexpr TColor kHighLight = 0x804020;
constexpr TColor kSeparator = 0x00A0A0;
constexpr TColor kBorder = 0x0000C0;

class SkSkinMenuTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 500, 400);
    edit = MakeComponent<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 150, 22);
    edit->OnKeyDown = [this](TObject*, WORD& key, TShiftState) { edit_keys.push_back(key); };
    form->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++form_presses; };
    form->Show();
    edit->SetFocus();
    menu = MakeComponent<TSkSkinMenu>(form);
    menu->SetColorBackground(kBackground);
    menu->SetColorIconBar(kIconBar);
    menu->SetColorHighLight(kHighLight);
    menu->SetColorSeparator(kSeparator);
    menu->SetColorBorder(kBorder);
    UseFixed(menu->FontNormal());
    UseFixed(menu->FontHighLight());
    UseFixed(menu->FontDisabled());
    menu->OnHide = [this](TObject*) { ++hides; };
    Pump();
  }

  static void UseFixed(TFont* font) {
    font->SetName(std::string(kFixedMetricsFaceName));
    font->SetHeight(-10);
  }

  TMenuItem* Add(TMenuItem* parent, const std::string& caption) {
    TMenuItem* item = MakeComponent<TMenuItem>(menu);
    item->SetCaption(caption);
    item->OnClick = [this, caption](TObject*) { clicks.push_back(caption); };
    parent->Add(item);
    return item;
  }

  TSkMenuCtrl* Root() { return menu->RootMenuCtrl(); }
  // The middle of an item of a menu window, in the window's coordinates.
  static TPoint Middle(TSkMenuCtrl* window, int index) {
    const TRect r = window->GetItemRect(index);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void Hover(TSkMenuCtrl* window, int index) {
    const TPoint p = Middle(window, index);
    MoveTo(window, p.X, p.Y);
  }
  static TRect ScreenRectOf(TControl* control) {
    TRect r;
    GetWindowRect(static_cast<TWinControl*>(control)->Handle(), &r);
    return r;
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TSkSkinMenu* menu = nullptr;
  std::vector<std::string> clicks;
  std::vector<WORD> edit_keys;
  int hides = 0;
  int form_presses = 0;
};

}  // namespace

TEST_F(SkSkinMenuTest, SeparatorsAreThinRowsAndHiddenItemsTakeNoSpace) {
  Add(menu->Items(), "&Open");
  Add(menu->Items(), "-");
  Add(menu->Items(), "Secret")->SetVisible(false);
  Add(menu->Items(), "E&xit");
  menu->Popup(300, 200);
  Pump();
  TSkMenuCtrl* root = Root();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->PoppedUp());
  const int row = root->ItemHeight();
  EXPECT_EQ(row, 16 + 2 * 6) << "the icon's 16 pixels are taller than the text";
  const int width = root->Width();
  EXPECT_EQ(root->GetItemRect(0), (TRect{2, 2, width - 2, 2 + row}));
  EXPECT_EQ(root->GetItemRect(1), (TRect{2, 2 + row, width - 2, 5 + row}));
  EXPECT_EQ(root->GetItemRect(3), (TRect{2, 5 + row, width - 2, 5 + 2 * row}));
  EXPECT_EQ(root->Height(), 4 + 2 * row + 3);
  EXPECT_EQ(ScreenRectOf(root), Bounds(300, 200, width, 4 + 2 * row + 3));
  // The separator is never hot: moving onto it keeps the item before.
  Hover(root, 0);
  EXPECT_EQ(root->HotIndex(), 0);
  Hover(root, 1);
  EXPECT_EQ(root->HotIndex(), 0);
  Hover(root, 3);
  EXPECT_EQ(root->HotIndex(), 3);
  // A click on the separator chooses the hot item only when released over it: nothing here,
  // since the separator row keeps the last hot item; a release over an item clicks it.
  Click(root, Middle(root, 3).X, Middle(root, 3).Y);
  EXPECT_EQ(clicks, (std::vector<std::string>{"E&xit"}));
  EXPECT_FALSE(root->PoppedUp());
  EXPECT_TRUE(root->Closed());
  EXPECT_EQ(hides, 1);
}

TEST_F(SkSkinMenuTest, OpensToTheLeftAndAboveNearTheMonitorsEdges) {
  // The first monitor, and a small second one left of it at negative coordinates.
  SetHeadlessMonitors({TMonitorDesc{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                       TMonitorDesc{{-200, 0, 0, 1024}, {-200, 0, 0, 1024}}});
  Add(menu->Items(), "First");
  TMenuItem* more = Add(menu->Items(), "More");
  Add(more, "Inner one");
  Add(more, "Inner two");
  menu->Popup(0, 0);
  const int width = Root()->Width();
  const int height = Root()->Height();
  Root()->ClosePopup();
  struct Case {
    const char* name;
    TPoint at;
    TRect expected;
  };
  const Case cases[] = {
      {"room everywhere", {500, 300}, Bounds(500, 300, width, height)},
      {"100 pixels left of the right edge: to the left", {1820, 300}, Bounds(1820 - width, 300, width, height)},
      {"at the bottom: above", {500, 1070}, Bounds(500, 1070 - height, width, height)},
      {"on the second monitor's right edge: to its left", {-10, 500}, Bounds(-10 - width, 500, width, height)},
      {"no room on either side: at the monitor's own left edge, not at 0", {-100, 1020},
       Bounds(-200, 1020 - height, width, height)},
  };
  for (const Case& c : cases) {
    menu->Popup(c.at.X, c.at.Y);
    Pump();
    EXPECT_EQ(ScreenRectOf(Root()), c.expected) << c.name;
    Root()->CloseMenu();
  }
  // A submenu that does not fit opens left of its parent, its bottom at its item's.
  menu->Popup(1920 - width - 10, 1080 - height);
  Pump();
  Hover(Root(), 1);
  TSkMenuCtrl* sub = Root()->SubMenus(1);
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->PoppedUp());
  const TRect parent = ScreenRectOf(Root());
  const TRect opened = ScreenRectOf(sub);
  EXPECT_EQ(opened.Right, parent.Left);
  EXPECT_EQ(opened.Bottom, parent.Top + Root()->GetItemRect(1).Bottom);
}

TEST_F(SkSkinMenuTest, HoverOpensSubmenusAndAnotherItemClosesThem) {
  Add(menu->Items(), "First");
  TMenuItem* more = Add(menu->Items(), "More");
  Add(more, "Inner one");
  Add(more, "Inner two");
  TMenuItem* off = Add(menu->Items(), "Off");
  Add(off, "Never");
  off->SetEnabled(false);
  menu->Popup(300, 200);
  Pump();
  Hover(Root(), 1);
  TSkMenuCtrl* sub = Root()->SubMenus(1);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->PoppedUp());
  EXPECT_EQ(Root()->SubMenuIndex(), 1);
  EXPECT_EQ(TSkMenuCtrl::ActiveMenuCtrl(), sub);
  const TPoint item = Root()->ClientToScreen({Root()->GetItemRect(1).Right, Root()->GetItemRect(1).Top});
  EXPECT_EQ(ScreenRectOf(sub).TopLeft(), (TPoint{item.X + 2, item.Y - 2}));
  // A disabled item with children opens nothing; leaving the item closes the submenu (no OnHide).
  Hover(Root(), 2);
  EXPECT_FALSE(sub->PoppedUp());
  EXPECT_EQ(Root()->SubMenus(2), nullptr);
  EXPECT_EQ(Root()->SubMenuIndex(), -1);
  EXPECT_EQ(hides, 0);
  // Clicking an item of a submenu closes the whole chain: OnHide once for each window.
  Hover(Root(), 1);
  ASSERT_TRUE(sub->PoppedUp());
  Hover(sub, 1);
  EXPECT_EQ(sub->HotIndex(), 1);
  Click(sub, Middle(sub, 1).X, Middle(sub, 1).Y);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Inner two"}));
  EXPECT_FALSE(sub->PoppedUp());
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_EQ(hides, 2);
  EXPECT_EQ(TSkMenuCtrl::ActiveMenuCtrl(), nullptr);
}

TEST_F(SkSkinMenuTest, ClicksNeedAnEnabledItemUnderTheReleaseAndTheTrackButton) {
  Add(menu->Items(), "Plain");
  Add(menu->Items(), "Disabled")->SetEnabled(false);
  menu->Popup(300, 200);
  Pump();
  // A disabled item does nothing and the menu stays.
  Hover(Root(), 1);
  Click(Root(), Middle(Root(), 1).X, Middle(Root(), 1).Y);
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(Root()->PoppedUp());
  // A press on an item dragged out of the menu and released outside it chooses nothing.
  Hover(Root(), 0);
  Press(Root(), Middle(Root(), 0).X, Middle(Root(), 0).Y);
  MoveTo(Root(), Root()->Width() + 40, 10);
  Release(Root(), Root()->Width() + 40, 10);
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(Root()->PoppedUp());
  // The right button clicks with tbRightButton, not with tbLeftButton.
  menu->SetTrackButton(tbLeftButton);
  Hover(Root(), 0);
  Click(Root(), Middle(Root(), 0).X, Middle(Root(), 0).Y, TInputButton::Right);
  EXPECT_TRUE(clicks.empty());
  menu->SetTrackButton(tbRightButton);
  Click(Root(), Middle(Root(), 0).X, Middle(Root(), 0).Y, TInputButton::Right);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Plain"}));
}

TEST_F(SkSkinMenuTest, AcceleratorsAreLettersAndDigits) {
  struct Case {
    const char* caption;
    int accelerator;
  };
  const Case cases[] = {
      {"&Open", 'O'},        {"e&xit", 'X'},     {"Save &&As", 0},   {"&&", 0},       {"&.", 0},
      {"Page &5", '5'},      {"Fish && &Chips", 'C'}, {"end&", 0},   {"\xC3\xA4&\xC3\xBC", 0}, {"&-x", 0},
  };
  for (const Case& c : cases) Add(menu->Items(), c.caption);
  menu->Popup(300, 200);
  Pump();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    EXPECT_EQ(Root()->Accelerators(i), cases[i].accelerator) << cases[i].caption;
  }
}

TEST_F(SkSkinMenuTest, AnAcceleratorClicksItsItemAndIsSwallowed) {
  Add(menu->Items(), "&Open");
  Add(menu->Items(), "&Close");
  menu->Popup(300, 200);
  Pump();
  edit_keys.clear();
  // Keys the menu does not know reach the focused control.
  Key('Z', "z");
  EXPECT_EQ(edit_keys, (std::vector<WORD>{'Z'}));
  EXPECT_TRUE(Root()->PoppedUp());
  edit_keys.clear();
  // Up and Delete are no accelerators.
  Key(VK_UP);
  Key(VK_DELETE);
  EXPECT_TRUE(Root()->PoppedUp());
  Key('C', "c");
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Close"}));
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_EQ(edit_keys, (std::vector<WORD>{VK_UP, VK_DELETE})) << "the C went to the menu only";
  EXPECT_EQ(edit->Text(), "z");
  // Enter clicks the hot item and goes no further; Esc closes the menu without OnHide.
  menu->Popup(300, 200);
  Pump();
  Hover(Root(), 0);
  edit_keys.clear();
  Key(VK_RETURN, "\r");
  EXPECT_EQ(clicks.back(), "&Open");
  EXPECT_TRUE(edit_keys.empty());
  menu->Popup(300, 200);
  Pump();
  hides = 0;
  Key(VK_ESCAPE, "\x1B");
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_EQ(hides, 0);
}

TEST_F(SkSkinMenuTest, ClosesOnAPressInTheFormAndOnDeactivation) {
  Add(menu->Items(), "One");
  TMenuItem* more = Add(menu->Items(), "More");
  Add(more, "Inner");
  menu->Popup(300, 200);
  Pump();
  Hover(Root(), 1);
  ASSERT_TRUE(Root()->SubMenus(1)->PoppedUp());
  Click(form, 400, 350);
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_FALSE(Root()->SubMenus(1)->PoppedUp());
  EXPECT_EQ(hides, 1) << "the menu closed once";
  EXPECT_EQ(form_presses, 0) << "the press that closed it is used up";
  EXPECT_TRUE(clicks.empty());

  hides = 0;
  menu->Popup(300, 200);
  Pump();
  InjectNativeFocus(form->Handle(), false);
  Pump();
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(TPopupWindow::OpenPopups().empty());
}

TEST_F(SkSkinMenuTest, ModalMenuReturnsOnlyAfterTheMenuClosed) {
  Add(menu->Items(), "&Open");
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  // Without ModalMenu, Popup returns with the menu open.
  menu->Popup(300, 200);
  EXPECT_TRUE(Root()->PoppedUp());
  Root()->CloseMenu();
  // With it, the key waiting in the queue is handled inside Popup, which returns after the click.
  menu->SetModalMenu(true);
  InjectKey('O', true, "o");
  InjectKey('O', false);
  menu->Popup(300, 200);
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Open"}));
  EXPECT_FALSE(Root()->PoppedUp());
  EXPECT_EQ(popups, 2);
  // A menu without items fires OnPopup and shows nothing (and does not wait).
  menu->Items()->Clear();
  menu->Popup(300, 200);
  EXPECT_EQ(popups, 3);
  EXPECT_FALSE(Root()->PoppedUp());
}

TEST_F(SkSkinMenuTest, PaintsFrameIconBarHighlightAndSeparators) {
  Add(menu->Items(), "One");
  Add(menu->Items(), "-");
  Add(menu->Items(), "Two");
  std::vector<std::pair<std::string, bool>> changes;
  menu->ItemChange = [&](TObject*, TMenuItem* item, bool hover) { changes.push_back({item->Caption(), hover}); };
  menu->Popup(300, 200);
  Pump();
  TSkMenuCtrl* root = Root();
  const int x0 = 2 * 6 + 16;
  const TRect two = root->GetItemRect(2);
  EXPECT_EQ(PixelAt(root, 0, 0), ColorToRGB(kBorder));
  EXPECT_EQ(PixelAt(root, 5, 10), ColorToRGB(kIconBar));
  EXPECT_EQ(PixelAt(root, root->Width() - 5, 10), ColorToRGB(kBackground));
  EXPECT_EQ(PixelAt(root, x0 + 3, 10), ColorToRGB(kSeparator)) << "the line beside the icon bar";
  EXPECT_EQ(PixelAt(root, x0 + 10, root->GetItemRect(1).Top + 1), ColorToRGB(kSeparator));
  EXPECT_EQ(PixelAt(root, root->Width() - 10, two.Top + 4), ColorToRGB(kBackground));
  changes.clear();
  Hover(root, 2);
  // The light border: a frame in the highlight colour around a fill two pixels in.
  EXPECT_EQ(PixelAt(root, root->Width() - 10, two.Top + 4), ColorToRGB(kHighLight));
  EXPECT_EQ(PixelAt(root, root->Width() - 10, two.Top + 1), ColorToRGB(kBackground));
  EXPECT_EQ(PixelAt(root, root->Width() - 10, two.Top), ColorToRGB(kHighLight));
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, bool>>{{"One", false}, {"-", false}, {"Two", true}}));
  // Without it, the whole row is filled.
  menu->SetLightBorder(false);
  root->Invalidate();
  Pump();
  EXPECT_EQ(PixelAt(root, root->Width() - 10, two.Top + 1), ColorToRGB(kHighLight));
}

TEST_F(SkSkinMenuTest, CheckGlyphsOfDisabledItemsAreGrey) {
  TBitmap glyph(8, 8);
  glyph.SetPixelFormat(pf32bit);
  glyph.Canvas()->Brush()->SetColor(clRed);
  glyph.Canvas()->FillRect({0, 0, 8, 8});
  TPicture picture;
  picture.Assign(&glyph);
  menu->SetPictureCheck(&picture);
  Add(menu->Items(), "On")->SetChecked(true);
  TMenuItem* off = Add(menu->Items(), "Off");
  off->SetChecked(true);
  off->SetEnabled(false);
  menu->Popup(300, 200);
  Pump();
  // Centred in the 16-pixel icon cell, which starts ItemPadding into the row.
  const int x = 2 + (16 - 8) / 2 + 6;
  EXPECT_EQ(PixelAt(Root(), x + 3, Root()->GetItemRect(0).Top + 10 + 3), ColorToRGB(clRed));
  EXPECT_EQ(PixelAt(Root(), x + 3, Root()->GetItemRect(1).Top + 10 + 3), RGB(76, 76, 76)) << "77 x 255 shr 8";
  EXPECT_EQ(PixelAt(Root(), x - 1, Root()->GetItemRect(1).Top + 10 + 3), ColorToRGB(kIconBar));
}
