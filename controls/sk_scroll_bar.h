#pragma once
// TSkScrollBar: the skinned scroll bar as a window. It holds one drawn bar (TSkScrollBarEx) over
// its whole client area and hands every property and operation to it; the window gives the bar
// the focus, the mouse wheel and a double-buffered background (what lies behind it when its
// colour is clNone). The two keep their visibility and enabled state in step: AutoHide hides the
// window along with the bar.
#include "controls/sk_scroll_bar_ex.h"

class TSkScrollBar : public TCustomControl {
 public:
  explicit TSkScrollBar(TComponent* owner);

  // The drawn bar inside (null only after it was freed on its own).
  TSkScrollBarEx* ScrollBar() const { return bar_; }

  TScrollBarKind Kind() const;
  void SetKind(TScrollBarKind kind);
  int Min() const;
  void SetMin(int value);
  int Max() const;
  void SetMax(int value);
  int PageSize() const;
  void SetPageSize(int value);
  int Position() const;
  void SetPosition(int value);
  int SmallChange() const;
  void SetSmallChange(int value);
  int LargeChange() const;
  void SetLargeChange(int value);
  bool GetOption(int index) const;
  void SetOption(int index, bool value);
  // The bar's own auto-size (option kOptionAutoSize).
  bool AutoSize() const { return GetOption(kOptionAutoSize); }
  void SetAutoSize(bool on) override { SetOption(kOptionAutoSize, on); }
  // The drawn bar's skin object itself; SetAllSkinImage copies a skin into it.
  TSkScrollBarImages* AllSkinImage() const;
  void SetAllSkinImage(TSkScrollBarImages* skin);

  // As on TSkScrollBarEx.
  void ScrollBy(TScrollMode mode, bool start_change, int delta, TIScrollCode code);
  void SetParams(int min, int max, int position, int page_size, bool no_update, bool repaint_now);
  void UpdatePosition(int value, bool redraw);
  bool SetParamsFromWindow(HWND wnd, int bar, bool no_update, bool repaint_now);

  // The drawn bar's events.
  TScrollEvent OnScroll() const;
  void SetOnScroll(TScrollEvent handler);
  TNotifyEvent OnChange() const;
  void SetOnChange(TNotifyEvent handler);
  TNotifyEvent OnTrackEnd() const;
  void SetOnTrackEnd(TNotifyEvent handler);

  void SetBounds(int left, int top, int width, int height) override;
  // Only when the bar can take the focus and its form has a window and is not minimised; never
  // raises.
  void SetFocus() override;
  void Dispatch(TMessage& message) override;
  // One turn of the wheel moves by twice SmallChange (codes kScrollCodeWheelDown and
  // kScrollCodeWheelUp); handled only when the position moved.
  bool DoMouseWheelDown(TShiftState shift, TPoint mouse_pos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mouse_pos) override;
  void VisibleChanging() override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TSkScrollBarEx;
  bool WheelStep(TScrollMode mode, TIScrollCode code);

  // Set while one of the two sets the other's visibility.
  bool visibility_sync_ = false;
  TSkScrollBarEx* bar_ = nullptr;
};
