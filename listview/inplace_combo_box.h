#pragma once
// TkInplaceComboBox: the combo box the list view opens over a combo-box cell. Its own window is
// never seen (an empty window region; the row painter draws the cell); only its drop-down list
// shows, drawn in the view's colours inside a one-pixel frame, with the full text of an entry too
// wide to read as its hint.
//
// The drop-down list is a list box with the control id 1000 in a popup of the combo box. Its
// creation and destruction reach the combo box as WM_PARENTNOTIFY; the combo box then takes over
// the list's window procedure (ListWndProc) and gives it back when the list goes or the combo box
// is freed. While the list shows, the mouse over it and the arrow keys go to the list; a click on
// an entry picks it and closes the list, Enter in the list does nothing, Esc or a press elsewhere
// closes it.
#include <string>

#include "platform/vcl/std_ctrls.h"

class TSkListView;
class TkInplaceDropDown;
class TCustomListBox;

// The control id of the drop-down list.
constexpr UINT kComboListId = 1000;

class TkInplaceComboBox : public TComboBox {
 public:
  explicit TkInplaceComboBox(TComponent* owner);
  ~TkInplaceComboBox() override;
  void BeforeDestruction() override;

  // Frame of the drop-down list.
  TColor ListFrameColor() const { return list_frame_color_; }
  void SetListFrameColor(TColor color) { list_frame_color_ = color; }
  // The selected entry's background and text.
  TColor ItemHotBgColor() const { return item_hot_bg_color_; }
  void SetItemHotBgColor(TColor color) { item_hot_bg_color_ = color; }
  TColor ItemHotColor() const { return item_hot_color_; }
  void SetItemHotColor(TColor color) { item_hot_color_ = color; }
  // Background of the other entries and of the list (clDefault: the view's Color).
  TColor ItemBgColor() const { return item_bg_color_; }
  void SetItemBgColor(TColor color) { item_bg_color_ = color; }
  // Text of the other entries (clDefault: the combo box font's colour).
  TColor ItemColor() const { return item_color_; }
  void SetItemColor(TColor color) { item_color_ = color; }

  // The view the combo box edits cells of (its colours follow the view's).
  TSkListView* View() const { return view_; }
  void SetView(TSkListView* view) { view_ = view; }
  // The entry index last reported, so that a change is reported once.
  int LastItemIndex = -1;
  // The entry selected when the list opened: closing it on another one writes that one back.
  int StartItemIndex = -1;
  // The list entry whose hint shows (-1: none).
  int HintItem = -1;
  // The drop-down list's window while it exists (subclassed), else null.
  HWND ListHandle() const { return list_handle_; }
  // The drop-down list control (made with the first drop-down), or null.
  TCustomListBox* List() const;
  // ItemBgColor, or the view's Color for clDefault.
  TColor ListBackColor() const;

  void AdjustDropDown() override;
  void CloseUp() override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  // The drop-down list's window procedure (it replaces the list's own while the list exists).
  void ListWndProc(TMessage& message);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  void ListCreated(HWND list);
  void ListDestroyed(HWND list);
  // Gives the list its own window procedure back.
  void Unsubclass();
  void PaintListFrame();
  void TrackListHint(TPoint pos);
  void DrawItemMessage(TMessage& message);
  void HintShowMessage(TMessage& message);

  TColor list_frame_color_ = clWindowFrame;
  TColor item_hot_bg_color_ = clHighlight;
  TColor item_hot_color_ = clHighlightText;
  TColor item_bg_color_ = clWindow;
  TColor item_color_ = clDefault;
  TSkListView* view_ = nullptr;
  TkInplaceDropDown* drop_down_ = nullptr;
  HWND list_handle_ = nullptr;
  WNDPROC list_prev_proc_;
  WNDPROC list_proc_;
  bool destroying_ = false;
};
