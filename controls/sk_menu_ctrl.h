#pragma once
// TSkMenuCtrl: one window of a skinned popup menu. It lists the children of one menu item (the
// menu's Items for the root window), lays them out at every popup, paints them with the menu's
// colours, fonts, icon bar and glyphs, tracks the item under the mouse and opens the submenu of
// a hot item beside it in another window of its own kind.
//
// It is a popup window (platform/vcl/popup_window.h): shown without taking the activation, it
// holds the mouse and sees the program's keys first while it is the last window of the menu
// opened; a press outside the menu, the owner form's or the program's deactivation and Esc close
// it. Keys: Enter clicks the hot item, an item's accelerator (a letter or a digit after "&")
// clicks that item; both are then used up. Esc closes the last level.
#include <memory>
#include <vector>

#include "platform/vcl/menus.h"
#include "platform/vcl/popup_window.h"

class TSkSkinMenu;

class TSkMenuCtrl : public TPopupWindow {
 public:
  // Owned by the menu; `items` is the item whose children it lists; `parent_menu_ctrl` the
  // window whose item opened it (null for the root window).
  TSkMenuCtrl(TSkSkinMenu* menu, TMenuItem* items, TSkMenuCtrl* parent_menu_ctrl);
  ~TSkMenuCtrl() override;
  void BeforeDestruction() override;

  TSkSkinMenu* Menu() const { return menu_; }
  TMenuItem* Items() const { return items_; }
  TSkMenuCtrl* ParentMenuCtrl() const { return parent_menu_ctrl_; }
  bool IsSubMenu() const { return parent_menu_ctrl_ != nullptr; }
  // True at creation and after closing; false from the layout of a popup on.
  bool Closed() const { return closed_; }
  int ItemHeight() const { return item_height_; }
  int HotIndex() const { return hot_index_; }
  int SubMenuIndex() const { return sub_menu_index_; }
  bool MouseOutside() const { return mouse_outside_; }
  // The submenu window made for item `index`, or null.
  TSkMenuCtrl* SubMenus(int index) const;
  // The key code of item `index`'s accelerator ('A'..'Z', '0'..'9'), 0 for none.
  int Accelerators(int index) const;
  // The window that gets the keys now (the last one of a menu opened), or null.
  static TSkMenuCtrl* ActiveMenuCtrl();

  // Lays the items out and shows the window with its top-left corner at the screen point (moved
  // to the other side where it would pass its monitor's right or bottom edge). Nothing when
  // the item has no children. The root window of a menu with ModalMenu returns only when it has
  // closed (or the application terminates).
  void PopupAt(int x, int y);
  // Closes this window (OnHide) with the submenus it opened, then its parent the same way: the
  // whole chain up to the root closes.
  void CloseMenu();
  // Closes this window and the submenus it opened, without OnHide: the keys go back to the
  // parent window.
  void CloseLevel();
  // Runs item `index` (-1: nothing) when it is enabled; the menu closes first unless the item
  // has a submenu window.
  void ClickItem(int index);
  // Opens the submenu of item `index` (an item with children) beside the item.
  void OpenSubMenu(int index, TMenuItem* item);
  // The item's rectangle in the window (empty for an index out of range).
  TRect GetItemRect(int index) const;

  void Dispatch(TMessage& message) override;
  void KeyDown(WORD& key, TShiftState shift) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  void DoClosePopup(TPopupCloseReason reason) override;

 private:
  void Layout(int x, int y);
  void ApplyAlpha();
  void ApplyShadow();
  void HotTrack(TPoint point);
  // The visible item (not a separator) at a client point, -1 for none.
  int ItemAt(TPoint point) const;
  void ReleaseClick(TPoint point);
  void PaintItem(TCanvas* canvas, int index, int icon_width, int icon_height);
  void DrawIcon(TCanvas* canvas, TMenuItem* item, int x, int y, int icon_width, int icon_height);
  void DrawGlyph(TCanvas* canvas, TGraphic* glyph, int x, int y, bool enabled);

  TSkSkinMenu* menu_;
  TMenuItem* items_;
  TSkMenuCtrl* parent_menu_ctrl_;
  bool closed_ = true;
  int item_height_ = 0;
  std::vector<TRect> item_rects_;
  int hot_index_ = -1;
  int sub_menu_index_ = -1;
  bool mouse_outside_ = true;
  std::vector<TSkMenuCtrl*> sub_menus_;
  std::vector<int> accelerators_;
  bool closing_level_ = false;
  bool shadow_ = false;
  // Cleared when the window goes, for a modal loop that runs while it shows.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
