// HEIC pictures through libheif: shown as the file says (turned back where it was stored
// turned), the file's own thumbnail given where it covers the size asked for, the bytes written
// back as read, and files that are not pictures, cut, or declare a picture too large refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/heif_image.h"
#include "tools/picturegen/heic_writer.h"

namespace {

bool Near(std::uint32_t pixel, std::uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > 40) return false;
  }
  return true;
}

// The colours at the middles of the picture's four quarters match the writer's.
void ExpectQuarters(TBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  const int xs[2] = {w / 4, w * 3 / 4};
  const int ys[2] = {h / 4, h * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    const std::uint32_t pixel = bitmap.ScanLine(ys[q / 2])[xs[q % 2]];
    EXPECT_TRUE(Near(pixel, kQuarterColours[q])) << "quarter " << q << ": " << std::hex << pixel;
  }
}

std::vector<std::uint8_t> Quarters(int width, int height, THeicOptions options = {}) {
  return EncodeHeic(width, height, QuarterColoursRgb(width, height), options);
}

// Every 'ispe' box (the declared size of a picture item) of the file says width x height.
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> file, std::uint32_t width, std::uint32_t height) {
  int patched = 0;
  for (std::size_t at = 0; at + 16 <= file.size(); ++at) {
    if (std::memcmp(&file[at], "ispe", 4) != 0) continue;
    for (int i = 0; i < 4; ++i) {
      file[at + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
      file[at + 12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    ++patched;
  }
  EXPECT_GT(patched, 0);
  return file;
}

// The canvas of the file's tiled picture (the writer puts each picture on one, in the file's
// 'idat' box: version, flags, rows and columns less one, then width and height in 16 bits) says
// width x height, whatever the picture's declared size says.
std::vector<std::uint8_t> WithCanvas(std::vector<std::uint8_t> file, std::uint16_t width, std::uint16_t height) {
  for (std::size_t at = 4; at + 16 <= file.size(); ++at) {
    if (std::memcmp(&file[at], "idat", 4) != 0) continue;
    EXPECT_EQ(file[at + 5], 0) << "a canvas of 16-bit sides";
    file[at + 8] = static_cast<std::uint8_t>(width >> 8);
    file[at + 9] = static_cast<std::uint8_t>(width);
    file[at + 10] = static_cast<std::uint8_t>(height >> 8);
    file[at + 11] = static_cast<std::uint8_t>(height);
    return file;
  }
  ADD_FAILURE() << "no tiled picture in the file";
  return file;
}

}  // namespace

TEST(Heif, PicturesAreShownAsTheFileSaysTurnedBackWhereStoredTurned) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "stored turned" : "stored upright");
    THEIFImage heif;
    heif.LoadFromBytes(Quarters(64, 96, THeicOptions{0, turned}));
    EXPECT_EQ(heif.Width(), 64);
    EXPECT_EQ(heif.Height(), 96);
    EXPECT_FALSE(heif.GivesThumbnail());
    int width = 0, height = 0;
    ASSERT_TRUE(ReadHeifSize(Quarters(64, 96, THeicOptions{0, turned}), width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 96);
    TBitmap* bitmap = heif.Bitmap();
    ASSERT_EQ(bitmap->Width(), 64);
    ASSERT_EQ(bitmap->Height(), 96);
    ExpectQuarters(*bitmap);
  }
}

TEST(Heif, TheFilesThumbnailIsGivenWhereItCoversThreeQuartersOfTheSizeAskedFor) {
  THEIFImage heif;
  heif.LoadFromBytes(Quarters(160, 120, THeicOptions{64, true}));
  EXPECT_EQ(heif.FullWidth(), 160);
  EXPECT_EQ(heif.FullHeight(), 120);
  struct {
    int wanted_width, wanted_height;
    bool thumbnail;
  } const cases[] = {
      {48, 48, true},    // the 64 x 48 thumbnail covers it
      {64, 48, true},    // exactly
      {85, 64, true},    // three quarters of it: enlarged a little
      {86, 64, false},   // less than three quarters across: the picture itself
      {85, 65, false},   // less than three quarters down
      {100, 100, false},
      {0, 0, false},     // the whole picture asked for again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted_width) + " x " + std::to_string(c.wanted_height));
    heif.SetSizeWanted(c.wanted_width, c.wanted_height);
    EXPECT_EQ(heif.GivesThumbnail(), c.thumbnail);
    EXPECT_EQ(heif.Width(), c.thumbnail ? 64 : 160);
    EXPECT_EQ(heif.Height(), c.thumbnail ? 48 : 120);
    TBitmap* bitmap = heif.Bitmap();
    EXPECT_EQ(bitmap->Width(), heif.Width());
    ExpectQuarters(*bitmap);
  }
}

TEST(Heif, FoundByContentAndByExtensionAndSavedAsRead) {
  const ScopedTempFolder folder;
  const std::vector<std::uint8_t> file = Quarters(32, 24);
  const std::string path = JoinPath(folder.Path(), "IMG_0011.HEIC");
  WriteFileAtomic(path, std::string(file.begin(), file.end()));
  TPicture by_name;
  by_name.LoadFromFile(path);
  EXPECT_NE(dynamic_cast<THEIFImage*>(by_name.Graphic()), nullptr);
  TMemoryStream stream;
  stream.LoadFromFile(path);
  TPicture by_content;
  by_content.LoadFromStream(stream);
  ASSERT_NE(dynamic_cast<THEIFImage*>(by_content.Graphic()), nullptr);
  EXPECT_EQ(by_content.Width(), 32);
  TMemoryStream saved;
  by_content.SaveToStream(saved);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.Bytes().begin(), saved.Bytes().end()), file);
  // A copy decodes on its own; drawn into a bitmap it shows the picture.
  TPicture copy;
  copy.Assign(&by_content);
  TBitmap drawn;
  drawn.SetPixelFormat(pf24bit);
  drawn.SetSize(32, 24);
  drawn.Canvas()->Draw(0, 0, copy.Graphic());
  ExpectQuarters(drawn);
}

TEST(Heif, WhatIsNoPictureCutOrTooLargeIsRefused) {
  const std::vector<std::uint8_t> good = Quarters(64, 48);
  const std::string text = "these are no pixels at all, just words";
  std::vector<std::uint8_t> avif = good;
  std::memcpy(&avif[8], "avif", 4);
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
  std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 40);
  struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } const cases[] = {
      {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"another brand", avif},
      {"only the first box", header_only},
      {"cut", cut},
      {"a side above the limit", WithDeclaredSize(good, kMaxHeifSide + 1, 48)},
      {"more pixels than the limit", WithDeclaredSize(good, 12000, 12000)},
      {"a size other than its pixels", WithDeclaredSize(good, 640, 480)},
      // A tiled picture's canvas is what is allocated: one larger than the limit is refused
      // before, one larger than the picture it declares is never given out.
      {"a canvas of a side above the limit", WithCanvas(good, kMaxHeifSide + 1, 48)},
      {"a canvas larger than the picture", WithCanvas(good, 2000, 1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsHeifSignature(c.bytes.data(), c.bytes.size()), std::string(c.what) != "text" &&
                                                                   std::string(c.what) != "another brand");
    int width = 0, height = 0;
    if (ReadHeifSize(c.bytes, width, height)) {
      EXPECT_TRUE(PictureSizeAllowed(width, height)) << width << " x " << height;
    }
    // Refused when read, or at the latest when decoded; never a picture of made-up pixels.
    THEIFImage heif;
    EXPECT_THROW(
        {
          heif.LoadFromBytes(c.bytes);
          heif.DIBNeeded();
        },
        EInvalidGraphic);
    TBitmap out;
    EXPECT_THROW(DecodeHeif(c.bytes, 0, out), EInvalidGraphic);
  }
}

// A picture given reduced is the mean of the blocks it stands for, the last row and column of
// blocks cut at the picture's edges.
TEST(Heif, APictureIsGivenReducedToAHalfAQuarterOrAnEighth) {
  const std::vector<std::uint8_t> file = Quarters(162, 122);
  for (const int reduction : {1, 2, 4, 8}) {
    SCOPED_TRACE(reduction);
    TBitmap out;
    DecodeHeif(file, 0, out, kMaxHeifSide, reduction);
    EXPECT_EQ(out.Width(), (162 + reduction - 1) / reduction);
    EXPECT_EQ(out.Height(), (122 + reduction - 1) / reduction);
    ExpectQuarters(out);
    // The last column's blocks hold two pixels of the white quarter whatever the reduction.
    EXPECT_TRUE(Near(out.ScanLine(out.Height() - 1)[out.Width() - 1], 0xFFFFFF));
  }
  TBitmap out;
  EXPECT_THROW(DecodeHeif(file, 0, out, kMaxHeifSide, 3), EInvalidGraphic);
}
