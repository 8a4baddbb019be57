#pragma once
// TSkComboBoxPanel: the face of a skinned combo box, a graphic control on the combo box's parent.
// It draws the face picture of the state (dropped down, focused, hot, normal, disabled) and the
// combo box's text with an ellipsis, shows the whole text as its hint when it does not fit, and
// drops the list down or closes it on a press of the left button.
#include <string>

#include "platform/vcl/controls.h"

class TSkComboBox;
class TPicture;

class TSkComboBoxPanel : public TGraphicControl {
 public:
  // Owned by its combo box.
  TSkComboBoxPanel(TComponent* owner, TSkComboBox* combo);

  TSkComboBox* ComboBox() const { return combo_; }
  void ForgetComboBox() { combo_ = nullptr; }
  bool FaceFocused() const { return focused_; }
  bool MouseInside() const { return mouse_inside_; }
  // The picture the face shows now (null when it has none).
  TPicture* FacePicture();
  // Draws the face into the rectangle of the canvas.
  void DrawFace(TCanvas* canvas, const TRect& rect);
  // The text the face painted last.
  const std::string& LastText() const { return last_text_; }

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;

 private:
  TSkComboBox* combo_;
  bool focused_ = false;
  bool mouse_inside_ = false;
  std::string last_text_;
};
