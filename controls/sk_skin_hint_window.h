#pragma once
// TSkSkinHintWindow: the application's hint window while skinned hints are in use. For a control
// marked for a TSkSkinHint it draws the hint: from the skin (a per-pixel translucent window with
// the nine-part background, the arrow pointing at the control, the title above the body, faded
// in and out on a GUI timer) or, without a background picture, as a plain hint in the hint's
// fonts and sizes. For any other control it is the class library's plain hint window.
#include <memory>
#include <string>

#include "controls/hint_placement.h"
#include "platform/vcl/forms.h"

class TSkSkinHint;
class TSkFade;
class TBitmap;

// Where a hint goes: the control's screen rectangle, the position kind (1 to 4) and whether the
// hint is centred on the control, the area it is kept in (its form's with InnerShow, else the
// screen's) and the work area of the control's monitor.
struct THintPlace {
  THintAnchor anchor;
  int kind = 1;
  bool centred = false;
  TRect bounds;
  TRect screen;
};

class TSkSkinHintWindow : public THintWindow {
 public:
  explicit TSkSkinHintWindow(TComponent* owner);
  ~TSkSkinHintWindow() override;
  void BeforeDestruction() override;

  // The hint it draws for (null: the plain class-library hint).
  TSkSkinHint* SkinHint() const { return skin_hint_; }
  void SetSkinHint(TSkSkinHint* hint);
  // The control it was activated for.
  TControl* Control() const { return control_; }
  // Milliseconds the hint stays up (the application's at first, then the hint's).
  int HidePause() const { return hide_pause_; }
  void SetHidePause(int ms) { hide_pause_ = ms; }
  // The window's largest size for this activation (the hint's, changed by OnBeforeCalcHint).
  int MaxWidth() const { return max_width_; }
  int MaxHeight() const { return max_height_; }
  // Whether the up (left) and down (right) arrow pictures of the mode are there.
  void SetArrowPictures(bool has_near, bool has_far);

  const std::string& Title() const { return title_; }
  const std::string& Body() const { return body_; }
  // No background picture: the plain hint of the skinned hint.
  bool PlainMode() const { return plain_mode_; }
  bool ArrowShown() const { return arrow_shown_; }
  bool ArrowNear() const { return arrow_near_; }
  bool MirrorArrow() const { return mirror_arrow_; }
  TRect ArrowRect() const { return arrow_rect_; }
  // Where the body and title were drawn (window coordinates).
  TRect BodyRect() const { return body_rect_; }
  TRect TitleRect() const { return title_rect_; }
  // The screen rectangle it was placed in.
  TRect WindowRect() const { return window_rect_; }
  // The opacity it shows with now.
  BYTE Opacity() const { return opacity_; }
  // Shown or fading in (true), or fading out (false).
  bool FadingIn() const { return fade_showing_; }

  void ActivateHint(TRect rect, const std::string& hint) override;
  TRect CalcHintRect(int max_width, const std::string& hint, void* data) override;
  bool IsHintMsg(const MSG& msg) override;
  bool ShouldHideHint() override;

  // Hides the window at the end of a fade out, unless a show has started meanwhile.
  virtual void HideNow();
  // Fades the rendered hint in from transparent to the hint's AlphaBlendValue.
  virtual void FadeIn();
  // Called after the texts were drawn into the hint's pixels.
  virtual void AfterTextDrawn() {}
  // Draws the body (hint's Font) and the title (FontTitle) into the hint's pixels.
  virtual void DrawHintText(TRect body_rect, TRect title_rect);

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  void DoClosePopup(TPopupCloseReason reason) override;
  // Where the hint for the control goes: from the application's hint cursor rectangle, judged
  // against the control's form (or monitor), then the hint's DoCalcPosHint.
  virtual THintPlace HintPlace(std::string& hint_str);

 private:
  void ShowPlainLibraryHint(TRect rect, const std::string& hint);
  void ActivatePlain();
  void ActivateSkinned();
  // The window's largest size and the texts for this activation (OnBeforeCalcHint, "##").
  void PrepareTexts();
  // The body's rectangle at (0, 0), widened by the title's; `title` gets the title's.
  TRect MeasureTexts(TRect& title);
  void Render();
  void PaintSkinned(const TRect& body, const TRect& title);
  void ShowLayered(BYTE alpha);
  void StartFadeOut();
  void StopFade();
  void MakeLayered();
  // Leaves translucency: an opaque window that paints itself again.
  void LeaveLayered();
  void SetControl(TControl* control);
  UINT TextFlags() const;

  TSkSkinHint* skin_hint_ = nullptr;
  TControl* control_ = nullptr;
  std::string body_;
  std::string title_;
  bool mirror_arrow_ = false;
  bool arrow_near_ = false;
  bool arrow_shown_ = false;
  TRect arrow_rect_;
  TRect body_rect_;
  TRect title_rect_;
  bool plain_mode_ = false;
  bool library_plain_ = false;
  bool has_near_picture_ = false;
  bool has_far_picture_ = false;
  std::unique_ptr<TBitmap> bitmap_;
  TRect window_rect_;
  std::unique_ptr<TSkFade> fade_;
  bool fade_showing_ = false;
  bool plain_translucency_ = false;
  BYTE opacity_ = 255;
  TRect activation_rect_;
  int max_width_ = 0;
  int max_height_ = 0;
  int hide_pause_ = 2500;
  bool horizontal_ = false;
};
