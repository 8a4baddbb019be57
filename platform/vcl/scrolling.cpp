/*
 * Scrolls a container whose content is larger than its client area. Scroll messages, the wheel and
 * ScrollInView all end in SetPosition, which clamps the position, moves the children and calls
 * UpdateScrollBars; that works out the ranges, pulls back positions that no longer fit and hands
 * the result to the window. The children's coordinates are the scrolled ones, so the position has
 * to be added back to find where a child lies in the content.
 */
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/vcl/hook_points.h"
#include "platform/win/screen.h"

// TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : control_(control), kind_(kind) {}

int TControlScrollBar::ControlSize() const {
  const TRect r = control_->ClientRect();
  return kind_ == sbHorizontal ? r.Width() : r.Height();
}

// A range equal to the client size needs no bar, as everything already shows.
bool TControlScrollBar::IsScrollBarVisible() const { return visible_ && range_ > ControlSize(); }

// A range of 500 in a client area of 200 gives 300; content that fits gives 0.
int TControlScrollBar::MaxPosition() const { return std::max(0, range_ - ControlSize()); }

void TControlScrollBar::SetPosition(int position) {
  position = std::clamp(position, 0, MaxPosition());
  if (position == position_) return;
  // Old minus new, since the content moves against the position: going from 30 to 50 shifts the
  // children by -20.
  const int delta = position_ - position;
  position_ = position;
  if (kind_ == sbHorizontal) {
    control_->ScrollBy(delta, 0);
  } else {
    control_->ScrollBy(0, delta);
  }
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetRange(int range) {
  // Cleared before the early return, so even setting the same range fixes it against CalcAutoRange
  // until SetAutoScroll turns on again.
  calc_range_ = false;
  range = std::max(range, 0);
  if (range == range_) return;
  range_ = range;
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  control_->UpdateScrollBars();
}

void TControlScrollBar::ScrollMessage(TMessage& m) {
  const int page = ControlSize();
  int position = position_;
  switch (LOWORD(m.WParam)) {
    case SB_LINEUP: position -= increment_; break;
    case SB_LINEDOWN: position += increment_; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBPOSITION:
    // The thumb position travels in 16 bits and is read as signed, so 0xFFFF becomes -1, which
    // SetPosition clamps to 0.
    case SB_THUMBTRACK: position = static_cast<std::int16_t>(HIWORD(m.WParam)); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = MaxPosition(); break;
    default: return;
  }
  SetPosition(position);
}

void TControlScrollBar::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TControlScrollBar*>(source)) {
    visible_ = other->visible_;
    range_ = other->range_;
    increment_ = other->increment_;
    margin_ = other->margin_;
    tracking_ = other->tracking_;
    // Comes last because it clamps against the range copied above.
    SetPosition(other->position_);
    return;
  }
  TPersistent::Assign(source);
}

// TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(this, sbHorizontal), vert_(this, sbVertical) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool on) {
  if (on == auto_scroll_) return;
  auto_scroll_ = on;
  if (on) {
    horz_.calc_range_ = vert_.calc_range_ = true;
  } else {
    // With no range the greatest position is 0, so UpdateScrollBars scrolls the content back to
    // its start.
    horz_.range_ = vert_.range_ = 0;
  }
  UpdateScrollBars();
}

void TScrollingWinControl::CreateParams(TCreateParams& params) { TWinControl::CreateParams(params); }

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // Earlier calls returned at once for want of a window, so the bars are first set up here.
  UpdateScrollBars();
}

void TScrollingWinControl::AdjustClientRect(TRect& rect) {
  // The area for aligned children starts at minus the position and spans at least the range:
  // position 30, range 500 and a client width of 200 give -30 to 470.
  rect = Bounds(-horz_.position_, -vert_.position_, std::max(horz_.range_, rect.Width()),
                std::max(vert_.range_, rect.Height()));
  TWinControl::AdjustClientRect(rect);
}

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  TWinControl::AlignControls(control, rect);
  const TRect before = GetClientRect();
  UpdateScrollBars();
  // A bar that came or went changed the client area the children were placed in.
  TRect client = GetClientRect();
  // Calls the inherited version, so the children are placed at most twice and the bars are not
  // worked out again from here.
  if (!(client == before)) TWinControl::AlignControls(control, client);
}

void TScrollingWinControl::CalcAutoRange() {
  if (!auto_scroll_) return;
  // The content reaches as far as the controls placed from the left (top) edge; controls
  // aligned to the right (bottom) edge add their size.
  int right = 0;
  int bottom = 0;
  int right_margin = 0;
  int bottom_margin = 0;
  for (TControl* c : ControlList()) {
    if (!c->Visible()) continue;
    const TAlign a = c->Align();
    const TAnchors anchors = c->Anchors();
    // Controls anchored to the right edge as well are left out: they follow the client width, so
    // they say nothing about how wide the content is.
    if (a == alLeft || (a == alNone && (anchors * TAnchors{akLeft, akRight}) == TAnchors{akLeft})) {
      // Adding the position undoes the scrolling: a left of -30 and a width of 200 at position 30
      // reach to 200.
      right = std::max(right, c->Left() + c->Width() + horz_.position_);
    } else if (a == alRight) {
      right_margin += c->Width();
    }
    if (a == alTop || (a == alNone && (anchors * TAnchors{akTop, akBottom}) == TAnchors{akTop})) {
      bottom = std::max(bottom, c->Top() + c->Height() + vert_.position_);
    } else if (a == alBottom) {
      bottom_margin += c->Height();
    }
  }
  // Controls on the far edge count only beside others: 300 from the left, 50 at the right and a
  // margin of 10 give 360, but the 50 alone gives 0.
  if (horz_.calc_range_) horz_.range_ = right > 0 ? right + right_margin + horz_.margin_ : 0;
  if (vert_.calc_range_) vert_.range_ = bottom > 0 ? bottom + bottom_margin + vert_.margin_ : 0;
}

void TScrollingWinControl::UpdateScrollBars() {
  // The flag stops recursion, since scrolling or changing a bar can realign the children and come
  // back here through AlignControls.
  if (updating_bars_ || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
  updating_bars_ = true;
  try {
    // Twice: a bar that appears narrows the client area, which may call for the other bar.
    for (int pass = 0; pass < 2; ++pass) {
      CalcAutoRange();
      for (TControlScrollBar* bar : {&horz_, &vert_}) {
        const int max_position = bar->MaxPosition();
        if (bar->position_ > max_position) {
          // The range shrank or the client area grew. Position 300 with a new limit of 250 moves
          // the children by 50, keeping them in step with the position.
          const int delta = bar->position_ - max_position;
          bar->position_ = max_position;
          if (bar->kind_ == sbHorizontal) {
            ScrollBy(delta, 0);
          } else {
            ScrollBy(0, delta);
          }
        }
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = 0;
        const bool shown = bar->visible_ && bar->range_ > bar->ControlSize();
        // nMax is inclusive, so range 500 and page 200 let the thumb reach 499 - 200 + 1 = 300,
        // the same as MaxPosition.
        info.nMax = shown ? bar->range_ - 1 : 0;
        info.nPage = shown ? static_cast<UINT>(bar->ControlSize()) : 0;
        info.nPos = bar->position_;
        UpdateScrollBarInfo(bar->kind_ == sbHorizontal ? SB_HORZ : SB_VERT, info);
      }
    }
  } catch (...) {
    // Left set, the flag would block all later updates.
    updating_bars_ = false;
    throw;
  }
  updating_bars_ = false;
}

void TScrollingWinControl::UpdateScrollBarInfo(int bar, const SCROLLINFO& info) {
  if (!HandleAllocated()) return;
  // Through the hook point, so that a skinned descendant can follow every range and position.
  if (const auto set = HookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo")) set(Handle(), bar, &info, true);
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  if (control == nullptr || !ContainsControl(control)) return;
  TRect r = control->BoundsRect();
  if (control->Parent() != this) {
    // A control deeper down has coordinates of its own parent, so they are converted by way of the
    // screen.
    const TPoint p = ScreenToClient(control->ClientToScreen({0, 0}));
    r = Bounds(p.X, p.Y, control->Width(), control->Height());
  }
  const TRect client = ClientRect();
  if (r.Left < 0) {
    horz_.SetPosition(horz_.position_ + r.Left);
  } else if (r.Right > client.Width()) {
    // The smaller step keeps the left edge in view when the control is too wide: 150 to 400 in a
    // width of 200 scrolls by 150, not 200.
    horz_.SetPosition(horz_.position_ + std::min(r.Right - client.Width(), r.Left));
  }
  if (r.Top < 0) {
    vert_.SetPosition(vert_.position_ + r.Top);
  } else if (r.Bottom > client.Height()) {
    vert_.SetPosition(vert_.position_ + std::min(r.Bottom - client.Height(), r.Top));
  }
}

void TScrollingWinControl::AutoScrollInView(TControl* control) {
  if (control != nullptr && auto_scroll_) ScrollInView(control);
}

bool TScrollingWinControl::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  if (TWinControl::DoMouseWheel(shift, wheel_delta, mouse_pos)) return true;
  TControlScrollBar& bar = vert_.IsScrollBarVisible() ? vert_ : horz_;
  if (!bar.IsScrollBarVisible()) return false;
  // A notch scrolls as many steps (lines) as the desktop says.
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int before = bar.position_;
  // Multiplying first keeps fine wheel steps: a delta of 30 with increment 8 and 3 lines moves 6,
  // a full notch of 120 moves 24.
  bar.SetPosition(bar.position_ - wheel_delta * bar.increment_ * static_cast<int>(lines) / WHEEL_DELTA);
  // At the end of the range nothing moves, and false tells the caller that the wheel was not used.
  return bar.position_ != before;
}

void TScrollingWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL:
      // A nonzero LParam names a scroll bar control as the sender; such a message is dropped, as
      // it is not about the window's own bar.
      if (m.LParam == 0) horz_.ScrollMessage(m);
      return;
    case WM_VSCROLL:
      if (m.LParam == 0) vert_.ScrollMessage(m);
      return;
    default: TWinControl::Dispatch(m); return;
  }
}

// TScrollBox

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  control_style_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // The border is a window style set in CreateParams, so it takes effect with a new window.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// TCustomFrame

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner) {
  control_style_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 320, 240);
}
