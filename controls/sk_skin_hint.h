#pragma once
// TSkSkinHint: a hint drawn from skin pictures. Controls whose CustomHint is set to it (or that
// carry its mark, TUseSkinHint) show, through the class library's ordinary hint timer, a
// TSkSkinHintWindow: a translucent window with a nine-part background, an arrow pointing at the
// control, a title line and a body text ("title##body"), faded in and out. Without a background
// picture the same window shows a plain hint with this component's fonts and sizes.
//
// Making the first one routes the class library's hints through the skinned hint (see
// sk_hint_hooks.h).
#include <functional>
#include <string>
#include <vector>

#include "controls/hint_arrow_option.h"
#include "controls/hint_background_option.h"
#include "controls/hint_button_option.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/forms.h"

class TSkSkinHintWindow;

enum THintPosition { HP_Auto, HP_Center };
enum TFontDrawQuality { fdqDefault, fdqNonAntialiased, fdqAntialiased, fdqClearType };

class TSkSkinHint;
using TSkOnBeforeActive = std::function<void(TSkSkinHint* sender, TControl* control, TSkSkinHintWindow* hint_window,
                                             bool& was_hint, int& show_hint_pause, int& hide_pause)>;
using TSkOnBeforeCalcHint = std::function<void(TSkSkinHint* sender, TControl* control,
                                               TSkSkinHintWindow* hint_window, int& max_width, int& max_height,
                                               std::string& hint_str)>;
// The position kind (1 to 4; 0 or below: centred) and the control's screen rectangle may be
// changed.
using TSkOnCalcPosHint =
    std::function<void(TSkSkinHint* sender, TControl* control, TSkSkinHintWindow* hint_window, int& pos_type,
                       int& control_x, int& control_y, int& control_width, int& control_height,
                       std::string& hint_str)>;

// A hint text split at its first "##": the title before it, the body after it; without "##" the
// title is empty and the body is the whole text.
struct THintTexts {
  std::string title;
  std::string body;
};
THintTexts SplitHintText(const std::string& text);

class TSkSkinHint : public TCustomHint {
 public:
  explicit TSkSkinHint(TComponent* owner);
  ~TSkSkinHint() override;
  void BeforeDestruction() override;
  void Loaded() override;

  TSkOnBeforeActive OnBeforeActive;
  TShowHintEvent OnActiveHint;
  TSkOnBeforeCalcHint OnBeforeCalcHint;
  TSkOnCalcPosHint OnCalcPosHint;

  // Off: a shown skinned hint goes at once instead of fading out, and controls without a
  // skinned window yet get the plain class-library hint.
  bool Active() const { return active_; }
  void SetActive(bool on) { active_ = on; }
  TFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  TFontDrawQuality FontQuality() const { return font_quality_; }
  void SetFontQuality(TFontDrawQuality quality) { font_quality_ = quality; }
  TFont* FontTitle() { return &font_title_; }
  void SetFontTitle(TFont* font) { font_title_.Assign(font); }
  bool AlphaBlend() const { return alpha_blend_; }
  void SetAlphaBlend(bool on) { alpha_blend_ = on; }
  BYTE AlphaBlendValue() const { return alpha_blend_value_; }
  void SetAlphaBlendValue(BYTE value) { alpha_blend_value_ = value; }
  bool AlphaBlendAnimation() const { return alpha_blend_animation_; }
  void SetAlphaBlendAnimation(bool on) { alpha_blend_animation_ = on; }
  // Milliseconds between fade steps.
  unsigned AlphaBlendAnimationInterval() const { return alpha_blend_animation_interval_; }
  void SetAlphaBlendAnimationInterval(unsigned ms) { alpha_blend_animation_interval_ = ms; }
  // Fade steps; 0 is refused.
  BYTE AlphaBlendAnimationTimes() const { return alpha_blend_animation_times_; }
  void SetAlphaBlendAnimationTimes(BYTE times);

  TBackgroundOption* BackgroundOption() { return &background_option_; }
  void SetBackgroundOption(TBackgroundOption* option);
  TSkSkinHintButtonOption* ButtonOption() { return &button_option_; }
  void SetButtonOption(TSkSkinHintButtonOption* option);
  TArrowOption* ArrowOption() { return &arrow_option_; }
  void SetArrowOption(TArrowOption* option);

  TPicture* Button() { return &button_; }
  void SetButton(TPicture* picture);
  TPicture* ButtonHot() { return &button_hot_; }
  void SetButtonHot(TPicture* picture);
  TPicture* ButtonPress() { return &button_press_; }
  void SetButtonPress(TPicture* picture);
  // With a picture, the hint is drawn from the skin; without, it is a plain hint.
  TPicture* BackgroundImage() { return &background_image_; }
  void SetBackgroundImage(TPicture* picture);
  TPicture* ArrowImageUp() { return &arrow_up_; }
  void SetArrowImageUp(TPicture* picture) { SetArrowPicture(arrow_up_, picture); }
  TPicture* ArrowImageDown() { return &arrow_down_; }
  void SetArrowImageDown(TPicture* picture) { SetArrowPicture(arrow_down_, picture); }
  TPicture* ArrowImageLeft() { return &arrow_left_; }
  void SetArrowImageLeft(TPicture* picture) { SetArrowPicture(arrow_left_, picture); }
  TPicture* ArrowImageRight() { return &arrow_right_; }
  void SetArrowImageRight(TPicture* picture) { SetArrowPicture(arrow_right_, picture); }

  // Taken only when at most the screen's width, at least twice the left border and at least
  // twice TextX.
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int width);
  // Taken only when at most the screen's height, at least the top and bottom borders together
  // and at least twice TextY.
  int MaxHeight() const { return max_height_; }
  void SetMaxHeight(int height);
  TAlignment TextAlign() const { return text_align_; }
  void SetTextAlign(TAlignment align) { text_align_ = align; }
  // Text margins; taken only while twice the value fits MaxWidth (MaxHeight).
  int TextX() const { return text_x_; }
  void SetTextX(int x);
  int TextY() const { return text_y_; }
  void SetTextY(int y);
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int ms) { hint_hide_pause_ = ms; }
  // The delay before showing (the inherited Delay).
  int HintPause() const { return Delay(); }
  void SetHintPause(int ms) { SetDelay(ms); }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int ms) { hint_short_pause_ = ms; }
  // HP_Center centres the hint on its control.
  THintPosition HintPosition() const { return hint_position_; }
  void SetHintPosition(THintPosition position) { hint_position_ = position; }
  // The plain hint's colour; also the application's HintColor.
  TColor HintColor() const { return hint_color_; }
  void SetHintColor(TColor color);

  // The controls whose CustomHint was set to this hint.
  const std::vector<TControl*>& Controls() const { return controls_; }
  void RegisterControl(TControl* control);

  void PaintHint(THintWindow* hint_window) override;
  void SetHintSize(THintWindow* hint_window) override;

  // Before measuring: OnBeforeCalcHint, then the arrow pictures of the mode, their presence told
  // to the window and their size taken as the arrow's.
  virtual void DoBeforeCalcHint(TControl* control, TSkSkinHintWindow* window, int& max_width, int& max_height,
                                std::string& hint_str);
  // Before placing: centred for HP_Center; a label's text stands for the whole label; then
  // OnCalcPosHint.
  virtual void DoCalcPosHint(TControl* control, TSkSkinHintWindow* window, int& pos_type, int& control_x,
                             int& control_y, int& control_width, int& control_height, std::string& hint_str);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetArrowPicture(TPicture& own, TPicture* picture);
  void AdjustBorders();
  void AdjustButtonMargins();

  bool active_ = true;
  TFont font_;
  TFontDrawQuality font_quality_ = fdqClearType;
  TFont font_title_;
  bool alpha_blend_ = true;
  BYTE alpha_blend_value_ = 255;
  bool alpha_blend_animation_ = true;
  unsigned alpha_blend_animation_interval_ = 30;
  BYTE alpha_blend_animation_times_ = 10;
  TBackgroundOption background_option_{this};
  TSkSkinHintButtonOption button_option_;
  TArrowOption arrow_option_;
  TPicture button_;
  TPicture button_hot_;
  TPicture button_press_;
  TPicture background_image_;
  TPicture arrow_up_;
  TPicture arrow_down_;
  TPicture arrow_left_;
  TPicture arrow_right_;
  int max_width_ = 250;
  int max_height_ = 600;
  TAlignment text_align_ = taLeftJustify;
  int text_x_ = 16;
  int text_y_ = 16;
  int hint_hide_pause_ = 2500;
  int hint_short_pause_ = 50;
  THintPosition hint_position_ = HP_Center;
  TColor hint_color_ = clWhite;
  std::vector<TControl*> controls_;
};
