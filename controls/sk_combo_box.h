#pragma once
// TSkComboBox: a combo box drawn from skin pictures. The class library's combo box stays the
// model (Items, ItemIndex, Text, DropDownCount and the events) but none of it is seen: its own
// window has an empty window region and lets the mouse through. A face (TSkComboBoxPanel) on the
// same parent paints the closed box, and the list drops down in a popup window of its own
// (TSkComboboxListForm) holding an owner-drawn list (TSkComboBoxList) and a skinned scroll bar.
//
// The drop-down shows without taking the activation or the focus: the keys reach the list while
// the focused control keeps the focus. Hovering moves the list's highlight without changing the
// value; a click or an arrow key picks an item, and Enter, Esc, a left-button release in the list
// or a press outside the drop-down (the face included) closes it. The scroll bar keeps it open.
#include <string>

#include "controls/design_rect.h"
#include "controls/sk_scroll_bar.h"
#include "platform/vcl/std_ctrls.h"

class TSkComboBoxPanel;
class TSkComboboxListForm;
class TSkComboBoxList;

// Where a drop-down of `width` x `height` opens for a face with its top-left corner at
// `face_origin` (screen) and `face_height` high: below the face, or above it when it would end
// below the bottom of the parent form (`form_rect`, screen) and fits above within the form's top.
// The caller keeps it on its monitor.
TRect ComboDropDownRect(TPoint face_origin, int face_height, int width, int height, const TRect& form_rect);

class TSkComboBox : public TComboBox {
 public:
  explicit TSkComboBox(TComponent* owner);
  ~TSkComboBox() override;
  void BeforeDestruction() override;

  // The face's height; 0 or below: computed (FaceHeight).
  int ComboboxHeight() const { return combobox_height_; }
  void SetComboboxHeight(int height);
  TColor FontDisableColor() const { return font_disable_color_; }
  void SetFontDisableColor(TColor color);
  // The drop-down's colour, seen as its one-pixel border.
  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor color) { border_color_ = color; }
  // Background and text of the highlighted list item, and text of the others (clDefault: the
  // font's colour).
  TColor ItemHotBgColor() const { return item_hot_bg_color_; }
  void SetItemHotBgColor(TColor color) { item_hot_bg_color_ = color; }
  TColor ItemHotColor() const { return item_hot_color_; }
  void SetItemHotColor(TColor color) { item_hot_color_ = color; }
  TColor ItemColor() const { return item_color_; }
  void SetItemColor(TColor color) { item_color_ = color; }
  // Extra left indent of the texts.
  int TextOffX() const { return text_off_x_; }
  void SetTextOffX(int offset);

  // Face pictures: normal, under the mouse, focused, dropped down, disabled (copied in).
  TPicture* Background() { return &background_; }
  void SetBackground(TPicture* picture) { background_.Assign(picture); }
  TPicture* BackgroundHot() { return &background_hot_; }
  void SetBackgroundHot(TPicture* picture) { background_hot_.Assign(picture); }
  TPicture* BackgroundFocus() { return &background_focus_; }
  void SetBackgroundFocus(TPicture* picture) { background_focus_.Assign(picture); }
  TPicture* BackgroundClick() { return &background_click_; }
  void SetBackgroundClick(TPicture* picture) { background_click_.Assign(picture); }
  TPicture* BackgroundDisable() { return &background_disable_; }
  void SetBackgroundDisable(TPicture* picture) { background_disable_.Assign(picture); }
  // The nine-slice rules of the face pictures (copied in).
  TDesignRect* BackgroundOption() { return &background_option_; }
  void SetBackgroundOption(TDesignRect* option) { background_option_.Assign(option); }
  // The drop-down's scroll bar (its skin is set through it).
  TSkScrollBar* VScrollBar() const { return vscroll_; }
  // Fired just before the drop-down shows.
  TNotifyEvent OnDropDownShow;

  TSkComboBoxPanel* Face() const { return face_; }
  TSkComboboxListForm* ListForm() const { return form_; }
  TSkComboBoxList* List() const { return list_; }
  // ComboboxHeight when above 0; else, with ComboboxHeight -1 or an empty BackgroundOption, the
  // Background picture's height when above 9; else the item height.
  int FaceHeight();
  // The list item under the mouse while the list is down (-1: none).
  int HoverIndex() const { return hover_index_; }

  void SetBounds(int left, int top, int width, int height) override;
  void Loaded() override;
  void SetItemHeight(int height) override;
  void SetParent(TWinControl* parent) override;
  void BringToFront() override;
  void Invalidate() override;
  void Repaint() override;
  void SetHint(const std::string& hint) override;
  // The combo box itself never takes the focus at run time (its window is never seen).
  void SetFocus() override;
  void DropDown() override;
  void AdjustDropDown() override;
  void CloseUp() override;
  void Select() override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void PaintWindow(HDC dc) override;
  void WndProc(TMessage& message) override;

  // The list's side (called by the list and the drop-down).
  // Paints one list item through the combo box's canvas and colours.
  void DrawListItem(const DRAWITEMSTRUCT& item);
  // The mouse moved in the list (client point): the highlight and the item's hint follow it.
  void TrackHover(TPoint pos);
  // The list's selection was made by a click or a key: it becomes the combo box's value.
  void ListPicked();
  // The skinned bar takes the list's scroll state (unless the bar itself is scrolling the list).
  void SyncScrollBar(bool repaint_now);
  // Closes the drop-down.
  void CloseDropDown() { Perform(CB_SHOWDROPDOWN, 0, 0); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  void PlaceFace();
  void RepaintFace();
  void SkinChanged(TObject* sender);
  void BarScrolled();
  bool Loading() const;

  int combobox_height_ = 0;
  TColor font_disable_color_ = clGrayText;
  TColor border_color_ = static_cast<TColor>(0x333333);
  TColor item_hot_bg_color_ = static_cast<TColor>(0x00782B);
  TColor item_hot_color_ = static_cast<TColor>(0xFFFFFF);
  TColor item_color_ = clDefault;
  int text_off_x_ = 5;
  TPicture background_;
  TPicture background_hot_;
  TPicture background_focus_;
  TPicture background_click_;
  TPicture background_disable_;
  TDesignRect background_option_;
  TSkComboBoxPanel* face_ = nullptr;
  TSkComboboxListForm* form_ = nullptr;
  TSkComboBoxList* list_ = nullptr;
  TSkScrollBar* vscroll_ = nullptr;
  int hover_index_ = -1;
  bool bar_scrolling_ = false;
  bool destroying_ = false;
};
