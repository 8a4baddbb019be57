// The PNG codec against libpng: every colour type and bit depth, both interlace methods, the
// five filters and several sizes, decoded by our code and compared pixel by pixel; our encoder's
// output read back by libpng; broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "controls/png_crc.h"
#include "controls/png_image.h"
#include "controls/png_shared.h"
#include "platform/base/streams.h"
#include "tests/controls/png_oracle.h"

namespace {

struct TKind {
  int color_type;
  int bit_depth;
};
const TKind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// The level expected for each 8-bit level once gamma is applied. The file's gamma is in units of
// 1/100000 and the display's is taken as 2.2, so 100000 gives the exponent 1 / 2.2 and level 51
// becomes 123. Without a gamma the table maps each level to itself; a gamma of 0 must not be
// passed, as it is a divisor.
std::array<std::uint8_t, 256> GammaTable(std::optional<std::uint32_t> gamma) {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<std::uint8_t>(
        gamma ? std::lround(255.0 * std::pow(i / 255.0, 1.0 / (*gamma / 100000.0 * 2.2))) : i);
  }
  return t;
}

TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

// Compares every pixel of our decoded picture with the samples libpng wrote.
void ExpectSamePixels(TPngImage& png, const TOraclePicture& p, const std::string& what) {
  const auto gamma = GammaTable(p.gamma);
  TChunkIHDR* h = png.Header();
  // The ASSERTs here leave only this function, so a caller that loops has to look at HasFailure()
  // itself.
  ASSERT_NE(h, nullptr) << what;
  ASSERT_NE(h->Rows(), nullptr) << what;
  const int channels = OracleChannels(p.color_type);
  const bool wide = p.bit_depth == 16;
  // A 16-bit sample is compared in two parts: its high byte as the pixel's level here, its low
  // byte through `low` below.
  auto high = [&](std::uint16_t v) { return wide ? v >> 8 : v; };
  int failures = 0;
  for (int y = 0; y < p.height && failures < 5; ++y) {
    // Rows are stored bottom row first: with a height of 17, y = 0 is found at row 16.
    const std::size_t dib_row = static_cast<std::size_t>(p.height - 1 - y) * h->RowSize();
    for (int x = 0; x < p.width && failures < 5; ++x) {
      const std::uint16_t* s = &p.samples[y][static_cast<std::size_t>(x * channels)];
      TColor expected = 0;
      int alpha = -1;
      // Extra() is laid out like Rows(), so the same offset serves for a sample's low byte.
      std::vector<std::pair<std::size_t, std::uint8_t>> low;  // extra data offsets
      switch (p.color_type) {
        case 0: {
          // Shallow levels are spread over 0 .. 255: at 2 bits the divisor is 3, so 2 becomes 2 *
          // 255 / 3 = 170.
          const int level = wide ? (s[0] >> 8) : p.bit_depth == 8 ? s[0] : s[0] * 255 / ((1 << p.bit_depth) - 1);
          expected = Rgb(gamma[level], gamma[level], gamma[level]);
          if (wide) low.push_back({dib_row + x, static_cast<std::uint8_t>(s[0])});
          break;
        }
        case 2:
        case 6:
          expected = Rgb(gamma[high(s[0])], gamma[high(s[1])], gamma[high(s[2])]);
          if (p.color_type == 6) alpha = high(s[3]);
          if (wide) {
            // Samples come as red, green, blue but the row holds blue first, hence s[2 - c].
            for (int c = 0; c < 3; ++c) low.push_back({dib_row + 3 * x + c, static_cast<std::uint8_t>(s[2 - c])});
          }
          break;
        case 3: {
          const std::uint8_t* c = &p.palette[3u * s[0]];
          expected = Rgb(gamma[c[0]], gamma[c[1]], gamma[c[2]]);
          break;
        }
        case 4:
          // Grey with alpha is expected without the gamma table, unlike the other colour types.
          expected = Rgb(high(s[0]), high(s[0]), high(s[0]));
          alpha = high(s[1]);
          if (wide) low.push_back({dib_row + x, static_cast<std::uint8_t>(s[0])});
          break;
      }
      if (png.PixelAt(x, y) != expected) {
        ADD_FAILURE() << what << " colour at " << x << "," << y << ": " << std::hex << png.PixelAt(x, y) << " != " << expected;
        ++failures;
      }
      // Unlike the rows, the alpha plane is stored top row first. An alpha of -1 marks the types
      // without alpha, for which the plane is not read.
      if (alpha >= 0 && h->Alpha()[static_cast<std::size_t>(y) * p.width + x] != alpha) {
        ADD_FAILURE() << what << " alpha at " << x << "," << y;
        ++failures;
      }
      for (auto [offset, value] : low) {
        if (h->Extra()[offset] != value) {
          ADD_FAILURE() << what << " low byte at " << x << "," << y;
          ++failures;
        }
      }
    }
  }
}

std::vector<std::uint8_t> Save(TPngImage& png) {
  TMemoryStream out;
  png.SaveToStream(out);
  return {out.Memory(), out.Memory() + out.GetSize()};
}

std::string Describe(const TOraclePicture& p) {
  return "type " + std::to_string(p.color_type) + " depth " + std::to_string(p.bit_depth) + " " +
         std::to_string(p.width) + "x" + std::to_string(p.height) + (p.interlace ? " Adam7" : "") + " filters " +
         std::to_string(p.filters);
}

}  // namespace

TEST(PngCodec, DecodesEveryKindLikeLibpng) {
  // At 1x1 six of the seven Adam7 passes are empty; 33 columns leave a partly used last byte at 1,
  // 2 and 4 bits.
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 5}, {5, 9}, {33, 17}};
  const int filters[] = {0x08, 0x10, 0x20, 0x40, 0x80};
  std::uint32_t seed = 1;
  for (const TKind& kind : kKinds) {
    for (bool interlace : {false, true}) {
      for (auto [w, h] : sizes) {
        for (int filter : filters) {
          TOraclePicture p;
          p.width = w;
          p.height = h;
          p.color_type = kind.color_type;
          p.bit_depth = kind.bit_depth;
          p.interlace = interlace;
          p.filters = filter;
          FillRandom(p, seed++);
          const auto file = LibpngWrite(p);
          ASSERT_FALSE(file.empty()) << Describe(p);
          TPngImage png;
          png.LoadFromBytes(file);
          EXPECT_EQ(png.InterlaceMethod(), interlace ? 1 : 0);
          ExpectSamePixels(png, p, Describe(p));
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST(PngCodec, TransparencyGammaAndManyIdatChunks) {
  // Palette with partial alpha, grey with a transparent level, gamma, many IDAT chunks.
  TOraclePicture p;
  p.width = 33;
  p.height = 17;
  p.color_type = 3;
  p.bit_depth = 8;
  p.filters = 0xF8;
  p.small_idat = true;
  FillRandom(p, 77);
  // Set after FillRandom. Alphas other than 0 and 255, here 128 and 7, make the transparency
  // partial rather than a single key colour.
  p.trns_alpha = {0, 128, 255, 7};
  const auto file = LibpngWrite(p);
  TPngImage png;
  png.LoadFromBytes(file);
  ExpectSamePixels(png, p, "palette with tRNS");
  EXPECT_EQ(png.TransparencyKind(), ptmPartial);
  ASSERT_NE(png.Chunks().FirstChunkOfClass<TChunktRNS>(), nullptr);
  EXPECT_EQ(png.Chunks().FirstChunkOfClass<TChunktRNS>()->PaletteAlpha()[1], 128);

  TOraclePicture one = p;
  // One entry with alpha 0 and no partial ones can be expressed as a key colour: entry 1, whose
  // bytes are palette[3] to palette[5] in the palette copied from `p`.
  one.trns_alpha = {255, 0};
  TPngImage keyed;
  keyed.LoadFromBytes(LibpngWrite(one));
  EXPECT_EQ(keyed.TransparencyKind(), ptmBit);
  EXPECT_EQ(keyed.TransparentKeyColor(), Rgb(p.palette[3], p.palette[4], p.palette[5]));

  TOraclePicture grey;
  grey.width = 5;
  grey.height = 9;
  grey.color_type = 0;
  grey.bit_depth = 4;
  FillRandom(grey, 5);
  // A raw 4-bit level, not an 8-bit one; as a key colour it is scaled like a pixel, 3 * 255 / 15 =
  // 51.
  grey.trns_grey = 3;
  TPngImage g;
  g.LoadFromBytes(LibpngWrite(grey));
  EXPECT_EQ(g.TransparencyKind(), ptmBit);
  EXPECT_EQ(g.TransparentKeyColor(), Rgb(51, 51, 51));

  // Gamma has to reach palette entries as well as samples, and for 6/16 it must leave alpha and
  // the low bytes alone.
  for (const TKind kind : {TKind{2, 8}, TKind{6, 16}, TKind{0, 8}, TKind{3, 4}}) {
    TOraclePicture gp;
    gp.width = 33;
    gp.height = 17;
    gp.color_type = kind.color_type;
    gp.bit_depth = kind.bit_depth;
    gp.gamma = 100000;
    gp.small_idat = true;
    gp.filters = 0xF8;
    FillRandom(gp, 9);
    TPngImage gpng;
    gpng.LoadFromBytes(LibpngWrite(gp));
    ExpectSamePixels(gpng, gp, "gamma " + Describe(gp));
  }
}

TEST(PngCodec, OurEncoderIsReadByLibpng) {
  std::uint32_t seed = 100;
  for (const TKind& kind : kKinds) {
    for (std::uint8_t filters : {PngFilterBit(pfSub), std::uint8_t{0x1F}, PngFilterBit(pfPaeth)}) {
      // A libpng picture, decoded by us (so it is encoded anew when saved), with resized rows.
      TOraclePicture p;
      p.width = 33;
      p.height = 17;
      p.color_type = kind.color_type;
      p.bit_depth = kind.bit_depth;
      // Interlaced on purpose: the saved file would still be interlaced if the loaded bytes had
      // just been passed through.
      p.interlace = true;
      FillRandom(p, seed++);
      if (kind.color_type == 3) p.trns_alpha = {10, 20};
      TPngImage png;
      png.LoadFromBytes(LibpngWrite(p));
      png.SetFilters(filters);
      // Asking for Rows() decodes the picture, which is what makes Save() encode it anew.
      ASSERT_NE(png.Header()->Rows(), nullptr);
      const auto file = Save(png);
      const TOracleRead back = LibpngRead(file);
      ASSERT_TRUE(back.ok) << Describe(p) << back.error;
      EXPECT_EQ(back.interlace, 0) << "encoded anew, so written without interlacing";
      EXPECT_EQ(back.bit_depth, p.bit_depth) << Describe(p);
      EXPECT_EQ(back.color_type, p.color_type);
      ASSERT_EQ(back.samples.size(), p.samples.size());
      for (int y = 0; y < p.height; ++y) {
        for (std::size_t i = 0; i < p.samples[y].size(); ++i) {
          std::uint16_t expected = p.samples[y][i];
          if (p.bit_depth == 16) expected &= 0xFF00;  // the low bytes are not written
          ASSERT_EQ(back.samples[y][i], expected) << Describe(p) << " at row " << y << " sample " << i;
        }
      }
      // For palette pictures the samples above are only indices, so the colours need a comparison
      // of their own.
      if (kind.color_type == 3) {
        EXPECT_EQ(back.palette, p.palette);
      }
    }
  }
}

TEST(PngCodec, CreatedPicturesSaveAndLoad) {
  TPngImage png;
  png.CreateEmptyImage(6, 8, 3, 2);
  TChunkIHDR* h = png.Header();
  std::uint8_t* rows = h->Rows();
  // Top-left pixel red, half transparent; rows are bottom-up.
  std::uint8_t* top = rows + h->RowSize();
  top[0] = 0;
  top[1] = 0;
  top[2] = 255;
  h->Alpha()[0] = 128;
  png.SetCompressionLevel(9);
  const auto file = Save(png);
  const TOracleRead back = LibpngRead(file);
  ASSERT_TRUE(back.ok);
  // libpng gives red first and alpha fourth. The 0 in the next row shows that a created picture
  // starts fully transparent.
  EXPECT_EQ(back.samples[0][0], 255);
  EXPECT_EQ(back.samples[0][3], 128);
  EXPECT_EQ(back.samples[1][3], 0);

  TPngImage again;
  again.LoadFromBytes(file);
  EXPECT_EQ(again.PixelAt(0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(again.PixelAt(7, 0), 0) << "outside the picture";
  EXPECT_EQ(TPngImage().PixelAt(0, 0), 0) << "without a header";

  // Large pictures are cut into IDAT chunks of at most the maximum size.
  TPngImage big;
  big.CreateEmptyImage(2, 8, 300, 300);
  // Level 0 stores without compressing: 300 rows of 1 + 900 bytes are 270300 bytes, more than four
  // times the 65535 a chunk may hold.
  big.SetCompressionLevel(0);
  const auto big_file = Save(big);
  EXPECT_TRUE(LibpngRead(big_file).ok);
  int idats = 0;
  // Walks the chunks after the 8-byte signature. Each has a big-endian length, a name, its data
  // and a CRC, so the step is 4 + 4 + len + 4; the condition keeps the length and name within the
  // file.
  for (std::size_t i = 8; i + 8 <= big_file.size();) {
    const std::uint32_t len = (big_file[i] << 24) | (big_file[i + 1] << 16) | (big_file[i + 2] << 8) | big_file[i + 3];
    if (std::memcmp(&big_file[i + 4], "IDAT", 4) == 0) {
      ++idats;
      EXPECT_LE(len, 65535u);
    }
    i += 12 + len;
  }
  EXPECT_GT(idats, 1);
}

TEST(PngCodec, CreateRefusesWhatPngDoesNotAllow) {
  TPngImage png;
  // Type, depth, width, height. The first six are pairs of type and depth that PNG does not have,
  // the last two have a side that is not positive.
  const std::tuple<int, int, int, int> bad[] = {{3, 16, 2, 2}, {2, 4, 2, 2}, {4, 2, 2, 2}, {6, 1, 2, 2},
                                                {1, 8, 2, 2},  {0, 3, 2, 2}, {0, 8, 0, 2}, {0, 8, 2, -1}};
  for (auto [type, depth, w, h] : bad) {
    EXPECT_THROW(png.CreateEmptyImage(type, depth, w, h), EPNGInvalidSpec) << type << "/" << depth;
  }
  png.CreateEmptyImage(0, 2, 4, 4);
  EXPECT_EQ(png.Header()->BitDepth(), 4) << "a created 2-bit picture is held as 4-bit";
}

TEST(PngCodec, NeverDecodedPicturesSaveByteForByte) {
  for (const TKind kind : {TKind{0, 2}, TKind{6, 8}, TKind{3, 1}}) {
    for (bool interlace : {false, true}) {
      TOraclePicture p;
      p.width = 33;
      p.height = 17;
      p.color_type = kind.color_type;
      p.bit_depth = kind.bit_depth;
      p.interlace = interlace;
      p.small_idat = true;
      FillRandom(p, 3);
      const auto file = LibpngWrite(p);
      TPngImage png;
      png.LoadFromBytes(file);
      // This has to come before Rows() is asked for: an undecoded picture is written back as it
      // was loaded, down to the small IDAT cuts.
      EXPECT_EQ(Save(png), file) << Describe(p);
      // Once decoded, it is written anew: the same pixels, never interlaced, at its own depth.
      ASSERT_NE(png.Header()->Rows(), nullptr);
      const TOracleRead back = LibpngRead(Save(png));
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.interlace, 0);
      EXPECT_EQ(back.bit_depth, p.bit_depth);
      EXPECT_EQ(back.samples, p.samples) << Describe(p);
    }
  }
}

TEST(PngCodec, ChunksAreKeptDroppedOrPlaced) {
  TOraclePicture p;
  p.width = 4;
  p.height = 4;
  FillRandom(p, 8);
  auto file = LibpngWrite(p);
  // Insert a cHRM, a tEXt and an unknown ancillary chunk after IHDR (8 + 25 bytes).
  const auto extra = HandPng({{"cHRM", std::vector<std::uint8_t>(32, 1)},
                              {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'S', 'k', 'i', 'n', 0xE9}},
                              {"abCd", {1, 2, 3}}});
  // 33 is the end of IHDR: 8 signature bytes, then 4 + 4 + 13 + 4. HandPng puts a signature before
  // its own chunks too, skipped here with + 8.
  file.insert(file.begin() + 33, extra.begin() + 8, extra.end());
  TPngImage png;
  png.LoadFromBytes(file);
  std::vector<std::string> names;
  for (int i = 0; i < png.Chunks().Count(); ++i) names.push_back(png.Chunks().Item(i)->Name());
  // cHRM is dropped on loading, while the unknown abCd stays: its lower-case first letter marks it
  // as ancillary.
  EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "tEXt", "abCd", "IDAT", "IEND"}));
  auto* text = png.Chunks().FirstChunkOfClass<TChunktEXt>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Keyword, "Title");
  // The file holds Latin-1, the field UTF-8: 0xE9 becomes C3 A9.
  EXPECT_EQ(text->Text, "Skin\xC3\xA9");
  TPngImage again;
  again.LoadFromBytes(Save(png));
  EXPECT_EQ(again.Chunks().Count(), 5);

  // The chunk rules.
  EXPECT_THROW(png.Chunks().AddChunk<TChunkIDAT>(), EPngError);
  png.Chunks().AddChunk<TChunkgAMA>();
  EXPECT_THROW(png.Chunks().AddChunk<TChunkgAMA>(), EPngError);
  png.Chunks().AddChunk<TChunkpHYs>();
  // Goes directly behind IHDR although gAMA was added before it; tIME is placed just ahead of the
  // last chunk.
  EXPECT_EQ(png.Chunks().Item(1)->Name(), "pHYs");
  auto* time = png.Chunks().AddChunk<TChunktIME>();
  EXPECT_EQ(png.Chunks().Item(png.Chunks().Count() - 2), time);
  TPngImage empty;
  EXPECT_THROW(empty.Chunks().AddChunk<TChunktEXt>(), EPngError);
  // Repeated to read the message. With no exception the check in the handler would be skipped, so
  // the EXPECT_THROW above is what demands one.
  try {
    empty.Chunks().AddChunk<TChunktEXt>();
  } catch (const EPngError& e) {
    EXPECT_STREQ(e.what(), "2.565 It's not allowed to add a new chunk because the current image is invalid.");
  }
}

TEST(PngCodec, BrokenFiles) {
  const std::vector<std::uint8_t> raw = {0, 1, 2, 3, 0, 4, 5, 6};  // two 3-pixel grey rows
  const auto idat = Deflate(raw);
  const auto ihdr = IhdrData(3, 2, 8, 0);
  // A good file first.
  {
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", idat}, {"IEND", {}}}));
    EXPECT_EQ(png.PixelAt(2, 1), Rgb(6, 6, 6));
  }
  // A wrong CRC in the middle ends the load quietly with the chunks before it.
  {
    TPngImage png;
    // The number after the data spoils the chunk's CRC. tEXt fails, so only IHDR is kept.
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"tEXt", {'a', 0, 'b'}, 1}, {"IDAT", idat}, {"IEND", {}}}));
    EXPECT_EQ(png.Chunks().Count(), 1);
    // A global switch: it has to be off again before the next block, which expects the quiet
    // behaviour.
    SetPngStrictChecks(true);
    EXPECT_THROW(png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"tEXt", {'a', 0, 'b'}, 1}})), EPngInvalidCRC);
    SetPngStrictChecks(false);
  }
  // A wrong IDAT CRC: the picture loads, decoding ends quietly (strict: an error).
  {
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", idat, 5}, {"IEND", {}}}));
    EXPECT_EQ(png.PixelAt(2, 1), 0);
    TPngImage strict;
    // (other bytes than above: equal bytes would share the pixels decoded already)
    strict.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", idat, 6}, {"IEND", {}}}));
    // Turned on only after loading, so the exception comes from decoding, at the first call of
    // Rows().
    SetPngStrictChecks(true);
    EXPECT_THROW(strict.Header()->Rows(), EPngInvalidCRC);
    SetPngStrictChecks(false);
  }
  // A huge length ends the load; nothing is allocated for it.
  {
    TPngImage png;
    // The fourth field replaces the chunk's length. 0x7FFFFFF0 is positive as a signed 32-bit
    // number and 0xFFFFFFF0 negative, so both sides of a signed comparison are tried.
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", idat, 0, 0x7FFFFFF0u}, {"IEND", {}}}));
    EXPECT_EQ(png.Chunks().Count(), 1);
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", idat, 0, 0xFFFFFFF0u}, {"IEND", {}}}));
    EXPECT_EQ(png.Chunks().Count(), 1);
  }
  // Filter bytes above 4 end the decoding.
  {
    const std::vector<std::uint8_t> bad_filter = {0, 1, 2, 3, 5, 4, 5, 6};
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", Deflate(bad_filter)}, {"IEND", {}}}));
    // The first row was complete before the filter byte 5 was met and stays; the second keeps
    // zeros.
    EXPECT_EQ(png.PixelAt(2, 0), Rgb(3, 3, 3));
    EXPECT_EQ(png.PixelAt(2, 1), 0);
  }
  // Broken compressed data.
  {
    auto broken = idat;
    // Past the two-byte zlib header, so the damage is in the compressed data itself. No pixels are
    // checked, just that decoding throws nothing.
    broken[3] ^= 0xFF;
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", broken}, {"IEND", {}}}));
    png.Header()->Rows();
  }
  // Header faults.
  const auto check = [](const std::vector<std::uint8_t>& file, auto error_tag) {
    using E = decltype(error_tag);
    TPngImage png;
    EXPECT_THROW(png.LoadFromBytes(file), E);
  };
  check(HandPng({{"IHDR", IhdrData(3, 2, 16, 3)}}), EPngInvalidIHDR(""));
  check(HandPng({{"IHDR", IhdrData(3, 2, 4, 2)}}), EPngInvalidIHDR(""));
  check(HandPng({{"IHDR", IhdrData(0, 2, 8, 0)}}), EPngInvalidIHDR(""));
  check(HandPng({{"IHDR", IhdrData(3, 0, 8, 0)}}), EPngInvalidIHDR(""));
  check(HandPng({{"IHDR", {0, 0, 0, 1}}}), EPngInvalidIHDR(""));
  check(HandPng({{"IHDR", IhdrData(70000, 2, 8, 0)}}), EPNGSizeExceeds(""));
  check(HandPng({{"IHDR", IhdrData(65535, 65535, 8, 0)}}), EPNGSizeExceeds(""));
  // The last two arguments of IhdrData are the interlace method and the compression method, in
  // that order.
  check(HandPng({{"IHDR", IhdrData(3, 2, 8, 0, 0, 1)}}), EPNGUnknownCompression(""));
  check(HandPng({{"IHDR", IhdrData(3, 2, 8, 0, 2)}}), EPNGUnknownInterlace(""));
  check(HandPng({{"IDAT", idat}}), EPNGIHDRNotFirst(""));
  check(HandPng({{"IHDR", ihdr}, {"ABCD", {}}}), EPNGUnknownCriticalChunk(""));
  check({1, 2, 3}, EPNGInvalidFileHeader(""));
  try {
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", IhdrData(3, 2, 8, 0, 2)}}));
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "2.565 This \"Portable Network Graphics\" image uses an unknown interlace scheme which "
                           "could not be decoded.");
  }
  // A gAMA of 0 is ignored.
  {
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"gAMA", {0, 0, 0, 0}}, {"IDAT", idat}, {"IEND", {}}}));
    EXPECT_EQ(png.PixelAt(1, 0), Rgb(2, 2, 2));
  }
  // Data that ends before the last row: what was decoded stays.
  {
    TPngImage png;
    png.LoadFromBytes(HandPng({{"IHDR", ihdr}, {"IDAT", Deflate({0, 1, 2, 3})}, {"IEND", {}}}));
    EXPECT_EQ(png.PixelAt(0, 0), Rgb(1, 1, 1));
    EXPECT_EQ(png.PixelAt(0, 1), 0);
  }
}

TEST(PngCodec, ResizeKeepsTheCommonRows) {
  TPngImage png;
  png.CreateEmptyImage(6, 8, 2, 2);
  TChunkIHDR* h = png.Header();
  h->Rows()[h->RowSize() + 2] = 200;  // top-left red
  png.ResizeImage(3, 3, 77);
  EXPECT_EQ(png.Width(), 3);
  // The top row has moved from stored row 1 to stored row 2, yet is still at y = 0.
  EXPECT_EQ(png.PixelAt(0, 0), Rgb(200, 0, 0));
  // Index 2 is the new third column and takes the given alpha 77; index 0 is an old pixel and
  // keeps its 0.
  EXPECT_EQ(png.Header()->Alpha()[2], 77);
  EXPECT_EQ(png.Header()->Alpha()[0], 0);
  EXPECT_THROW(png.ResizeImage(-1, 5, 255), EPNGInvalidNewSize);
  png.SetSize(0, 10);
  EXPECT_TRUE(png.Empty());
}

TEST(PngCodec, Crc64CheckValue) {
  const std::string check = "123456789";
  // The well-known check value of CRC-64/XZ for these nine digits.
  EXPECT_EQ(Crc64({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0x995DC9BBDF1939FAULL);
  EXPECT_EQ(Crc64({}), 0u);
  const std::string longer(1000, 'x');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(longer.data());
  // Feeding 13 and then 987 bytes must give the same as 1000 at once, so callers may cut data
  // anywhere.
  EXPECT_EQ(Crc64Finish(Crc64Update(Crc64Update(kCrc64Start, {bytes, 13}), {bytes + 13, 987})),
            Crc64({bytes, 1000}));
}

TEST(PngCodec, RegisteredAsPictureFormat) {
  TOraclePicture p;
  p.width = 3;
  p.height = 5;
  FillRandom(p, 4);
  const auto file = LibpngWrite(p);
  TMemoryStream stream;
  stream.WriteBuffer(file);
  // Writing leaves the position at the end, and loading reads from the current position.
  stream.SetPosition(0);
  TPicture picture;
  picture.LoadFromStream(stream);
  // The picture was given only bytes, no name or type, so it must have recognised PNG by content.
  ASSERT_NE(dynamic_cast<TPngImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);
}
