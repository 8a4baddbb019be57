#pragma once
// TDesignRect: the nine-slice margins and the fill mode of one skin picture, a sub-object of the
// control that owns it. A change of a margin or of the mode calls the owner's change handler.
#include "platform/vcl/classes.h"

enum TSuperStretchMode : std::uint8_t { sdmDefault = 0, sdmStretch = 1, sdmFill = 2, sdmFrame = 3 };

// The mode sdmDefault stands for.
inline constexpr TSuperStretchMode kDefaultStretchMode = sdmStretch;

class TDesignRect : public TPersistent {
 public:
  TDesignRect() = default;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }
  // Index 0 Left, 1 Top, 2 Right, 3 Bottom; notifies only when the value changes.
  void SetMargin(int index, int value);
  void SetLeft(int v) { SetMargin(0, v); }
  void SetTop(int v) { SetMargin(1, v); }
  void SetRight(int v) { SetMargin(2, v); }
  void SetBottom(int v) { SetMargin(3, v); }
  TSuperStretchMode StretchMode() const { return stretch_mode_; }
  void SetStretchMode(TSuperStretchMode mode);

  // All four margins are 0.
  bool Empty() const { return left_ == 0 && top_ == 0 && right_ == 0 && bottom_ == 0; }
  // True: all margins 0 and a notification, always. False: no margin changes; the owner is asked
  // for default margins (AutoMarginsRequested() is true during the notification).
  void SetEmpty(bool empty);
  bool AutoMarginsRequested() const { return auto_margins_; }

  // All four at once, without notification; right -1000 means left, bottom -1000 means top.
  void SetMargins(int left, int top, int right, int bottom);

  // Null acts as SetEmpty(true); a design rect with other margins copies them (not the mode)
  // and notifies; anything else is the class library's assignment error.
  void Assign(TPersistent* source) override;

  virtual void Changed();

  // The owner's handler (Sender: this design rect).
  TNotifyEvent OnChange;

 private:
  int right_ = 0;
  int bottom_ = 0;
  int top_ = 0;
  int left_ = 0;
  TSuperStretchMode stretch_mode_ = sdmDefault;
  bool auto_margins_ = false;
};
