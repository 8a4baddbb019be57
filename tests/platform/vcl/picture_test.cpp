// Pictures: bitmaps (pixel formats, alpha, BMP files), JPEG through libjpeg-turbo, GIF through
// giflib, TPicture's formats; headers larger than the limit are refused before decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/base/temp_folder.h"
#include "platform/gfx/blit.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/gif_image.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/jpeg_image.h"
#include "tools/picturegen/sample_pictures.h"

namespace {

// A bitmap with a red left half and a blue right half.
std::unique_ptr<TBitmap> HalfAndHalf(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x) row[x] = x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  }
  return bitmap;
}

bool Near(std::uint32_t pixel, std::uint32_t expected, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

std::vector<std::uint8_t> Bytes(TMemoryStream& m) { return {m.Bytes().begin(), m.Bytes().end()}; }

}  // namespace

TEST(Bitmap, PixelFormatsAlphaAndScanLines) {
  TBitmap bitmap(4, 2);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0xFF000000u);  // a new opaque bitmap is black
  bitmap.SetPixelFormat(pf32bit);
  bitmap.ScanLine(1)[3] = 0x80402010u;
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(1)) - reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(0)),
            bitmap.Stride());
  bitmap.SetAlphaFormat(afPremultiplied);
  EXPECT_EQ(bitmap.ScanLine(1)[3], 0x80201008u);
  bitmap.SetAlphaFormat(afDefined);
  EXPECT_EQ(bitmap.ScanLine(1)[3], 0x80402010u);
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_EQ(bitmap.ScanLine(1)[3] >> 24, 0xFFu);
  EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(bitmap.SetSize(-1, 3), EInvalidGraphic);
  bitmap.SetSize(2, 2);  // keeps what the sizes share
  EXPECT_EQ(bitmap.ScanLine(1)[1], 0xFF000000u);
}

TEST(Bitmap, DrawingBlendsCopiesOrLeavesOutTheTransparentColour) {
  TBitmap target(3, 1);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect({0, 0, 3, 1});
  TBitmap half(1, 1);
  half.SetPixelFormat(pf32bit);
  half.ScanLine(0)[0] = 0x80000080u;  // premultiplied blue at half alpha
  half.SetAlphaFormat(afDefined);
  target.Canvas()->Draw(0, 0, &half);
  EXPECT_TRUE(Near(target.ScanLine(0)[0], 0xFF7F7FFFu, 1));
  TBitmap keyed(1, 1);
  keyed.ScanLine(0)[0] = 0xFFFF0000u;
  keyed.SetTransparent(true);  // the bottom-left pixel's colour is left out
  target.Canvas()->Draw(1, 0, &keyed);
  EXPECT_EQ(target.ScanLine(0)[1], 0xFFFFFFFFu);
  keyed.SetTransparent(false);
  target.Canvas()->Draw(2, 0, &keyed);
  EXPECT_EQ(target.ScanLine(0)[2], 0xFFFF0000u);
}

// A bitmap of a scaled screen: logical size, all of its pixels addressed and drawn on, landing
// pixel for pixel on a target of its scale; image lists keep its pixels, grey ones too.
TEST(Bitmap, AScaledBitmapHoldsAndShowsAllOfItsPixels) {
  const auto fine = [](int x, int y) { return (x + y) % 2 == 0 ? 0xFFC80000u : 0xFF0000C8u; };
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetScale(2);
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.PixelWidth(), 6);
  EXPECT_EQ(bitmap.PixelHeight(), 4);
  EXPECT_EQ(bitmap.Stride(), 24);
  EXPECT_NO_THROW(bitmap.ScanLine(3));
  EXPECT_THROW(bitmap.ScanLine(4), EInvalidGraphic);
  // The canvas draws in logical pixels on all of the bitmap's.
  bitmap.Canvas()->Brush()->SetColor(clWhite);
  bitmap.Canvas()->FillRect({1, 1, 2, 2});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool filled = x >= 2 && x < 4 && y >= 2;
      EXPECT_EQ(bitmap.ScanLine(y)[x], filled ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) bitmap.ScanLine(y)[x] = fine(x, y);
  }
  bitmap.SetSize(3, 3);  // keeps its pixels
  EXPECT_EQ(bitmap.ScanLine(3)[5], fine(5, 3));
  // A copy keeps the scale; on a target of the same scale it lands pixel for pixel.
  TBitmap copy;
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Scale(), 2);
  EXPECT_EQ(copy.ScanLine(1)[4], fine(4, 1));
  TBitmap target;
  target.SetScale(2);
  target.SetSize(4, 3);
  target.Canvas()->Draw(1, 0, &bitmap);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) ASSERT_EQ(target.ScanLine(y)[x + 2], fine(x, y)) << x << "," << y;
  }
  // On a target of scale 1 it takes its logical size.
  TBitmap plain;
  plain.SetPixelFormat(pf32bit);
  plain.SetSize(5, 3);
  plain.Canvas()->Draw(1, 0, &bitmap);
  EXPECT_EQ(plain.ScanLine(0)[0], 0u);
  EXPECT_NE(plain.ScanLine(0)[3], 0u);
  EXPECT_EQ(plain.ScanLine(0)[4], 0u);
  // A new scale clears the pixels and keeps the logical size.
  copy.SetScale(1);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.PixelWidth(), 3);
  EXPECT_EQ(copy.ScanLine(0)[0], 0u);

  // Image lists: a strip of two scaled icons, each kept with all of its pixels.
  TCustomImageList list(nullptr);
  list.SetSize(2, 2);
  TBitmap strip;
  strip.SetPixelFormat(pf32bit);
  strip.SetAlphaFormat(afDefined);
  strip.SetScale(2);
  strip.SetSize(4, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) strip.ScanLine(y)[x] = fine(x, y);
  }
  ASSERT_EQ(list.Add(&strip, nullptr), 0);
  ASSERT_EQ(list.Count(), 2);
  TBitmap icon;
  list.GetBitmap(1, &icon);
  EXPECT_EQ(icon.Scale(), 2);
  EXPECT_EQ(icon.Width(), 2);
  EXPECT_EQ(icon.ScanLine(3)[3], fine(7, 3));
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    TBitmap shown;
    shown.SetPixelFormat(pf32bit);
    shown.SetScale(2);
    shown.SetSize(2, 2);
    list.Draw(shown.Canvas(), 0, 0, 1, enabled);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const std::uint32_t p = fine(x + 4, y);
        const std::uint32_t grey = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 151 + (p & 0xFF) * 28) >> 8;
        const std::uint32_t expected = enabled ? p : 0xFF000000u | grey << 16 | grey << 8 | grey;
        ASSERT_EQ(shown.ScanLine(y)[x], expected) << x << "," << y;
      }
    }
  }
}

TEST(Bitmap, BmpFilesRoundTripAndBadOnesAreRefused) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    std::unique_ptr<TBitmap> source = HalfAndHalf(5, 3);
    source->SetPixelFormat(format);
    source->ScanLine(0)[0] = format == pf32bit ? 0x80112233u : 0xFF112233u;
    TMemoryStream stream;
    source->SaveToStream(stream);
    stream.SetPosition(0);
    TBitmap loaded;
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.Width(), 5);
    ASSERT_EQ(loaded.Height(), 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.ScanLine(y)[x], source->ScanLine(y)[x]) << x << "," << y;
    }
    // Cut short: refused.
    std::vector<std::uint8_t> bytes = Bytes(stream);
    bytes.resize(bytes.size() - 4);
    TBitmap broken;
    EXPECT_THROW(ReadBmpImage(bytes, broken), EInvalidGraphic);
  }
  std::vector<std::uint8_t> header(60, 0);
  header[0] = 'B';
  header[1] = 'M';
  header[14] = 40;
  header[18] = 0x60;  // 60000 x 60000
  header[19] = 0xEA;
  header[22] = 0x60;
  header[23] = 0xEA;
  header[28] = 24;
  TBitmap huge;
  EXPECT_THROW(ReadBmpImage(header, huge), EInvalidGraphic);
}

TEST(Jpeg, PicturesRoundTripThroughTheEncoderAndDecoder) {
  std::unique_ptr<TBitmap> source = HalfAndHalf(16, 8);
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(100);
  jpeg.Assign(source.get());
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  ASSERT_GT(stream.GetSize(), 100);
  stream.SetPosition(0);
  TJPEGImage loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Width(), 16);
  EXPECT_EQ(loaded.Height(), 8);
  TBitmap* pixels = loaded.Bitmap();
  EXPECT_TRUE(Near(pixels->ScanLine(4)[2], 0xFFFF0000u, 12));
  EXPECT_TRUE(Near(pixels->ScanLine(4)[13], 0xFF0000FFu, 12));
  // Saving a picture that was read writes its bytes as they were.
  TMemoryStream again;
  loaded.SaveToStream(again);
  EXPECT_EQ(Bytes(again), Bytes(stream));
  // Half size decodes half the pixels.
  loaded.SetScale(jsHalf);
  EXPECT_EQ(loaded.Width(), 8);
  EXPECT_EQ(loaded.Bitmap()->Height(), 4);
  // Drawn through a canvas like any picture.
  TBitmap target(16, 8);
  target.Canvas()->StretchDraw({0, 0, 16, 8}, &loaded);
  EXPECT_TRUE(Near(target.ScanLine(2)[14], 0xFF0000FFu, 16));
}

TEST(Jpeg, OversizeHeadersAndGarbageAreRefused) {
  std::unique_ptr<TBitmap> source = HalfAndHalf(8, 8);
  const std::vector<std::uint8_t> good = EncodeJpeg(*source, 90);
  std::vector<std::uint8_t> huge = good;
  bool patched = false;
  for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      huge[i + 5] = 0xEA;  // height 60000
      huge[i + 6] = 0x60;
      huge[i + 7] = 0xEA;  // width 60000
      huge[i + 8] = 0x60;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  TJPEGImage jpeg;
  try {
    jpeg.LoadFromBytes(huge);
    FAIL() << "accepted";
  } catch (const EJPEG& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(jpeg.Empty());
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_THROW(jpeg.LoadFromBytes(text), EJPEG);
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
  EXPECT_THROW(jpeg.LoadFromBytes(cut), EJPEG);
}

TEST(Gif, TheFirstFrameWithItsTransparentColour) {
  for (bool interlaced : {false, true}) {
    TGIFImage gif;
    gif.LoadFromBytes(MakeSampleGif(interlaced));
    ASSERT_EQ(gif.Width(), 6);
    ASSERT_EQ(gif.Height(), 5);
    EXPECT_TRUE(gif.Transparent());
    TBitmap* b = gif.Bitmap();
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    EXPECT_EQ(b->ScanLine(0)[0], 0u);          // outside the frame
    EXPECT_EQ(b->ScanLine(1)[1], 0xFFFF0000u);  // row 0 of the frame: red, green, blue, transparent
    EXPECT_EQ(b->ScanLine(1)[2], 0xFF00FF00u);
    EXPECT_EQ(b->ScanLine(1)[3], 0xFF0000FFu);
    EXPECT_EQ(b->ScanLine(1)[4], 0u);
    EXPECT_EQ(b->ScanLine(2)[2], 0xFF00FF00u);
    EXPECT_EQ(b->ScanLine(3)[1], 0xFF0000FFu) << interlaced;
    EXPECT_EQ(b->ScanLine(3)[2], 0u) << interlaced;
  }
}

TEST(Gif, OversizeAndBrokenFilesAreRefused) {
  std::vector<std::uint8_t> huge = MakeSampleGif(false, 60000, 60000);
  TGIFImage gif;
  EXPECT_THROW(gif.LoadFromBytes(huge), EInvalidGraphic);
  std::vector<std::uint8_t> cut = MakeSampleGif(false);
  cut.resize(cut.size() / 2);
  EXPECT_THROW(gif.LoadFromBytes(cut), EInvalidGraphic);
  EXPECT_TRUE(gif.Empty());
}

TEST(Picture, FormatsByExtensionAndByContent) {
  ScopedTempFolder folder;
  std::unique_ptr<TBitmap> source = HalfAndHalf(8, 4);
  TJPEGImage jpeg;
  jpeg.Assign(source.get());
  jpeg.SaveToFile(JoinPath(folder.Path(), "photo.JPG"));
  WriteFileAtomic(JoinPath(folder.Path(), "anim.gif"),
                  [] {
                    const std::vector<std::uint8_t> g = MakeSampleGif(false);
                    return std::string(g.begin(), g.end());
                  }());
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&](TObject*) { ++changes; };
  picture.LoadFromFile(JoinPath(folder.Path(), "photo.JPG"));
  EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 8);
  TMemoryStream stream;
  stream.LoadFromFile(JoinPath(folder.Path(), "anim.gif"));
  picture.LoadFromStream(stream);
  EXPECT_NE(dynamic_cast<TGIFImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(picture.LoadFromFile(JoinPath(folder.Path(), "notes.xyz")), EInvalidGraphic);
  // A copy is a graphic of its own.
  TPicture copy;
  copy.Assign(&picture);
  EXPECT_NE(copy.Graphic(), picture.Graphic());
  EXPECT_EQ(copy.Width(), 6);
  // Bitmap gives a bitmap, replacing another graphic.
  TBitmap* bitmap = copy.Bitmap();
  EXPECT_EQ(copy.Graphic(), bitmap);
  EXPECT_TRUE(bitmap->Empty());
  // A format can be registered and unregistered by class.
  struct TMine : TBitmap {};
  TPicture::RegisterFileFormat<TMine>("mine", "Mine", [](const std::uint8_t* d, std::size_t n) {
    return n >= 2 && d[0] == 'M' && d[1] == 'N';
  });
  EXPECT_EQ(TPicture::FileFormats().back().extension, "mine");
  TPicture::UnregisterGraphicClass(typeid(TMine));
  EXPECT_NE(TPicture::FileFormats().back().extension, "mine");
}
