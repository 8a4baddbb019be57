#pragma once
// TBackgroundOption: the border widths of a skinned hint's nine-part background. A new top or
// bottom width is taken only when top and bottom together stay within the hint's MaxHeight; a
// new left or right width only when left and right stay within its MaxWidth.
#include "platform/vcl/classes.h"

class TSkSkinHint;

class TBackgroundOption : public TPersistent {
 public:
  explicit TBackgroundOption(TSkSkinHint* hint) : hint_(hint) {}
  int BorderWidthTop() const { return top_; }
  void SetBorderWidthTop(int width);
  int BorderWidthLeft() const { return left_; }
  void SetBorderWidthLeft(int width);
  int BorderWidthRight() const { return right_; }
  void SetBorderWidthRight(int width);
  int BorderWidthBottom() const { return bottom_; }
  void SetBorderWidthBottom(int width);
  TSkSkinHint* Hint() const { return hint_; }

  // The four widths (the hint stays).
  void Assign(TPersistent* source) override;

 private:
  bool FitsHeight(int top, int bottom) const;
  bool FitsWidth(int left, int right) const;

  int top_ = 16;
  int left_ = 16;
  int right_ = 16;
  int bottom_ = 16;
  TSkSkinHint* hint_;
};
