/*
 * Keeps the result of stretching a picture, so that drawing it again at the same size takes one
 * blit. TStretchedPicture holds one result together with a key of the graphic, the sizes, the
 * scales and the design rect. Its Draw calls Make when the key differs, and draws straight when
 * the result cannot stand for direct drawing. TStretchedPictures holds several of them, the one
 * drawn last in front, and gives the rearmost a new picture when there is no more room.
 */
#include "controls/stretched_picture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "controls/png_image.h"
#include "controls/skin_draw.h"
#include "platform/gfx/blit.h"

namespace {

// Used both to fill the kept pixels and to draw without them, so the two ways follow the same
// stretching rules.
void DrawStraight(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design_rect) {
  if (design_rect != nullptr) {
    DrawSkinGraphicEx(canvas, graphic, rect, design_rect);
  } else {
    canvas->StretchDraw(rect, graphic);
  }
}

// A bitmap stretched whole without alpha or transparent colour is copied, its alpha bytes and
// the target canvas's copy mode with it: only an opaque copy made by SRCCOPY stands for that.
bool CopiedAsItIs(TGraphic* graphic, const TDesignRect* design_rect) {
  auto* bitmap = dynamic_cast<TBitmap*>(graphic);
  if (bitmap == nullptr || design_rect != nullptr || bitmap->Transparent()) return false;
  return !(bitmap->PixelFormat() == pf32bit && bitmap->AlphaFormat() != afIgnored);
}

}  // namespace

// The graphic counts by its address and sizes, not by its pixels: a change of the pixels alone
// gives an equal key. The designed flag tells a design rect with zero margins from none at all.
TStretchedPicture::TKey TStretchedPicture::KeyOf(TGraphic* graphic, int width, int height, int scale,
                                                 TDesignRect* design_rect) {
  TKey key;
  key.graphic = graphic;
  key.picture_width = graphic->Width();
  key.picture_height = graphic->Height();
  key.picture_scale = graphic->PictureScale();
  key.width = width;
  key.height = height;
  key.scale = scale;
  if (design_rect != nullptr) {
    key.designed = true;
    key.left = design_rect->Left();
    key.top = design_rect->Top();
    key.right = design_rect->Right();
    key.bottom = design_rect->Bottom();
    key.mode = design_rect->StretchMode();
  }
  return key;
}

// Forgets the key along with the pixels, so that the next Draw does not take the emptied bitmap
// for a finished one.
void TStretchedPicture::Drop() {
  key_ = TKey{};
  usable_ = false;
  pixels_.SetSize(0, 0);
}

bool TStretchedPicture::Make(const TKey& key, TGraphic* graphic, TDesignRect* design_rect, DWORD copy_mode) {
  // Stored before anything can fail: a picture that cannot be kept is then drawn straight at the
  // next paints, without another try for the same key.
  key_ = key;
  usable_ = false;
  opaque_ = false;
  if (dynamic_cast<TBitmap*>(graphic) == nullptr && dynamic_cast<TPngImage*>(graphic) == nullptr) return false;
  const bool copied = CopiedAsItIs(graphic, design_rect);
  if (copied && copy_mode != SRCCOPY) return false;
  // Drawn over transparent black: a blended pixel keeps its premultiplied colour and its alpha,
  // and blending that again over a target gives what blending the picture there gives.
  pixels_.SetPixelFormat(pf32bit);
  pixels_.SetScale(key.scale);
  pixels_.SetSize(key.width, key.height);
  // Catches a bitmap that did not get its full size: 100 x 20 at scale 2 must hold 200 x 40
  // pixels.
  if (pixels_.PixelWidth() != key.width * key.scale || pixels_.PixelHeight() != key.height * key.scale) return false;
  for (int y = 0; y < pixels_.PixelHeight(); ++y) std::memset(pixels_.ScanLine(y), 0, static_cast<std::size_t>(pixels_.Stride()));
  DrawStraight(pixels_.Canvas(), TRect{0, 0, key.width, key.height}, graphic, design_rect);
  opaque_ = true;
  // The top byte of a pixel is its alpha; the first one below 0xFF ends the search. A fully opaque
  // result can be copied, which spares Draw the blending.
  for (int y = 0; y < pixels_.PixelHeight() && opaque_; ++y) {
    const std::uint32_t* row = pixels_.ScanLine(y);
    opaque_ = std::all_of(row, row + pixels_.PixelWidth(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
  }
  // A copied bitmap with other alpha bytes is refused: drawn directly, its colours replace the
  // target, while Draw would blend them by those bytes.
  usable_ = opaque_ || !copied;
  return usable_;
}

void TStretchedPicture::Draw(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design_rect) {
  if (canvas == nullptr || graphic == nullptr || graphic->Width() <= 0 || graphic->Height() <= 0) return;
  const int width = rect.Width();
  const int height = rect.Height();
  const HDC dc = canvas->Handle();
  // An empty or inverted rectangle has no size to keep pixels for, so it leaves the kept picture
  // alone.
  if (width <= 0 || height <= 0 || dc == nullptr) {
    DrawStraight(canvas, rect, graphic, design_rect);
    return;
  }
  // The target's scale is part of the key, so drawing on a target of another scale makes the
  // pixels anew.
  const TKey key = KeyOf(graphic, width, height, GetDCScale(dc), design_rect);
  if (!(key == key_)) Make(key, graphic, design_rect, canvas->CopyMode());
  if (!usable_) {
    DrawStraight(canvas, rect, graphic, design_rect);
    return;
  }
  const HDC source = pixels_.Canvas()->Handle();
  if (opaque_) {
    BitBlt(dc, rect.Left, rect.Top, width, height, source, 0, 0, SRCCOPY);
    return;
  }
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 255;
  // Fits the kept pixels, whose colours are already multiplied by their alpha, as AlphaBlend
  // expects.
  blend.AlphaFormat = AC_SRC_ALPHA;
  AlphaBlend(dc, rect.Left, rect.Top, width, height, source, 0, 0, width, height, blend);
}

void TStretchedPictures::Draw(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design_rect) {
  // Looks only for graphic and size; when the design rect or the scale has changed, the entry
  // found is remade by its own Draw and takes no second place.
  auto held = std::find_if(pictures_.begin(), pictures_.end(), [&](const std::unique_ptr<TStretchedPicture>& picture) {
    return picture->Holds(graphic, rect.Width(), rect.Height());
  });
  if (held == pictures_.end()) {
    if (pictures_.size() < capacity_) {
      pictures_.push_back(std::make_unique<TStretchedPicture>());
    }
    // Either the entry just added or, when full, the one to be reused. With room for three and A,
    // B, C held, drawing D remakes C's entry and leaves D, A, B.
    held = std::prev(pictures_.end());
  }
  // The one drawn now goes first; the last is the one drawn longest ago.
  std::rotate(pictures_.begin(), held, std::next(held));
  pictures_.front()->Draw(canvas, rect, graphic, design_rect);
}
