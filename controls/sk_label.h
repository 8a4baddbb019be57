#pragma once
// TSkCustomLabel and TSkLabel: a label drawn on its parent like the class library's (alignment,
// vertical layout, word wrap, "&" accelerators, ellipsis, auto-size), with a nine-slice
// background picture, inner margins around the text (TextBorder), its own colour for disabled
// text, a switch for breaking words longer than a line (WrapChar) and a replaceable routine that
// finally draws or measures the text.
//
// AutoSize and EllipsisPosition exclude each other: switching AutoSize on clears the ellipsis,
// setting an ellipsis switches AutoSize off. An auto-sized label measures itself again when it is
// loaded and when its text, font, wrapping or inner margins change; a right-aligned one keeps its
// right edge, a bottom-laid-out one its bottom edge.
#include <functional>
#include <string>
#include <string_view>

#include "controls/design_rect.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphic.h"

// Draws (or with DT_CALCRECT measures) text in a rectangle of a device context, as DrawText does.
using TSkDrawTextRoutine = std::function<int(HDC dc, std::string_view text, TRect& rect, UINT flags)>;

class TSkCustomLabel : public TGraphicControl {
 public:
  explicit TSkCustomLabel(TComponent* owner);
  ~TSkCustomLabel() override;

  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* control);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  int GlowSize() const { return glow_size_; }
  void SetGlowSize(int size);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool on);
  TEllipsisPosition EllipsisPosition() const { return ellipsis_position_; }
  void SetEllipsisPosition(TEllipsisPosition position);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on);
  bool WrapChar() const { return wrap_char_; }
  void SetWrapChar(bool on);
  TColor FontColorDisabled() const { return font_color_disabled_; }
  void SetFontColorDisabled(TColor color);
  // Without it the label fills its area with Color before it draws.
  bool Transparent() const { return !ControlStyle().Contains(csOpaque); }
  void SetTransparent(bool on);
  void SetAutoSize(bool on) override;

  // The inner margins between the client area and the text (its stretch mode is not used).
  TDesignRect* TextBorder() { return &text_border_; }
  void SetTextBorder(TDesignRect* border) { text_border_.Assign(border); }
  // Drawn over the whole area by the nine-slice rules of BackgroundOption.
  TPicture* Background() { return &background_; }
  void SetBackground(TPicture* picture) { background_.Assign(picture); }
  TDesignRect* BackgroundOption() { return &background_option_; }
  void SetBackgroundOption(TDesignRect* option) { background_option_.Assign(option); }

  // The routine every drawing and measuring of the text ends in; null puts DrawText back.
  const TSkDrawTextRoutine& DrawTextRoutine() const { return draw_text_; }
  void SetDrawTextRoutine(TSkDrawTextRoutine routine);

  // With AutoSize (and not while reading): the size of the text plus the inner margins.
  virtual void AdjustBounds();
  // Draws (with DT_CALCRECT measures) the label's text in the rectangle on its canvas.
  virtual void DoDrawText(TRect& rect, UINT flags);
  virtual std::string GetLabelText() { return Caption(); }

  void Loaded() override;
  void Dispatch(TMessage& message) override;
  // Around the text (which may reach the label's edges), clear of it all round.
  TRect FocusMarkRect() override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Alignment, word wrap and WrapChar as DrawText flags.
  UINT TextFlags() const;

 private:
  void BackgroundChanged(TObject* sender);
  void TextBorderChanged();
  int CallDrawText(HDC dc, std::string_view text, TRect& rect, UINT flags);
  // Word-wrapped text with an end or word ellipsis that needs more lines than the label has: cut
  // word by word (a character at a time without blanks) until it fits with "..." after it.
  // Answers what is to be drawn; empty when nothing fits.
  std::string ShortenToFit(const std::string& text, const TRect& rect, UINT flags);

  TWinControl* focus_control_ = nullptr;
  TAlignment alignment_ = taLeftJustify;
  TSkDrawTextRoutine draw_text_;
  int glow_size_ = 0;
  TTextLayout layout_ = tlTop;
  bool show_accel_char_ = true;
  TEllipsisPosition ellipsis_position_ = epNone;
  bool wrap_char_ = true;
  TDesignRect text_border_;
  TPicture background_;
  TDesignRect background_option_;
  TColor font_color_disabled_ = clGrayText;
  bool word_wrap_ = false;
};

class TSkLabel : public TSkCustomLabel {
 public:
  explicit TSkLabel(TComponent* owner) : TSkCustomLabel(owner) {}
};
