// Picture loading, cutting and scaling, JPEG output.
#include <gtest/gtest.h>

#include "controls/png_image.h"
#include "foundation/gui/picture_scaling.h"
#include "platform/vcl/jpeg_image.h"
#include "tools/picturegen/heic_writer.h"

namespace {

// A PNG picture (through the skinned controls' codec) of w x h: left half red, right half blue,
// and a green square in the middle third.
std::vector<std::uint8_t> PngBytes(int w, int h) {
  RegisterPngFormat();
  TPngImage png;
  png.CreateEmptyImage(2, 8, w, h);
  TChunkIHDR* hd = png.Header();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = hd->Rows() + static_cast<std::size_t>(h - 1 - y) * hd->RowSize();
    for (int x = 0; x < w; ++x) {
      const bool middle = x >= w / 3 && x < 2 * w / 3 && y >= h / 3 && y < 2 * h / 3;
      row[3 * x] = middle ? 0 : (x < w / 2 ? 0 : 255);
      row[3 * x + 1] = middle ? 255 : 0;
      row[3 * x + 2] = middle ? 0 : (x < w / 2 ? 255 : 0);
    }
  }
  TMemoryStream out;
  png.SaveToStream(out);
  return {out.Memory(), out.Memory() + out.GetSize()};
}

// A picture of w x h whose pixels alternate black and white like a chess board: the finest
// detail a picture can hold.
TGPImage Checkerboard(int w, int h) {
  auto image = std::make_shared<TBitmap>();
  image->SetPixelFormat(pf32bit);
  image->SetAlphaFormat(afDefined);
  image->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->ScanLine(y)[x] = (x + y) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
  return image;
}

TMemoryStream StreamOf(const std::vector<std::uint8_t>& bytes) {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes);
  s.SetPosition(0);
  return s;
}

}  // namespace

TEST(PictureScaling, FillCutsAroundTheCentre) {
  auto source = StreamOf(PngBytes(400, 300));
  TGPImage image;
  LoadGPImageFromStream(source, image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(source.GetPosition(), source.GetSize()) << "the stream is left at its end";
  TGPImage square;
  ScaleImage(image, 100, 100, square, true);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->Width(), 100);
  EXPECT_EQ(square->Height(), 100);
  // The middle 300 x 300 square: x 50..350 of the source. Source x 60 (red) -> target 3;
  // source x 340 (blue) -> target 96; the green middle third is x 133..266 -> target 28..72.
  EXPECT_EQ(square->ScanLine(10)[3] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(square->ScanLine(10)[96] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(square->ScanLine(50)[50] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(square->ScanLine(50)[20] & 0xFFFFFF, 0xFF0000u);

  TGPImage fitted;
  auto wide = StreamOf(PngBytes(400, 200));
  LoadGPImageFromStream(wide, image);
  ScaleImage(image, 100, 100, fitted, false);
  ASSERT_NE(fitted, nullptr);
  EXPECT_EQ(fitted->Width(), 100);
  EXPECT_EQ(fitted->Height(), 50);
}

// A picture for a scaled screen keeps its logical size and samples the source at the screen's
// resolution: a chess board of single pixels scaled to half its size is grey at scale 1 (each
// pixel the mean of four) and every one of its pixels at scale 2 (pixel for pixel).
TEST(PictureScaling, AtAScaleTheSourceIsSampledAtTheScreensResolution) {
  struct Case {
    const char* what;
    int source_w, source_h;
    bool fill;
    int scale;
    int w, h;  // the logical size of the result
  } cases[] = {
      {"filled, scale 1", 200, 200, true, 1, 100, 100},
      {"filled, scale 2", 200, 200, true, 2, 100, 100},
      {"filled from a wider picture, scale 2", 300, 200, true, 2, 100, 100},
      {"fitted, scale 1", 200, 100, false, 1, 100, 50},
      {"fitted, scale 2", 200, 100, false, 2, 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGPImage scaled;
    ScaleImage(Checkerboard(c.source_w, c.source_h), 100, 100, scaled, c.fill, c.scale);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->Width(), c.w);
    EXPECT_EQ(scaled->Height(), c.h);
    EXPECT_EQ(scaled->Scale(), c.scale);
    ASSERT_EQ(scaled->PixelWidth(), c.w * c.scale);
    ASSERT_EQ(scaled->PixelHeight(), c.h * c.scale);
    int black = 0, white = 0, grey = 0, off_board = 0;
    for (int y = 0; y < scaled->PixelHeight(); ++y) {
      for (int x = 0; x < scaled->PixelWidth(); ++x) {
        const std::uint32_t p = scaled->ScanLine(y)[x] & 0xFFFFFF;
        if (p == 0) {
          ++black;
        } else if (p == 0xFFFFFF) {
          ++white;
        } else {
          ++grey;
        }
        // The cut of a wider picture starts at an even column: the board's phase is kept.
        if (p != ((x + y) % 2 == 0 ? 0u : 0xFFFFFFu)) ++off_board;
      }
    }
    if (c.scale == 1) {
      EXPECT_EQ(grey, c.w * c.h) << "each pixel the mean of a black and white square";
    } else {
      EXPECT_EQ(black, white);
      EXPECT_EQ(off_board, 0) << "pixels that are not the source's own";
    }
  }
}

TEST(PictureScaling, ResizeToJpeg) {
  const auto png = PngBytes(100, 100);
  {
    auto source = StreamOf(png);
    TMemoryStream target;
    ASSERT_TRUE(ResizeImageToJpeg(source, 100, 100, target));
    EXPECT_EQ(std::vector<std::uint8_t>(target.Memory(), target.Memory() + target.GetSize()), png)
        << "copied unchanged, still PNG";
    EXPECT_EQ(target.GetPosition(), 0);
  }
  {
    auto source = StreamOf(PngBytes(300, 200));
    TMemoryStream target;
    ASSERT_TRUE(ResizeImageToJpeg(source, 0, 0, target));
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize({target.Memory(), static_cast<std::size_t>(target.GetSize())}, w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
  }
  {
    auto source = StreamOf(png);
    TMemoryStream target;
    ASSERT_TRUE(ResizeImageToJpeg(source, 40, 30, target));
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize({target.Memory(), static_cast<std::size_t>(target.GetSize())}, w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
  }
  // Refused: no picture, a 0 on one side only, negative sizes; the target stays untouched.
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  for (auto [bytes, w, h] : {std::tuple{text, 10, 10}, std::tuple{png, 0, 10}, std::tuple{png, 10, 0},
                             std::tuple{png, -1, 10}, std::tuple{std::vector<std::uint8_t>{}, 1, 1}}) {
    auto source = StreamOf(bytes);
    TMemoryStream target;
    target.WriteBuffer(text);
    EXPECT_FALSE(ResizeImageToJpeg(source, w, h, target)) << w << "x" << h;
    EXPECT_EQ(target.GetSize(), 5);
  }
  auto text_stream = StreamOf(text);
  EXPECT_FALSE(IsImageStream(text_stream));
  auto png_stream = StreamOf(png);
  EXPECT_TRUE(IsImageStream(png_stream));
  EXPECT_THROW(IsImageFile("/nonexistent/picture.png"), Exception);
}

// A HEIC photo as a phone writes it (stored turned, with its own thumbnail): a size its thumbnail
// covers (three quarters of it at least) is made from the thumbnail, a larger one from the
// picture; at its own size it becomes a JPEG of the picture as shown.
TEST(PictureScaling, HeicPicturesGiveTheirThumbnailWhereItCovers) {
  const std::vector<std::uint8_t> heic = EncodeHeic(160, 240, QuarterColoursRgb(160, 240), THeicOptions{96, true});
  struct {
    int wanted;
    int decoded_width, decoded_height;
  } const cases[] = {{50, 64, 96}, {64, 64, 96}, {85, 64, 96}, {86, 160, 240}, {0, 160, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto source = StreamOf(heic);
    TGPImage image;
    LoadGPImageFromStream(source, image, c.wanted, c.wanted);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), c.decoded_width);
    EXPECT_EQ(image->Height(), c.decoded_height);
  }
  auto source = StreamOf(heic);
  TMemoryStream target;
  ASSERT_TRUE(ResizeImageToJpeg(source, 0, 0, target));
  TJPEGImage jpeg;
  jpeg.LoadFromBytes({target.Memory(), static_cast<std::size_t>(target.GetSize())});
  ASSERT_EQ(jpeg.Width(), 160);
  ASSERT_EQ(jpeg.Height(), 240);
  // Upright as shown: red at the top left, white at the bottom right.
  TBitmap* shown = jpeg.Bitmap();
  EXPECT_EQ(shown->ScanLine(40)[30] & 0xC0C0C0u, 0xC00000u);
  EXPECT_EQ(shown->ScanLine(200)[130] & 0xC0C0C0u, 0xC0C0C0u);
  // A thumbnail-sized JPEG of it.
  auto again = StreamOf(heic);
  ASSERT_TRUE(ResizeImageToJpeg(again, 40, 40, target));
  int w = 0, h = 0;
  ASSERT_TRUE(ReadJpegSize({target.Memory(), static_cast<std::size_t>(target.GetSize())}, w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 40);
}
