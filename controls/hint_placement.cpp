/*
 * Computes hint rectangles from plain numbers, without touching a window. HintPositionKind gives
 * the kind, ApplyArrowAuto may change it, and PlacePlainHint or PlaceSkinnedHint turns it into a
 * position. The plain hint is placed, flipped to the control's other side where needed and then
 * pushed into both areas. The skinned one first settles its size and whether an arrow shows,
 * because the position is derived from both; TSkinnedState then carries window and arrow together
 * through the corrections, so that a moved window and its arrow stay consistent.
 */
#include "controls/hint_placement.h"

#include <algorithm>

namespace {

bool Upper(int kind) { return kind == 1 || kind == 2; }
bool LeftSide(int kind) { return kind == 1 || kind == 3; }

}  // namespace

int HintPositionKind(const THintAnchor& control, TPoint centre) {
  // The comparison is strict, so a control whose middle lies exactly on the centre counts as
  // right, and likewise as lower.
  const bool left = control.x + control.width / 2 < centre.X;
  const bool upper = control.y + control.height / 2 < centre.Y;
  if (upper) return left ? 1 : 2;
  return left ? 3 : 4;
}

int ApplyArrowAuto(int kind, bool auto_up, bool auto_down) {
  // A step of 2 swaps upper and lower but keeps left and right, so in horizontal mode the hint
  // stays on the same side of the control.
  if (auto_up && Upper(kind)) return kind + 2;
  if (auto_down && !Upper(kind)) return kind - 2;
  return kind;
}

namespace {

void FitPlainEdges(int& x0, int& y0, int w, int h, const THintAnchor& c, const TRect& a) {
  if (x0 < a.Left) x0 = a.Left;
  if (y0 < a.Top) y0 = a.Top;
  if (x0 + w > a.Right) {
    x0 = a.Right - w;
    // A hint wider than the area keeps its left edge visible and runs out on the right.
    if (x0 < a.Left) x0 = a.Left;
  }
  if (y0 + h > a.Bottom) {
    y0 = a.Bottom - h;
    if (y0 > c.y) y0 = c.y + c.height;
    if (y0 < a.Top) y0 = a.Top;
  }
}

}  // namespace

TRect PlacePlainHint(const THintAnchor& c, int kind, bool centred, TSize size, const TRect& bounds,
                     const TRect& screen) {
  const int w = size.cx;
  const int h = size.cy;
  int y0 = Upper(kind) ? c.y + c.height : c.y - h;
  int x0 = 0;
  if (centred) {
    x0 = c.x - (w - c.width) / 2;
  } else {
    x0 = LeftSide(kind) ? c.x : c.x + c.width - w;
  }
  const TRect& a = bounds;
  if (x0 < a.Left) x0 = std::max(a.Left, c.x);
  // A control that itself passes the right edge gets the hint flush with the area; otherwise the
  // hint's right edge lines up with the control's.
  if (x0 + w > a.Right) x0 = c.x + c.width > a.Right ? a.Right - w : c.x + c.width - w;
  // Flipping comes before the pushing below, so that the hint changes sides rather than covering
  // the control. With a control at 580, 20 high, and a bottom of 600, a hint 30 high moves from
  // 600 to 550.
  if (y0 + h > a.Bottom) y0 = c.y - h;
  if (y0 < a.Top) y0 = c.y + c.height;
  FitPlainEdges(x0, y0, w, h, c, a);
  FitPlainEdges(x0, y0, w, h, c, screen);
  return Bounds(x0, y0, w, h);
}

namespace {

// The skinned placement as it goes, in window and screen coordinates.
struct TSkinnedState {
  // Both references must outlive the state; PlaceSkinnedHint keeps it as a local beside its own
  // parameters.
  const TSkinnedHintLayout& l;
  const THintAnchor& c;
  int x0 = 0;
  int y0 = 0;
  int w = 0;
  int h = 0;
  bool shown = false;
  bool near = false;
  bool mirror = false;
  int arrow_left = 0;
  int arrow_top = 0;

  // The arrow and its band go; the window keeps the edge that faces the control.
  void DropArrow() {
    // The test on shown makes repeated calls harmless: the band is taken off the height only once,
    // however many edges are passed.
    if (!shown) return;
    h -= l.arrow_height;
    if (!near) y0 += l.arrow_height;
    shown = false;
  }
  // The arrow's offset from the window's edge: under the control's middle unless that lies too
  // far towards the window's other end, then the window's middle.
  int LimitOffset(int off, int reach) const {
    const int aw = l.arrow_width;
    // With a window and reach of 200 and an arrow of 32 the limit is 144: an offset of 100 ends at
    // 132 and stays, one of 120 ends at 152 and becomes 84.
    if (w - reach / 5 - aw / 2 < off + aw) off = (w - aw) / 2;
    return off;
  }
  // A window that still has to be pushed here no longer lines up with the control, so the arrow
  // goes before the position is set; DropArrow changes y0 and h, which the later lines use.
  void FitEdges(const TRect& a) {
    if (x0 < a.Left) {
      DropArrow();
      x0 = a.Left;
    }
    if (y0 < a.Top) {
      DropArrow();
      y0 = a.Top;
    }
    if (x0 + w > a.Right) {
      DropArrow();
      x0 = a.Right - w;
      if (x0 < a.Left) x0 = a.Left;
    }
    if (y0 + h > a.Bottom) {
      DropArrow();
      y0 = a.Bottom - h;
      if (c.y < y0) y0 = c.y + c.height;
      if (y0 < a.Top) y0 = a.Top;
    }
  }
  void KeepVertical(const TRect& a, const TRect& screen) {
    const int aw = l.arrow_width;
    const int ah = l.arrow_height;
    if (x0 < a.Left) {
      int off = 0;
      if (c.x < a.Left) {
        // Only the part of the control inside the area can be pointed at.
        x0 = a.Left;
        // A control from -20 to 80 in an area starting at 0 shows 80; an arrow of 32 then gets the
        // offset 24, the middle of that part.
        const int visible = c.x + c.width - a.Left;
        if (visible < aw) DropArrow();
        off = (visible - aw) / 2;
      } else {
        x0 = c.x;
        off = (c.width - aw) / 2;
      }
      if (shown) arrow_left = LimitOffset(off, l.hint_max_width);
    }
    if (x0 + w > a.Right) {
      int off = 0;
      if (c.x + c.width > a.Right) {
        x0 = a.Right - w;
        if (a.Right - c.x < aw) DropArrow();
        off = (a.Right - c.x - aw) / 2;
      } else {
        x0 = c.x + c.width - w;
        off = (c.width - aw) / 2;
      }
      // The offset counts from the right edge here: 34 in a window of 200 with an arrow of 32 puts
      // the arrow's left at 134.
      if (shown) arrow_left = w - LimitOffset(off, l.hint_max_width) - aw;
    }
    if (y0 + h > a.Bottom) {
      y0 = c.y - h;
      // Has to be set before DropArrow, which reads it: with the hint above, y0 moves down by the
      // band, and the bottom edge stays at the control's top.
      near = false;
      if (!l.has_far_picture) DropArrow();
      if (shown) arrow_top = h - ah;
    }
    // Tested after the bottom edge, so a hint with too little room above as well ends up below the
    // control again.
    if (y0 < a.Top) {
      y0 = c.y + c.height;
      near = true;
      if (!l.has_near_picture) DropArrow();
      if (shown) arrow_top = 0;
    }
    FitEdges(a);
    FitEdges(screen);
  }
};

}  // namespace

TSkinnedHintPlacement PlaceSkinnedHint(const TSkinnedHintLayout& l, const THintAnchor& c, int kind, bool centred,
                                       const TRect& bounds, const TRect& screen) {
  const int aw = l.arrow_width;
  const int ah = l.arrow_height;
  TSkinnedState s{l, c};
  s.w = l.text.cx + 2 * l.text_x;
  s.h = l.text.cy + 2 * l.text_y;
  s.shown = l.show_arrow;
  int text_height = l.text.cy;
  if (s.h >= l.max_height) {
    // Text 700 high with margins of 16 makes 732; at a max_height of 600 the window is cut to 600
    // and the text gets 568.
    s.h = l.max_height;
    if (!l.horizontal && s.h >= screen.Height() - ah) s.shown = false;
    if (l.horizontal && s.w >= screen.Width() - aw) s.shown = false;
    text_height = l.max_height - 2 * l.text_y;
  }
  if (s.shown) {
    if (l.horizontal) {
      s.w += aw;
    } else {
      s.h += ah;
    }
  }

  // The arrow sits on the edge facing the control: the top for a hint below it, the left for a
  // hint on its right. Kind 1 is both, kind 4 neither, and kinds 2 and 3 depend on the mode.
  switch (kind) {
    case 1: s.near = true; break;
    case 2: s.near = !l.horizontal; break;
    case 3: s.near = l.horizontal; break;
    default: s.near = false; break;
  }
  // The arrow needs the picture of its own side.
  if (s.shown && !(s.near ? l.has_near_picture : l.has_far_picture)) {
    // Takes back the band added above, so that the window is as large as one without an arrow.
    if (l.horizontal) {
      s.w -= aw;
    } else {
      s.h -= ah;
    }
    s.shown = false;
  }
  if (!l.horizontal) {
    const int across = aw + l.border_left + l.border_right;
    // An arrow of 32 between borders of 16 needs 64; when control or window is narrower, an arrow
    // off the middle would run into a corner part.
    if (c.width < across || s.w < across) centred = true;
  } else {
    const int across = ah + l.border_top + l.border_bottom;
    if (c.height < across || s.h < across) centred = true;
  }
  if (l.horizontal && s.shown && s.near) s.w += aw;  // a clear band on the far side

  if (!l.horizontal) {
    s.y0 = Upper(kind) ? c.y + c.height : c.y - s.h;
    s.arrow_top = Upper(kind) ? 0 : s.h - ah;
    if (centred) {
      s.x0 = c.x - (s.w - c.width) / 2;
      s.arrow_left = (s.w - aw) / 2;
    } else {
      s.x0 = LeftSide(kind) ? c.x : c.x + c.width - s.w;
      if (s.shown) {
        // A control 100 wide gives 34. In a window of 200 the arrow starts at 34 for a left kind
        // and at 134 for a right kind; only the second has its middle past 84 and is mirrored.
        const int off = s.LimitOffset((c.width - aw) / 2, s.w);
        s.arrow_left = LeftSide(kind) ? off : s.w - off - aw;
        s.mirror = (s.w - aw) / 2 < s.arrow_left + aw / 2;
      }
    }
  } else {
    s.x0 = LeftSide(kind) ? c.x + c.width : c.x - s.w;
    s.arrow_left = LeftSide(kind) ? 0 : s.w - aw;
    if (centred) {
      s.y0 = c.y - (s.h - c.height) / 2;
      s.arrow_top = (s.h - ah) / 2;
    } else {
      s.y0 = Upper(kind) ? c.y : c.y + c.height - s.h;
      if (s.shown) {
        int off = (c.height - ah) / 2;
        // The same limit as LimitOffset, applied to the heights.
        if (s.h - s.h / 5 - ah / 2 < off + ah) off = (s.h - ah) / 2;
        s.arrow_top = Upper(kind) ? off : s.h - off - ah;
        s.mirror = (s.h - ah) / 2 < s.arrow_top + ah / 2;
      }
    }
  }

  if (!l.horizontal) s.KeepVertical(bounds, screen);

  TSkinnedHintPlacement out;
  out.window = Bounds(s.x0, s.y0, s.w, s.h);
  out.arrow_shown = s.shown;
  out.arrow_near = s.near;
  out.mirror = s.shown && s.mirror;
  // Read from the state only now, since KeepVertical may have moved or dropped the arrow.
  if (s.shown) out.arrow = Bounds(s.arrow_left, s.arrow_top, aw, ah);
  out.text_height = text_height;
  return out;
}
