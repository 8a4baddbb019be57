#pragma once
// TSkSkinHintButtonOption: the margins (6 on each side) and size (55 x 22) of a skinned hint's
// button pictures. The hint window shows no button, so they are kept for the forms only.
#include "controls/design_rect.h"

class TSkSkinHintButtonOption : public TDesignRect {
 public:
  TSkSkinHintButtonOption() { SetMargins(6, 6, 6, 6); }
  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int width) { button_width_ = width; }
  int ButtonHeight() const { return button_height_; }
  void SetButtonHeight(int height) { button_height_ = height; }

  // Margins and mode as a design rect, and the size of another button option.
  void Assign(TPersistent* source) override {
    TDesignRect::Assign(source);
    if (auto* other = dynamic_cast<TSkSkinHintButtonOption*>(source)) {
      button_width_ = other->button_width_;
      button_height_ = other->button_height_;
    }
  }

 private:
  int button_width_ = 55;
  int button_height_ = 22;
};
