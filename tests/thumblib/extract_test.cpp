#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "tests/support/hostile_files.h"
#include "tests/thumblib/thumblib_support.h"
#include "tools/movclip/mov_clip.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A complete 32-bit bottom-up BMP file image of width x height.
void ExpectBmpHeaders(const std::string& image, int width, int height) {
  const std::size_t size = 54 + std::size_t(width) * height * 4;
  ASSERT_EQ(image.size(), size);
  EXPECT_EQ(image.substr(0, 2), "BM");
  EXPECT_EQ(U32At(image, 2), size);
  EXPECT_EQ(U32At(image, 6), 0u);  // reserved
  EXPECT_EQ(U32At(image, 10), 54u);
  EXPECT_EQ(U32At(image, 14), 40u);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(image, 18)), width);
  EXPECT_EQ(static_cast<std::int32_t>(U32At(image, 22)), height);  // positive: bottom-up
  EXPECT_EQ(U16At(image, 26), 1);
  EXPECT_EQ(U16At(image, 28), 32);
  EXPECT_EQ(U32At(image, 30), 0u);  // BI_RGB
}

// Every pixel is the green of the clips' second frame.
void ExpectGreenPicture(const TExtracted& got, int width = kWidth, int height = kHeight) {
  ASSERT_EQ(got.Result, kLongTrue);
  ASSERT_FALSE(got.DataWasNull);
  ASSERT_EQ(got.Size, static_cast<std::int64_t>(got.Image.size()));
  ExpectBmpHeaders(got.Image, width, height);
  int off = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) off += Near(PixelAt(got.Image, width, height, x, y), 0, 255, 0) ? 0 : 1;
  }
  EXPECT_EQ(off, 0) << "pixels that are not green";
}

void ExpectFailure(const TExtracted& got) {
  EXPECT_EQ(got.Result, kLongFalse);
  EXPECT_TRUE(got.DataWasNull);
  EXPECT_EQ(got.Size, 0);
}

struct TPictureCase {
  const char* Name;
  TClip Clip;
  const char* Format;
};

void PrintTo(const TPictureCase& c, std::ostream* os) {
  *os << c.Name;
}

class FramePeekPicture : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(FramePeekPicture, AnswersTheSecondFrameAsBmp) {
  ExpectGreenPicture(Extract(ClipPath(GetParam().Clip), GetParam().Format));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, FramePeekPicture,
    ::testing::Values(TPictureCase{"Mp4", TClip::RgbMp4, "mp4"}, TPictureCase{"Mov", TClip::RgbMov, "mov"},
                      // An H.264 .m4v is an MP4 file: "m4v" must not pick the raw MPEG-4 stream reader.
                      TPictureCase{"M4v", TClip::RgbM4v, "m4v"},
                      // The demuxer family is one: any of its names reads any of its files.
                      TPictureCase{"MovAsMp4", TClip::RgbMov, "mp4"}, TPictureCase{"Mp4AsMov", TClip::RgbMp4, "mov"},
                      // No name: the same fixed family, no probing.
                      TPictureCase{"Mp4NoFormat", TClip::RgbMp4, ""},
                      TPictureCase{"FastStartMp4", TClip::FastStartMp4, "mp4"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TFailureCase {
  const char* Name;
  std::function<std::string()> File;
  const char* Format;
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
  *os << c.Name;
}

std::string TruncatedAt(TClip clip, const std::string& name,
                        const std::function<std::size_t(const std::string&)>& cut) {
  const std::string bytes = ReadFileToString(ClipPath(clip));
  return WriteScratchFile(name, bytes.substr(0, cut(bytes)));
}

class FramePeekFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(FramePeekFailure, AnswersFalseWithNoBuffer) {
  ExpectFailure(Extract(GetParam().File(), GetParam().Format));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FramePeekFailure,
    ::testing::Values(
        // Nothing to decode is a failure, not a success with an empty picture.
        TFailureCase{"AudioOnly", [] { return ClipPath(TClip::AudioOnlyMp4); }, "mp4"},
        // Index at the end cut off: the file does not open.
        TFailureCase{
            "TruncatedIndex",
            [] { return TruncatedAt(TClip::RgbMp4, "half.mp4", [](const std::string& b) { return b.size() / 2; }); },
            "mp4"},
        // Index at the front, frame data cut off: it opens, but no frame decodes.
        TFailureCase{"TruncatedFrames",
                     [] {
                       return TruncatedAt(TClip::FastStartMp4, "noframes.mp4",
                                          [](const std::string& b) { return b.find("mdat") + 4; });
                     },
                     "mp4"},
        TFailureCase{"TextNamedMp4", [] { return WriteScratchFile("notes.mp4", "These are not the frames.\n"); },
                     "mp4"},
        TFailureCase{"EmptyFile", [] { return WriteScratchFile("empty.mp4", ""); }, "mp4"},
        TFailureCase{"MissingFile", [] { return WriteScratchFile("x", "") + ".missing.mp4"; }, "mp4"},
        TFailureCase{"Folder", [] { return ExtractFilePath(ClipPath(TClip::RgbMp4)); }, "mp4"},
        TFailureCase{"UnknownDemuxer", [] { return ClipPath(TClip::RgbMp4); }, "nosuchdemuxer"},
        // FFmpeg has these demuxers, but files are only read as MPEG-4/QuickTime.
        TFailureCase{"AviByName", [] { return ClipPath(TClip::RgbAvi); }, "avi"},
        TFailureCase{"AviNoFormat", [] { return ClipPath(TClip::RgbAvi); }, ""},
        TFailureCase{"AviAsMp4", [] { return ClipPath(TClip::RgbAvi); }, "mp4"},
        TFailureCase{"Mp4AsAvi", [] { return ClipPath(TClip::RgbMp4); }, "avi"},
        // A file name is a file name: no protocols ("concat:" would join the two clips).
        TFailureCase{"ProtocolName", [] { return "concat:" + ClipPath(TClip::RgbMp4) + "|" + ClipPath(TClip::RgbMp4); },
                     "mp4"},
        // Wider than the cap: refused before a picture of that size is made.
        TFailureCase{"TooWide", [] { return ClipPath(TClip::Width8200Mov); }, "mov"},
        // A backup's file that is a link (to a clip that would decode) or a FIFO (that would
        // block the reader for ever) is refused unopened.
        TFailureCase{"LinkToAClip",
                     [] {
                       const std::string link = WriteScratchFile("x", "") + ".link.mp4";
                       MakeHostileEntry(link, THostileEntry::LinkOutside, ClipPath(TClip::RgbMp4));
                       return link;
                     },
                     "mp4"},
        TFailureCase{"Fifo",
                     [] {
                       const std::string fifo = WriteScratchFile("x", "") + ".fifo.mp4";
                       MakeHostileEntry(fifo, THostileEntry::Fifo, "");
                       return fifo;
                     },
                     "mp4"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FramePeek, WidestAcceptedFrame) {
  ExpectGreenPicture(Extract(ClipPath(TClip::Width8192Mov), "mov"), 8192, 16);
}

// Frames of an odd width and height, with colour kept at half the resolution (its planes a
// pixel short of twice their size) or at full resolution, and plain RGB frames whose rows are
// no multiple of four bytes (as the generated backups' clips): each converts whole, every row
// and column of the picture the frame's.
TEST(FramePeek, FramesOfOddSizesConvertWhole) {
  struct Case {
    const char* name;
    TClip clip;
    const char* format;
    int width, height;
  } cases[] = {
      {"MJPEG 4:2:0", TClip::OddMjpegMov, "mov", 65, 47},
      {"H.264 4:4:4", TClip::OddH264Mp4, "mp4", 65, 47},
      {"raw RGB", TClip::Raw6x4Mov, "mov", 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectGreenPicture(Extract(ClipPath(c.clip), c.format), c.width, c.height);
  }
}

TEST(FramePeek, RowsAreBottomUpInBgraOrder) {
  const TExtracted got = Extract(ClipPath(TClip::RedOverBlueMp4), "mp4");
  ASSERT_EQ(got.Result, kLongTrue);
  ExpectBmpHeaders(got.Image, kWidth, kHeight);
  // The first stored row is the picture's bottom (blue); the last is its top (red).
  for (int x = 0; x < kWidth; x += 9) {
    const TPixel top = PixelAt(got.Image, kWidth, kHeight, x, 2);
    const TPixel bottom = PixelAt(got.Image, kWidth, kHeight, x, kHeight - 3);
    EXPECT_TRUE(Near(top, 255, 0, 0)) << "top x=" << x << ": " << top.R << "," << top.G << "," << top.B;
    EXPECT_TRUE(Near(bottom, 0, 0, 255)) << "bottom x=" << x << ": " << bottom.R << "," << bottom.G << "," << bottom.B;
  }
  const auto stored = [&](std::size_t row, int channel) {
    return int(static_cast<std::uint8_t>(got.Image.at(54 + row * kWidth * 4 + channel)));
  };
  EXPECT_GT(stored(0, 0), 190);            // first stored row: blue in byte 0
  EXPECT_GT(stored(kHeight - 1, 2), 190);  // last stored row: red in byte 2
}

TEST(FramePeek, NonAsciiFileName) {
  const std::string path = ExtractFilePath(WriteScratchFile("x", "")) + "Vidéo ✓ 日本.mp4";
  std::filesystem::copy_file(ClipPath(TClip::RgbMp4), path, std::filesystem::copy_options::overwrite_existing);
  ExpectGreenPicture(Extract(path, "mp4"));
}

TEST(FramePeek, MissingOutputsTouchNothing) {
  const std::u16string file = Utf8ToUtf16(ClipPath(TClip::RgbMp4));
  void* data = reinterpret_cast<void*>(std::uintptr_t{0x1234});
  std::int64_t size = 77;
  EXPECT_EQ(FramePeek().Extract(file.c_str(), u"mp4", nullptr, &size), kLongFalse);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(FramePeek().Extract(file.c_str(), u"mp4", &data, nullptr), kLongFalse);
  EXPECT_EQ(data, reinterpret_cast<void*>(std::uintptr_t{0x1234}));
  EXPECT_EQ(FramePeek().Extract(file.c_str(), u"mp4", nullptr, nullptr), kLongFalse);
}

TEST(FramePeek, NullStringsReadAsEmpty) {
  const std::u16string file = Utf8ToUtf16(ClipPath(TClip::RgbMp4));
  void* data = reinterpret_cast<void*>(std::uintptr_t{0x1234});
  std::int64_t size = 77;
  // No file name: no file, a clean failure.
  EXPECT_EQ(FramePeek().Extract(nullptr, u"mp4", &data, &size), kLongFalse);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  // No demuxer name: as an empty one.
  ASSERT_EQ(FramePeek().Extract(file.c_str(), nullptr, &data, &size), kLongTrue);
  EXPECT_EQ(size, 54 + kWidth * kHeight * 4);
  FramePeek().Clear(data, size);
}

TEST(FramePeek, ClearAcceptsNullWithAnySize) {
  FramePeek().Clear(nullptr, 0);
  FramePeek().Clear(nullptr, 12345);
  FramePeek().Clear(nullptr, -1);
}

TEST(FramePeek, FailureThenSuccessInOneProcess) {
  ExpectFailure(Extract(ClipPath(TClip::AudioOnlyMp4), "mp4"));
  ExpectFailure(Extract(ClipPath(TClip::RgbMp4), "nosuchdemuxer"));
  ExpectGreenPicture(Extract(ClipPath(TClip::RgbM4v), "m4v"));
}

TEST(FramePeek, TwoThreadsGetCompleteIndependentPictures) {
  const std::string clips[2] = {ClipPath(TClip::RgbMp4), ClipPath(TClip::RgbM4v)};
  const char* formats[2] = {"mp4", "m4v"};
  std::vector<TExtracted> results[2];
  const auto work = [&](int thread) {
    for (int i = 0; i < 4; ++i) results[thread].push_back(Extract(clips[thread], formats[thread]));
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (const auto& list : results) {
    ASSERT_EQ(list.size(), 4u);
    for (const TExtracted& got : list) ExpectGreenPicture(got);
  }
}

}  // namespace

// A movie whose sample tables claim far more frames than it holds (a million, then a hundred
// million and two thousand million, whose index alone would take gigabytes): each call ends,
// answering the whole picture of a frame the movie holds or nothing.
TEST(FramePeek, AMovieWhoseTablesLieEndsWithAPictureOrNone) {
  for (const std::uint32_t claimed : {1000000u, 100000000u, 2000000000u}) {
    SCOPED_TRACE(claimed);
    const std::string path = WriteScratchFile("lying.mov", MakeLyingQuickTimeClip(8, 6, claimed));
    const TExtracted got = Extract(path, "mov");
    if (got.Result == kLongFalse) {
      EXPECT_TRUE(got.DataWasNull);
      EXPECT_EQ(got.Size, 0);
      continue;
    }
    ASSERT_EQ(got.Result, kLongTrue);
    ASSERT_EQ(got.Image.size(), 54u + 8 * 6 * 4);
    EXPECT_EQ(U32At(got.Image, 18), 8u);
    EXPECT_EQ(U32At(got.Image, 22), 6u);
  }
}
