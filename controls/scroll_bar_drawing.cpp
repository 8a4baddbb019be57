/*
 * Works on resolved RGB channels and on rectangles drawn from the outside in. The fallback box
 * derives its light and dark edges from the face colour, then draws frame, bevel and face, each
 * inside the rectangle the step before has shrunk, and the grips last.
 */
#include "controls/scroll_bar_drawing.h"

#include <algorithm>

namespace {

TColor PlainColor(int r, int g, int b) { return static_cast<TColor>(RGB(r, g, b)); }

}  // namespace

TColor ChangeColorBrightness(TColor color, int delta) {
  const COLORREF rgb = ColorToRGB(color);
  // Clamping stops a channel from wrapping: 240 + 24 gives 255, 10 - 24 gives 0.
  auto channel = [delta](int value) { return std::clamp(value + delta, 0, 255); };
  return PlainColor(channel(GetRValue(rgb)), channel(GetGValue(rgb)), channel(GetBValue(rgb)));
}

TColor BlendColors(TColor a, TColor b, int alpha) {
  if (alpha < 0 || alpha > 255) throw EInvalidOperation("BlendColors: alpha " + std::to_string(alpha) + " out of range");
  const COLORREF x = ColorToRGB(a);
  const COLORREF y = ColorToRGB(b);
  // The weights add up to 255 but the divisor is 256, so even equal channels lose a little: 255
  // blended with 255 gives 254.
  auto channel = [alpha](int p, int q) { return (alpha * p + (255 - alpha) * q) / 256; };
  return PlainColor(channel(GetRValue(x), GetRValue(y)), channel(GetGValue(x), GetGValue(y)),
                    channel(GetBValue(x), GetBValue(y)));
}

void DrawBevel(TCanvas* canvas, TRect& rect, TColor top_left, TColor bottom_right, bool shrink) {
  // Frame3D shrinks the rectangle it is given, so it works on a copy; the caller's changes only
  // with `shrink`.
  TRect inner = rect;
  Frame3D(canvas, inner, top_left, bottom_right, 1);
  if (shrink) rect = inner;
}

void DrawFallbackBox(TCanvas* canvas, TRect rect, TColor face, bool pressed, bool grips, bool horizontal,
                     TColor frame) {
  const TColor light = ChangeColorBrightness(face, 24);
  const TColor dark = ChangeColorBrightness(face, -24);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(frame);
  canvas->FrameRect(rect);
  InflateRect(rect, -1, -1);
  if (pressed) {
    DrawBevel(canvas, rect, dark, face, true);
  } else {
    DrawBevel(canvas, rect, light, BlendColors(frame, face, 96), true);
  }
  canvas->Brush()->SetColor(face);
  canvas->FillRect(rect);
  if (!grips) return;
  // The face is already filled, so only the grips move with the press.
  if (pressed) OffsetRect(rect, 1, 1);
  const int length = horizontal ? rect.Width() : rect.Height();
  for (int k = 0; k <= 9; k += 3) {
    // Ridges are two pixels wide and start at m - 5, m - 2, m + 1 and m + 4. In a 10-pixel inside
    // starting at 0, m is 5 and the last would end at 11, past the edge, so the outer two are left
    // out.
    if ((k == 0 || k == 9) && length <= 10) continue;
    TRect grip;
    if (horizontal) {
      const int m = (rect.Left + rect.Right) / 2;
      const int q = (rect.Bottom - rect.Top) / 4;
      grip = {m - 5 + k, rect.Top + q, m - 3 + k, rect.Bottom - q};
    } else {
      const int m = (rect.Top + rect.Bottom) / 2;
      grip = {rect.Left + 2, m - 5 + k, rect.Right - 2, m - 3 + k};
    }
    DrawBevel(canvas, grip, light, dark, false);
  }
}

void FillWithControlColor(TCanvas* canvas, TControl* control) {
  TColor color = control->Color();
  // Looks one level up only: a parent's own clDefault is not followed further.
  if ((color == clBackground || color == clDefault) && control->Parent() != nullptr) color = control->Parent()->Color();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(canvas->ClipRect());
}
