// Movies whose track's display matrix turns or mirrors the stored frames (a phone's portrait
// movie and a Live Photo's movie are stored on their side, turned upright by the matrix every
// player applies): the library's picture is the frame as a player shows it. Each movie shows the
// movie generator's four coloured quarters upright, so its corners tell how it came out.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/thumblib/thumblib_support.h"
#include "thumblib/read_limits.h"
#include "tools/movclip/mov_clip.h"

namespace {

bool Is(const TPixel& pixel, TClipRgb colour) { return Near(pixel, colour.R, colour.G, colour.B); }

std::string Describe(const TPixel& pixel) {
  return std::to_string(pixel.R) + "," + std::to_string(pixel.G) + "," + std::to_string(pixel.B);
}

// The picture is width x height and shows the four quarters upright, each sampled inside its
// quarter, clear of the edges where lossy video blurs one colour into the next.
void ExpectUprightQuarters(const TExtracted& got, int width, int height) {
  ASSERT_EQ(got.Result, kLongTrue);
  ASSERT_EQ(got.Image.size(), 54u + std::size_t(width) * height * 4);
  ASSERT_EQ(static_cast<int>(U32At(got.Image, 18)), width);
  ASSERT_EQ(static_cast<int>(U32At(got.Image, 22)), height);
  const struct {
    const char* name;
    int x, y;
    TClipRgb colour;
  } corners[] = {{"top left", width / 4, height / 4, kClipTopLeft},
                 {"top right", width - 1 - width / 4, height / 4, kClipTopRight},
                 {"bottom left", width / 4, height - 1 - height / 4, kClipBottomLeft},
                 {"bottom right", width - 1 - width / 4, height - 1 - height / 4, kClipBottomRight}};
  for (const auto& corner : corners) {
    const TPixel pixel = PixelAt(got.Image, width, height, corner.x, corner.y);
    EXPECT_TRUE(Is(pixel, corner.colour)) << corner.name << ": " << Describe(pixel);
  }
}

// Every quarter turn, with and without mirroring, of uncompressed frames: exact to the pixel, the
// corner pixels themselves included (a turn placed one pixel off would show at an edge).
TEST(FramePeekOrientation, EveryTurnAndMirrorComesOutAsShown) {
  constexpr int kWidth = 16, kHeight = 10;
  for (const int turn : {0, 90, 180, 270}) {
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(std::to_string(turn) + (mirrored ? " mirrored" : ""));
      const std::string name = "shown_" + std::to_string(turn) + (mirrored ? "_mirrored" : "") + ".mov";
      const TExtracted got =
          Extract(WriteScratchFile(name, MakeDisplayedQuickTimeClip(kWidth, kHeight, {turn, mirrored})), "mov");
      ExpectUprightQuarters(got, kWidth, kHeight);
      if (HasFatalFailure()) return;
      for (const int x : {0, kWidth / 2 - 1, kWidth / 2, kWidth - 1}) {
        for (const int y : {0, kHeight / 2 - 1, kHeight / 2, kHeight - 1}) {
          const TClipRgb colour = y < kHeight / 2 ? (x < kWidth / 2 ? kClipTopLeft : kClipTopRight)
                                                  : (x < kWidth / 2 ? kClipBottomLeft : kClipBottomRight);
          const TPixel pixel = PixelAt(got.Image, kWidth, kHeight, x, y);
          EXPECT_TRUE(pixel.R == colour.R && pixel.G == colour.G && pixel.B == colour.B && pixel.A == 255)
              << "x=" << x << " y=" << y << ": " << Describe(pixel);
        }
      }
    }
  }
}

// The same through real codecs, as a phone writes its movies: H.264, and HEVC at 4K (the
// library's bounds on what it reads leave a 4K frame whole). The 4K case is given all the time
// it needs: what it costs is measured by bench_movie_frames, not here.
TEST(FramePeekOrientation, PortraitMoviesOfRealCodecsStandUpright) {
  ExpectUprightQuarters(Extract(ClipPath(TClip::PortraitH264Mp4), "mp4"), 48, 64);
  const ScopedEnv no_time_limit(kTimeLimitVariable, std::string("600000"));
  ExpectUprightQuarters(Extract(ClipPath(TClip::Portrait4kHevcMov), "mov"), 2160, 3840);
}

}  // namespace
