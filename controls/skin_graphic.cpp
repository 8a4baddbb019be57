#include "controls/skin_graphic.h"

#include "controls/png_image.h"

bool HasSkinGraphic(const TPicture& picture) {
  return picture.Graphic() != nullptr && !picture.Graphic()->Empty();
}

std::unique_ptr<TPngImage> PngCopyOf(const TPicture& picture) {
  auto copy = std::make_unique<TPngImage>();
  TGraphic* graphic = picture.Graphic();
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
  grey->SetPixelFormat(pf32bit);
  for (int y = 0; y < grey->Height(); ++y) {
    std::uint32_t* row = grey->ScanLine(y);
    for (int x = 0; x < grey->Width(); ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t blue = p & 0xFF;
      const std::uint32_t green = (p >> 8) & 0xFF;
      const std::uint32_t red = (p >> 16) & 0xFF;
      const std::uint32_t level = (28 * blue + 151 * green + 77 * red) >> 8;
      row[x] = (p & 0xFF000000u) | (level << 16) | (level << 8) | level;
    }
  }
  return grey;
}
