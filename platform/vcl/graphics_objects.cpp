/*
 * Keeps the state of a font, pen or brush as plain fields and turns it into a drawing-layer handle
 * only when Handle is asked for. A setter that finds a new value stores it and calls Changed,
 * which drops the cached handle and then runs OnChange, so the next Handle call builds one from
 * the new fields. A font's colour is the exception: it is no part of the font handle, so changing
 * it only runs OnChange. Assign copies the fields in one go and notifies once. Colours stay as
 * TColor in the fields and are resolved to RGB when a pen or brush handle is made.
 */
#include <cstdlib>

#include "platform/gfx/system_colors.h"
#include "platform/vcl/graphics.h"

namespace {

// a * b / c rounded to the nearest whole number (halves away from zero), as the system's MulDiv.
int MulDiv(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  // Adding half the divisor before dividing rounds to nearest, with both sides doubled so that an
  // odd c needs no fraction: 8 * 96 / 72 gives (1536 + 72) / 144 = 11. The sign is put back
  // afterwards, and c must not be 0.
  const long long q = (std::llabs(p) * 2 + std::llabs(c)) / (std::llabs(static_cast<long long>(c)) * 2);
  return static_cast<int>(((p < 0) != (c < 0)) ? -q : q);
}

}  // namespace

COLORREF ColorToRGB(TColor color) {
  // System colours have the top bit set and so are negative; the low byte is the index, as in
  // clBtnFace ($FF00000F), which looks up 15.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// TFont

TFont::TFont() : name_(kDefaultFontName), height_(kDefaultFontHeight) {}
TFont::~TFont() { OnChange = nullptr; }

void TFont::Changed() {
  // The handle goes before the notification, so a listener that calls Handle from OnChange already
  // gets the new font.
  handle_.reset();
  TGraphicsObject::Changed();
}

void TFont::SetName(const std::string& name) {
  // An empty name is ignored and the old face stays.
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// The sign flips because a negative height is a character height: -11 pixels gives 8 points, and
// SetSize(8) gives -11 again. A positive cell height therefore reads as a negative size.
int TFont::Size() const { return -MulDiv(height_, 72, kScreenPixelsPerInchVcl); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, kScreenPixelsPerInchVcl, 72)); }

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  TGraphicsObject::Changed();  // the description (and handle) stay
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetOrientation(int orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  Changed();
}

void TFont::SetQuality(TFontQuality quality) {
  if (quality == quality_) return;
  quality_ = quality;
  Changed();
}

LOGFONT TFont::LogFont() const {
  LOGFONT f;
  f.lfHeight = height_;
  f.lfEscapement = orientation_;
  f.lfOrientation = orientation_;
  f.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  f.lfItalic = style_.Contains(fsItalic);
  f.lfUnderline = style_.Contains(fsUnderline);
  f.lfStrikeOut = style_.Contains(fsStrikeOut);
  f.lfCharSet = charset_;
  switch (quality_) {
    case fqDraft: f.lfQuality = DRAFT_QUALITY; break;
    case fqProof: f.lfQuality = PROOF_QUALITY; break;
    case fqNonAntialiased: f.lfQuality = NONANTIALIASED_QUALITY; break;
    case fqAntialiased: f.lfQuality = ANTIALIASED_QUALITY; break;
    case fqClearType:
    case fqClearTypeNatural: f.lfQuality = CLEARTYPE_QUALITY; break;
    default: f.lfQuality = DEFAULT_QUALITY; break;
  }
  f.lfFaceName = name_;
  return f;
}

// The result holds until the next change of the description, so callers ask again instead of
// storing it.
HFONT TFont::Handle() {
  if (!handle_) handle_.reset(CreateFontIndirect(LogFont()));
  return handle_.get();
}

void TFont::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TFont*>(source);
  // A null source also ends up here, since dynamic_cast of null gives null.
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  // The same description keeps the handle (a row painter assigns each cell's font in turn, and
  // a new handle costs a font lookup): only the colour, which the handle does not hold, may differ.
  const bool same_description = name_ == other->name_ && height_ == other->height_ && style_ == other->style_ &&
                                charset_ == other->charset_ && pitch_ == other->pitch_ &&
                                orientation_ == other->orientation_ && quality_ == other->quality_;
  name_ = other->name_;
  height_ = other->height_;
  style_ = other->style_;
  color_ = other->color_;
  charset_ = other->charset_;
  pitch_ = other->pitch_;
  orientation_ = other->orientation_;
  quality_ = other->quality_;
  if (same_description) {
    TGraphicsObject::Changed();  // as SetColor: the description (and handle) stay
  } else {
    Changed();
  }
}

bool TFont::Equals(const TFont& other) const {
  return name_ == other.name_ && height_ == other.height_ && style_ == other.style_ && color_ == other.color_ &&
         charset_ == other.charset_ && pitch_ == other.pitch_ && orientation_ == other.orientation_ &&
         quality_ == other.quality_;
}

// TPen

void TPen::Changed() {
  handle_.reset();
  TGraphicsObject::Changed();
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TPen::SetWidth(int width) {
  if (width == width_) return;
  width_ = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    UINT style = PS_SOLID;
    switch (style_) {
      case psDash: style = PS_DASH; break;
      case psDot: style = PS_DOT; break;
      case psDashDot: style = PS_DASHDOT; break;
      case psDashDotDot: style = PS_DASHDOTDOT; break;
      case psClear: style = PS_NULL; break;
      case psInsideFrame: style = PS_INSIDEFRAME; break;
      default: break;
    }
    // The mask keeps the three colour bytes only, so clNone, which ColorToRGB passes through as
    // $1FFFFFFF, becomes $FFFFFF.
    handle_.reset(CreatePen(style, width_, ColorToRGB(color_) & 0xFFFFFF));
  }
  return handle_.get();
}

void TPen::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TPen*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  color_ = other->color_;
  width_ = other->width_;
  style_ = other->style_;
  mode_ = other->mode_;
  Changed();
}

// TBrush

void TBrush::Changed() {
  handle_.reset();
  TGraphicsObject::Changed();
}

void TBrush::SetColor(TColor color) {
  // On a clear brush even the same colour has to go on, because the style still has to change to
  // solid.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;  // a colour makes the brush paint again
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

HBRUSH TBrush::Handle() {
  if (!handle_) {
    LOGBRUSH b;
    b.lbStyle = style_ == bsClear ? BS_NULL : BS_SOLID;
    b.lbColor = ColorToRGB(color_) & 0xFFFFFF;
    handle_.reset(CreateBrushIndirect(b));
  }
  return handle_.get();
}

void TBrush::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TBrush*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  // The fields are copied directly because SetColor would turn a clear brush solid and each setter
  // would notify separately.
  color_ = other->color_;
  style_ = other->style_;
  Changed();
}
