/*
 * Measures and paints single lines of text with the font selected into a device context, or the
 * stock system font when there is none. ExtTextOut cuts and shapes the text, places it by the
 * alignment bits and hands one run to PaintTextRun, which paints background, glyphs and then
 * underline and strikeout within the clip. GetTextExtentPoint32 cuts the text at the same limit,
 * so its width agrees with what is drawn.
 */
#include "platform/gfx/text.h"

#include <algorithm>

#include "platform/gfx/drawable_text.h"
#include "platform/gfx/raster.h"
#include "platform/gfx/text_paint.h"

std::shared_ptr<const TTextFace> FaceOf(const TDeviceContext& dc) {
  if (dc.State().font) return dc.State().font->Face();
  // Looked up once and kept in a static, so the stock font stays alive for later calls.
  static const std::shared_ptr<TFontObject> fallback =
      LookupGdi<TFontObject>(GetStockObject(SYSTEM_FONT), TGdiKind::Font);
  return fallback->Face();
}

const LOGFONT& LogFontOf(const TDeviceContext& dc) {
  if (dc.State().font) return dc.State().font->LogFont();
  static const std::shared_ptr<TFontObject> fallback =
      LookupGdi<TFontObject>(GetStockObject(SYSTEM_FONT), TGdiKind::Font);
  return fallback->LogFont();
}

void PaintTextRun(const TDeviceContext& dc, const TDeviceContext::TPaint& paint, const TTextFace& face,
                  const TTextRun& run, const TRect* clip) {
  const TTextFaceMetrics& m = face.Metrics();
  const TPoint at = dc.ToDevice(run.x, run.y);
  const int sx = at.X + paint.dx, sy = at.Y + paint.dy;
  // The optional clip rectangle can only narrow the paint clip, never widen it.
  TRegion area = paint.clip;
  if (clip != nullptr) {
    TRect c = dc.ToDevice(*clip);
    OffsetRect(c, paint.dx, paint.dy);
    area.Intersect(c);
  }
  if (area.IsEmpty()) return;
  const TRect cell{sx, sy, sx + run.width, sy + m.height};
  if (dc.State().bk_mode == OPAQUE) {
    TRegion back = area;
    back.Intersect(cell);
    FillRects(*paint.surface, back.Rects(), OpaquePixel(dc.State().bk_color));
  }
  const int baseline = sy + m.ascent;
  const TTextTarget target{paint.surface, dc.Cairo()};
  for (const TTextPiece& piece : run.pieces) {
    face.Draw(target, area, sx + piece.x, baseline, *piece.run, piece.from, piece.to, dc.State().text_color);
  }
  const LOGFONT& font = LogFontOf(dc);
  const std::uint32_t pixel = OpaquePixel(dc.State().text_color);
  auto line = [&](int left, int right, int top, int thickness) {
    TRegion band = area;
    band.Intersect(TRect{left, top, right, top + thickness});
    FillRects(*paint.surface, band.Rects(), pixel);
  };
  // The underline offset counts down from the baseline and the strikeout offset up: with a
  // baseline of 20, offsets of 2 and 4 give tops of 22 and 16.
  const int underline_top = baseline + m.underline_offset;
  if (font.lfUnderline) line(sx, sx + run.width, underline_top, m.underline_thickness);
  if (font.lfStrikeOut) line(sx, sx + run.width, baseline - m.strikeout_offset, m.strikeout_thickness);
  for (const auto& [left, right] : run.underlined) line(sx + left, sx + right, underline_top, m.underline_thickness);
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  const auto context = LookupDC(dc);
  if (!context || metrics == nullptr) return false;
  const TTextFaceMetrics& m = FaceOf(*context)->Metrics();
  const LOGFONT& font = LogFontOf(*context);
  *metrics = TEXTMETRIC{m.height,         m.ascent,         m.descent, m.internal_leading, m.external_leading,
                        m.ave_char_width, m.max_char_width, m.weight,  m.italic,           font.lfUnderline,
                        font.lfStrikeOut};
  return true;
}

bool GetTextExtentPoint32(HDC dc, std::string_view text, TSize* size) {
  const auto context = LookupDC(dc);
  if (!context || size == nullptr) return false;
  const auto face = FaceOf(*context);
  *size = {face->Shape(LeadingCharacters(text, kShownLineCharacters))->Width(), face->Metrics().height};
  return true;
}

std::string GetTextFace(HDC dc) {
  const auto context = LookupDC(dc);
  return context ? LogFontOf(*context).lfFaceName : std::string();
}

bool ExtTextOut(HDC dc, int x, int y, UINT options, const TRect* rect, std::string_view text) {
  const auto context = LookupDC(dc);
  if (!context) return false;
  const auto paint = context->Paint();
  if (!paint) return true;
  text = LeadingCharacters(text, kShownLineCharacters);
  const auto face = FaceOf(*context);
  const TTextFaceMetrics& m = face->Metrics();
  TDeviceContext::TState& state = context->State();
  const TShapedRunPtr shaped = face->Shape(text);
  const int width = shaped->Width();
  const bool update = (state.text_align & TA_UPDATECP) != 0;
  // With TA_UPDATECP the x and y passed in are ignored in favour of the current position.
  if (update) x = state.position.X, y = state.position.Y;
  int left = x, top = y;
  // TA_CENTER doubles as the mask for the horizontal bits. At x 100 with a width of 50, left comes
  // out as 50 for right alignment, 75 for centred and 100 otherwise.
  switch (state.text_align & TA_CENTER) {
    case TA_RIGHT: left = x - width; break;
    case TA_CENTER: left = x - width / 2; break;
    default: break;
  }
  switch (state.text_align & TA_BASELINE) {
    case TA_BOTTOM: top = y - m.height; break;
    case TA_BASELINE: top = y - m.ascent; break;
    default: break;
  }
  // This fill does not depend on bk_mode, and it has to come before the text or it would cover it.
  if (rect != nullptr && (options & ETO_OPAQUE) != 0) {
    TRect r = context->ToDevice(*rect);
    OffsetRect(r, paint->dx, paint->dy);
    FillRects(*paint->surface, ClippedRects(*paint, r), OpaquePixel(state.bk_color));
  }
  TTextRun run;
  run.x = left;
  run.y = top;
  run.width = width;
  // The piece holds a plain pointer, so shaped has to outlive the PaintTextRun call.
  run.pieces.push_back(TTextPiece{shaped.get(), 0, text.size(), 0});
  PaintTextRun(*context, *paint, *face, run, rect != nullptr && (options & ETO_CLIPPED) != 0 ? rect : nullptr);
  // The position moves to where the next run would join on: the right end, or the left end for
  // right-aligned text. Centred text leaves it alone.
  if (update && (state.text_align & TA_CENTER) != TA_CENTER) {
    state.position.X = (state.text_align & TA_CENTER) == TA_RIGHT ? left : left + width;
  }
  return true;
}

bool TextOut(HDC dc, int x, int y, std::string_view text) { return ExtTextOut(dc, x, y, 0, nullptr, text); }
