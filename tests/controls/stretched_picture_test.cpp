// Skin pictures drawn through a held stretched copy land on the target pixel for pixel as the
// picture drawn itself, for each kind of picture, design rect, scale and clip; the copy is made
// again when the picture or the size changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/png_image.h"
#include "controls/skin_draw.h"
#include "controls/stretched_picture.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "tests/controls/pattern_picture.h"

namespace {

constexpr int kTargetWidth = 90;
constexpr int kTargetHeight = 30;

// A target of that scale whose every pixel differs from its neighbours; every fifth one is half
// transparent (premultiplied).
std::unique_ptr<TBitmap> Target(int scale) {
  auto target = std::make_unique<TBitmap>();
  target->SetPixelFormat(pf32bit);
  target->SetAlphaFormat(afDefined);
  target->SetScale(scale);
  target->SetSize(kTargetWidth, kTargetHeight);
  for (int y = 0; y < target->PixelHeight(); ++y) {
    std::uint32_t* row = target->ScanLine(y);
    for (int x = 0; x < target->PixelWidth(); ++x) {
      const std::uint32_t alpha = (x + y) % 5 == 0 ? 0x80u : 0xFFu;
      const std::uint32_t b = (x * 7u + y * 13u) % (alpha + 1);
      const std::uint32_t g = (x * 3u + y * 29u) % (alpha + 1);
      const std::uint32_t r = (x * 11u + y * 5u) % (alpha + 1);
      row[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return target;
}

std::vector<std::uint32_t> PixelsOf(TBitmap& bitmap) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < bitmap.PixelHeight(); ++y) {
    const std::uint32_t* row = bitmap.ScanLine(y);
    pixels.insert(pixels.end(), row, row + bitmap.PixelWidth());
  }
  return pixels;
}

// A picture of w x h pixels, colour type 6 (or 2 when `alpha` is empty), pixel (x, y) of
// colour(x, y) and alpha(x, y), drawn for that scale.
std::unique_ptr<TPngImage> Png(int w, int h, const std::function<COLORREF(int, int)>& colour,
                               const std::function<int(int, int)>& alpha, int scale = 1) {
  auto png = alpha ? PatternPng(w, h, colour, alpha) : PatternPng(w, h, colour);
  if (scale > 1) {
    EXPECT_TRUE(png->SetPictureScale(scale));
  }
  return png;
}

// A bitmap of w x h whose pixel (x, y) is pixel(x, y) as stored.
std::unique_ptr<TBitmap> Bitmap(int w, int h, TPixelFormat format, TAlphaFormat alpha_format,
                                const std::function<std::uint32_t(int, int)>& pixel) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(w, h);
  bitmap->SetAlphaFormat(alpha_format);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bitmap->ScanLine(y)[x] = pixel(x, y);
  }
  return bitmap;
}

COLORREF Shade(int x, int y) { return RGB(20 + 30 * x, 200 - 15 * y, (x * y * 9) % 256); }
int Alpha(int x, int y) { return (x * 37 + y * 11) % 5 == 0 ? 0 : (x * 37 + y * 11) % 3 == 0 ? 255 : (x * 50 + y * 7) % 256; }
// A premultiplied pixel of Shade and Alpha.
std::uint32_t Premultiplied(int x, int y) {
  const std::uint32_t a = static_cast<std::uint32_t>(Alpha(x, y));
  const COLORREF c = Shade(x, y);
  const auto m = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (m(GetRValue(c)) << 16) | (m(GetGValue(c)) << 8) | m(GetBValue(c));
}
std::uint32_t Opaque(int x, int y) {
  const COLORREF c = Shade(x, y);
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

struct TPictureCase {
  const char* name;
  std::function<std::unique_ptr<TGraphic>()> make;
};

const std::vector<TPictureCase>& Pictures() {
  static const std::vector<TPictureCase> pictures = {
      {"PNG with alpha", [] { return Png(8, 12, Shade, Alpha); }},
      {"opaque PNG", [] { return Png(8, 12, Shade, nullptr); }},
      {"@2x PNG with alpha", [] { return Png(16, 24, Shade, Alpha, 2); }},
      {"one pixel wide opaque PNG", [] { return Png(1, 12, Shade, nullptr); }},
      {"bitmap", [] { return Bitmap(6, 10, pf24bit, afIgnored, Opaque); }},
      {"bitmap with alpha", [] { return Bitmap(6, 10, pf32bit, afDefined, Premultiplied); }},
      {"bitmap whose alpha is copied", [] { return Bitmap(6, 10, pf32bit, afIgnored, Premultiplied); }},
      {"transparent bitmap",
       [] {
         auto bitmap = Bitmap(6, 10, pf24bit, afIgnored, Opaque);
         bitmap->SetTransparentColor(static_cast<TColor>(Shade(2, 3)));
         bitmap->SetTransparent(true);
         return bitmap;
       }},
  };
  return pictures;
}

struct TLayout {
  const char* name;
  bool designed;
  int left, top, right, bottom;
  TSuperStretchMode mode;
};

const TLayout kLayouts[] = {
    {"stretched whole", false, 0, 0, 0, 0, sdmDefault},
    {"nine slices", true, 2, 3, 2, 3, sdmStretch},
    {"nine slices tiled", true, 2, 3, 2, 3, sdmFill},
    {"frame", true, 2, 3, 2, 3, sdmFrame},
};

struct TPlace {
  const char* name;
  TRect rect;
  // Draws only below this row (the clip of a row that shares its top edge with the one above).
  int clip_top;
};

const TPlace kPlaces[] = {
    {"inside", {5, 2, 65, 28}, 0},
    {"the whole target", {0, 0, kTargetWidth, kTargetHeight}, 0},
    {"one row up, clipped", {0, -1, kTargetWidth, kTargetHeight - 1}, 1},
};

// Draws into a fresh target of that scale, by `draw`; the target's pixels.
std::vector<std::uint32_t> DrawnBy(int scale, const TPlace& place,
                                   const std::function<void(TCanvas*, const TRect&)>& draw) {
  auto target = Target(scale);
  TCanvas* canvas = target->Canvas();
  if (place.clip_top > 0) IntersectClipRect(canvas->Handle(), 0, place.clip_top, kTargetWidth, kTargetHeight);
  draw(canvas, place.rect);
  return PixelsOf(*target);
}

void DrawItself(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design) {
  if (design != nullptr) {
    DrawSkinGraphicEx(canvas, graphic, rect, design);
  } else {
    canvas->StretchDraw(rect, graphic);
  }
}

}  // namespace

TEST(StretchedPicture, LandsAsThePictureItselfTwiceOverForEveryKindLayoutScaleAndPlace) {
  for (const TPictureCase& picture : Pictures()) {
    for (const TLayout& layout : kLayouts) {
      for (int scale : {1, 2}) {
        for (const TPlace& place : kPlaces) {
          SCOPED_TRACE(std::string(picture.name) + ", " + layout.name + ", scale " + std::to_string(scale) + ", " +
                       place.name);
          TDesignRect design;
          design.SetMargins(layout.left, layout.top, layout.right, layout.bottom);
          design.SetStretchMode(layout.mode);
          TDesignRect* used = layout.designed ? &design : nullptr;
          // Each draw from a fresh picture: drawing by a design rect may set a bitmap's alpha format.
          const auto itself = picture.make();
          const std::vector<std::uint32_t> expected =
              DrawnBy(scale, place, [&](TCanvas* c, const TRect& r) { DrawItself(c, r, itself.get(), used); });
          const auto graphic = picture.make();
          TStretchedPicture stretched;
          const auto through_copy = [&](TCanvas* c, const TRect& r) { stretched.Draw(c, r, graphic.get(), used); };
          EXPECT_EQ(DrawnBy(scale, place, through_copy), expected) << "the first draw";
          EXPECT_EQ(DrawnBy(scale, place, through_copy), expected) << "drawn from the held copy";
        }
      }
    }
  }
}

TEST(StretchedPicture, IsMadeAgainForANewSizeScaleDesignOrPicture) {
  auto png = Png(8, 12, Shade, Alpha);
  TDesignRect design;
  design.SetMargins(2, 3, 2, 3);
  TStretchedPicture stretched;
  const auto check = [&](int scale, const TPlace& place, TDesignRect* used, const char* what) {
    SCOPED_TRACE(what);
    const auto itself = [&](TCanvas* c, const TRect& r) { DrawItself(c, r, png.get(), used); };
    const auto through_copy = [&](TCanvas* c, const TRect& r) { stretched.Draw(c, r, png.get(), used); };
    EXPECT_EQ(DrawnBy(scale, place, through_copy), DrawnBy(scale, place, itself));
  };
  check(1, kPlaces[0], nullptr, "first");
  check(1, kPlaces[1], nullptr, "another size");
  check(2, kPlaces[1], nullptr, "another scale");
  check(2, kPlaces[1], &design, "a design rect");
  design.SetMargins(1, 1, 1, 1);
  check(2, kPlaces[1], &design, "other margins");
  png->CreateEmptyImage(6, 8, 5, 7);
  check(2, kPlaces[1], &design, "a picture of another size");
  // The same size, other pixels: the owner drops the copy when its picture changes.
  png = Png(5, 7, [](int x, int y) { return RGB(x * 40, y * 30, 90); }, [](int x, int) { return 60 * x; });
  stretched.Drop();
  check(2, kPlaces[1], &design, "other pixels after a drop");
}

TEST(StretchedPictures, KeepTheirPicturesApartAtEachSizeAndWhenTheyRunOutOfPlaces) {
  const auto first = Png(8, 12, Shade, Alpha);
  const auto second = Png(8, 12, [](int x, int y) { return RGB(y * 20, 90, x * 30); }, nullptr);
  for (std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
    TStretchedPictures pictures(capacity);
    for (int round = 0; round < 2; ++round) {
      for (TPngImage* png : {first.get(), second.get()}) {
        for (const TPlace& place : kPlaces) {
          SCOPED_TRACE("capacity " + std::to_string(capacity) + ", " + place.name);
          const auto itself = [&](TCanvas* c, const TRect& r) { DrawItself(c, r, png, nullptr); };
          const auto through_copy = [&](TCanvas* c, const TRect& r) { pictures.Draw(c, r, png, nullptr); };
          EXPECT_EQ(DrawnBy(1, place, through_copy), DrawnBy(1, place, itself));
        }
      }
    }
  }
}
