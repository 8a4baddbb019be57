// How the drawn scroll bar paints itself: the track background, the two spaces, the thumb and the
// two arrow buttons, each from its skin pictures, with plain drawing where a picture is missing
// and an owner-draw hook for every part.
#include "controls/scroll_bar_drawing.h"
#include "controls/sk_scroll_bar_ex.h"
#include "controls/skin_draw.h"
#include "platform/gfx/shapes.h"

namespace {

// A picture may carry a graphic object that has no content yet, so a null test alone would let an
// empty one through.
bool HoldsGraphic(const TPicture& picture) { return picture.Graphic() != nullptr && !picture.Graphic()->Empty(); }

// Draws nothing for a null or empty graphic, so callers can hand over a picture's Graphic()
// unchecked.
void Stretch(TCanvas* canvas, const TRect& rect, TGraphic* graphic) {
  if (graphic != nullptr && !graphic->Empty()) canvas->StretchDraw(rect, graphic);
}

// Centres a rectangle across the bar on a picture of the given thickness (nothing for 0).
void CenterAcross(TRect& r, int thickness, bool horizontal) {
  if (thickness == 0) return;
  if (horizontal) {
    // A 12 pixel picture in a bar from 0 to 20 gives Top = 4 and Bottom = 16. One of 30 pixels
    // gives -5 and 25, so it overhangs both edges equally instead of being squeezed.
    r.Top = r.Top + (r.Height() - thickness) / 2;
    r.Bottom = r.Top + thickness;
  } else {
    r.Left = r.Left + (r.Width() - thickness) / 2;
    r.Right = r.Left + thickness;
  }
}

}  // namespace

// bsExclusive is the normal look. While one part is pressed, the others stay normal even under the
// pointer. A pressed arrow shows bsDown only while the pointer is still on it, but a pressed thumb
// keeps bsDown when the pointer strays off during a drag.
TButtonState TSkScrollBarEx::PartState(TScrollBarPos part) const {
  if (!Enabled() || part == spNone) return bsDisabled;
  const bool arrow = part == spLeftBtn || part == spRightBtn;
  if (pressed_ != spNone) return pressed_ == part && (!arrow || hot_ == part) ? bsDown : bsExclusive;
  return hot_ == part ? bsUp : bsExclusive;
}

// Paints from back to front: colour, track pictures, spaces, thumb, arrows. Later parts cover
// earlier ones, so the order matters.
void TSkScrollBarEx::Paint() {
  TCanvas* canvas = Canvas();
  if (Color() != clNone) FillWithControlColor(canvas, this);
  DrawBackground(canvas);
  // The spaces have no default drawing of their own; they go through DrawControl so that an
  // owner-draw handler gets its turn for them too.
  for (TScrollBarPos space : {spRightSpace, spLeftSpace}) DrawControl(canvas, space, PartRect(space), PartState(space));
  const TRect thumb = PartRect(spTrack);
  if (thumb.Width() != 0 && thumb.Height() != 0) DrawControl(canvas, spTrack, thumb, PartState(spTrack));
  if (!allow_arrow_) return;
  for (TScrollBarPos button : {spRightBtn, spLeftBtn}) {
    const TRect r = PartRect(button);
    if (r.Width() != 0 && r.Height() != 0) DrawControl(canvas, button, r, PartState(button));
  }
}

// With owner drawing on, the handler can run twice for a part. The first call comes before any
// drawing with default_draw false; leaving it false ends the part there. Setting it true lets the
// skin draw, and a second call with default_draw true can then paint on top.
void TSkScrollBarEx::DrawControl(TCanvas* canvas, TScrollBarPos draw_type, const TRect& draw_rect,
                                 TButtonState draw_state) {
  if (owner_draw_ && OnDrawControl) {
    bool default_draw = false;
    // The handler runs from a local copy, so it may replace or clear OnDrawControl while it is
    // running. That is also why the event is tested again before the second call.
    const TScrollDrawEvent handler = OnDrawControl;
    handler(canvas, draw_type, draw_rect, draw_state, default_draw);
    if (!default_draw) return;
  }
  switch (draw_type) {
    case spTrack: DrawThumb(canvas, draw_rect, draw_state); break;
    case spLeftBtn:
    case spRightBtn: DrawArrow(canvas, draw_type, draw_rect, draw_state); break;
    default: break;  // the spaces show the background
  }
  if (owner_draw_ && OnDrawControl) {
    bool default_draw = true;
    const TScrollDrawEvent handler = OnDrawControl;
    handler(canvas, draw_type, draw_rect, draw_state, default_draw);
  }
}

// The left button doubles as the up button of a vertical bar, and the right one as the down
// button. The normal picture alone decides between skin and system drawing: a hot picture without
// a normal one is not used.
void TSkScrollBarEx::DrawArrow(TCanvas* canvas, TScrollBarPos draw_type, const TRect& draw_rect,
                               TButtonState draw_state) {
  const bool first = draw_type == spLeftBtn;
  const TPicture& normal = pictures_[first ? sbpBtnLeft : sbpBtnRight];
  const TPicture& hot_picture = pictures_[first ? sbpBtnLeftHot : sbpBtnRightHot];
  if (!HoldsGraphic(normal)) {
    UINT state = 0;
    switch (draw_state) {
      case bsUp: state = DFCS_HOT; break;
      case bsDisabled: state = DFCS_INACTIVE; break;
      case bsDown: state = DFCS_PUSHED | DFCS_FLAT | DFCS_HOT; break;
      case bsExclusive: break;
    }
    const UINT direction = Horizontal() ? (first ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT)
                                        : (first ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
    // DrawFrameControl wants a rectangle it can write to, so it gets a copy of the const one.
    TRect r = draw_rect;
    DrawFrameControl(canvas->Handle(), &r, DFC_SCROLL, direction | state);
    return;
  }
  // There is no separate pressed picture: hovering and pressing share the hot one, or the normal
  // one where no hot one is loaded. A disabled arrow shows the normal picture.
  const TPicture& hot = HoldsGraphic(hot_picture) ? hot_picture : normal;
  Stretch(canvas, draw_rect, (draw_state == bsUp || draw_state == bsDown) ? hot.Graphic() : normal.Graphic());
}

void TSkScrollBarEx::DrawBackground(TCanvas* canvas) {
  const TPicture& start_picture = pictures_[sbpScrollBgTop];
  const TPicture& middle_picture = pictures_[sbpScrollBg];
  const TPicture& end_picture = pictures_[sbpScrollBgBottom];
  // The middle picture switches the whole background on; without it the end caps are not drawn
  // either.
  if (middle_picture.Width() == 0) return;
  // Laid out over the whole bar, not over the part being repainted, so that a partial repaint
  // never draws the end caps inside the track.
  const TRect c = ClientRect();
  const bool horizontal = Horizontal();
  TRect start, end, middle;
  if (horizontal) {
    start = {0, 0, start_picture.Width(), c.Bottom};
    end = {c.Right - end_picture.Width(), 0, c.Right, c.Bottom};
    // The middle fills what the caps leave: in a bar 200 wide with caps of 10 and 12, it runs from
    // 10 to 188.
    middle = {start.Right, c.Top, end.Left, c.Bottom};
  } else {
    start = {0, 0, c.Right, start_picture.Height()};
    end = {0, c.Bottom - end_picture.Height(), c.Right, c.Bottom};
    middle = {c.Left, start.Bottom, c.Right, end.Top};
  }
  if (auto_center_) {
    auto thickness = [horizontal](const TPicture& p) { return horizontal ? p.Height() : p.Width(); };
    CenterAcross(start, thickness(start_picture), horizontal);
    CenterAcross(end, thickness(end_picture), horizontal);
    CenterAcross(middle, thickness(middle_picture), horizontal);
  }
  Stretch(canvas, start, start_picture.Graphic());
  Stretch(canvas, end, end_picture.Graphic());
  // In a bar no longer than its two caps nothing is left for the middle, and the caps alone have
  // been drawn.
  if ((horizontal ? middle.Width() : middle.Height()) <= 0) return;
  TDesignRect* option = skin_->ScrollBg_Option();
  if (option->Empty()) {
    Stretch(canvas, middle, middle_picture.Graphic());
  } else {
    DrawSkinGraphic(canvas, middle, option, middle_picture.Graphic());
  }
}

// Only the top left corner of draw_rect counts; the size comes from PartRect(spTrack).
void TSkScrollBarEx::DrawThumb(TCanvas* canvas, const TRect& draw_rect, TButtonState draw_state) {
  const TRect thumb = PartRect(spTrack);
  if (thumb.Width() <= 0 || thumb.Height() <= 0) return;
  const bool horizontal = Horizontal();
  const TRect r = Bounds(draw_rect.Left, draw_rect.Top, thumb.Width(), thumb.Height());
  const TPicture& center = pictures_[sbpTrackCenter];
  if (center.Width() == 0) {
    DrawFallbackBox(canvas, r, clActiveBorder, false, true, horizontal, clWindowFrame);
    return;
  }
  const bool centre = auto_size_ || auto_center_;
  auto length = [horizontal](const TPicture& p) { return horizontal ? p.Width() : p.Height(); };
  // The piece comes in by value, so the caller's rectangle stays as it was and only the returned
  // copy is centred.
  auto centred = [&](TRect piece, const TPicture& p) {
    if (centre) CenterAcross(piece, horizontal ? p.Height() : p.Width(), horizontal);
    return piece;
  };
  // The hot picture serves every state but the normal one, when there is one.
  auto pick = [&](int hot, int normal) {
    const TPicture& h = pictures_[static_cast<std::size_t>(hot)];
    return HoldsGraphic(h) && draw_state != bsExclusive ? h.Graphic()
                                                        : pictures_[static_cast<std::size_t>(normal)].Graphic();
  };
  // Lengths come from the normal pictures even when hot ones are drawn, so the pieces keep their
  // places when the state changes.
  const int start_length = length(pictures_[sbpTrackTop]);
  const int end_length = length(pictures_[sbpTrackBottom]);

  TRect middle = r;
  if (horizontal) {
    middle.Left += start_length;
    // The limit keeps the middle from turning inside out. A thumb from 10 to 20 with ends of 8 and
    // 8 would get a middle from 18 to 12; it becomes 18 to 18, which is empty.
    middle.Right = std::max(middle.Right - end_length, middle.Left);
  } else {
    middle.Top += start_length;
    middle.Bottom = std::max(middle.Bottom - end_length, middle.Top);
  }
  middle = centred(middle, center);
  TDesignRect* option = skin_->Track_Option();
  if (option->Empty()) {
    Stretch(canvas, middle, pick(sbpTrackCenterHot, sbpTrackCenter));
  } else {
    DrawSkinGraphic(canvas, middle, option, pick(sbpTrackCenterHot, sbpTrackCenter));
  }

  // The ends are drawn after the middle. On a thumb shorter than both together they overlap, and
  // the bottom or right end, drawn last, lies on top.
  TRect start = r;
  TRect end = r;
  if (horizontal) {
    start.Right = start.Left + start_length;
    end.Left = end.Right - end_length;
  } else {
    start.Bottom = start.Top + start_length;
    end.Top = end.Bottom - end_length;
  }
  Stretch(canvas, centred(start, pictures_[sbpTrackTop]), pick(sbpTrackTopHot, sbpTrackTop));
  Stretch(canvas, centred(end, pictures_[sbpTrackBottom]), pick(sbpTrackBottomHot, sbpTrackBottom));
}
