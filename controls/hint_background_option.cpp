/*
 * Guards the border widths of a hint's background: a setter tests the new width together with the
 * present opposite one and silently keeps the old value when the pair is too large. The order of
 * two calls can therefore decide whether both are taken.
 */
#include "controls/hint_background_option.h"

#include "controls/sk_skin_hint.h"

bool TBackgroundOption::FitsHeight(int top, int bottom) const {
  // The limit itself still fits: with MaxHeight 600 and a bottom of 16, a top of 584 is taken and
  // 585 ignored. Without a hint there is no limit.
  return hint_ == nullptr || top + bottom <= hint_->MaxHeight();
}

bool TBackgroundOption::FitsWidth(int left, int right) const {
  return hint_ == nullptr || left + right <= hint_->MaxWidth();
}

void TBackgroundOption::SetBorderWidthTop(int width) {
  if (width != top_ && FitsHeight(width, bottom_)) top_ = width;
}

void TBackgroundOption::SetBorderWidthBottom(int width) {
  if (width != bottom_ && FitsHeight(top_, width)) bottom_ = width;
}

void TBackgroundOption::SetBorderWidthLeft(int width) {
  if (FitsWidth(width, right_)) left_ = width;
}

void TBackgroundOption::SetBorderWidthRight(int width) {
  if (FitsWidth(left_, width)) right_ = width;
}

void TBackgroundOption::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TBackgroundOption*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  top_ = other->top_;
  left_ = other->left_;
  right_ = other->right_;
  bottom_ = other->bottom_;
}
