// The skinned popup menu, open: at rest, with a hot item, with a submenu open, in the options
// menu's colours and in the class defaults with their glyphs; and a button that opens it.
#include <string>

#include "controls/sk_menu_ctrl.h"
#include "controls/sk_skin_menu.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/std_ctrls.h"
#include "tools/gallery/gallery_sections.h"
#include "tools/gallery/gallery_snapshot.h"

namespace {

// The item is owned by the menu whichever parent it is put under, so a submenu's entries go with
// the menu too. It is returned so that the caller can set its state in the same statement; an
// image of -1 means no icon.
TMenuItem* AddItem(TSkSkinMenu* menu, TMenuItem* parent, const std::string& caption, int image = -1) {
  auto* item = MakeComponent<TMenuItem>(menu);
  item->SetCaption(caption);
  item->SetImageIndex(image);
  parent->Add(item);
  return item;
}

// The options menu of the main window: its colours and fonts, its icons, its kinds of entries.
TSkSkinMenu* OptionsMenu(TGalleryLayout& layout) {
  const int s = layout.Scale();
  auto* menu = MakeComponent<TSkSkinMenu>(layout.Owner());
  menu->SetDropShadow(false);
  menu->SetLightBorder(false);
  menu->SetColorBackground(1249550);
  menu->SetColorIconBar(1249550);
  menu->SetColorBorder(2302495);
  menu->SetColorHighLight(2958623);
  menu->SetColorSeparator(2302495);
  menu->SetItemPadding(6 * s);
  struct {
    TFont* font;
    TColor colour;
  } fonts[] = {{menu->FontNormal(), 10263708}, {menu->FontHighLight(), 15263976}, {menu->FontDisabled(), clGray}};
  // The table points at the menu's own fonts, so these settings go straight into the menu. A
  // negative height is the character height in pixels without the leading: -12 at scale 1, -24 at
  // scale 2.
  for (const auto& f : fonts) {
    f.font->SetName("Tahoma");
    f.font->SetHeight(-12 * s);
    f.font->SetColor(f.colour);
  }
  auto* images = MakeComponent<TImageList>(layout.Owner());
  // The size is set before the strip goes in, because the list cuts a wide bitmap into cells of
  // that width: at scale 1 a strip 56 px wide gives the icons 0 to 3 used below. If the strip does
  // not load, the list stays empty and the menu is still built.
  images->SetSize(14 * s, 14 * s);
  TPicture strip;
  if (LoadSkinPicture(strip, "FormTovalinMain/ImageList_Menu", s)) {
    TBitmap bitmap;
    bitmap.Assign(strip.Graphic());
    images->Add(&bitmap, nullptr);
  }
  menu->SetImages(images);
  // Positions count from 0 and include separators, so Check for Updates is item 5, which
  // BuildMenuSection hovers by number; an entry added above it shifts that number.
  AddItem(menu, menu->Items(), "&Settings ...", 0);
  AddItem(menu, menu->Items(), "What's &New");
  AddItem(menu, menu->Items(), "-");
  AddItem(menu, menu->Items(), "Send &Feedback (disabled here)", 1)->SetEnabled(false);
  AddItem(menu, menu->Items(), "&Technical Support", 3);
  AddItem(menu, menu->Items(), "Check for &Updates", 2);
  AddItem(menu, menu->Items(), "Debug log (hidden)")->SetVisible(false);
  AddItem(menu, menu->Items(), "-");
  AddItem(menu, menu->Items(), "User &Manual")->SetDefault(true);
  AddItem(menu, menu->Items(), "Quenlow &Online");
  return menu;
}

// The class defaults: white, a light-bordered highlight, the default glyphs.
TSkSkinMenu* DefaultMenu(TGalleryLayout& layout) {
  auto* menu = MakeComponent<TSkSkinMenu>(layout.Owner());
  AddItem(menu, menu->Items(), "&Open");
  AddItem(menu, menu->Items(), "Show &deleted")->SetChecked(true);
  AddItem(menu, menu->Items(), "-");
  for (const char* name : {"By &date", "By &name"}) {
    TMenuItem* item = AddItem(menu, menu->Items(), name);
    item->SetRadioItem(true);
    // Compared as strings, since == on two char pointers would compare addresses.
    item->SetChecked(std::string(name) == "By &date");
  }
  AddItem(menu, menu->Items(), "-");
  // This is item 6, counting both separators; its child gives it the submenu that the last
  // ShowOpen call hovers.
  TMenuItem* more = AddItem(menu, menu->Items(), "&More");
  AddItem(menu, more, "Inner");
  TMenuItem* off = AddItem(menu, menu->Items(), "Disabled and checked");
  off->SetChecked(true);
  off->SetEnabled(false);
  return menu;
}

// Rests the pointer on item `index` of a menu window.
void HoverItem(TSkMenuCtrl* window, int index) {
  const TRect r = window->GetItemRect(index);
  // Perform hands the message to the window at once, without the queue, so it has been handled
  // before Update repaints. The point is the middle of the item: a rectangle from 0,40 to 200,60
  // gives 100,50.
  window->Perform(WM_MOUSEMOVE, 0, LParamFromPoint({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
  window->Update();
}

// Opens the menu, hovers the items given (in the root, then in the submenu that opened), and
// shows what its windows show.
void ShowOpen(TGalleryLayout& layout, TSkSkinMenu* menu, int hot, int sub_hot, const std::string& caption,
              const std::string& detail) {
  menu->Popup(120, 120);
  TSkMenuCtrl* root = menu->RootMenuCtrl();
  if (root == nullptr) return;
  std::vector<HWND> windows{root->Handle()};
  if (hot >= 0) HoverItem(root, hot);
  // The hover above is what opens a submenu, so it is looked up only now; sub_hot has no effect
  // unless one is open.
  if (TSkMenuCtrl* sub = root->SubMenus(hot); sub != nullptr && sub->PoppedUp()) {
    if (sub_hot >= 0) HoverItem(sub, sub_hot);
    windows.push_back(sub->Handle());
  }
  root->Update();
  // The snapshot needs the windows still open, so CloseMenu comes after it.
  layout.Item(SnapshotWindows(layout.Owner(), windows), {caption, detail});
  root->CloseMenu();
}

}  // namespace

void BuildMenuSection(TGalleryLayout& layout) {
  layout.Note("TSkSkinMenu as the options menu (pmMain): its colours, Tahoma 12 px, the icons of "
              "FormTovalinMain/ImageList_Menu; 3-pixel separators, a hidden item taking no space, a disabled "
              "item with a grey icon, the default item in bold.");
  TSkSkinMenu* options = OptionsMenu(layout);
  ShowOpen(layout, options, -1, -1, "Open, nothing hot", "");
  ShowOpen(layout, options, 5, -1, "Hot: Check for Updates", "LightBorder off: a plain fill");
  auto* button = MakeComponent<TButton>(layout.Owner());
  button->SetCaption("Open the menu");
  button->SetBounds(0, 0, 120 * layout.Scale(), 26 * layout.Scale());
  // The lambda keeps only a pointer. Menu and button have the same owner, so the menu outlives
  // this function as the button does.
  button->OnClick = [options](TObject*) { options->PopupAtCursor(); };
  layout.Item(button, {"Opens the options menu", "at the pointer"});
  layout.Break();
  layout.Note("The class defaults: LightBorder, the icon bar in the info colour and the skin's own check, "
              "radio and arrow glyphs (SkSkinMenu/*), greyed for a disabled item.");
  TSkSkinMenu* defaults = DefaultMenu(layout);
  ShowOpen(layout, defaults, -1, -1, "Open, nothing hot", "");
  ShowOpen(layout, defaults, 0, -1, "Hot: Open", "light-bordered highlight");
  ShowOpen(layout, defaults, 6, 0, "More: submenu open", "its item hot");
}
