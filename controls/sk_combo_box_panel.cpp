/*
 * Paints the closed combo box and turns mouse and focus messages into its look. Dispatch keeps the
 * hover and focus flags and asks for a repaint; Paint then picks a picture from those flags and
 * the combo box's own state. A left press only sends the combo box a show or hide request. Once
 * combo_ has been cleared, drawing and presses do nothing.
 */
#include "controls/sk_combo_box_panel.h"

#include "controls/sk_combo_box.h"
#include "controls/skin_draw.h"

TSkComboBoxPanel::TSkComboBoxPanel(TComponent* owner, TSkComboBox* combo) : TGraphicControl(owner), combo_(combo) {
  SetParentShowHint(false);
  control_style_ -= csParentBackground;
}

TPicture* TSkComboBoxPanel::FacePicture() {
  if (combo_ == nullptr) return nullptr;
  // Disabled is settled first, so hover, focus and an open list cannot change the picture.
  if (!combo_->Enabled()) {
    return combo_->BackgroundDisable()->Width() >= 1 ? combo_->BackgroundDisable() : combo_->Background();
  }
  // The picture of the state, falling through to the next one while a picture is empty.
  TPicture* candidates[] = {combo_->DroppedDown() ? combo_->BackgroundClick() : nullptr,
                            focused_ ? combo_->BackgroundFocus() : nullptr,
                            mouse_inside_ ? combo_->BackgroundHot() : nullptr};
  for (TPicture* picture : candidates) {
    if (picture != nullptr && picture->Width() > 0) return picture;
  }
  return combo_->Background();
}

void TSkComboBoxPanel::DrawFace(TCanvas* canvas, const TRect& rect) {
  if (combo_ == nullptr) return;
  if (TPicture* picture = FacePicture()) {
    DrawSkinGraphic(canvas, rect, combo_->BackgroundOption(), picture->Graphic());
  }
  canvas->SetFont(combo_->Font());
  if (!combo_->Enabled()) canvas->Font()->SetColor(combo_->FontDisableColor());
  TRect text_rect = rect;
  // With a TextOffX of 5 the text starts 9 pixels in.
  text_rect.Left += combo_->TextOffX() + 4;
  text_rect.Right -= 4 + combo_->BackgroundOption()->Right();
  std::string text = combo_->Text();
  canvas->Brush()->SetStyle(bsClear);
  TRect r = text_rect;
  canvas->TextRect(r, text, {tfSingleLine, tfVerticalCenter, tfNoPrefix, tfEndEllipsis});
  // Either outcome ends this check for later paints: a hint that was set is no longer empty, and a
  // text that fits leaves ShowHint off. Measuring again takes an empty hint with ShowHint on.
  last_text_ = combo_->Text();
  // A text that does not fit is shown whole in the hint.
  if (ShowHint() && Hint().empty()) {
    SetShowHint(false);
    if (canvas->TextWidth(last_text_) > text_rect.Width()) {
      SetHint(last_text_);
      SetShowHint(true);
    }
  }
}

void TSkComboBoxPanel::Paint() { DrawFace(Canvas(), ClientRect()); }

void TSkComboBoxPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || combo_ == nullptr) return;
  combo_->Perform(CB_SHOWDROPDOWN, combo_->DroppedDown() ? 0 : 1, 0);
  Invalidate();
}

void TSkComboBoxPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      mouse_inside_ = m.Msg == CM_MOUSEENTER;
      TGraphicControl::Dispatch(m);
      // The combo box's own window lets the mouse through, so it learns of hovering from here.
      if (combo_ != nullptr) combo_->Perform(m.Msg, m.WParam, m.LParam);
      Invalidate();
      return;
    case CM_ENTER:
    case CM_EXIT: {
      const bool focused = m.Msg == CM_ENTER;
      if (focused == focused_) return;
      focused_ = focused;
      Invalidate();
      return;
    }
    default: TGraphicControl::Dispatch(m); return;
  }
}
