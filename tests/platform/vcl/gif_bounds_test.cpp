// GIF pictures decode at a cost their bytes bear: the walk of a frame's codes counts the pixels
// giflib makes of them (giflib's writer's frames, codes of every kind packed by our own writer),
// real pictures (animated, interlaced, transparent, cleared hundreds of times, a frame smaller
// than its screen) show their first frame, and files whose screen, frame or clear codes ask more
// than their bytes can paint are refused before anything is allocated for their pixels.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/gif_codes.h"
#include "platform/vcl/gif_image.h"
#include "tools/picturegen/gif_shapes.h"
#include "tools/picturegen/sample_pictures.h"

namespace {

// The colour giflib's writer of the generator gives index i (sample_pictures.h), opaque.
std::uint32_t ColourOf(int i) {
  const std::uint32_t first[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  if (i < 4) return first[i];
  const auto c = static_cast<std::uint32_t>(i);
  return 0xFF000000u | (c & 0xFF) << 16 | ((c * 3) & 0xFF) << 8 | ((c * 7) & 0xFF);
}

template <typename TPixel>
TGifFrame Frame(int left, int top, int width, int height, bool interlaced, TPixel pixel) {
  TGifFrame frame{left, top, width, height, interlaced, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.Pixels.push_back(static_cast<std::uint8_t>(pixel(x, y)));
  return frame;
}

// Noise of `colours` colours (a fixed sequence): few repeats, so the writer's table fills and is
// cleared again and again.
TGifFrame Noise(int width, int height, int colours) {
  std::uint32_t seed = static_cast<std::uint32_t>(width * 7919 + height);
  return Frame(0, 0, width, height, false, [&](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(colours));
  });
}

// Where the first frame's codes begin in a file of MakeCodedGif.
constexpr std::size_t kCodedFirstCodes = 29;

// Where the first frame's codes begin in a file of one global table of `colour_bits` and one
// graphic control block before the frame (as MakeGif writes it).
std::size_t FirstCodesOf(int colour_bits) { return 13 + 3 * (std::size_t{1} << colour_bits) + 8 + 10; }

}  // namespace

TEST(GifCodes, TheWalkEndsWhereGiflibsWriterEndedTheFrame) {
  struct TCase {
    int colour_bits;
    TGifFrame frame;
  };
  const std::vector<TCase> cases = {
      {1, Noise(1, 1, 2)},
      {1, Noise(300, 200, 2)},
      {2, Frame(0, 0, 700, 500, true, [](int, int) { return 1; })},  // one long run
      {4, Noise(333, 97, 16)},
      {8, Noise(640, 480, 256)},  // the table filled and cleared about 80 times
      {8, Noise(5000, 1, 256)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour_bits) + " bits, " + std::to_string(c.frame.Width) + " x " +
                 std::to_string(c.frame.Height));
    const std::vector<std::uint8_t> file = MakeGif(c.frame.Width, c.frame.Height, c.colour_bits, {c.frame});
    const TGifFrameCodes codes = WalkGifFrameCodes(file, FirstCodesOf(c.colour_bits));
    EXPECT_TRUE(codes.SizeValid);
    EXPECT_TRUE(codes.Whole);
    ASSERT_EQ(codes.End, file.size() - 1);
    EXPECT_EQ(file[codes.End], 0x3B) << "the trailer follows the frame";
    const auto pixels = static_cast<std::uint64_t>(c.frame.Width) * static_cast<std::uint64_t>(c.frame.Height);
    EXPECT_EQ(codes.Pixels, pixels);
    // giflib's writer clears its table when it is full: after some 4,000 codes.
    EXPECT_LE(codes.Clears, 2 + pixels / 3000);
    // And the picture shows, every pixel as written.
    TBitmap bitmap;
    DecodeGif(file, bitmap);
    bool same = true;
    for (int y = 0; y < c.frame.Height && same; ++y)
      for (int x = 0; x < c.frame.Width && same; ++x)
        same = bitmap.ScanLine(y)[x] == ColourOf(c.frame.Pixels[static_cast<std::size_t>(y) * c.frame.Width + x]);
    EXPECT_TRUE(same);
  }
}

TEST(GifCodes, AFrameAsLargeAsItsCodesCanFillShowsAndOnePixelMoreIsRefused) {
  // Each code names the entry the table is just making (the longest string a code can make: one
  // pixel more than the code before), so n codes make 1 + 2 + ... + n pixels.
  constexpr int kMinimum = 2, kCodes = 300;
  std::vector<int> codes = {4, 0};
  for (int entry = 6; entry < 6 + kCodes - 1; ++entry) codes.push_back(entry);
  codes.push_back(5);
  const int pixels = kCodes * (kCodes + 1) / 2;
  const TGifFrameCodes walked =
      WalkGifFrameCodes(MakeCodedGif(pixels, 1, {{0, 0, pixels, 1, kMinimum, codes}}), kCodedFirstCodes);
  EXPECT_EQ(walked.Pixels, static_cast<std::uint64_t>(pixels));
  EXPECT_EQ(walked.Clears, 1u);
  // Laid out as a frame of 45,150 pixels: every one black.
  TBitmap bitmap;
  DecodeGif(MakeCodedGif(pixels / 50, 50, {{0, 0, pixels / 50, 50, kMinimum, codes}}), bitmap);
  EXPECT_EQ(bitmap.ScanLine(49)[pixels / 50 - 1], 0xFF000000u);
  try {
    DecodeGif(MakeCodedGif(pixels + 1, 1, {{0, 0, pixels + 1, 1, kMinimum, codes}}), bitmap);
    ADD_FAILURE() << "a frame its codes cannot fill was decoded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_NE(error.Message().find("its codes cannot fill its frame"), std::string::npos) << error.Message();
  }
  // Up to the table's last entry (a string of 4,091 pixels), then that entry ten times: 4,091 x
  // 2,056 pixels from some 6 kB, about as much as codes can make; the file paints a screen of its
  // size.
  std::vector<int> long_codes = {4, 0};
  for (int entry = 6; entry < 4096; ++entry) long_codes.push_back(entry);
  for (int more = 0; more < 10; ++more) long_codes.push_back(4095);
  long_codes.push_back(5);
  const std::vector<std::uint8_t> file = MakeCodedGif(4091, 2056, {{0, 0, 4091, 2056, kMinimum, long_codes}});
  const std::uint64_t made = 4091ull * 2056;
  EXPECT_EQ(WalkGifFrameCodes(file, kCodedFirstCodes).Pixels, made);
  EXPECT_LT(file.size(), 6500u);
  DecodeGif(file, bitmap);
  EXPECT_EQ(bitmap.Width(), 4091);
  EXPECT_EQ(bitmap.ScanLine(2055)[4090], 0xFF000000u);
}

// The pixels giflib makes of a frame of 1 x 65,535, read a row at a time until it gives up.
std::uint64_t GiflibPixels(const std::vector<std::uint8_t>& file) {
  struct TCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
  } cursor{&file, 0};
  const auto read = [](GifFileType* gif, GifByteType* out, int count) {
    auto* c = static_cast<TCursor*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), c->bytes->size() - c->at);
    std::memcpy(out, c->bytes->data() + c->at, n);
    c->at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, read, &error);
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  std::uint64_t rows = 0;
  if (gif != nullptr && DGifGetRecordType(gif, &record) != GIF_ERROR && DGifGetImageDesc(gif) != GIF_ERROR) {
    GifPixelType pixel = 0;
    while (rows < 65535 && DGifGetLine(gif, &pixel, 1) != GIF_ERROR) ++rows;
  }
  DGifCloseFile(gif, &error);
  return rows;
}

TEST(GifCodes, TheWalkCountsThePixelsGiflibMakesOfAnyCodes) {
  // Codes of every kind, honest and not: literals, entries made, the entry being made, entries
  // never made, entries that extend codes naming none (chains that loop or lead nowhere), clear
  // codes, with and without an end code, at every minimum code size.
  std::uint32_t seed = 104;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  int differ = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int minimum = static_cast<int>(random(9));
    const int clear = 1 << minimum;
    const int kind = trial % 4;
    std::vector<int> codes;
    int next = clear + 2;
    bool first = true;
    const int count = 1 + static_cast<int>(random(trial % 20 == 0 ? 12000 : 400));
    for (int i = 0; i < count; ++i) {
      const auto roll = random(100);
      int code = 0;
      if (roll < 3 && kind != 3) {
        codes.push_back(clear);
        next = clear + 2;
        first = true;
        continue;
      }
      if (kind == 0) {
        code = static_cast<int>(random(static_cast<std::uint32_t>(clear)));
      } else if (kind == 1) {  // entries made so far, and literals
        code = next > clear + 2 && roll < 80 ? clear + 2 + static_cast<int>(random(static_cast<std::uint32_t>(next - clear - 2)))
                                             : static_cast<int>(random(static_cast<std::uint32_t>(clear)));
      } else if (kind == 2) {  // anything up to a little past the entry being made
        code = static_cast<int>(random(static_cast<std::uint32_t>(std::min(4096, next + 3))));
      } else {  // the longest strings
        code = roll < 50 && next > clear + 2 ? next - 1 : roll < 90 ? next : static_cast<int>(random(static_cast<std::uint32_t>(clear)));
      }
      if (code == clear || code == clear + 1) code = 0;
      codes.push_back(code);
      if (!first && next < 4096) ++next;
      first = false;
    }
    if (random(2) == 0) codes.push_back(clear + 1);
    const std::vector<std::uint8_t> file = MakeCodedGif(1, 65535, {{0, 0, 1, 65535, minimum, codes}});
    const std::uint64_t walked = std::min<std::uint64_t>(WalkGifFrameCodes(file, kCodedFirstCodes).Pixels, 65535);
    const std::uint64_t made = GiflibPixels(file);
    if (walked != made && ++differ <= 5)
      ADD_FAILURE() << "trial " << trial << ": the walk counts " << walked << ", giflib makes " << made;
  }
  EXPECT_EQ(differ, 0);
}

TEST(GifCodes, TheMostPixelsOfAFileGrowWithItsBytes) {
  EXPECT_EQ(GifMostPixelsOfBytes(0), 0u);
  std::uint64_t before = 0;
  for (const std::uint64_t bytes : {1ull, 53ull, 1024ull, 65536ull, 1ull << 20}) {
    const std::uint64_t most = GifMostPixelsOfBytes(bytes);
    EXPECT_GT(most, before) << bytes;
    // Never more than 12-bit codes of 4,096 pixels each, with a table of 4,096 to build first.
    EXPECT_LE(most, 8 * bytes * 4096) << bytes;
    before = most;
  }
  // Fifty bytes paint a few thousand pixels; a megabyte, billions.
  EXPECT_LT(GifMostPixelsOfBytes(53), 5000u);
  EXPECT_GT(GifMostPixelsOfBytes(1 << 20), 1ull << 31);
}

TEST(Gif, RealPicturesShowTheirFirstFrame) {
  struct TCase {
    const char* name;
    int screen_width, screen_height, colour_bits;
    std::vector<TGifFrame> frames;
    int transparent;
  };
  const auto pattern = [](int x, int y) { return (x / 3 + y / 2) % 7; };
  const std::vector<TCase> cases = {
      {"two frames", 320, 240, 8, {Frame(0, 0, 320, 240, false, pattern), Noise(320, 240, 256)}, -1},
      {"interlaced", 160, 121, 4, {Frame(0, 0, 160, 121, true, pattern)}, -1},
      {"transparent, smaller than its screen", 200, 100, 3, {Frame(10, 5, 40, 30, false, pattern)}, 2},
      {"noise whose table is cleared hundreds of times", 1200, 900, 8, {Noise(1200, 900, 256)}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TGifFrame& first = c.frames.front();
    TGIFImage gif;
    gif.LoadFromBytes(MakeGif(c.screen_width, c.screen_height, c.colour_bits, c.frames, c.transparent));
    ASSERT_EQ(gif.Width(), c.screen_width);
    ASSERT_EQ(gif.Height(), c.screen_height);
    int wrong = 0;
    for (int y = 0; y < c.screen_height; ++y) {
      for (int x = 0; x < c.screen_width; ++x) {
        const int fx = x - first.Left, fy = y - first.Top;
        std::uint32_t expected = 0;  // transparent outside the frame
        if (fx >= 0 && fy >= 0 && fx < first.Width && fy < first.Height) {
          const int index = first.Pixels[static_cast<std::size_t>(fy) * first.Width + fx];
          expected = index == c.transparent ? 0 : ColourOf(index);
        }
        wrong += gif.Bitmap()->ScanLine(y)[x] != expected ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gif.Transparent(), c.transparent >= 0 || first.Width < c.screen_width);
  }
}

TEST(Gif, FilesAskingMoreThanTheirBytesCanPaintAreRefusedBeforeDecoding) {
  const std::map<std::string, std::string> why = {
      {"big_screen_two_frames", "a screen larger than its file can paint"},
      {"frame_4096_square_of_few_codes", "its codes cannot fill its frame"},
      {"no_screen_frame_8192_square", "its codes cannot fill its frame"},
      {"clear_codes_then_a_pixel", "more clear codes than its frame needs"},
  };
  const std::vector<THostileGif> shapes = MakeHostileGifs();
  ASSERT_EQ(shapes.size(), why.size());
  for (const THostileGif& shape : shapes) {
    SCOPED_TRACE(shape.Name);
    TGIFImage gif;
    try {
      gif.LoadFromBytes(shape.Bytes);
      ADD_FAILURE() << "decoded: " << gif.Width() << " x " << gif.Height();
    } catch (const EInvalidGraphic& error) {
      EXPECT_NE(error.Message().find(why.at(shape.Name)), std::string::npos) << error.Message();
    }
    EXPECT_TRUE(gif.Empty());
  }
  // The same shapes within their bounds show: a screen of a megapixel for two frames of one
  // pixel; a thousand clear codes before one pixel.
  const TGifCodedFrame pixel{0, 0, 1, 1, 2, ClearsThenPixels(2, 1, 1)};
  TGIFImage gif;
  gif.LoadFromBytes(MakeCodedGif(1024, 1024, {pixel, pixel}));
  EXPECT_EQ(gif.Width(), 1024);
  EXPECT_EQ(gif.Bitmap()->ScanLine(0)[0], 0xFF000000u);
  gif.LoadFromBytes(MakeCodedGif(1, 1, {{0, 0, 1, 1, 2, ClearsThenPixels(2, 1000, 1)}}));
  EXPECT_EQ(gif.Width(), 1);
}
