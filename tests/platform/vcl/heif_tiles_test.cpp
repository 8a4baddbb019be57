// Tiled HEIF pictures decoded tile by tile into the picture made smaller, beside libheif's own
// decode of the whole picture (put together on its canvas, turned, mirrored and cropped), and
// beside the canvas decoded with none of the file's steps, the steps then applied by the
// generator's reference.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/thread.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/heif_image.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"

namespace {

// Smooth ramps across and down, with a bright corner at the top left: a tile put in the wrong
// place, turned or mirrored the wrong way, shows.
std::vector<std::uint8_t> Ramps(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
      p[2] = x < width / 4 && y < height / 4 ? 255 : 40;
    }
  return rgb;
}

// libheif's decode of the whole picture as shown, made `reduction` times smaller, each pixel the
// mean of its block (cut at the right and bottom edges).
struct TReference {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
};

TReference WholeDecode(const TBytes& file, int reduction) {
  struct TContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
  };
  struct THandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  };
  struct TImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
  };
  const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
  EXPECT_EQ(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code,
            heif_error_Ok);
  heif_image_handle* raw_handle = nullptr;
  EXPECT_EQ(heif_context_get_primary_image_handle(context.get(), &raw_handle).code, heif_error_Ok);
  const std::unique_ptr<heif_image_handle, THandleFree> handle(raw_handle);
  heif_image* raw_image = nullptr;
  EXPECT_EQ(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
            heif_error_Ok);
  const std::unique_ptr<heif_image, TImageFree> image(raw_image);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  TReference out;
  out.Width = (width + reduction - 1) / reduction;
  out.Height = (height + reduction - 1) / reduction;
  for (int oy = 0; oy < out.Height; ++oy)
    for (int ox = 0; ox < out.Width; ++ox) {
      std::uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (int y = oy * reduction; y < std::min(height, (oy + 1) * reduction); ++y)
        for (int x = ox * reduction; x < std::min(width, (ox + 1) * reduction); ++x, ++count)
          for (int c = 0; c < 3; ++c) sum[c] += plane[static_cast<std::size_t>(y) * stride + x * 3 + c];
      out.Pixels.push_back(0xFF000000u | (sum[0] / count) << 16 | (sum[1] / count) << 8 | sum[2] / count);
    }
  return out;
}

// The picture's canvas as coded, decoded whole by libheif with none of the file's steps applied
// (RGB rows, shape.Width x shape.Height), then made what the file's steps make of it by the
// generator's own reference steps (ApplyGridSteps), made `reduction` times smaller.
TReference StepsOnUntransformedDecode(const TBytes& file, const TGridHeicShape& shape, int reduction) {
  struct TContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
  };
  struct THandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  };
  struct TImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
  };
  struct TOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
  };
  const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
  EXPECT_EQ(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code,
            heif_error_Ok);
  heif_image_handle* raw_handle = nullptr;
  EXPECT_EQ(heif_context_get_primary_image_handle(context.get(), &raw_handle).code, heif_error_Ok);
  const std::unique_ptr<heif_image_handle, THandleFree> handle(raw_handle);
  const std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
  options->ignore_transformations = 1;
  heif_image* raw_image = nullptr;
  EXPECT_EQ(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()).code,
            heif_error_Ok);
  const std::unique_ptr<heif_image, TImageFree> image(raw_image);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  EXPECT_EQ(heif_image_get_width(image.get(), heif_channel_interleaved), shape.Width);
  EXPECT_EQ(heif_image_get_height(image.get(), heif_channel_interleaved), shape.Height);
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(shape.Width) * shape.Height * 3);
  for (int y = 0; y < shape.Height; ++y)
    std::copy_n(plane + static_cast<std::size_t>(y) * stride, shape.Width * 3, &canvas[static_cast<std::size_t>(y) * shape.Width * 3]);
  int width = 0, height = 0;
  const std::vector<std::uint8_t> shown = ApplyGridSteps(shape, canvas, width, height);
  TReference out;
  out.Width = (width + reduction - 1) / reduction;
  out.Height = (height + reduction - 1) / reduction;
  for (int oy = 0; oy < out.Height; ++oy)
    for (int ox = 0; ox < out.Width; ++ox) {
      std::uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (int y = oy * reduction; y < std::min(height, (oy + 1) * reduction); ++y)
        for (int x = ox * reduction; x < std::min(width, (ox + 1) * reduction); ++x, ++count)
          for (int c = 0; c < 3; ++c) sum[c] += shown[(static_cast<std::size_t>(y) * width + x) * 3 + c];
      out.Pixels.push_back(0xFF000000u | (sum[0] / count) << 16 | (sum[1] / count) << 8 | sum[2] / count);
    }
  return out;
}

// The largest difference of a channel between the decode and the reference.
int LargestDifference(TBitmap& decoded, const TReference& reference) {
  int largest = 0;
  for (int y = 0; y < reference.Height; ++y)
    for (int x = 0; x < reference.Width; ++x) {
      const std::uint32_t a = decoded.ScanLine(y)[x];
      const std::uint32_t b = reference.Pixels[static_cast<std::size_t>(y) * reference.Width + x];
      for (const int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
  return largest;
}

// Spends `time` of the calling thread's processor time (a decode's time is counted in it).
void SpendProcessorTime(std::chrono::milliseconds time) {
  const std::chrono::nanoseconds until = ThreadProcessorTime() + time;
  while (ThreadProcessorTime() < until) {
  }
}

}  // namespace

// Grids as phones and editors write them: cropped by the grid at their right and bottom edges,
// turned, mirrored, cropped by a 'clap' (off the tiles' edges and the blocks of a reduction; at
// even offsets, as libheif cuts the half-size chroma of a whole decode a pixel off at odd ones),
// with an alpha grid. At every reduction, each pixel is libheif's whole decode's within a few
// levels (its colours are converted from YCbCr tile by tile, not on the whole canvas: the chroma
// at a tile's edge is filled in from that tile alone).
TEST(HeifTiles, ATiledPictureDecodedTileByTileIsTheWholeDecodeMadeSmaller) {
  struct TCase {
    const char* Name;
    TGridHeicShape Shape;
    bool ByTiles;  // else decoded whole
  };
  const TCase cases[] = {
      {"cropped by the grid", {200, 136, 64, 0, 0, -1, false}, true},
      {"turned a quarter", {200, 136, 64, 0, 1, -1, false}, true},
      {"turned a half", {200, 136, 64, 0, 2, -1, false}, true},
      {"turned three quarters, mirrored top to bottom", {200, 136, 64, 0, 3, 0, false}, true},
      {"mirrored left to right", {200, 136, 64, 0, 0, 1, false}, true},
      {"cut, with alpha", {200, 136, 64, 2, 0, -1, true}, true},
      {"with alpha, turned three quarters", {130, 70, 64, 0, 3, -1, true}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes file = MakeGridHeic(c.Shape, Ramps(c.Shape.Width, c.Shape.Height));
    for (const int reduction : {1, 2, 4, 8}) {
      SCOPED_TRACE(reduction);
      const TReference reference = WholeDecode(file, reduction);
      TBitmap out;
      THeifDecodeLimits limits;
      DecodeHeif(file, 0, out, limits, reduction);
      ASSERT_EQ(out.Width(), reference.Width);
      ASSERT_EQ(out.Height(), reference.Height);
      EXPECT_LE(LargestDifference(out, reference), 12);
    }
    // Made an eighth: tile by tile it takes a tile (and its alpha's) and the small picture, some
    // 35 to 65 kB; whole, the canvas's planes and RGB besides, 108 kB and more.
    THeifDecodeLimits tight;
    tight.MaxMemoryBytes = 80 << 10;
    TBitmap out;
    if (c.ByTiles) {
      DecodeHeif(file, 0, out, tight, 8);
      EXPECT_LE(LargestDifference(out, WholeDecode(file, 8)), 12);
    } else {
      EXPECT_THROW(DecodeHeif(file, 0, out, tight, 8), EHEIF);
    }
  }
}

// Grids both cut and turned or mirrored go tile by tile too, each tile placed by the file's steps
// in the file's order (each step on the picture as the steps before it left it; a phone writes
// the cut, then the turn, then the mirror, a crafted file any order): at every reduction each
// pixel is within a few levels of the canvas decoded with none of the steps and then cut, turned
// and mirrored by the generator's reference, at odd offsets too; and a budget far below the
// canvas lets each through (a whole decode would be refused). A picture of one coded picture,
// decoded whole, is placed by the same steps (libheif 1.19 would turn it before it cuts it).
TEST(HeifTiles, ACutAndTurnedGridIsPlacedTileByTileByTheFilesStepsInTheirOrder) {
  const struct {
    const char* Name;
    TGridHeicShape Shape;
  } cases[] = {
      {"cut, turned a quarter", {200, 136, 64, 6, 1, -1, false}},
      {"cut at odd offsets, turned a half", {200, 136, 64, 5, 2, -1, false}},
      {"cut, turned three quarters, mirrored left to right", {200, 136, 64, 6, 3, 1, false}},
      {"cut at odd offsets, mirrored top to bottom", {200, 136, 64, 7, 0, 0, false}},
      {"cut, turned a quarter, mirrored top to bottom", {200, 136, 64, 6, 1, 0, false}},
      {"cut to a strip within a row of tiles, turned three quarters", {200, 136, 64, 40, 3, -1, false}},
      {"turned a quarter, then cut, then mirrored", {200, 136, 64, 6, 1, 1, false, "rcm"}},
      {"mirrored, cut at odd offsets, then turned", {200, 136, 64, 9, 3, 0, false, "mcr"}},
      {"turned a half, mirrored, then cut", {130, 70, 64, 3, 2, 1, false, "rmc"}},
      {"with alpha, cut and turned a quarter", {200, 136, 64, 4, 1, -1, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes file = MakeGridHeic(c.Shape, Ramps(c.Shape.Width, c.Shape.Height));
    for (const int reduction : {1, 2, 4, 8}) {
      SCOPED_TRACE(reduction);
      const TReference reference = StepsOnUntransformedDecode(file, c.Shape, reduction);
      TBitmap out;
      DecodeHeif(file, 0, out, THeifDecodeLimits{}, reduction);
      ASSERT_EQ(out.Width(), reference.Width);
      ASSERT_EQ(out.Height(), reference.Height);
      EXPECT_LE(LargestDifference(out, reference), 12);
    }
    // Made an eighth, tile by tile: a tile (and its alpha's) and the small picture.
    THeifDecodeLimits tight;
    tight.MaxMemoryBytes = 80 << 10;
    TBitmap out;
    ASSERT_NO_THROW(DecodeHeif(file, 0, out, tight, 8));
    EXPECT_LE(LargestDifference(out, StepsOnUntransformedDecode(file, c.Shape, 8)), 12);
  }
  for (const TGridHeicShape& shape : {TGridHeicShape{192, 128, 0, 6, 1, -1, false}, TGridHeicShape{192, 128, 0, 5, 3, 1, false},
                                      TGridHeicShape{192, 128, 0, 7, 2, 0, false, "mrc"}}) {
    SCOPED_TRACE("one coded picture, steps " + std::string(shape.Steps));
    const TBytes file = MakeSteppedPictureHeic(shape, Ramps(shape.Width, shape.Height));
    for (const int reduction : {1, 4}) {
      const TReference reference = StepsOnUntransformedDecode(file, shape, reduction);
      TBitmap out;
      DecodeHeif(file, 0, out, THeifDecodeLimits{}, reduction);
      ASSERT_EQ(out.Width(), reference.Width);
      ASSERT_EQ(out.Height(), reference.Height);
      EXPECT_LE(LargestDifference(out, reference), 2);
    }
  }
}

// What a tiled picture's decode holds is one tile and the picture made smaller: a budget far
// below its canvas's planes and RGB lets it through, with and without alpha; the budget still
// holds a picture larger than it.
TEST(HeifTiles, ATiledPictureTakesOneTileAndThePictureMadeSmallerNotItsCanvas) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    const TGridHeicShape shape{512, 384, 64, 0, 0, -1, alpha};
    const TBytes file = MakeGridHeic(shape);
    THeifDecodeLimits limits;
    // The canvas alone takes 512 x 384 x 4.5 bytes (its planes and RGB): 864 kB.
    limits.MaxMemoryBytes = std::uint64_t{200} << 10;
    TBitmap out;
    DecodeHeif(file, 0, out, limits, 8);
    EXPECT_EQ(out.Width(), 64);
    EXPECT_EQ(out.Height(), 48);
    EXPECT_LE(LargestDifference(out, WholeDecode(file, 8)), 12);
    // At its own size the picture (4 bytes a pixel, 768 kB) is past that budget.
    try {
      DecodeHeif(file, 0, out, limits, 1);
      ADD_FAILURE() << "decoded past the budget";
    } catch (const EHEIF& e) {
      EXPECT_NE(std::string(e.what()).find("past the memory a picture may take"), std::string::npos) << e.what();
    }
  }
}

// A decode past its time is given up: tile by tile between its tiles, and, for a grid libheif puts
// together whole (here one whose tiles carry turns of their own), inside libheif through its
// cancel hook. The stop's own question spends two milliseconds of the thread's processor time
// (the time a decode is held to), so the decode is past its time (one) at the first question,
// however fast or busy the machine; without a time the same files decode.
TEST(HeifTiles, ADecodePastItsTimeIsGivenUpBetweenItsTilesAndWithinLibheifsOwnDecode) {
  THeifFileLayout whole;
  whole.Items.push_back({1, "grid", GridData(2, 2, 128, 128), true, false, {IspeBox(128, 128)}});
  const THevcPicture tile = CodeHevcPicture(64, 64, QuarterColoursRgb(64, 64));
  THeifReference tiles{"dimg", 1, {}};
  for (std::uint32_t id = 10; id < 14; ++id) {
    THeifItemLayout item = HevcItem(id, tile, true);
    item.Properties.push_back(IrotBox(0));
    whole.Items.push_back(item);
    tiles.To.push_back(id);
  }
  whole.References.push_back(tiles);
  const struct {
    const char* Name;
    TBytes File;
  } cases[] = {
      {"tile by tile", MakeGridHeic({512, 384, 64, 0, 1, -1, false})},
      {"whole, in libheif", WriteHeifFile(whole)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap out;
    ASSERT_NO_THROW(DecodeHeif(c.File, 0, out, THeifDecodeLimits{}, 1));
    THeifDecodeLimits limits;
    limits.LeastTime = std::chrono::milliseconds(1);
    int asked = 0;
    limits.Cancelled = [&asked] {
      ++asked;
      SpendProcessorTime(std::chrono::milliseconds(2));
      return false;
    };
    try {
      DecodeHeif(c.File, 0, out, limits, 1);
      ADD_FAILURE() << "decoded past its time";
    } catch (const EHEIFPastTime& e) {
      EXPECT_NE(std::string(e.what()).find("past the time a picture of 0."), std::string::npos) << e.what();
    }
    EXPECT_GE(asked, 1);
  }
}
