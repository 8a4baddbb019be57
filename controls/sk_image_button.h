#pragma once
// TSkImageButton: the program's button, a control without a window. It paints a state picture
// over its whole area by the nine-slice rules of ImageOption, a caption laid out with offsets,
// margins, wrapping and ellipsis, an optional state icon with its own click area and an
// optional check box picture. It is a push button of its form (Default, Cancel, ModalResult).
//
// Three small state machines drive it: the button state (normal, down, disabled, selected),
// the hover flag (the mouse is over the enabled, not selected button) and the icon state
// (normal, down, hover, disabled, selected). The pages mark their current tab with the selected
// state; with IconLockBySelected a selected button ignores presses, moves and releases.
//
// Face, by priority: ImageDown while down and hovered, ImageOver while hovered (enabled, not
// selected), ImageDisabled while disabled, ImageSelected while selected, ExpandImage with Expand,
// else ImageNormal. Pictures that are empty fall back down this list; an empty face draws
// nothing. Icons come from the Up set while Expand is on, from the Dn set otherwise; a disabled
// button without a disabled icon shows a grey copy of the normal icon.
//
// ImageRange: a PNG picture over the button's area whose pure black pixels are not part of the
// button; the mouse passes through them to what lies below.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/design_rect.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/std_ctrls.h"

class TPngImage;

class TSkImageButton : public TGraphicButton {
 public:
  // Button states.
  static constexpr int StateNormal = 0;
  static constexpr int StateDown = 1;
  static constexpr int StateDisabled = 2;
  static constexpr int StateSelected = 3;
  // Icon states (also the index of the icon within its set).
  static constexpr int IconNormal = 0;
  static constexpr int IconDown = 1;
  static constexpr int IconHover = 2;
  static constexpr int IconDisabled = 3;
  static constexpr int IconSelected = 4;

  explicit TSkImageButton(TComponent* owner);
  ~TSkImageButton() override;

  // States.
  int ButtonState() const { return state_; }
  // Entering selected clears the hover flag (and with IconLockBySelected and IconFullClick shows
  // the selected icon); leaving it for normal puts the normal icon back.
  void SetButtonState(int state);
  int IconState() const { return icon_state_; }
  void SetIconState(int state);
  // Whether the mouse is over the enabled, not selected button.
  bool Hovered() const { return hover_; }

  // Face.
  TPicture* ImageNormal() { return &image_normal_; }
  void SetImageNormal(TPicture* picture) { image_normal_.Assign(picture); }
  TPicture* ImageOver() { return &image_over_; }
  void SetImageOver(TPicture* picture) { image_over_.Assign(picture); }
  TPicture* ImageDown() { return &image_down_; }
  void SetImageDown(TPicture* picture) { image_down_.Assign(picture); }
  TPicture* ImageDisabled() { return &image_disabled_; }
  void SetImageDisabled(TPicture* picture) { image_disabled_.Assign(picture); }
  TPicture* ImageSelected() { return &image_selected_; }
  void SetImageSelected(TPicture* picture) { image_selected_.Assign(picture); }
  bool Expand() const { return expand_; }
  void SetExpand(bool on);
  TPicture* ExpandImage() { return &expand_image_; }
  void SetExpandImage(TPicture* picture) { expand_image_.Assign(picture); }
  TDesignRect* ImageOption() { return &image_option_; }
  void SetImageOption(TDesignRect* option) { image_option_.Assign(option); }
  TPicture* ImageRange() { return &image_range_; }
  void SetImageRange(TPicture* picture) { image_range_.Assign(picture); }

  // Caption (Caption and SetCaption are the control's; a change fires OnCaptionChanged and lays
  // the button out again).
  void SetText(const std::string& text) override;
  TAlignment ButtonCaptionAlignment() const { return caption_alignment_; }
  void SetButtonCaptionAlignment(TAlignment alignment);
  int TextOffset() const { return text_offset_; }
  void SetTextOffset(int offset);
  int TextLeftMargin() const { return text_left_margin_; }
  void SetTextLeftMargin(int margin);
  int TextRightMargin() const { return text_right_margin_; }
  void SetTextRightMargin(int margin);
  int TextTopMargin() const { return text_top_margin_; }
  void SetTextTopMargin(int margin);
  int TextTopOffset() const { return text_top_offset_; }
  void SetTextTopOffset(int offset);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on);
  // How the lines of a wrapped caption align within the caption box.
  TAlignment TextWarpAlign() const { return text_warp_align_; }
  void SetTextWarpAlign(TAlignment alignment);
  // With WordWrap: a caption taller than the button shows the whole lines that fit.
  bool EllipsisByHeight() const { return ellipsis_by_height_; }
  void SetEllipsisByHeight(bool on);
  // The button takes the size of its caption (and of its icon and check box).
  bool AutoSizeByText() const { return auto_size_by_text_; }
  void SetAutoSizeByText(bool on);
  // clDefault: the font's colour.
  TColor FontHoverColor() const { return font_hover_color_; }
  void SetFontHoverColor(TColor color) { font_hover_color_ = color; }
  TColor FontDownColor() const { return font_down_color_; }
  void SetFontDownColor(TColor color) { font_down_color_ = color; }
  TColor FontSelectedColor() const { return font_selected_color_; }
  void SetFontSelectedColor(TColor color);
  TColor FontDisabledColor() const { return font_disabled_color_; }
  void SetFontDisabledColor(TColor color);
  TColor DisabledFontColor() const { return font_disabled_color_; }
  void SetDisabledFontColor(TColor color) { SetFontDisabledColor(color); }
  // Set by the last paint (or layout): the caption did not fit and was cut, or wrapped.
  bool FoundTextEllipsis() const { return found_text_ellipsis_; }
  bool FoundTextWordBreak() const { return found_text_word_break_; }

  // Icon.
  bool IconVisible() const { return icon_visible_; }
  void SetIconVisible(bool on);
  TPicture* UpNormalIcon() { return &up_icons_[IconNormal]; }
  TPicture* UpDownIcon() { return &up_icons_[IconDown]; }
  TPicture* UpHoverIcon() { return &up_icons_[IconHover]; }
  TPicture* UpDisableIcon() { return &up_icons_[IconDisabled]; }
  TPicture* UpSelectedIcon() { return &up_icons_[IconSelected]; }
  TPicture* DnNormalIcon() { return &dn_icons_[IconNormal]; }
  TPicture* DnDownIcon() { return &dn_icons_[IconDown]; }
  TPicture* DnHoverIcon() { return &dn_icons_[IconHover]; }
  TPicture* DnDisableIcon() { return &dn_icons_[IconDisabled]; }
  TPicture* DnSelectedIcon() { return &dn_icons_[IconSelected]; }
  void SetUpNormalIcon(TPicture* picture) { up_icons_[IconNormal].Assign(picture); }
  void SetUpDownIcon(TPicture* picture) { up_icons_[IconDown].Assign(picture); }
  void SetUpHoverIcon(TPicture* picture) { up_icons_[IconHover].Assign(picture); }
  void SetUpDisableIcon(TPicture* picture) { up_icons_[IconDisabled].Assign(picture); }
  void SetUpSelectedIcon(TPicture* picture) { up_icons_[IconSelected].Assign(picture); }
  void SetDnNormalIcon(TPicture* picture) { dn_icons_[IconNormal].Assign(picture); }
  void SetDnDownIcon(TPicture* picture) { dn_icons_[IconDown].Assign(picture); }
  void SetDnHoverIcon(TPicture* picture) { dn_icons_[IconHover].Assign(picture); }
  void SetDnDisableIcon(TPicture* picture) { dn_icons_[IconDisabled].Assign(picture); }
  void SetDnSelectedIcon(TPicture* picture) { dn_icons_[IconSelected].Assign(picture); }
  TAlignment IconAlign() const { return icon_align_; }
  void SetIconAlign(TAlignment alignment);
  TVerticalAlignment IconAlignY() const { return icon_align_y_; }
  void SetIconAlignY(TVerticalAlignment alignment);
  int IconOffset() const { return icon_offset_; }
  void SetIconOffset(int offset);
  int IconOffsetY() const { return icon_offset_y_; }
  void SetIconOffsetY(int offset);
  // Shown while the mouse is over the icon (crDefault: the button's cursor stays).
  TCursor IconCursor() const { return icon_cursor_; }
  void SetIconCursor(TCursor cursor) { icon_cursor_ = cursor; }
  // A selected button keeps its selected icon and ignores the mouse.
  bool IconLockBySelected() const { return icon_lock_by_selected_; }
  void SetIconLockBySelected(bool on) { icon_lock_by_selected_ = on; }
  // The icon follows presses and hovering of the whole button, not of the icon alone.
  bool IconFullClick() const { return icon_full_click_; }
  void SetIconFullClick(bool on) { icon_full_click_ = on; }
  // The icon's place for a picture of w x h (empty without IconVisible).
  TRect GetIconRect(int w, int h);

  // Check box.
  bool ShowCheckBox() const { return show_check_box_; }
  void SetShowCheckBox(bool on);
  bool Checked() const { return check_state_ == cbChecked; }
  void SetChecked(bool checked);
  TCheckBoxState CheckState() const { return check_state_; }
  void SetCheckState(TCheckBoxState state);
  TPicture* CheckBoxNormalImage() { return &check_box_images_[0]; }
  TPicture* CheckBoxCheckedImage() { return &check_box_images_[1]; }
  TPicture* CheckBoxGrayedImage() { return &check_box_images_[2]; }
  TPicture* CheckBoxCheckedGrayedImage() { return &check_box_images_[3]; }
  void SetCheckBoxNormalImage(TPicture* picture) { check_box_images_[0].Assign(picture); }
  void SetCheckBoxCheckedImage(TPicture* picture) { check_box_images_[1].Assign(picture); }
  void SetCheckBoxGrayedImage(TPicture* picture) { check_box_images_[2].Assign(picture); }
  void SetCheckBoxCheckedGrayedImage(TPicture* picture) { check_box_images_[3].Assign(picture); }
  // A click anywhere toggles the box (and clicks the button); off: only a click on the box
  // toggles it, and such a click is no click of the button.
  bool CheckBoxFullClick() const { return check_box_full_click_; }
  void SetCheckBoxFullClick(bool on) { check_box_full_click_ = on; }
  TAlignment CheckBoxAlignX() const { return check_box_align_x_; }
  void SetCheckBoxAlignX(TAlignment alignment);
  TVerticalAlignment CheckBoxAlignY() const { return check_box_align_y_; }
  void SetCheckBoxAlignY(TVerticalAlignment alignment);
  int CheckBoxOffset() const { return check_box_offset_; }
  void SetCheckBoxOffset(int offset);
  int CheckBoxOffsetY() const { return check_box_offset_y_; }
  void SetCheckBoxOffsetY(int offset);

  // Sub-captions: kept, not drawn.
  const std::string& SubCaption() const { return sub_caption_; }
  void SetSubCaption(const std::string& text);
  int SubCaptionOffset() const { return sub_caption_offset_; }
  void SetSubCaptionOffset(int offset);
  TFont* SubCaptionFont() { return &sub_caption_font_; }
  void SetSubCaptionFont(TFont* font);
  const std::string& SubCaptionData() const { return sub_caption_data_; }
  void SetSubCaptionData(const std::string& text);
  TFont* SubCaptionDataFont() { return &sub_caption_data_font_; }
  void SetSubCaptionDataFont(TFont* font);

  // Events (OnMouseEnter is the control's; it fires only while the button is enabled).
  TNotifyEvent OnPaintImage;  // after the face, before the caption
  TNotifyEvent OnPaintEnd;    // after everything
  TNotifyEvent OnCaptionChanged;
  TNotifyEvent OnMouseExit;
  TNotifyEvent IconOnClick;
  TNotifyEvent CheckBoxOnClick;

  // The button's own canvas (valid while it paints; the busy indicator draws through it).
  using TGraphicControl::Canvas;

  void Loaded() override;
  bool CanAutoSize(int& new_width, int& new_height) override;
  void Click() override;
  void DblClick() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& message) override;

  // Measures the caption and, with AutoSizeByText, sizes the button; then lays it out once
  // without showing anything (FoundTextEllipsis and the check box's place follow).
  void RecalcLayout();
  // The width the caption may take in the button as it is (inside its margins, beside its icon
  // and check box).
  int CaptionRoom();
  // Whether the point lies on the icon.
  bool IconHitTest(int x, int y);
  // Around the face of a button drawn on a picture; around the whole button, clear of its edges,
  // where the caption, its icon or its check box stand on the parent's background.
  // A face whose picture leaves its sides to its neighbours (a tab overlapping the next) keeps
  // its mark that far inside its edges (left, top, right, bottom).
  // A face whose visible part is no rectangle (a tab with slanted sides, partly under its
  // neighbours) has its mark follow the outline its owner gives (client coordinates; empty: none).
  TRect FocusMarkRect() override;
  void SetFocusMarkInset(const TRect& inset) { focus_mark_inset_ = inset; }
  std::vector<TPoint> FocusMarkOutline() override { return focus_mark_outline_; }
  void SetFocusMarkOutline(std::vector<TPoint> outline);
  // Whether the point lies on the check box; unless test_only, a click there (or anywhere with
  // CheckBoxFullClick) toggles it.
  bool CheckBoxClick(int x, int y, bool test_only);
  // Whether the point belongs to the button by ImageRange.
  bool RangeHitTest(int x, int y);

 protected:
  void Paint() override;

 private:
  // The caption box (see RecalcLayout and Paint): flags, the icon to draw and the text box.
  void CalcTextRect(TCanvas* canvas, TRect& rect, bool painting, UINT& flags, TPicture*& icon, TRect& text);
  void MeasureText(TCanvas* canvas, TRect& rect, UINT flags);
  // The face picture for the current state.
  TGraphic* FacePicture();
  TColor StateFontColor() const;
  void ApplyEllipsisByHeight(TCanvas* canvas, const TRect& client, const TRect& area, UINT flags, int top_limit,
                             TRect& text);
  void DrawIcon(TCanvas* canvas, TPicture* icon);
  void DrawCheckBox(TCanvas* canvas, const TRect& reference);
  TPicture* CheckBoxPicture();
  TRect CheckBoxRect(int w, int h) const;
  // The icon set in use (Up while Expand, else Dn).
  std::array<TPicture, 5>& IconSet() { return expand_ ? up_icons_ : dn_icons_; }
  void ChangeState(int state);
  void SetHover(bool hover);
  void FaceChanged(TObject* sender);
  void IconPictureChanged(TObject* sender);
  void LayoutChanged();
  void IconLayoutChanged();
  void CheckBoxLayoutChanged();
  bool LockedBySelection() const;
  // The mouse pointer in client coordinates.
  TPoint CursorInClient();
  void FollowIconCursor(bool on_icon);
  void RestoreCursor();
  bool Building() const;
  void CMMouseEnter(TMessage& message);
  void CMMouseLeave(TMessage& message);

  int state_ = StateNormal;
  int icon_state_ = IconNormal;
  int entry_icon_state_ = IconNormal;
  bool hover_ = false;
  // The cursor to put back when the mouse leaves the icon.
  TCursor saved_cursor_ = crDefault;
  bool cursor_saved_ = false;
  bool painting_ = false;

  TPicture image_normal_;
  TPicture image_over_;
  TPicture image_down_;
  TPicture image_disabled_;
  TPicture image_selected_;
  TPicture expand_image_;
  TPicture image_range_;
  TDesignRect image_option_;
  // What is drawn for ImageNormal and ImageOver: PNG copies, remade when the pictures change.
  std::unique_ptr<TPngImage> normal_copy_;
  std::unique_ptr<TPngImage> over_copy_;
  bool expand_ = false;

  TAlignment caption_alignment_ = taCenter;
  int text_offset_ = 20;
  int text_left_margin_ = 0;
  int text_right_margin_ = 0;
  int text_top_margin_ = 0;
  int text_top_offset_ = 0;
  bool word_wrap_ = false;
  TAlignment text_warp_align_ = taLeftJustify;
  bool ellipsis_by_height_ = false;
  bool auto_size_by_text_ = false;
  TColor font_hover_color_ = clDefault;
  TColor font_down_color_ = clDefault;
  TColor font_selected_color_ = clDefault;
  TColor font_disabled_color_ = cl3DDkShadow;
  bool found_text_ellipsis_ = false;
  bool found_text_word_break_ = false;

  bool icon_visible_ = true;
  std::array<TPicture, 5> up_icons_;
  std::array<TPicture, 5> dn_icons_;
  TAlignment icon_align_ = taRightJustify;
  TVerticalAlignment icon_align_y_ = taVerticalCenter;
  int icon_offset_ = 10;
  int icon_offset_y_ = 0;
  TCursor icon_cursor_ = crDefault;
  bool icon_lock_by_selected_ = true;
  bool icon_full_click_ = false;

  bool show_check_box_ = false;
  TCheckBoxState check_state_ = cbUnchecked;
  std::array<TPicture, 4> check_box_images_;
  bool check_box_full_click_ = true;
  TAlignment check_box_align_x_ = taLeftJustify;
  TVerticalAlignment check_box_align_y_ = taVerticalCenter;
  int check_box_offset_ = 10;
  int check_box_offset_y_ = 0;
  TRect check_box_reference_;
  TRect focus_mark_inset_;
  std::vector<TPoint> focus_mark_outline_;

  std::string sub_caption_;
  int sub_caption_offset_ = 50;
  TFont sub_caption_font_;
  std::string sub_caption_data_;
  TFont sub_caption_data_font_;
};
