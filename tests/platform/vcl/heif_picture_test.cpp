// HEIC pictures through libheif: shown as the file says (turned back where it was stored
// turned), the file's own thumbnail given where it covers the size asked for, the bytes written
// back as read, and files that are not pictures, cut, or declare a picture too large refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/heif_image.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"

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
  const THevcPicture tile = CodeHevcPicture(64, 64, QuarterColoursRgb(64, 64));
  struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } const cases[] = {
      {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
      {"another brand", avif},
      {"only the first box", header_only},
      {"cut", cut},
      {"a side above the limit", MakeDeclaredHeic(kMaxHeifSide + 1, 48, tile)},
      {"more pixels than the limit", MakeDeclaredHeic(12000, 12000, tile)},
      {"a size other than its pixels", MakeDeclaredHeic(640, 480, tile)},
      // A tiled picture's canvas is what is allocated: one larger than the limit is refused
      // before, one larger than the picture it declares is never given out.
      {"a canvas of a side above the limit", MakeOneTileGridHeic(kMaxHeifSide + 1, 48, 64, 48, tile)},
      {"a canvas larger than the picture", MakeOneTileGridHeic(2000, 1500, 64, 48, tile)},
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

// An iPhone's photo of iOS 18: its primary picture a grid of tiles (the grid cropping the tiles
// at its right and bottom edges), an HDR gain map joined to it by a 'tmap' item, a depth map, a
// thumbnail and an Exif block. Shown whole, reduced, and by its thumbnail.
TEST(Heif, AnIos18PhotoShowsItsTiledPictureAndItsOwnThumbnail) {
  const TBytes file = MakeIos18Heic(200, 150, 64);
  THEIFImage heif;
  heif.LoadFromBytes(file);
  EXPECT_EQ(heif.FullWidth(), 200);
  EXPECT_EQ(heif.FullHeight(), 150);
  ExpectQuarters(*heif.Bitmap());
  EXPECT_EQ(heif.Bitmap()->Width(), 200);
  heif.SetSizeWanted(48, 36);
  ASSERT_TRUE(heif.GivesThumbnail());
  EXPECT_EQ(heif.Width(), 64);
  EXPECT_EQ(heif.Height(), 48);
  ExpectQuarters(*heif.Bitmap());
  for (const int reduction : {2, 4}) {
    TBitmap out;
    THeifDecodeLimits limits;
    limits.MaxMemoryBytes = std::uint64_t{64} << 20;
    DecodeHeif(file, 0, out, limits, reduction);
    EXPECT_EQ(out.Width(), (200 + reduction - 1) / reduction);
    ExpectQuarters(out);
  }
}

// A decode no longer wanted stops between the tiles of the picture.
TEST(Heif, ADecodeNoLongerWantedStopsBetweenItsTiles) {
  const TBytes file = MakeIos18Heic(256, 192, 0);
  int asked = 0;
  THeifDecodeLimits limits;
  limits.Cancelled = [&asked] { return ++asked > 2; };
  TBitmap out;
  EXPECT_THROW(DecodeHeif(file, 0, out, limits), EHEIFCancelled);
  EXPECT_GT(asked, 2);
  limits.Cancelled = [] { return false; };
  DecodeHeif(file, 0, out, limits);
  ExpectQuarters(out);
}

// The hostile shapes: what the decode would really allocate (each item's coded size, a grid's
// canvas and every tile of it) is told before a pixel is decoded and held to the budget; a
// picture coded larger than it declares is refused before its pixels are allocated; a thumbnail
// that lies is passed over for the picture itself.
TEST(Heif, HostileFilesAreRefusedBeforeTheirPixelsAreAllocated) {
  struct TExpected {
    bool shown;
    const char* why;  // a part of the refusal's words
  };
  const std::map<std::string, TExpected> expected = {
      {"declares_65535_square", {false, "Security limit"}},
      {"one_tile_named_10000_times", {false, ""}},
      {"noise_grid_40_by_40", {false, ""}},
      {"grid_of_64_on_canvas_of_8192", {false, "past the memory"}},
      {"dimg_cycle", {false, ""}},
      {"thumbnail_cycle", {false, ""}},
      {"thumbnail_declares_160x120_holds_8192", {true, ""}},
      {"picture_declares_160x120_holds_8192", {false, "not what the file declares"}},
      {"box_past_the_file", {false, ""}},
      {"box_of_4_GB", {false, ""}},
      {"box_of_2_to_the_62", {false, ""}},
      {"iloc_past_the_file", {false, ""}},
      {"meta_nested_100000_deep", {false, ""}},
      {"cut_mdat", {false, ""}},
      {"lying_exif", {true, ""}},
  };
  const std::vector<THostileHeic> files = MakeHostileHeics();
  ASSERT_EQ(files.size(), expected.size());
  for (const THostileHeic& file : files) {
    SCOPED_TRACE(file.Name);
    const TExpected& e = expected.at(file.Name);
    THeifDecodeLimits limits;
    limits.MaxMemoryBytes = std::uint64_t{256} << 20;
    TBitmap out;
    std::string why;
    try {
      const THeifStructure structure = ReadHeifStructure(file.Bytes);
      // A thumbnail coded larger than it declares is none.
      for (const THeifThumbnail& t : structure.Thumbnails) EXPECT_LE(t.Width, structure.Width);
      if (file.Name == "thumbnail_declares_160x120_holds_8192") {
        EXPECT_TRUE(structure.Thumbnails.empty());
      }
      DecodeHeif(file.Bytes, 0, out, limits);
    } catch (const EHEIF& error) {
      why = error.what();
    }
    EXPECT_EQ(why.empty(), e.shown) << why;
    EXPECT_NE(why.find(e.why), std::string::npos) << why;
    if (e.shown) {
      EXPECT_EQ(out.Width(), 320);
    }
  }
}
