#pragma once
// TSkScrollBarEx: the drawn scroll bar, a graphic control. It holds the range and the position,
// lays out its five parts (two arrow buttons, two free spaces and the thumb), follows the mouse
// (hot and pressed parts), repeats steps while a button or a space is held (through TSkTimer: a
// step at once, the next after WaitInterval, then one every 50 ms while the mouse stays on the
// part), lets the thumb be dragged, and paints itself from its thirteen skin pictures, with plain
// drawing for each picture that is missing. TSkScrollBar gives it a window; other code uses that.
//
// Range: the position lies within Min .. Min + R, where R = min(Max - Min, Max - Min - PageSize
// + 1) (Max - Min with no page). The bar is enabled while Max - Min >= PageSize; with AutoHide it
// is visible exactly while it is enabled.
#include <array>
#include <memory>

#include "controls/scroll_bar_types.h"
#include "controls/sk_scroll_bar_images.h"
#include "controls/sk_timer.h"

class TSkScrollBarEx : public TGraphicControl {
 public:
  explicit TSkScrollBarEx(TComponent* owner);
  ~TSkScrollBarEx() override;

  // The range model. Setters clamp the position (see above) and never fire OnScroll; the
  // position setter fires OnChange.
  int Min() const { return min_; }
  int Max() const { return max_; }
  int PageSize() const { return page_size_; }
  int Position() const { return position_; }
  // A value above Max becomes Max; the position follows when below the new minimum.
  void SetMin(int value);
  // A value below Min becomes Min; the position follows when beyond the new end.
  void SetMax(int value);
  // Negative values are ignored; the position does not move (the next change clamps it).
  void SetPageSize(int value);
  void SetPosition(int value);
  // The whole range at once, without events: Max is raised to Min, a negative page becomes 0 and
  // the position is clamped. Unless no_update, the enabled state (and AutoHide) is brought up to
  // date and, when anything changed, the bar is repainted at once (repaint_now) or invalidated.
  void SetParams(int min, int max, int position, int page_size, bool no_update, bool repaint_now);
  // The range of a window's own scroll bar (SB_HORZ or SB_VERT); a bar the window hides or
  // disables gets a page that covers its range. False (and range 0 .. 0, page 1) when the window
  // has no scroll information.
  bool SetParamsFromWindow(HWND wnd, int bar, bool no_update, bool repaint_now);
  // Follows scrolling done elsewhere: the position, clamped, without events.
  void UpdatePosition(int value, bool redraw);
  // Moves the position by delta (up for smAdd, down for smDec), clamped; when it moved, reports
  // the change (ScrollHook, OnScroll, OnChange) with start_change and code.
  void ScrollBy(TScrollMode mode, bool start_change, int delta, TIScrollCode code);
  // The steps of the arrows and of the spaces: the stored value, or when it is 0 one derived
  // from the page (9 % and 90 % of it, at least 1 and 4) or from the range (a thirtieth and a
  // tenth, at least 1).
  int SmallChange() const;
  int LargeChange() const;
  // Stored within 0 .. 32767.
  void SetSmallChange(int value);
  void SetLargeChange(int value);

  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  unsigned WaitInterval() const { return wait_interval_; }
  void SetWaitInterval(unsigned ms) { wait_interval_ = ms; }
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool on);

  // Options by index (kOptionAutoArrow ... kOptionAutoCenter); other indexes read false.
  bool GetOption(int index) const;
  void SetOption(int index, bool value);
  bool AutoArrow() const { return auto_arrow_; }
  bool AllowArrow() const { return allow_arrow_; }
  // The bar's own auto-size (its thickness follows its pictures); the class library's is not used.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on) override { SetOption(kOptionAutoSize, on); }
  bool AutoHide() const { return auto_hide_; }
  bool AutoCenter() const { return auto_center_; }

  // The skin: pictures (by TScrollBarPicture) and their nine-slice options.
  TSkScrollBarImages* AllSkinImage() const { return skin_.get(); }
  void SetAllSkinImage(TSkScrollBarImages* skin) { skin_->Assign(skin); }
  TPicture* Picture(int index);

  // The layout: each part's rectangle in client coordinates; a part that has no place is
  // (-1, -1, -1, -1).
  TRect PartRect(TScrollBarPos part) const;
  // The part at a client point: buttons, spaces and thumb in the order first button, first
  // space, thumb, second space, second button; spNone elsewhere.
  TScrollBarPos HitTest(TPoint point) const;
  TScrollBarPos HotPart() const { return hot_; }
  TScrollBarPos PressedPart() const { return pressed_; }
  // The state a part is drawn in: bsDisabled (bar disabled), bsDown (pressed; an arrow only while
  // the mouse is on it), bsUp (hot) or bsExclusive (normal).
  TButtonState PartState(TScrollBarPos part) const;

  void SetBounds(int left, int top, int width, int height) override;
  void Repaint() override;
  void Loaded() override;
  void Dispatch(TMessage& message) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;
  void VisibleChanging() override;

  // Fires OnChange.
  virtual void Change();
  // Draws one part in the given state (owner drawing, the pictures, or the plain drawing).
  virtual void DrawControl(TCanvas* canvas, TScrollBarPos draw_type, const TRect& draw_rect, TButtonState draw_state);

  TScrollDrawEvent OnDrawControl;  // used while OwnerDraw is on
  TNotifyEvent OnChange;           // after every change of the position by the user or the setter
  TScrollEvent ScrollHook;         // a second scroll handler (the scroll box's), called before OnScroll
  TScrollEvent OnScroll;
  TNotifyEvent OnEnabledChange;
  TNotifyEvent OnTrackEnd;         // a press or drag ended with the position changed

 protected:
  void Paint() override;
  // Marks a part as the one under the mouse; moving off a held part pauses its repeat, moving
  // back resumes it at 50 ms. Nothing changes while the thumb is held.
  void SetHotPart(TScrollBarPos part);
  // Presses a part and starts its action (a step and the repeat); a space is not pressed while
  // the thumb does not fit.
  void SetPressedPart(TScrollBarPos part);

 private:
  friend class TSkScrollBarImages;
  struct TArrowSizes {
    TSize first;
    TSize second;
  };

  bool LoadingOrReading() const;
  bool Designing() const;
  bool Horizontal() const { return kind_ == sbHorizontal; }
  // The position clamped to the range.
  int Clamp(long long value) const;
  int Range() const;
  int Step(int code) const;

  void PictureChanged();
  void UpdateEnabled();
  void UpdateAutoHide();
  void DefaultArrowBox();
  TArrowSizes GetArrowSizes();
  void AutoSizeBar(bool with_arrows, TSize arrows);
  int MinThumbLength() const;
  int ThumbLength(int track) const;
  bool ThumbFits(const TArrowSizes& arrows, int thumb_length) const;
  void CalcLayout();

  void StartTimer(int interval);
  void StopTimer();
  void StartRepeat(int code, bool decreasing);
  void RepeatTick();
  void ScrollStep(int code, bool decreasing);
  void DoScroll(bool start_change, TIScrollCode code, TScrollMode mode, int change_value);
  void DragThumbTo(int start);
  void CMEnabledChanged(TMessage& message);

  void DrawBackground(TCanvas* canvas);
  void DrawThumb(TCanvas* canvas, const TRect& draw_rect, TButtonState draw_state);
  void DrawArrow(TCanvas* canvas, TScrollBarPos draw_type, const TRect& draw_rect, TButtonState draw_state);

  TPoint mouse_point_;
  int thumb_start_at_press_ = 0;
  bool start_change_ = false;
  // spLeftBtn, spRightBtn, spTrack, spLeftSpace, spRightSpace.
  std::array<TRect, 5> parts_;
  TComponentPtr<TSkTimer> timer_;
  int position_at_press_ = 0;
  TScrollBarPos pressed_ = spNone;
  TScrollBarPos hot_ = spNone;
  int large_change_ = 0;
  int small_change_ = 0;
  int page_size_ = 0;
  int position_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool auto_hide_ = false;
  int repeat_code_ = 0;
  bool repeat_down_ = false;
  TScrollBarKind kind_ = sbVertical;
  unsigned wait_interval_ = 500;
  bool owner_draw_ = false;
  bool auto_size_ = true;
  std::array<TPicture, kScrollBarPictureCount> pictures_;
  bool allow_arrow_ = true;
  bool auto_arrow_ = true;
  bool auto_center_ = true;
  std::unique_ptr<TSkScrollBarImages> skin_;
  int system_min_thumb_ = 0;
  TSize default_arrow_;
  bool auto_sizing_ = false;
};
