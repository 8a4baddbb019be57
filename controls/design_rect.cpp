/*
 * Stores margins and fill mode, then reports through Changed(), which runs the handler before the
 * setter returns, so it reads the new values.
 */
#include "controls/design_rect.h"

void TDesignRect::Changed() {
  if (OnChange) OnChange(this);
}

void TDesignRect::SetMargin(int index, int value) {
  int* fields[] = {&left_, &top_, &right_, &bottom_};
  // The range test must come first, as it guards the array access.
  if (index < 0 || index > 3 || *fields[index] == value) return;
  *fields[index] = value;
  Changed();
}

void TDesignRect::SetStretchMode(TSuperStretchMode mode) {
  if (mode == stretch_mode_) return;
  stretch_mode_ = mode;
  Changed();
}

void TDesignRect::SetEmpty(bool empty) {
  if (empty) {
    left_ = top_ = right_ = bottom_ = 0;
    Changed();
    return;
  }
  auto_margins_ = true;
  // The destructor drops the request even if the handler throws.
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{auto_margins_};
  Changed();
}

void TDesignRect::SetMargins(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  // -1000 can't be set as a right or bottom margin here: (4, 6, -1000, -1000) stores 4, 6, 4, 6.
  right_ = right == -1000 ? left : right;
  bottom_ = bottom == -1000 ? top : bottom;
}

void TDesignRect::Assign(TPersistent* source) {
  if (source == nullptr) {
    SetEmpty(true);
    return;
  }
  if (auto* other = dynamic_cast<TDesignRect*>(source)) {
    if (other->left_ != left_ || other->top_ != top_ || other->right_ != right_ || other->bottom_ != bottom_) {
      left_ = other->left_;
      top_ = other->top_;
      right_ = other->right_;
      bottom_ = other->bottom_;
      Changed();
    }
    return;
  }
  TPersistent::Assign(source);
}
