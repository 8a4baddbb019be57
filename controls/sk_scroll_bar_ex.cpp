/*
 * Turns a range, a page and a position into rectangles for the parts of a bar, and turns presses
 * and drags on those rectangles back into positions. Setters, resizing and scroll steps lead to
 * CalcLayout, and hit testing reads what it left in parts_. A press acts on the part the last
 * mouse move marked as hot: it steps at once and then repeats by timer. Dragging works the other
 * way round: DragThumbTo places the thumb and derives the position from it, so scrolling does not
 * run the layout again until the thumb is released.
 */
#include "controls/sk_scroll_bar_ex.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "controls/flag_scope.h"
#include "controls/sk_scroll_bar.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"

namespace {

constexpr int kRepeatInterval = 50;
// An empty rectangle outside the client area, so a hit test finds nothing there.
const TRect kNoPlace{-1, -1, -1, -1};

// Stops at the limits of int: a span from INT_MIN to INT_MAX is 4294967295 and becomes 2147483647
// instead of wrapping to -1.
int Saturate(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// Rounds halves to even (the default rounding mode).
int RoundEven(double value) { return Saturate(static_cast<long long>(std::nearbyint(value))); }

// parts_ has no slot for spNone, so callers must rule it out first, as PartRect does.
int PartIndex(TScrollBarPos part) { return static_cast<int>(part) - 1; }

bool IsSpace(TScrollBarPos part) { return part == spLeftSpace || part == spRightSpace; }

}  // namespace

TSkScrollBarEx::TSkScrollBarEx(TComponent* owner) : TGraphicControl(owner) {
  SetColor(clNone);
  SetParentColor(false);
  parts_.fill(kNoPlace);
  system_min_thumb_ = std::min(GetSystemMetrics(SM_CYVTHUMB), 21);
  DefaultArrowBox();
  // The handlers go in before skin_ exists; PictureChanged returns while it is null, so nothing is
  // laid out during construction.
  for (TPicture& picture : pictures_) picture.OnChange = [this](TObject*) { PictureChanged(); };
  skin_ = std::make_unique<TSkScrollBarImages>();
  skin_->SetBar(this);
}

TSkScrollBarEx::~TSkScrollBarEx() {
  StopTimer();
  timer_.reset();
  // pictures_ outlives this body and skin_ is destroyed before it, so a handler left in place
  // could run on a half-destroyed bar.
  for (TPicture& picture : pictures_) picture.OnChange = nullptr;
}

// While values are being streamed in, the setters that ask this store them without layout or
// events; Loaded lays the bar out afterwards.
bool TSkScrollBarEx::LoadingOrReading() const {
  const TComponentState state = ComponentState();
  return state.Contains(csLoading) || state.Contains(csReading);
}

bool TSkScrollBarEx::Designing() const { return ComponentState().Contains(csDesigning); }

TPicture* TSkScrollBarEx::Picture(int index) {
  if (index < 0 || index >= kScrollBarPictureCount) return nullptr;
  return &pictures_[static_cast<std::size_t>(index)];
}

void TSkScrollBarEx::PictureChanged() {
  if (!skin_ || LoadingOrReading()) return;
  CalcLayout();
  Invalidate();
}

// Range model

int TSkScrollBarEx::Range() const {
  // Max - Min can exceed an int, hence the 64 bits. For 0 .. 100 the result is 100 without a page
  // and 91 with a page of 10. It is 0 or less once the page covers the range, so CalcLayout checks
  // it before dividing.
  const long long span = static_cast<long long>(max_) - min_;
  return Saturate(std::min(span, span - page_size_ + 1));
}

int TSkScrollBarEx::Clamp(long long value) const {
  value = std::max<long long>(value, min_);
  if (page_size_ > 0) {
    value = std::min<long long>(value, static_cast<long long>(max_) - page_size_ + 1);
    // The lower bound is applied again because a large page pushes the upper end below Min: 0 ..
    // 100 with a page of 150 gives -49, which must come out as 0.
    value = std::max<long long>(value, min_);
  }
  return static_cast<int>(std::min<long long>(value, max_));
}

void TSkScrollBarEx::SetPosition(int value) {
  value = Clamp(value);
  if (value == position_) return;
  position_ = value;
  if (LoadingOrReading()) return;
  // A held thumb follows the mouse, so its rectangle is left alone; OnChange still fires.
  if (pressed_ != spTrack) {
    CalcLayout();
    Invalidate();
  }
  Change();
}

void TSkScrollBarEx::SetMin(int value) {
  value = std::min(value, max_);
  if (value == min_) return;
  min_ = value;
  // min_ must already be stored, since SetPosition clamps against it. A raised minimum can fire
  // OnChange through this call.
  if (position_ < min_) SetPosition(min_);
  if (LoadingOrReading()) return;
  UpdateEnabled();
  Invalidate();
}

void TSkScrollBarEx::SetMax(int value) {
  value = std::max(value, min_);
  if (value == max_) return;
  max_ = value;
  const long long last = page_size_ <= 0 ? max_ : static_cast<long long>(max_) - page_size_ + 1;
  if (position_ > last) SetPosition(Saturate(last));
  if (LoadingOrReading()) return;
  UpdateEnabled();
  Invalidate();
}

void TSkScrollBarEx::SetPageSize(int value) {
  if (value < 0 || value == page_size_) return;
  page_size_ = value;
  if (LoadingOrReading()) return;
  UpdateEnabled();
  Invalidate();
}

void TSkScrollBarEx::SetParams(int min, int max, int position, int page_size, bool no_update, bool repaint_now) {
  max = std::max(max, min);
  page_size = std::max(page_size, 0);
  const int old_min = min_, old_max = max_, old_page = page_size_, old_position = position_;
  min_ = min;
  max_ = max;
  page_size_ = page_size;
  position_ = Clamp(position);
  if (no_update) return;
  // Comes before the comparison, so a call that repeats values stored earlier with no_update still
  // brings the enabled state and the layout up to date.
  UpdateEnabled();
  if (min_ == old_min && max_ == old_max && page_size_ == old_page && position_ == old_position) return;
  if (repaint_now) {
    Repaint();
  } else {
    Invalidate();
  }
}

bool TSkScrollBarEx::SetParamsFromWindow(HWND wnd, int bar, bool no_update, bool repaint_now) {
  SCROLLINFO info;
  // 28 here and 60 below are the byte sizes of SCROLLINFO and SCROLLBARINFO, which Windows checks
  // before it fills them.
  info.cbSize = 28;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  if (!GetScrollInfo(wnd, bar, &info)) {
    SetParams(0, 0, 0, 1, no_update, repaint_now);
    return false;
  }
  int page = Saturate(info.nPage);
  SCROLLBARINFO bar_info;
  bar_info.cbSize = 60;
  // This call wants an object id: SB_HORZ (0) - 6 is OBJID_HSCROLL and SB_VERT (1) - 6 is
  // OBJID_VSCROLL.
  if (GetScrollBarInfo(wnd, bar - 6, &bar_info) &&
      (bar_info.rgstate[0] & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE)) != 0) {
    // For a range of 0 .. 100 the page becomes 101, more than Max - Min, which is what makes
    // UpdateEnabled disable the bar.
    page = Saturate(static_cast<long long>(info.nMax) + 1);
  }
  SetParams(info.nMin, info.nMax, info.nPos, page, no_update, repaint_now);
  return true;
}

void TSkScrollBarEx::UpdatePosition(int value, bool redraw) {
  value = Clamp(value);
  if (value == position_) return;
  position_ = value;
  // Without redraw the rectangles keep showing the old position until the next layout.
  if (!redraw) return;
  CalcLayout();
  Invalidate();
}

void TSkScrollBarEx::ScrollBy(TScrollMode mode, bool start_change, int delta, TIScrollCode code) {
  const long long moved = mode == smAdd ? static_cast<long long>(position_) + delta : static_cast<long long>(position_) - delta;
  const int value = Clamp(moved);
  if (value == position_) return;
  const int old = position_;
  position_ = value;
  // Reports the distance really moved, not delta. With 0 .. 100, a page of 10 and position 88,
  // adding 5 stops at 91 and reports 3; downward moves report a negative value.
  DoScroll(start_change, code, mode, value - old);
}

int TSkScrollBarEx::SmallChange() const {
  // At design time the stored 0 is returned as it is, not the step derived from it.
  if (small_change_ != 0 || Designing()) return small_change_;
  // A page of 50 gives 450 / 100 = 4; a page of 5 would give 0 and is raised to 1, so a step
  // cannot stand still.
  if (page_size_ > 0) return Saturate(std::max(9LL * page_size_ / 100, 1LL));
  return Saturate(std::max((static_cast<long long>(max_) - min_) / 30, 1LL));
}

int TSkScrollBarEx::LargeChange() const {
  if (large_change_ != 0 || Designing()) return large_change_;
  if (page_size_ > 0) return Saturate(std::max(9LL * page_size_ / 10, 4LL));
  return Saturate(std::max((static_cast<long long>(max_) - min_) / 10, 1LL));
}

void TSkScrollBarEx::SetSmallChange(int value) { small_change_ = std::clamp(value, 0, kScrollBarIncMax); }

void TSkScrollBarEx::SetLargeChange(int value) { large_change_ = std::clamp(value, 0, kScrollBarIncMax); }

int TSkScrollBarEx::Step(int code) const {
  // A step is at most a 16-bit value; a larger derived step is cut to the largest one rather
  // than wrapped (a wrapped step could be 0 and a track click would do nothing).
  return std::min(code <= 1 ? SmallChange() : LargeChange(), 0xFFFF);
}

// Options and kind

bool TSkScrollBarEx::GetOption(int index) const {
  switch (index) {
    case kOptionAutoArrow: return auto_arrow_;
    case kOptionAllowArrow: return allow_arrow_;
    case kOptionAutoSize: return auto_size_;
    case kOptionAutoHide: return auto_hide_;
    case kOptionAutoCenter: return auto_center_;
    default: return false;
  }
}

void TSkScrollBarEx::SetOption(int index, bool value) {
  bool* field = nullptr;
  switch (index) {
    case kOptionAutoArrow: field = &auto_arrow_; break;
    case kOptionAllowArrow: field = &allow_arrow_; break;
    case kOptionAutoSize: field = &auto_size_; break;
    case kOptionAutoCenter: field = &auto_center_; break;
    case kOptionAutoHide:
      auto_hide_ = value;
      // Sets the visibility and lays out, even when the option already had this value.
      UpdateEnabled();
      return;
    default: return;
  }
  if (*field == value) return;
  *field = value;
  // Repaint starts with CalcLayout, which is needed here because these options change the arrows,
  // the thickness or the arrow placement.
  if (!LoadingOrReading()) Repaint();
}

void TSkScrollBarEx::SetOwnerDraw(bool on) {
  if (on == owner_draw_) return;
  owner_draw_ = on;
  Invalidate();
}

void TSkScrollBarEx::DefaultArrowBox() {
  default_arrow_ = Horizontal() ? TSize{GetSystemMetrics(SM_CXHSCROLL), GetSystemMetrics(SM_CYHSCROLL)}
                                : TSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL)};
}

void TSkScrollBarEx::SetKind(TScrollBarKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  DefaultArrowBox();
  if (ComponentState().Contains(csLoading)) return;
  // Laid out again even when the size stays: the parts run the other way now (and with
  // AutoSize the thickness follows the new direction).
  CalcLayout();
  Invalidate();
}

// Enabled state and visibility

void TSkScrollBarEx::UpdateEnabled() {
  // With 0 .. 100 a page of 100 still leaves one step and keeps the bar enabled; a page of 101
  // disables it.
  if (!Designing()) SetEnabled(static_cast<long long>(max_) - min_ >= page_size_);
  UpdateAutoHide();
  if (!LoadingOrReading()) CalcLayout();
}

void TSkScrollBarEx::UpdateAutoHide() {
  if (Parent() != nullptr && Parent()->ComponentState().Contains(csReading)) return;
  if (Designing() || !auto_hide_) return;
  SetVisible(Enabled());
  auto* host = dynamic_cast<TSkScrollBar*>(Parent());
  // The flag stops bar and window from setting each other in a loop. The window is set here too,
  // for the case that the bar's own visibility did not change.
  if (host != nullptr && !host->visibility_sync_) {
    TFlagScope sync(host->visibility_sync_);
    host->SetVisible(Visible());
  }
}

void TSkScrollBarEx::VisibleChanging() {
  auto* host = dynamic_cast<TSkScrollBar*>(Parent());
  if (host != nullptr && !host->visibility_sync_) {
    TFlagScope sync(host->visibility_sync_);
    // This runs before the bar's visibility flips, so !Visible() is the value about to take
    // effect.
    host->SetVisible(!Visible());
  }
  TGraphicControl::VisibleChanging();
}

void TSkScrollBarEx::CMEnabledChanged(TMessage& m) {
  TGraphicControl::Dispatch(m);
  if (!Enabled()) {
    // A bar disabled while a part is held drops the press, so RepeatTick makes no further steps.
    pressed_ = spNone;
    hot_ = spNone;
    StopTimer();
  }
  UpdateAutoHide();
  if (OnEnabledChange) OnEnabledChange(this);
  if (auto* host = dynamic_cast<TSkScrollBar*>(Parent())) host->SetEnabled(Enabled());
}

void TSkScrollBarEx::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENABLEDCHANGED: CMEnabledChanged(m); return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(m);
      // No mouse move reports the exit, so the hot part is cleared here; this also pauses the
      // repeat of a held part.
      SetHotPart(spNone);
      return;
    default: TGraphicControl::Dispatch(m); return;
  }
}

// Layout

TSkScrollBarEx::TArrowSizes TSkScrollBarEx::GetArrowSizes() {
  // Not a plain query: with AutoSize on it also sets the bar's thickness, so Width and Height must
  // be read after it. A picture of width 0 counts as missing.
  TArrowSizes sizes;
  const TPicture& left = pictures_[sbpBtnLeft];
  const TPicture& right = pictures_[sbpBtnRight];
  if (!allow_arrow_) {
    if (auto_size_) AutoSizeBar(false, {});
    return sizes;
  }
  if (!auto_size_) {
    // With AutoArrow one missing picture is enough to drop both arrows; otherwise both get the
    // system size, whatever the pictures measure.
    if (auto_arrow_ && (left.Width() == 0 || right.Width() == 0)) return sizes;
    sizes.first = sizes.second = default_arrow_;
    return sizes;
  }
  sizes.first = {left.Width(), left.Height()};
  if (sizes.first.cx == 0) {
    if (auto_arrow_) {
      sizes.first = {};
      AutoSizeBar(false, {});
      return sizes;
    }
    sizes.first = default_arrow_;
  }
  sizes.second = {right.Width(), right.Height()};
  if (sizes.second.cx == 0) {
    if (auto_arrow_) {
      sizes.second = {};
      AutoSizeBar(false, {});
      return sizes;
    }
    sizes.second = default_arrow_;
  }
  AutoSizeBar(true, {std::max(sizes.first.cx, sizes.second.cx), std::max(sizes.first.cy, sizes.second.cy)});
  return sizes;
}

void TSkScrollBarEx::AutoSizeBar(bool with_arrows, TSize arrows) {
  const TPicture& track = pictures_[sbpScrollBg];
  const TPicture& thumb = pictures_[sbpTrackCenter];
  int w = std::max(track.Width(), thumb.Width());
  int h = std::max(track.Height(), thumb.Height());
  if (with_arrows) {
    w = std::max(w, arrows.cx);
    h = std::max(h, arrows.cy);
  }
  if (w <= 0) w = default_arrow_.cx;
  if (h <= 0) h = default_arrow_.cy;
  // The new size comes back through SetBounds and Resize; the flag keeps them from starting a
  // second layout inside the running one.
  TFlagScope sizing(auto_sizing_);
  // Inside a TSkScrollBar the window is resized rather than the bar drawn in it.
  TControl* target = dynamic_cast<TSkScrollBar*>(Parent());
  if (target == nullptr) target = this;
  if (Horizontal()) {
    target->SetHeight(h);
  } else {
    target->SetWidth(w);
  }
}

int TSkScrollBarEx::MinThumbLength() const {
  // The thumb is built from three pictures along its length, so it must be at least as long as
  // their sum.
  int total = 0;
  for (int index : {sbpTrackTop, sbpTrackCenter, sbpTrackBottom}) {
    const TPicture& picture = pictures_[static_cast<std::size_t>(index)];
    total += Horizontal() ? picture.Width() : picture.Height();
  }
  return std::max(total, system_min_thumb_);
}

int TSkScrollBarEx::ThumbLength(int track) const {
  if (page_size_ == 0) return MinThumbLength();
  // The thumb takes the page's share of the values: a track of 300 with 0 .. 100 and a page of 10
  // gives 300 * 10 / 101 = 29.7, so 30 pixels, unless the minimum is larger. A page that covers
  // the range leaves no thumb.
  const long long values = static_cast<long long>(max_) - min_ + 1;
  if (!Enabled() || values <= page_size_) return 0;
  return std::max(RoundEven(static_cast<double>(track) * page_size_ / static_cast<double>(values)), MinThumbLength());
}

bool TSkScrollBarEx::ThumbFits(const TArrowSizes& arrows, int thumb_length) const {
  const int arrow_length = Horizontal() ? arrows.first.cx + arrows.second.cx : arrows.first.cy + arrows.second.cy;
  // Strictly less, so the thumb has room to travel: arrows of 17 and 17 with a thumb of 21 do not
  // fit a bar of 55 pixels.
  return thumb_length + arrow_length < (Horizontal() ? Width() : Height());
}

void TSkScrollBarEx::CalcLayout() {
  if (!skin_) return;
  const TArrowSizes a = GetArrowSizes();  // may change the bar's thickness first
  const int w = Width();
  const int h = Height();
  TRect first, second;
  if (Horizontal()) {
    first = {0, 0, a.first.cx, h};
    second = {w - a.second.cx, 0, w, h};
    // Centred arrows keep their own thickness: 17 in a bar of 21 runs from 2 to 19. Otherwise they
    // span the whole thickness.
    if (auto_center_) {
      if (a.first.cy != 0) first.Top = (h - a.first.cy) / 2, first.Bottom = first.Top + a.first.cy;
      if (a.second.cy != 0) second.Top = (h - a.second.cy) / 2, second.Bottom = second.Top + a.second.cy;
    }
  } else {
    first = {0, 0, w, a.first.cy};
    second = {0, h - a.second.cy, w, h};
    if (auto_center_) {
      if (a.first.cx != 0) first.Left = (w - a.first.cx) / 2, first.Right = first.Left + a.first.cx;
      if (a.second.cx != 0) second.Left = (w - a.second.cx) / 2, second.Right = second.Left + a.second.cx;
    }
  }
  parts_[PartIndex(spLeftBtn)] = first;
  parts_[PartIndex(spRightBtn)] = second;
  const int first_end = Horizontal() ? first.Right : first.Bottom;
  const int second_start = Horizontal() ? second.Left : second.Top;
  const int track = second_start - first_end;
  const int length = ThumbLength(track);
  TRect& thumb = parts_[PartIndex(spTrack)];
  TRect& left_space = parts_[PartIndex(spLeftSpace)];
  TRect& right_space = parts_[PartIndex(spRightSpace)];
  // A length of 0 passes too when the arrows leave room. If the page covers the range, the thumb
  // is then empty and the right space takes the whole track.
  if (ThumbFits(a, length)) {
    const int range = Range();
    int start = first_end;
    if (range > 0) {
      // SetPageSize can leave the position beyond the new end, so the offset is capped to keep the
      // thumb on the track. Example: a bar of 200 with arrows of 17 and a thumb of 21 has 145
      // pixels of travel; position 45 of 91 gives 71.7, so the thumb starts at 17 + 72 = 89.
      const long long offset = std::min<long long>(static_cast<long long>(position_) - min_, range);
      start += RoundEven(static_cast<double>(track - length) * static_cast<double>(offset) / range);
    }
    if (Horizontal()) {
      const int across = (h < 0 || h > 2 * GetSystemMetrics(SM_CYSCREEN)) ? 0 : h;
      thumb = {start, 0, start + length, across};
      left_space = {first.Right, 0, thumb.Left, across};
      right_space = {thumb.Right, 0, second.Left, across};
    } else {
      const int across = (w < 0 || w > 2 * GetSystemMetrics(SM_CXSCREEN)) ? 0 : w;
      thumb = {0, start, across, start + length};
      left_space = {0, first.Bottom, across, thumb.Top};
      right_space = {0, thumb.Bottom, across, second.Top};
    }
    return;
  }
  // Without room for the thumb the right space stands for the whole track; SetPressedPart refuses
  // to press it.
  thumb = kNoPlace;
  left_space = kNoPlace;
  const int arrows = Horizontal() ? a.first.cx + a.second.cx : a.first.cy + a.second.cy;
  if (arrows < (Horizontal() ? w : h)) {
    right_space = Horizontal() ? TRect{first.Right, 0, second.Left, h} : TRect{0, first.Bottom, w, second.Top};
  } else {
    right_space = kNoPlace;
  }
}

TRect TSkScrollBarEx::PartRect(TScrollBarPos part) const {
  if (part == spNone) return kNoPlace;
  return parts_[PartIndex(part)];
}

TScrollBarPos TSkScrollBarEx::HitTest(TPoint point) const {
  for (TScrollBarPos part : {spLeftBtn, spLeftSpace, spTrack, spRightSpace, spRightBtn}) {
    if (PartRect(part).Contains(point)) return part;
  }
  return spNone;
}

void TSkScrollBarEx::SetBounds(int left, int top, int width, int height) {
  // A negative size, or one above twice the screen, is treated as 0 before it reaches the layout.
  if (width < 0 || width > 2 * GetSystemMetrics(SM_CXSCREEN)) width = 0;
  if (height < 0 || height > 2 * GetSystemMetrics(SM_CYSCREEN)) height = 0;
  const TSize old{Width(), Height()};
  TGraphicControl::SetBounds(left, top, width, height);
  if (ComponentState().Contains(csLoading) || auto_sizing_) return;
  if (Parent() != nullptr && Parent()->HandleAllocated() && Parent()->Showing() && old != TSize{Width(), Height()}) {
    CalcLayout();
  }
}

void TSkScrollBarEx::Resize() {
  TGraphicControl::Resize();
  if (Visible() && !auto_sizing_) CalcLayout();
}

void TSkScrollBarEx::Loaded() {
  TGraphicControl::Loaded();
  CalcLayout();
}

void TSkScrollBarEx::Repaint() {
  CalcLayout();
  Invalidate();
  TGraphicControl::Repaint();
}

// Hot and pressed parts, auto-repeat

void TSkScrollBarEx::SetHotPart(TScrollBarPos part) {
  if (part == hot_ || pressed_ == spTrack) return;
  const bool repeating_part = pressed_ != spNone && pressed_ != spTrack;
  // Must compare with the old hot_, before it is replaced: this is the mouse leaving the held
  // part.
  if (repeating_part && pressed_ == hot_) StopTimer();
  Invalidate();
  hot_ = part;
  if (repeating_part && pressed_ == part) StartTimer(kRepeatInterval);
  Invalidate();
}

void TSkScrollBarEx::SetPressedPart(TScrollBarPos part) {
  const TArrowSizes arrows = GetArrowSizes();
  const int track = (Horizontal() ? Width() - arrows.first.cx - arrows.second.cx
                                  : Height() - arrows.first.cy - arrows.second.cy);
  // Checked before anything is stored, so a click on a track without a thumb neither scrolls nor
  // starts the timer.
  if (IsSpace(part) && !ThumbFits(arrows, ThumbLength(track))) {
    pressed_ = spNone;
    return;
  }
  if (part == pressed_) return;
  pressed_ = part;
  Invalidate();
  switch (part) {
    case spLeftBtn: StartRepeat(SB_LINEUP, true); break;
    case spRightBtn: StartRepeat(SB_LINEDOWN, false); break;
    case spLeftSpace: StartRepeat(SB_PAGEUP, true); break;
    case spRightSpace: StartRepeat(SB_PAGEDOWN, false); break;
    default: break;
  }
}

void TSkScrollBarEx::StartTimer(int interval) {
  if (!timer_) {
    timer_ = MakeOwned<TSkTimer>();
  } else {
    // The handler is detached while the timer is set up again and attached last.
    timer_->SetOnTimer(nullptr);
  }
  timer_->SetInterval(interval);
  timer_->SetEnabled(true);
  timer_->SetOnTimer([this](TObject*) { RepeatTick(); });
}

void TSkScrollBarEx::StopTimer() {
  if (!timer_) return;
  const bool was_enabled = timer_->Enabled();
  timer_->SetEnabled(false);
  if (was_enabled) start_change_ = false;
}

void TSkScrollBarEx::StartRepeat(int code, bool decreasing) {
  repeat_code_ = code;
  repeat_down_ = decreasing;
  start_change_ = true;
  // Clears start_change_ if the timer was still running. The press then joins the repeat at its
  // short interval instead of making an immediate step.
  StopTimer();
  if (start_change_) {
    ScrollStep(code, decreasing);
    // ScrollStep reports nothing at the end of the range, so the flag is cleared here rather than
    // by the event.
    start_change_ = false;
    StartTimer(static_cast<int>(std::min<unsigned>(wait_interval_, INT_MAX)));
  } else {
    StartTimer(kRepeatInterval);
  }
}

void TSkScrollBarEx::RepeatTick() {
  // The thumb moves towards a mouse that rests on a space. Once it lies under the mouse, the hot
  // part changes, SetHotPart stops the timer and the paging ends there.
  if (IsSpace(pressed_)) SetHotPart(HitTest(mouse_point_));
  if (pressed_ != spNone && pressed_ == hot_) ScrollStep(repeat_code_, repeat_down_);
  // The first tick came after the long wait; from here on the timer runs at the short interval.
  if (timer_ && static_cast<unsigned>(timer_->Interval()) == wait_interval_) timer_->SetInterval(kRepeatInterval);
}

void TSkScrollBarEx::ScrollStep(int code, bool decreasing) {
  const int step = decreasing ? -Step(code) : Step(code);
  const int value = Clamp(static_cast<long long>(position_) + step);
  if (value == position_) return;
  const int old = position_;
  // Stored before the events, so handlers that read Position see the new value.
  position_ = value;
  DoScroll(start_change_, code, decreasing ? smDec : smAdd, value - old);
}

void TSkScrollBarEx::DoScroll(bool start_change, TIScrollCode code, TScrollMode mode, int change_value) {
  if (pressed_ != spTrack) {
    CalcLayout();
    Invalidate();
  }
  if (ScrollHook) ScrollHook(this, start_change, code, mode, change_value);
  if (OnScroll) OnScroll(this, start_change, code, mode, change_value);
  Change();
}

void TSkScrollBarEx::Change() {
  if (OnChange) OnChange(this);
}

// Mouse

void TSkScrollBarEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button != mbRight) {
    // The bar takes the focus, unless it is a part of the window that holds it (a list's own bar:
    // the list keeps the keyboard and its mark).
    auto* host = dynamic_cast<TSkScrollBar*>(Parent());
    const bool part_of_focused = host != nullptr && host->Parent() != nullptr && host->Parent()->Focused();
    if (host != nullptr && !part_of_focused && !host->Focused() && host->CanFocus() && host->Showing())
      host->SetFocus();
  }
  if (button == mbLeft) {
    StopTimer();
    start_change_ = true;
    // Must be taken before SetPressedPart, which may already make the first step; MouseUp compares
    // against it to decide on OnTrackEnd.
    position_at_press_ = position_;
    SetPressedPart(hot_);
    if (pressed_ == spTrack) {
      // Anchors the drag: where the mouse went down and where the thumb started then.
      mouse_point_ = {x, y};
      const TRect& thumb = parts_[PartIndex(spTrack)];
      thumb_start_at_press_ = Horizontal() ? thumb.Left : thumb.Top;
    }
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSkScrollBarEx::MouseMove(TShiftState shift, int x, int y) {
  SetHotPart(HitTest({x, y}));
  if (pressed_ == spTrack) {
    // Keeps the grabbed point under the mouse: pressed at 95 on a thumb starting at 89, a move to
    // 105 asks for a start of 99. mouse_point_ stays fixed meanwhile.
    DragThumbTo(Horizontal() ? x + thumb_start_at_press_ - mouse_point_.X : y + thumb_start_at_press_ - mouse_point_.Y);
  } else {
    mouse_point_ = {x, y};
  }
  TGraphicControl::MouseMove(shift, x, y);
}

void TSkScrollBarEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    StopTimer();
    start_change_ = false;
    const TScrollBarPos was = pressed_;
    if (was != spNone && position_ != position_at_press_ && OnTrackEnd) OnTrackEnd(this);
    // Has to come before SetHotPart, which ignores changes while the thumb is held.
    SetPressedPart(spNone);
    if (was == spTrack) {
      // The thumb may rest between two positions after a drag; this moves it to the exact place of
      // the final one.
      CalcLayout();
      Invalidate();
    }
    SetHotPart(HitTest({x, y}));
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSkScrollBarEx::DragThumbTo(int start) {
  TRect& thumb = parts_[PartIndex(spTrack)];
  const TRect& first = parts_[PartIndex(spLeftBtn)];
  const TRect& second = parts_[PartIndex(spRightBtn)];
  const int length = Horizontal() ? thumb.Width() : thumb.Height();
  const int first_end = Horizontal() ? first.Right : first.Bottom;
  const int second_start = Horizontal() ? second.Left : second.Top;
  // Keeps the thumb between the arrows, however far the mouse goes.
  if (start <= first_end) {
    start = first_end;
  } else if (start + length >= second_start) {
    start = second_start - length;
  }
  const int old_start = Horizontal() ? thumb.Left : thumb.Top;
  const bool moved = start != old_start;
  if (moved) {
    if (Horizontal()) {
      thumb.Left = start, thumb.Right = start + length;
    } else {
      thumb.Top = start, thumb.Bottom = start + length;
    }
  }
  // The inverse of the placement in CalcLayout. With 145 pixels of travel, a range of 91 and the
  // first arrow ending at 17, a start of 99 gives 91 * 82 / 145 = 51.5, which rounds to 51.
  // Without travel the value is Min.
  const int travel = second_start - first_end - length;
  const long long value =
      travel > 0 ? static_cast<long long>(min_) +
                       RoundEven(static_cast<double>(Range()) * (start - first_end) / static_cast<double>(travel))
                 : min_;
  // The spaces follow the thumb here because no layout runs during a drag; their extent across the
  // bar is kept.
  TRect& left_space = parts_[PartIndex(spLeftSpace)];
  TRect& right_space = parts_[PartIndex(spRightSpace)];
  if (Horizontal()) {
    left_space = {first.Right, left_space.Top, thumb.Left, left_space.Bottom};
    right_space = {thumb.Right, right_space.Top, second.Left, right_space.Bottom};
  } else {
    left_space = {left_space.Left, first.Bottom, left_space.Right, thumb.Top};
    right_space = {right_space.Left, thumb.Bottom, right_space.Right, second.Top};
  }
  const int position = Saturate(value);
  // Several pixels can map to one position; the thumb then moves without any event.
  if (position != position_) {
    const int old = position_;
    position_ = position;
    DoScroll(start_change_, SB_THUMBTRACK, position > old ? smAdd : smDec, position - old);
    // Marks the first reported change of a drag as its start and the later ones as continuation.
    start_change_ = false;
  }
  // DoScroll does not invalidate while the thumb is held, so the moved thumb is redrawn from here.
  if (moved) Invalidate();
}
