/*
 * Tests whether a picture has something to draw and makes PNG or grey copies, which are new
 * objects owned by the caller.
 */
#include "controls/skin_graphic.h"

#include "controls/gray_bitmap.h"
#include "controls/png_image.h"

bool HasSkinGraphic(const TPicture& picture) {
  return picture.Graphic() != nullptr && !picture.Graphic()->Empty();
}

std::unique_ptr<TPngImage> PngCopyOf(const TPicture& picture) {
  auto copy = std::make_unique<TPngImage>();
  TGraphic* graphic = picture.Graphic();
  // Gives an empty PNG picture, not null, so the result can be used without a pointer test.
  if (graphic == nullptr || graphic->Empty()) return copy;
  if (dynamic_cast<TPngImage*>(graphic) != nullptr || dynamic_cast<TBitmap*>(graphic) != nullptr) {
    copy->Assign(graphic);
    return copy;
  }
  TBitmap bitmap;
  bitmap.Assign(graphic);
  bitmap.SetPixelFormat(pf32bit);
  copy->Assign(&bitmap);
  return copy;
}

std::unique_ptr<TBitmap> GreyCopyOf(TGraphic& graphic) {
  auto grey = std::make_unique<TBitmap>();
  grey->Assign(&graphic);
  // Set after Assign, which may bring along another pixel format, and before GrayBitmap changes
  // the pixels.
  grey->SetPixelFormat(pf32bit);
  GrayBitmap(*grey);
  return grey;
}
