// PNG pictures through the skinned controls' own codec: load, decode, read pixels, draw and
// save again. Seeds in corpus/png_picture are made by tools/pngseed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "controls/png_image.h"
#include "platform/base/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    TPngImage png;
    png.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    if (png.Empty()) return 0;
    png.Header()->Rows();
    png.PixelAt(0, 0);
    png.PixelAt(png.Width() - 1, png.Height() - 1);
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(7, 5);
    png.DrawRegion(target.Canvas()->Handle(), 0, 0, 7, 5, 0, 0, png.Width(), png.Height(), 255);
    png.DrawRegion(target.Canvas()->Handle(), -2, 1, 9, 3, 1, -1, 3, 2, 100);
    if (static_cast<std::int64_t>(png.Width()) * png.Height() <= 1 << 16) {
      TMemoryStream out;
      png.SaveToStream(out);
    }
  } catch (const Exception&) {
  }
  return 0;
}
