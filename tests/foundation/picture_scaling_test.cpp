// Picture loading, cutting and scaling, JPEG output.
#include <gtest/gtest.h>

#include "controls/png_image.h"
#include "foundation/picture_scaling.h"
#include "platform/vcl/jpeg_image.h"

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
