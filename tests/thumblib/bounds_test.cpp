// What reading a movie may cost. Small movies whose tables claim millions of samples made FFmpeg
// build an index of each while it opened the file (the 718-byte movie of the fuzz corpus took
// seven seconds and 970 MB, a fragment's run 1.3 GB): each is refused unopened now, within a few
// megabytes of what reading a plain clip takes. Each runs in framepeek_host, a process of its
// own, whose peak memory tells what it cost.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "tests/thumblib/thumblib_support.h"
#include "thumblib/read_limits.h"
#include "tools/movclip/mov_clip.h"

namespace {

struct THostAnswer {
  std::string Answer;  // "<result> <size>" of the one extraction
  long long Peak = -1;  // the most memory the process held, in bytes
};

// One extraction in framepeek_host, then its peak memory.
THostAnswer ExtractInHost(const std::string& file, const std::string& format) {
  static const ScopedTempFolder folder("host_");
  const std::string output = folder.Path() + "output.txt";
  const std::vector<std::string> argv = {"framepeek_host", TestBinDir() + "libframepeek.so", "extract", format, file,
                                         "peak"};
  EXPECT_EQ(RunProgram(TestBinDir() + "framepeek_host", argv, output), 0);
  THostAnswer answer;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("extract ", 0) == 0) answer.Answer = line.substr(8);
    if (line.rfind("peak ", 0) == 0) answer.Peak = std::stoll(line.substr(5));
  }
  return answer;
}

constexpr long long kMiB = 1 << 20;

TEST(FramePeekBounds, MoviesWhoseTablesClaimTooMuchAreRefusedWithinAFewMegabytes) {
  const THostAnswer plain = ExtractInHost(ClipPath(TClip::RgbMov), "mov");
  ASSERT_EQ(plain.Answer, "-1 " + std::to_string(54 + 64 * 48 * 4));
  ASSERT_GT(plain.Peak, 0);
  const struct {
    const char* name;
    TClaimingShape shape;
    std::uint32_t claimed;
  } cases[] = {
      // The 718-byte movie: an mdat of 135 bytes of ff 00 00 runs, tables of forty million frames
      // (its two whole frames were once answered, after seven seconds and 970 MB).
      {"sample tables", TClaimingShape::SampleTable, 40000000},
      // The same tables seen only once its header is inflated.
      {"compressed header", TClaimingShape::CompressedHeader, 40000000},
      // A fragment's run of forty million samples written nowhere (1.3 GB).
      {"fragment run", TClaimingShape::FragmentRun, 40000000},
      // A sound track's twenty chunks of two thousand million samples each (950 MB).
      {"sound chunks", TClaimingShape::AudioChunks, 2000000000},
      // An edit list that repeats a track of 65,536 frames fifty times (110 MB).
      {"edit list", TClaimingShape::EditList, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        WriteScratchFile(std::string(c.name) + ".mov", MakeClaimingQuickTimeClip(c.shape, c.claimed));
    const THostAnswer got = ExtractInHost(file, "mov");
    EXPECT_EQ(got.Answer, "0 0");
    EXPECT_GT(got.Peak, 0);
    EXPECT_LT(got.Peak, plain.Peak + 32 * kMiB) << "plain clip: " << plain.Peak / kMiB << " MiB";
  }
}

// A copy cut short keeps tables that claim more than it holds: within what a file of its size
// may claim, its frames are still read.
TEST(FramePeekBounds, AMovieClaimingAFewThousandFramesMoreStillGivesItsFrame) {
  const std::string file = WriteScratchFile("cut.mov", MakeLyingQuickTimeClip(8, 6, 10000));
  const TExtracted got = Extract(file, "mov");
  ASSERT_EQ(got.Result, kLongTrue);
  ASSERT_EQ(got.Image.size(), 54u + 8 * 6 * 4);
  EXPECT_TRUE(Near(PixelAt(got.Image, 8, 6, 3, 3), 0, 255, 0));  // the second frame, green
}

// The reading's time limit ends it where it stands: with no time at all, a clip that reads
// otherwise is refused.
TEST(FramePeekBounds, TheTimeLimitEndsAReading) {
  {
    const ScopedEnv no_time(kTimeLimitVariable, std::string("0"));
    const TExtracted got = Extract(ClipPath(TClip::RgbMp4), "mp4");
    EXPECT_EQ(got.Result, kLongFalse);
    EXPECT_TRUE(got.DataWasNull);
    EXPECT_EQ(got.Size, 0);
  }
  EXPECT_EQ(Extract(ClipPath(TClip::RgbMp4), "mp4").Result, kLongTrue);
}

}  // namespace
