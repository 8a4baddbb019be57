/*
 * Lays out, shows and closes one level of a skinned menu and turns mouse and key messages into
 * clicks. PopupAt runs Layout, which refills the accelerators and item rectangles that key
 * handling, hit testing and painting then read by item index. Mouse moves go through HotTrack,
 * which opens a child window for an enabled item with children; button releases, Enter and
 * accelerators end in ClickItem. CloseLevel closes one window, while CloseMenu goes on up to the
 * root. Parent and child windows hold plain pointers to each other, which Notification clears.
 */
#include "controls/sk_menu_ctrl.h"

#include <algorithm>
#include <cctype>

#include "controls/gray_bitmap.h"
#include "controls/sk_skin_menu.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/img_list.h"
#include "platform/win/paint.h"
#include "platform/win/window_role.h"

namespace {

constexpr int kMinWidth = 120;
constexpr int kSeparatorHeight = 3;
constexpr int kTextHeightFallback = 14;

// The accelerator key of a caption: the letter or digit after its first "&" ("&&" is a plain
// "&"), upper-cased; 0 for none. Other characters would be the codes of other keys ("&" is the
// up arrow's, "." the Delete key's).
int AcceleratorOf(const std::string& caption) {
  const UINT key = GetHotkey(caption);
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ? static_cast<int>(key) : 0;
}

std::string UpperAscii(std::string text) {
  // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TSkMenuCtrl::TSkMenuCtrl(TSkSkinMenu* menu, TMenuItem* items, TSkMenuCtrl* parent_menu_ctrl)
    : TPopupWindow(menu), menu_(menu), items_(items), parent_menu_ctrl_(parent_menu_ctrl) {
  control_style_ += csOpaque;
  SetDoubleBuffered(true);
  SetParentBackground(false);
  SetParentColor(false);
  SetColor(menu->ColorBackground());
  SetPopupOwner(parent_menu_ctrl);
}

TSkMenuCtrl::~TSkMenuCtrl() { TSkMenuCtrl::BeforeDestruction(); }

void TSkMenuCtrl::BeforeDestruction() {
  *alive_ = false;
  TPopupWindow::BeforeDestruction();
}

TSkMenuCtrl* TSkMenuCtrl::SubMenus(int index) const {
  return index >= 0 && index < static_cast<int>(sub_menus_.size()) ? sub_menus_[index] : nullptr;
}

int TSkMenuCtrl::Accelerators(int index) const {
  return index >= 0 && index < static_cast<int>(accelerators_.size()) ? accelerators_[index] : 0;
}

TRect TSkMenuCtrl::GetItemRect(int index) const {
  return index >= 0 && index < static_cast<int>(item_rects_.size()) ? item_rects_[index] : TRect{};
}

TSkMenuCtrl* TSkMenuCtrl::ActiveMenuCtrl() {
  const std::vector<TPopupWindow*> open = OpenPopups();
  return open.empty() ? nullptr : dynamic_cast<TSkMenuCtrl*>(open.back());
}

void TSkMenuCtrl::CreateParams(TCreateParams& params) {
  TPopupWindow::CreateParams(params);
  // Replaces the base style instead of adding to it: with no caption or border the client area is
  // the whole window, as the item rectangles and Paint assume.
  params.Style = WS_POPUP;
  if (shadow_) params.WindowClass.style |= CS_DROPSHADOW;
  if (menu_->AlphaBlend()) params.ExStyle |= WS_EX_LAYERED;
}

void TSkMenuCtrl::CreateWnd() {
  TPopupWindow::CreateWnd();
  SetWindowRole(Handle(), TWindowRole::PopupMenu);
  // A layered window stays invisible until its attributes are set, so a new handle gets them at
  // once.
  ApplyAlpha();
}

void TSkMenuCtrl::ApplyAlpha() {
  if (!HandleAllocated()) return;
  const HWND hwnd = Handle();
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
  if (menu_->AlphaBlend()) {
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style | WS_EX_LAYERED));
    SetLayeredWindowAttributes(hwnd, 0, menu_->AlphaBlendValue(), LWA_ALPHA);
  } else if ((ex_style & WS_EX_LAYERED) != 0) {
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style & ~WS_EX_LAYERED));
  }
}

void TSkMenuCtrl::ApplyShadow() {
  // The shadow is a style of the window's class: a change makes the window anew, hidden.
  if (shadow_ == menu_->DropShadow()) return;
  // Stored before RecreateWnd, because CreateParams reads shadow_ while the new window is made.
  shadow_ = menu_->DropShadow();
  if (HandleAllocated() && !PoppedUp()) RecreateWnd();
}

void TSkMenuCtrl::PopupAt(int x, int y) {
  if (items_ == nullptr || items_->Count() == 0) return;
  // A copy of the shared flag outlives this object, so the catch block and the loop below can tell
  // that the window was destroyed while messages ran.
  const std::shared_ptr<bool> alive = alive_;
  try {
    SetColor(menu_->ColorBackground());
    ApplyShadow();
    ApplyAlpha();
    Layout(x, y);
    PopupIn(BoundsRect());
    ApplyAlpha();
  } catch (...) {
    if (*alive) CloseMenu();
    throw;
  }
  // Submenus return at once and leave the message loop to the root. The loop tests the flag first,
  // since closed_ and PoppedUp() may be read only while the window exists.
  if (IsSubMenu() || !menu_->ModalMenu()) return;
  while (*alive && !closed_ && PoppedUp() && !Application().Terminated()) Application().HandleMessage();
}

void TSkMenuCtrl::Layout(int x, int y) {
  closed_ = false;
  hot_index_ = -1;
  sub_menu_index_ = -1;
  TCustomImageList* images = menu_->Images();
  const int icon_width = images != nullptr ? images->Width() : 16;
  const int icon_height = images != nullptr ? images->Height() : 16;
  const int padding = menu_->ItemPadding();

  TCanvas canvas;
  TDCHandle dc(CreateInfoDC());
  canvas.SetHandle(dc.get());
  canvas.SetFont(menu_->FontNormal());
  int text_height = dc ? canvas.TextHeight("|") : 0;
  if (text_height <= 0) text_height = kTextHeightFallback;
  // With the fallback text height 14, icons 16 high and padding 3, a row is 16 + 6 = 22 high.
  item_height_ = std::max(text_height, icon_height) + 2 * padding;

  int width = kMinWidth;
  // Two pixels above the first row and two below the last. Rows of 22, 3 (separator) and 22 give a
  // height of 51 and rectangles at 2..24, 24..27 and 27..49.
  int height = 4;
  const int count = items_->Count();
  accelerators_.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    TMenuItem* item = items_->Items(i);
    if (!item->Visible()) continue;
    accelerators_[i] = AcceleratorOf(item->Caption());
    std::string text = StripHotkey(item->Caption());
    if (accelerators_[i] != 0) text = UpperAscii(text);
    canvas.Font()->SetStyle(item->Default() ? TFontStyles{fsBold} : TFontStyles{});
    const int text_width = dc ? canvas.TextWidth(text) : static_cast<int>(text.size()) * canvas.Font()->Height();
    // The 40 covers the gaps PaintItem leaves around the text: its text rectangle comes out 28 -
    // padding pixels wider than the measured text, so 25 for padding 3.
    width = std::max(width, text_width + icon_width + 2 * padding + 40);
    height += item->IsLine() ? kSeparatorHeight : item_height_;
  }
  // The canvas lets go of the handle here because dc, declared after it, is destroyed first.
  canvas.SetHandle(nullptr);

  // Indexes match items_, hidden items included. Hidden ones get no new rectangle, so users of
  // this list must test Visible() first.
  item_rects_.resize(count);
  int top = 2;
  for (int i = 0; i < count; ++i) {
    TMenuItem* item = items_->Items(i);
    if (!item->Visible()) continue;
    const int row = item->IsLine() ? kSeparatorHeight : item_height_;
    item_rects_[i] = {2, top, width - 2, top + row};
    top += row;
  }

  // Moved to the other side of the point where it would pass its monitor's right or bottom
  // edge; a submenu then opens left of its parent, with its bottom at its item's.
  const TRect monitor = Screen().MonitorFromPoint({x, y}).BoundsRect();
  int left = x;
  int window_top = y;
  // On a monitor ending at 1920, a 200 wide window asked for at 1900 moves to 1700. A submenu also
  // steps back by its parent's width, so that it ends where the parent begins.
  if (left + width > monitor.Right) {
    left = std::max(monitor.Left, left - width);
    if (IsSubMenu()) left = std::max(monitor.Left, left - parent_menu_ctrl_->Width());
  }
  if (window_top + height > monitor.Bottom) {
    window_top = std::max(monitor.Top, window_top - height);
    // Example: an item at 1000..1022 asks for y 998; a submenu 48 high would pass a bottom edge at
    // 1040. 998 - 48 = 950, plus 22 + 2 gives 974, and 974 + 48 ends at the item's bottom, 1022.
    if (IsSubMenu()) window_top = std::max(monitor.Top, window_top + item_height_ + 2);
  }
  SetBounds(left, window_top, width, height);
}

int TSkMenuCtrl::ItemAt(TPoint point) const {
  for (int i = 0; i < items_->Count() && i < static_cast<int>(item_rects_.size()); ++i) {
    TMenuItem* item = items_->Items(i);
    if (item->Visible() && !item->IsLine() && item_rects_[i].Contains(point)) return i;
  }
  return -1;
}

void TSkMenuCtrl::HotTrack(TPoint point) {
  const int index = ItemAt(point);
  // Over a separator or outside the items the old hot item stays, and so does its open submenu.
  if (index < 0 || index == hot_index_) return;
  // Must come before hot_index_ changes, which still names the old submenu. CloseMenu would be
  // wrong here, as it would close this window too.
  if (TSkMenuCtrl* old = SubMenus(hot_index_); old != nullptr && old->PoppedUp()) old->CloseLevel();
  hot_index_ = index;
  sub_menu_index_ = -1;
  TMenuItem* item = items_->Items(index);
  if (item->Enabled() && item->Count() > 0) {
    sub_menu_index_ = index;
    OpenSubMenu(index, item);
  }
}

void TSkMenuCtrl::OpenSubMenu(int index, TMenuItem* item) {
  if (index < 0 || index >= items_->Count() || item == nullptr || item->Count() == 0) return;
  if (sub_menus_.empty()) sub_menus_.assign(items_->Count(), nullptr);
  // The list is sized at the first submenu and grows if items were added since; windows already
  // made keep their slots and are reused.
  if (index >= static_cast<int>(sub_menus_.size())) sub_menus_.resize(items_->Count(), nullptr);
  TSkMenuCtrl*& sub = sub_menus_[index];
  if (sub == nullptr) {
    sub = MakeComponent<TSkMenuCtrl>(menu_, item, this);
    // Each window asks to hear of the other's destruction, so that Notification can null the slot
    // here or the parent pointer there.
    sub->FreeNotification(this);
    FreeNotification(sub);
  }
  if (!sub->PoppedUp()) {
    const TRect r = GetItemRect(index);
    const TPoint at = ClientToScreen({r.Right, r.Top});
    // The item ends 2 pixels short of the window's right edge, so + 2 starts the submenu right at
    // that edge. The submenu's first row begins 2 pixels down, so - 2 lines it up with this item.
    sub->PopupAt(at.X + 2, at.Y - 2);
  }
}

void TSkMenuCtrl::ClickItem(int index) {
  if (index < 0 || index >= items_->Count()) return;
  TMenuItem* item = items_->Items(index);
  if (!item->Enabled()) return;
  // The menu closes before the click handler runs. The item pointer was fetched earlier, so the
  // click needs nothing from this window afterwards.
  if (SubMenus(index) == nullptr) CloseMenu();
  item->Click();
}

void TSkMenuCtrl::CloseMenu() {
  // Makes a repeated call harmless: a window already closed neither reports the hiding again nor
  // goes on to its parent.
  if (!PoppedUp()) return;
  menu_->DoHide(menu_);
  CloseLevel();
  if (parent_menu_ctrl_ != nullptr) parent_menu_ctrl_->CloseMenu();
}

void TSkMenuCtrl::CloseLevel() {
  closing_level_ = true;
  // Resets the flag on every way out, also when ClosePopup throws; left set, it would keep a later
  // close from outside from being reported.
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{closing_level_};
  ClosePopup(pcProgram);
  closed_ = true;
}

void TSkMenuCtrl::DoClosePopup(TPopupCloseReason reason) {
  closed_ = true;
  // Closed from outside the menu (a press elsewhere, a deactivation, the capture taken): the
  // whole menu closes, which its root tells once. Esc and the menu's own closing say it
  // themselves.
  if (!closing_level_ && reason != pcEscape && !IsSubMenu()) menu_->DoHide(menu_);
  TPopupWindow::DoClosePopup(reason);
}

void TSkMenuCtrl::Notification(TComponent* component, TOperation operation) {
  TPopupWindow::Notification(component, operation);
  if (operation != opRemove) return;
  for (TSkMenuCtrl*& sub : sub_menus_) {
    if (sub == component) sub = nullptr;
  }
  if (component == parent_menu_ctrl_) parent_menu_ctrl_ = nullptr;
}

void TSkMenuCtrl::ReleaseClick(TPoint point) {
  // A release outside the window (after a press that dragged out of it) chooses nothing.
  if (!ClientRect().Contains(point)) return;
  ClickItem(hot_index_);
}

void TSkMenuCtrl::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_RETURN) {
    // Without a hot item Enter keeps its value, though the base class does not see it.
    if (hot_index_ >= 0) {
      key = 0;  // chosen here: the focused control does not get it as well
      ClickItem(hot_index_);
    }
    return;
  }
  for (int i = 0; i < static_cast<int>(accelerators_.size()); ++i) {
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so they compare
    // directly. Of two items with the same accelerator, the first one wins.
    if (accelerators_[i] != 0 && accelerators_[i] == key) {
      key = 0;
      ClickItem(i);
      return;
    }
  }
  TPopupWindow::KeyDown(key, shift);
}

void TSkMenuCtrl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_ACTIVATEAPP:
      if (m.WParam == 0) CloseMenu();
      TPopupWindow::Dispatch(m);
      return;
    case WM_MOUSEMOVE:
      TPopupWindow::Dispatch(m);
      // Tested against the client area because, with the mouse held, moves outside the window
      // arrive here too.
      mouse_outside_ = !ClientRect().Contains(m.Pos());
      HotTrack(m.Pos());
      Invalidate();
      return;
    case WM_LBUTTONUP:
      TPopupWindow::Dispatch(m);
      ReleaseClick(m.Pos());
      return;
    case WM_RBUTTONUP:
      TPopupWindow::Dispatch(m);
      if (menu_->TrackButton() == tbRightButton) ReleaseClick(m.Pos());
      return;
    case CM_MOUSEENTER:
      mouse_outside_ = false;
      Invalidate();
      TPopupWindow::Dispatch(m);
      return;
    case CM_MOUSELEAVE:
      mouse_outside_ = true;
      Invalidate();
      TPopupWindow::Dispatch(m);
      return;
    default: TPopupWindow::Dispatch(m); return;
  }
}
