#pragma once
// TSkImageButtonEx: a simpler sibling of the image button. Its face is built from three pictures
// per state: a left cap and a right cap at their own size and a middle piece stretched between
// them. It shows a single-line caption, a state icon at the right edge and a check box at the
// left. A click on the check box toggles it and is no click of the button.
//
// Face, by priority: ExpandImage with Expand; the Down triple while down and hovered or with
// Expand; the Over triple while hovered (enabled); the Disabled triple while disabled; else the
// Normal triple. A piece without a picture is taken from the Normal triple.
#include <array>
#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphic.h"

class TSkImageButtonEx : public TGraphicControl {
 public:
  // Button states.
  static constexpr int StateNormal = 0;
  static constexpr int StateDown = 1;
  static constexpr int StateDisabled = 2;
  // Icon states (also the index of the icon within its set).
  static constexpr int IconNormal = 0;
  static constexpr int IconDown = 1;
  static constexpr int IconHover = 2;

  explicit TSkImageButtonEx(TComponent* owner);
  ~TSkImageButtonEx() override;

  int ButtonState() const { return state_; }
  void SetButtonState(int state);
  int IconState() const { return icon_state_; }
  bool Hovered() const { return hover_; }

  // Face: per state a middle, left and right picture.
  TPicture* ImageNormalMiddle() { return &faces_[StateNormal][kMiddle]; }
  TPicture* ImageNormalLeft() { return &faces_[StateNormal][kLeft]; }
  TPicture* ImageNormalRight() { return &faces_[StateNormal][kRight]; }
  TPicture* ImageDownMiddle() { return &faces_[StateDown][kMiddle]; }
  TPicture* ImageDownLeft() { return &faces_[StateDown][kLeft]; }
  TPicture* ImageDownRight() { return &faces_[StateDown][kRight]; }
  TPicture* ImageDisabledMiddle() { return &faces_[StateDisabled][kMiddle]; }
  TPicture* ImageDisabledLeft() { return &faces_[StateDisabled][kLeft]; }
  TPicture* ImageDisabledRight() { return &faces_[StateDisabled][kRight]; }
  TPicture* ImageOverMiddle() { return &faces_[kOver][kMiddle]; }
  TPicture* ImageOverLeft() { return &faces_[kOver][kLeft]; }
  TPicture* ImageOverRight() { return &faces_[kOver][kRight]; }
  void SetImageNormalMiddle(TPicture* picture) { faces_[StateNormal][kMiddle].Assign(picture); }
  void SetImageNormalLeft(TPicture* picture) { faces_[StateNormal][kLeft].Assign(picture); }
  void SetImageNormalRight(TPicture* picture) { faces_[StateNormal][kRight].Assign(picture); }
  void SetImageDownMiddle(TPicture* picture) { faces_[StateDown][kMiddle].Assign(picture); }
  void SetImageDownLeft(TPicture* picture) { faces_[StateDown][kLeft].Assign(picture); }
  void SetImageDownRight(TPicture* picture) { faces_[StateDown][kRight].Assign(picture); }
  void SetImageDisabledMiddle(TPicture* picture) { faces_[StateDisabled][kMiddle].Assign(picture); }
  void SetImageDisabledLeft(TPicture* picture) { faces_[StateDisabled][kLeft].Assign(picture); }
  void SetImageDisabledRight(TPicture* picture) { faces_[StateDisabled][kRight].Assign(picture); }
  void SetImageOverMiddle(TPicture* picture) { faces_[kOver][kMiddle].Assign(picture); }
  void SetImageOverLeft(TPicture* picture) { faces_[kOver][kLeft].Assign(picture); }
  void SetImageOverRight(TPicture* picture) { faces_[kOver][kRight].Assign(picture); }
  bool Expand() const { return expand_; }
  void SetExpand(bool on);
  TPicture* ExpandImage() { return &expand_image_; }
  void SetExpandImage(TPicture* picture) { expand_image_.Assign(picture); }

  // Caption (the control's Caption; SetCaption repaints).
  void SetText(const std::string& text) override;
  TAlignment ButtonCaptionALignment() const { return caption_alignment_; }
  void SetButtonCaptionALignment(TAlignment alignment);
  int TextOffset() const { return text_offset_; }
  void SetTextOffset(int offset);
  int TextTopOffset() const { return text_top_offset_; }
  void SetTextTopOffset(int offset);
  TColor DisabledFontColor() const { return disabled_font_color_; }
  void SetDisabledFontColor(TColor color);

  // Icon, at the right edge.
  bool IconVisible() const { return icon_visible_; }
  void SetIconVisible(bool on);
  TPicture* UpNormalIcon() { return &up_icons_[IconNormal]; }
  TPicture* UpDownIcon() { return &up_icons_[IconDown]; }
  TPicture* UpHoverIcon() { return &up_icons_[IconHover]; }
  TPicture* DnNormalIcon() { return &dn_icons_[IconNormal]; }
  TPicture* DnDownIcon() { return &dn_icons_[IconDown]; }
  TPicture* DnHoverIcon() { return &dn_icons_[IconHover]; }
  void SetUpNormalIcon(TPicture* picture) { up_icons_[IconNormal].Assign(picture); }
  void SetUpDownIcon(TPicture* picture) { up_icons_[IconDown].Assign(picture); }
  void SetUpHoverIcon(TPicture* picture) { up_icons_[IconHover].Assign(picture); }
  void SetDnNormalIcon(TPicture* picture) { dn_icons_[IconNormal].Assign(picture); }
  void SetDnDownIcon(TPicture* picture) { dn_icons_[IconDown].Assign(picture); }
  void SetDnHoverIcon(TPicture* picture) { dn_icons_[IconHover].Assign(picture); }
  int IconOffset() const { return icon_offset_; }
  void SetIconOffset(int offset);

  // Check box, at the left edge.
  bool ShowCheckBox() const { return show_check_box_; }
  void SetShowCheckBox(bool on);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  TPicture* CheckBoxNormalImage() { return &check_box_normal_; }
  TPicture* CheckBoxCheckedImage() { return &check_box_checked_; }
  void SetCheckBoxNormalImage(TPicture* picture) { check_box_normal_.Assign(picture); }
  void SetCheckBoxCheckedImage(TPicture* picture) { check_box_checked_.Assign(picture); }
  int CheckBoxOffset() const { return check_box_offset_; }
  void SetCheckBoxOffset(int offset);

  // Sub-captions: kept, not drawn.
  const std::string& SubCaption() const { return sub_caption_; }
  void SetSubCaption(const std::string& text);
  int SubCaptionOffset() const { return sub_caption_offset_; }
  void SetSubCaptionOffset(int offset);
  TFont* SubCaptionFont() { return &sub_caption_font_; }
  void SetSubCaptionFont(TFont* font) { sub_caption_font_.Assign(font); }
  const std::string& SubCaptionData() const { return sub_caption_data_; }
  void SetSubCaptionData(const std::string& text);
  TFont* SubCaptionDataFont() { return &sub_caption_data_font_; }
  void SetSubCaptionDataFont(TFont* font) { sub_caption_data_font_.Assign(font); }

  // Events (OnMouseEnter is the control's; it fires only while the button is enabled).
  TNotifyEvent OnMouseExit;
  TNotifyEvent CheckBoxOnClick;

  bool IconHitTest(int x, int y);
  bool CheckBoxHitTest(int x, int y);

  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;

 private:
  static constexpr int kOver = 3;
  static constexpr int kMiddle = 0;
  static constexpr int kLeft = 1;
  static constexpr int kRight = 2;

  // The triple of pictures (by state index) the face is drawn from.
  int FaceIndex() const;
  std::array<TPicture, 3>& IconSet() { return expand_ ? up_icons_ : dn_icons_; }
  void DrawFace(TCanvas* canvas, const TRect& client);
  void DrawIcon(TCanvas* canvas);

  int state_ = StateNormal;
  int icon_state_ = IconNormal;
  bool hover_ = false;
  // Normal, down, disabled and over triples: middle, left, right.
  std::array<std::array<TPicture, 3>, 4> faces_;
  bool expand_ = false;
  TPicture expand_image_;
  TAlignment caption_alignment_ = taCenter;
  int text_offset_ = 20;
  int text_top_offset_ = 0;
  TColor disabled_font_color_ = cl3DDkShadow;
  bool icon_visible_ = true;
  std::array<TPicture, 3> up_icons_;
  std::array<TPicture, 3> dn_icons_;
  int icon_offset_ = 10;
  bool show_check_box_ = false;
  bool checked_ = false;
  TPicture check_box_normal_;
  TPicture check_box_checked_;
  int check_box_offset_ = 10;
  std::string sub_caption_;
  int sub_caption_offset_ = 50;
  TFont sub_caption_font_;
  std::string sub_caption_data_;
  TFont sub_caption_data_font_;
};
