/*
 * Measures fonts, places text and fills gradients through GDI device contexts. DrawTextAligned
 * looks its flags up in the tables below, measures the text into the caller's rectangle and then
 * draws into a copy moved to suit the alignment, with CenterRect doing the work for centred text.
 * GradientFill3 cuts its rectangle in two and leaves each part to GradientFill.
 */
#include "listview/text_drawing.h"

#include <algorithm>

#include "platform/gfx/dc.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"

namespace {

// DrawText flags by alignment, by clip mode, and by clip and wrap mode.
constexpr UINT kAlignmentFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
constexpr UINT kClipFlags[] = {DT_END_ELLIPSIS, DT_NOCLIP};
// Rows go by clip mode and columns by wrap mode; DT_WORD_ELLIPSIS is set only in row 0, column 1.
constexpr UINT kWrapFlags[2][3] = {{0, DT_WORDBREAK | DT_WORD_ELLIPSIS, DT_WORDBREAK}, {0, DT_WORDBREAK, DT_WORDBREAK}};

// The first `count` characters (UTF-8 code points) of the text; all of it for a negative count.
std::string_view Leading(std::string_view text, int count) {
  if (count < 0) return text;
  std::size_t at = 0;
  for (int n = 0; n < count && at < text.size(); ++n) {
    // Each round takes one byte and the continuation bytes (10xxxxxx) after it, so the cut never
    // splits a character: of "aéb" a count of 2 keeps 3 bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

int GetFontHeight(TFont* font) {
  const HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 0;
  const HGDIOBJ old = SelectObject(dc, font->Handle());
  TEXTMETRIC metrics;
  const bool measured = GetTextMetrics(dc, &metrics);
  // The old font goes back in first, so that the caller's font is no longer selected when the
  // context is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return measured ? metrics.tmHeight : 0;
}

void CenterRect(const TRect& outer, const TRect& inner, TRect& r) {
  // An inner rectangle larger than the outer one sticks out on both sides: 30 wide in 20 starts at
  // -5.
  const int left = outer.Left + (outer.Width() - inner.Width()) / 2;
  const int top = outer.Top + (outer.Height() - inner.Height()) / 2;
  r = TRect{left, top, left + inner.Width(), top + inner.Height()};
}

int DrawTextAligned(TCanvas* canvas, std::string_view text, int count, TRect& rect, TAlignment alignment,
                    bool transparent, bool calc_only, int wrap_mode, int clip_mode) {
  if (alignment == taCenter) rect.Left += 5;
  rect.Right -= 5;
  if (canvas == nullptr) return 0;
  const HDC dc = canvas->Handle();
  if (transparent) SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
  // The modes index the flag tables, so values out of range are pulled to the nearest valid one.
  clip_mode = std::clamp(clip_mode, 0, 1);
  wrap_mode = std::clamp(wrap_mode, 0, 2);
  const UINT flags = kWrapFlags[clip_mode][wrap_mode] | kClipFlags[clip_mode] | DT_NOPREFIX |
                     kAlignmentFlags[std::clamp(static_cast<int>(alignment), 0, 2)];
  const std::string_view shown = Leading(text, count);
  // Measuring overwrites `rect` with the text's extent, so the room to align in is copied first.
  TRect target = rect;
  const int height = DrawText(dc, shown, &rect, flags | DT_CALCRECT);
  if (calc_only) return height;
  switch (alignment) {
    case taLeftJustify: OffsetRect(target, 0, (target.Height() - rect.Height()) / 2); break;
    case taRightJustify:
      OffsetRect(target, 0, (target.Height() - rect.Height()) / 2);
      // Text 30 wide in a target from 0 to 95 starts at 65; wider text starts at the target's own
      // left edge.
      target.Left = std::max(target.Left, target.Right - rect.Width());
      break;
    case taCenter: {
      TRect centred;
      CenterRect(target, rect, centred);
      target.Left = std::max(target.Left, centred.Left);
      target.Top = centred.Top;
      target.Right = std::min(target.Right, centred.Right);
      target.Bottom = centred.Bottom;
      break;
    }
  }
  DrawText(dc, shown, &target, flags);
  return height;
}

void GradientFill(TCanvas* canvas, const TRect& rect, TColor start_color, TColor end_color, bool horizontal) {
  // GradientFill3 relies on this for 0 or 100 percent, where one of its parts is empty.
  if (canvas == nullptr || rect.Width() <= 0 || rect.Height() <= 0) return;
  GradientFillRect(canvas->Handle(), rect, ColorToRGB(start_color), ColorToRGB(end_color), !horizontal);
}

void GradientFill3(TCanvas* canvas, const TRect& rect, TColor start_color, TColor mid_color, TColor end_color,
                   bool horizontal, int percent) {
  if (mid_color == clNone) {
    GradientFill(canvas, rect, start_color, end_color, horizontal);
    return;
  }
  if (end_color == clNone) {
    GradientFill(canvas, rect, start_color, mid_color, horizontal);
    return;
  }
  TRect first = rect;
  TRect rest = rect;
  if (horizontal) {
    // Multiplying before dividing keeps the fraction: 30 percent of 200 is 60. The second part
    // starts at this same edge, so no gap or overlap arises.
    first.Right = rect.Left + rect.Width() * percent / 100;
    rest.Left = first.Right;
  } else {
    first.Bottom = rect.Top + rect.Height() * percent / 100;
    rest.Top = first.Bottom;
  }
  GradientFill(canvas, first, start_color, mid_color, horizontal);
  GradientFill(canvas, rest, mid_color, end_color, horizontal);
}
