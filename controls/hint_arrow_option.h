#pragma once
// TArrowOption: the arrow of a skinned hint: its size (the size of the last arrow picture set or
// used), whether it shows, how far it is moved into the background on each side, whether the
// hint always goes above (ArrowAutoUp) or below (ArrowAutoDown) its control, whether it is kept
// inside its form (InnerShow), and whether it points sideways (ArrowHorzMode).
#include "platform/vcl/classes.h"

class TArrowOption : public TPersistent {
 public:
  int ArrowWidth() const { return arrow_width_; }
  void SetArrowWidth(int width) { arrow_width_ = width; }
  int ArrowHeight() const { return arrow_height_; }
  void SetArrowHeight(int height) { arrow_height_ = height; }
  bool ShowArrow() const { return show_arrow_; }
  void SetShowArrow(bool on) { show_arrow_ = on; }
  int ArrowOffsetDownY() const { return arrow_offset_down_y_; }
  void SetArrowOffsetDownY(int offset) { arrow_offset_down_y_ = offset; }
  int ArrowOffsetUpY() const { return arrow_offset_up_y_; }
  void SetArrowOffsetUpY(int offset) { arrow_offset_up_y_ = offset; }
  // Setting one on clears the other.
  bool ArrowAutoDown() const { return arrow_auto_down_; }
  void SetArrowAutoDown(bool on);
  bool ArrowAutoUp() const { return arrow_auto_up_; }
  void SetArrowAutoUp(bool on);
  bool InnerShow() const { return inner_show_; }
  void SetInnerShow(bool on) { inner_show_ = on; }
  bool ArrowHorzMode() const { return arrow_horz_mode_; }
  void SetArrowHorzMode(bool on) { arrow_horz_mode_ = on; }
  int ArrowOffsetLeftX() const { return arrow_offset_left_x_; }
  void SetArrowOffsetLeftX(int offset) { arrow_offset_left_x_ = offset; }
  int ArrowOffsetRightX() const { return arrow_offset_right_x_; }
  void SetArrowOffsetRightX(int offset) { arrow_offset_right_x_ = offset; }

  void Assign(TPersistent* source) override;

 private:
  int arrow_width_ = 32;
  int arrow_height_ = 32;
  bool show_arrow_ = true;
  int arrow_offset_down_y_ = -1;
  int arrow_offset_up_y_ = 1;
  bool arrow_auto_down_ = false;
  bool arrow_auto_up_ = false;
  bool inner_show_ = false;
  bool arrow_horz_mode_ = false;
  int arrow_offset_left_x_ = 1;
  int arrow_offset_right_x_ = -1;
};
