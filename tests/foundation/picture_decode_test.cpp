// The budgeted decode of outside pictures: fitted to the box asked for, at the smallest scale
// the format allows, given up past its budget of scans, passes, memory and time, holding what it
// takes in an allowance shared with other decodes; and the photo check from a file's first bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <span>
#include <string>

#include "controls/png_image.h"
#include "foundation/gui/picture_codec.h"
#include "foundation/gui/picture_decode.h"
#include "platform/base/byte_allowance.h"
#include "platform/base/thread.h"
#include "platform/vcl/jpeg_exif.h"
#include "platform/vcl/jpeg_image.h"
#include "tools/picturegen/gif_shapes.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/jpeg_shapes.h"
#include "tools/picturegen/sample_pictures.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TPictureRequest Thumbnail(int scale = 1) {
  TPictureRequest request;
  request.Width = 100;
  request.Height = 100;
  request.Scale = scale;
  return request;
}

// The colour (0xRRGGBB) in the middle of a decoded picture.
unsigned MiddleColour(const TGPImage& image) {
  return image->ScanLine(image->Height() / 2)[image->Width() / 2] & 0xFFFFFFu;
}

std::string SolidJpeg(int width, int height, unsigned rgb) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = 0xFF000000u | rgb;
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(bitmap, 95);
  return {jpeg.begin(), jpeg.end()};
}

bool Near(unsigned a, unsigned b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

// Spends `time` of the calling thread's processor time (a decode's time is counted in it).
void SpendProcessorTime(std::chrono::milliseconds time) {
  const std::chrono::nanoseconds until = ThreadProcessorTime() + time;
  while (ThreadProcessorTime() < until) {
  }
}

}  // namespace

TEST(PictureDecode, APictureOfThousandsOfScansIsGivenUpWithinItsBudget) {
  // 1,000 x 800 at 4:2:0: a pass over its blocks reads 18,750 blocks; each empty scan of the
  // luma 12,500 of them.
  const std::string jpeg = MakeManyScanJpeg(1000, 800, 3000);
  TJpegHeader header;
  ASSERT_EQ(ReadJpegHeaderOf(Bytes(jpeg), true, header), TJpegHeaderRead::Read);
  EXPECT_TRUE(header.Progressive);
  EXPECT_EQ(header.Blocks, 125u * 100 + 2 * 63u * 50);

  const TDecodedPicture picture = DecodePicture(Bytes(jpeg), Thumbnail());
  EXPECT_EQ(picture.Outcome, TPictureOutcome::CannotBeShown);
  EXPECT_EQ(picture.Image, nullptr);
  EXPECT_NE(picture.Why.find("past the work"), std::string::npos) << picture.Why;

  // The decoder stopped at the budget, not at the picture's end: by passes (16 passes of its
  // blocks, about 24 of the empty scans after the 10 real ones) or by scans, whichever first.
  struct Case {
    int scans;
    std::uint64_t visits;
    int stopped_after_scans;
  };
  for (const Case& c : {Case{100, 0, 101}, Case{0, 16 * header.Blocks, 0}, Case{20, 16 * header.Blocks, 21}}) {
    TJpegLimits limits;
    limits.MaxScans = c.scans;
    limits.MaxBlockVisits = c.visits;
    TBitmap out;
    TJpegWork work;
    EXPECT_EQ(DecodeJpegWithin(Bytes(jpeg), 8, limits, out, &work), TJpegOutcome::OverWork);
    if (c.stopped_after_scans > 0) EXPECT_EQ(work.Scans, c.stopped_after_scans);
    if (c.stopped_after_scans == 0) {
      EXPECT_GT(work.BlockVisits, c.visits);
      // At most one row of a scan more than the budget.
      EXPECT_LE(work.BlockVisits, c.visits + 125 * 2);
    }
    EXPECT_LT(work.Scans, 100 + 11);
    EXPECT_TRUE(out.Empty());
  }
}

TEST(PictureDecode, RealPicturesFitTheirBudget) {
  // Baseline and progressive pictures of libjpeg's scripts decode whole, at 1/8 of their size
  // where that still fills the box.
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    const std::string jpeg = MakeShapedJpeg(1600, 1200, 7, progressive);
    TJpegHeader header;
    ASSERT_EQ(ReadJpegHeaderOf(Bytes(jpeg), true, header), TJpegHeaderRead::Read);
    TJpegLimits limits;
    limits.MaxScans = kShownPictureBudget.MaxScans;
    limits.MaxBlockVisits = kShownPictureBudget.MaxPasses * header.Blocks;
    TBitmap out;
    TJpegWork work;
    ASSERT_EQ(DecodeJpegWithin(Bytes(jpeg), 8, limits, out, &work), TJpegOutcome::Decoded);
    EXPECT_EQ(out.Width(), 200);
    EXPECT_EQ(out.Height(), 150);
    EXPECT_EQ(work.Scans, progressive ? 10 : 1);
    // libjpeg's progressive script reads 5.3 passes at 4:2:0, baseline one (and the row each
    // scan begins with once more).
    EXPECT_LE(work.BlockVisits, (progressive ? 6 : 1) * header.Blocks + header.Blocks / 10) << work.BlockVisits;

    const TDecodedPicture picture = DecodePicture(Bytes(jpeg), Thumbnail(2));
    ASSERT_EQ(picture.Outcome, TPictureOutcome::Shown) << picture.Why;
    EXPECT_EQ(picture.Image->Width(), 100);
    EXPECT_EQ(picture.Image->PictureScale(), 2);
  }
}

TEST(PictureDecode, TheSmallestReductionThatStillFillsTheBox) {
  struct Case {
    int width, height, box, scale;
    bool fill;
    int reduction;
  };
  const Case cases[] = {
      {4032, 3024, 100, 1, true, 8},   // 504 x 378
      {4032, 3024, 100, 2, true, 8},   // 378 >= 200
      {1600, 900, 100, 2, true, 4},    // 113 < 200 at 8, 225 at 4
      {800, 600, 100, 1, true, 4},     // 100 x 75 at 8 is too low; 200 x 150 at 4
      {801, 100, 100, 1, true, 1},     // its height leaves no room
      {801, 100, 100, 1, false, 8},    // fitted: 101 across is enough
      {99, 99, 100, 1, true, 1},       // smaller than the box
      {8000, 4000, 61, 2, true, 8},
  };
  for (const Case& c : cases) {
    TPictureRequest request;
    request.Width = request.Height = c.box;
    request.Scale = c.scale;
    request.Fill = c.fill;
    EXPECT_EQ(ReductionFor(c.width, c.height, request), c.reduction) << c.width << "x" << c.height << " box " << c.box;
  }
}

TEST(PictureDecode, APictureCutShortShowsWhatItHolds) {
  const std::string whole = MakeShapedJpeg(640, 480, 2, true);
  // Cut among its scans: the scans that came are shown.
  const TDecodedPicture cut = DecodePicture(Bytes(CutJpeg(whole, whole.size() * 2 / 3)), Thumbnail());
  EXPECT_EQ(cut.Outcome, TPictureOutcome::Shown) << cut.Why;
  // Cut inside its header: no picture to show.
  const std::string head = CutJpeg(whole, 100);
  EXPECT_EQ(DecodePicture(Bytes(head), Thumbnail()).Outcome, TPictureOutcome::CannotBeShown);
  EXPECT_EQ(CheckPictureHead(Bytes(head), true), TPictureCheck::NotPicture);
  EXPECT_EQ(CheckPictureHead(Bytes(head), false), TPictureCheck::NeedMore);
}

TEST(PictureDecode, TheExifPictureIsShownWhenItFillsTheBoxAndHasThePhotosShape) {
  // The photo is banded; its Exif picture is plain red, so the thumbnail tells which was read.
  const std::string photo = MakeShapedJpeg(1600, 1200, 9, false);
  const std::string red = SolidJpeg(160, 120, 0xFF0000);
  const std::string with_red = WithExifThumbnail(photo, red);
  ASSERT_EQ(JpegExifThumbnail(Bytes(with_red)).size(), red.size());

  const TDecodedPicture small = DecodePicture(Bytes(with_red), Thumbnail());
  ASSERT_EQ(small.Outcome, TPictureOutcome::Shown);
  EXPECT_TRUE(Near(MiddleColour(small.Image), 0xFF0000)) << std::hex << MiddleColour(small.Image);
  // Too small for a screen of scale 2, and of another shape: the photo itself is read.
  const TDecodedPicture sharp = DecodePicture(Bytes(with_red), Thumbnail(2));
  ASSERT_EQ(sharp.Outcome, TPictureOutcome::Shown);
  EXPECT_FALSE(Near(MiddleColour(sharp.Image), 0xFF0000));
  const TDecodedPicture other_shape =
      DecodePicture(Bytes(WithExifThumbnail(photo, SolidJpeg(160, 90, 0xFF0000))), Thumbnail());
  ASSERT_EQ(other_shape.Outcome, TPictureOutcome::Shown);
  EXPECT_FALSE(Near(MiddleColour(other_shape.Image), 0xFF0000));
  // A block that does not hold together is no thumbnail.
  std::string broken = with_red;
  broken[2 + 2 + 2 + 6 + 4] = 0x7F;  // the TIFF's first directory far past the block
  EXPECT_TRUE(JpegExifThumbnail(Bytes(broken)).empty());
}

TEST(PictureDecode, MemoryAndInterruptionEndADecode) {
  const std::string jpeg = MakeShapedJpeg(1200, 900, 4, true);
  TPictureRequest request = Thumbnail();
  // The coefficients of a progressive picture do not fit in 1 MB.
  request.Budget.MaxMemoryBytes = 1 << 20;
  const TDecodedPicture tight = DecodePicture(Bytes(jpeg), request);
  EXPECT_EQ(tight.Outcome, TPictureOutcome::CannotBeShown);
  EXPECT_NE(tight.Why.find("memory"), std::string::npos) << tight.Why;

  request = Thumbnail();
  std::atomic<int> asked{0};
  request.Interrupted = [&] { return ++asked > 1; };
  EXPECT_EQ(DecodePicture(Bytes(jpeg), request).Outcome, TPictureOutcome::Interrupted);
}

TEST(PictureDecode, ThePhotoCheckReadsHeadersOnly) {
  RegisterPngFormat();
  const std::string jpeg = MakeShapedJpeg(320, 240, 1, true);
  const std::string many = MakeManyScanJpeg(2000, 1600, 20000);
  // A JPEG whose Exif block is longer than the first bytes read.
  const std::string long_head = WithExifThumbnail(jpeg, MakeShapedJpeg(200, 150, 6, false));
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\xc0\x08\x02\0\0\0", 21);
  std::string bad_png = png;
  bad_png[25] = 5;  // no such colour type
  const std::vector<std::uint8_t> gif = MakeSampleGif(false);
  struct Case {
    std::string name;
    std::string head;
    bool whole;
    TPictureCheck check;
  };
  const Case cases[] = {
      {"jpeg", jpeg, true, TPictureCheck::Picture},
      {"jpeg head", jpeg.substr(0, 700), false, TPictureCheck::Picture},
      {"many scans, first bytes", many.substr(0, 4096), false, TPictureCheck::Picture},
      {"long header", long_head.substr(0, 1024), false, TPictureCheck::NeedMore},
      {"long header, whole", long_head, true, TPictureCheck::Picture},
      {"text", "This is no picture, whatever its name says.", true, TPictureCheck::NotPicture},
      {"png", png, false, TPictureCheck::Picture},
      {"bad png", bad_png, false, TPictureCheck::NotPicture},
      {"gif", std::string(gif.begin(), gif.end()), true, TPictureCheck::Picture},
      {"short", "\xFF\xD8", false, TPictureCheck::NeedMore},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPictureHead(Bytes(c.head), c.whole), c.check) << c.name;
  // A JPEG larger than we decode is a picture that cannot be shown.
  std::string huge = jpeg;
  for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
    if (static_cast<unsigned char>(huge[i]) == 0xFF && (static_cast<unsigned char>(huge[i + 1]) & 0xF0) == 0xC0 &&
        static_cast<unsigned char>(huge[i + 1]) != 0xC4) {
      huge[i + 5] = huge[i + 7] = '\xEA';  // 60,000 x 60,000
      huge[i + 6] = huge[i + 8] = '\x60';
      break;
    }
  }
  EXPECT_EQ(CheckPictureHead(Bytes(huge), true), TPictureCheck::Picture);
  EXPECT_EQ(DecodePicture(Bytes(huge), Thumbnail()).Outcome, TPictureOutcome::CannotBeShown);
}

// A GIF of two frames is shown by its first; one whose screen, frame or clear codes ask more
// than its bytes can paint is a picture that cannot be shown, and says why.
TEST(PictureDecode, AGifIsShownWithinWhatItsBytesCanPaint) {
  TGifFrame first{0, 0, 200, 150, false, {}}, second{0, 0, 200, 150, false, {}};
  for (int i = 0; i < 200 * 150; ++i) {
    first.Pixels.push_back(1);  // green
    second.Pixels.push_back(2);  // blue
  }
  const std::vector<std::uint8_t> animated = MakeGif(200, 150, 2, {first, second});
  const TDecodedPicture shown = DecodePicture(animated, Thumbnail());
  ASSERT_EQ(shown.Outcome, TPictureOutcome::Shown) << shown.Why;
  EXPECT_EQ(shown.Image->ScanLine(50)[50] & 0xFFFFFFu, 0x00FF00u);
  for (const THostileGif& shape : MakeHostileGifs()) {
    const TDecodedPicture refused = DecodePicture(shape.Bytes, Thumbnail());
    EXPECT_EQ(refused.Outcome, TPictureOutcome::CannotBeShown) << shape.Name;
    EXPECT_FALSE(refused.Why.empty()) << shape.Name;
  }
}

namespace {

std::string QuarterHeic(int width, int height, THeicOptions options = {}) {
  const std::vector<std::uint8_t> file = EncodeHeic(width, height, QuarterColoursRgb(width, height), options);
  return {file.begin(), file.end()};
}

// Every 'ispe' box (the declared size of a picture item) of the file says width x height.
std::string WithDeclaredSize(std::string file, std::uint32_t width, std::uint32_t height) {
  for (std::size_t at = 0; at + 16 <= file.size(); ++at) {
    if (file.compare(at, 4, "ispe") != 0) continue;
    for (int i = 0; i < 4; ++i) {
      file[at + 8 + static_cast<std::size_t>(i)] = static_cast<char>(width >> (24 - 8 * i));
      file[at + 12 + static_cast<std::size_t>(i)] = static_cast<char>(height >> (24 - 8 * i));
    }
  }
  return file;
}

// The colours in the middles of a picture's four quarters are those of QuarterColoursRgb.
void ExpectQuarters(const TGPImage& image) {
  const int w = image->PixelWidth(), h = image->PixelHeight();
  for (int q = 0; q < 4; ++q) {
    const unsigned pixel = image->ScanLine(q / 2 == 0 ? h / 4 : h * 3 / 4)[q % 2 == 0 ? w / 4 : w * 3 / 4] & 0xFFFFFFu;
    EXPECT_TRUE(Near(pixel, kQuarterColours[q])) << "quarter " << q << ": " << std::hex << pixel;
  }
}

}  // namespace

// A HEIC photo is shown from its own thumbnail where that covers the box, else from the picture,
// decoded whole and reduced; its memory is judged from its structure before a pixel is decoded.
TEST(PictureDecode, AHeicPictureIsShownFromItsThumbnailOrReducedWithinItsMemory) {
  const std::string with_thumbnail = QuarterHeic(640, 480, THeicOptions{320, true});
  const std::string without = QuarterHeic(640, 480);
  // The whole picture takes 640 x 480 x 6 bytes while libheif decodes it (1.8 MB); its
  // thumbnail a quarter of that.
  struct Case {
    const char* what;
    const std::string& file;
    int scale;
    std::uint64_t memory;
    TPictureOutcome outcome;
  } const cases[] = {
      {"thumbnail", with_thumbnail, 1, 1 << 20, TPictureOutcome::Shown},
      {"thumbnail at scale 2", with_thumbnail, 2, 1 << 20, TPictureOutcome::Shown},
      {"no thumbnail", without, 1, 1 << 20, TPictureOutcome::CannotBeShown},
      {"no thumbnail, room enough", without, 2, 4 << 20, TPictureOutcome::Shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPictureRequest request = Thumbnail(c.scale);
    request.Budget.MaxMemoryBytes = c.memory;
    const TDecodedPicture shown = DecodePicture(Bytes(c.file), request);
    ASSERT_EQ(shown.Outcome, c.outcome) << shown.Why;
    if (c.outcome != TPictureOutcome::Shown) {
      EXPECT_NE(shown.Why.find("memory"), std::string::npos) << shown.Why;
      continue;
    }
    ASSERT_NE(shown.Image, nullptr);
    EXPECT_EQ(shown.Image->PixelWidth(), 100 * c.scale);
    EXPECT_EQ(shown.Image->PixelHeight(), 100 * c.scale);
    ExpectQuarters(shown.Image);
  }
  // Fitted into a box of a fifth of its size: decoded whole, given at a quarter (each pixel the
  // mean of 16), then fitted; the quarters keep their colours.
  TPictureRequest fitted;
  fitted.Width = 128;
  fitted.Height = 128;
  fitted.Fill = false;
  const TDecodedPicture small = DecodePicture(Bytes(without), fitted);
  ASSERT_EQ(small.Outcome, TPictureOutcome::Shown) << small.Why;
  EXPECT_EQ(small.Image->Width(), 128);
  EXPECT_EQ(small.Image->Height(), 96);
  ExpectQuarters(small.Image);

  TPictureRequest asked = Thumbnail();
  asked.Interrupted = [] { return true; };
  EXPECT_EQ(DecodePicture(Bytes(without), asked).Outcome, TPictureOutcome::Interrupted);
}

// The photo check of a HEIC file reads its boxes up to the end of its 'meta' box (its pictures'
// layout) and none of their data: a file cut short in its data, or whose picture is larger than
// we decode, is a picture that cannot be shown; one without its layout is none.
TEST(PictureDecode, TheHeicPhotoCheckReadsTheFilesLayoutOnly) {
  const std::string heic = QuarterHeic(320, 240, THeicOptions{160, false});
  const std::size_t mdat = heic.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  ASSERT_GT(heic.find("meta"), 0u);
  ASSERT_LT(heic.find("meta"), mdat) << "the writer puts the layout before the data";
  const std::string cut = heic.substr(0, mdat + 100);
  const std::string panorama = WithDeclaredSize(heic, 16000, 3000);
  std::string no_layout = heic.substr(0, heic.find("meta") - 4);
  struct Case {
    const char* what;
    std::string head;
    bool whole;
    TPictureCheck check;
    TPictureOutcome shown;
  } const cases[] = {
      {"whole", heic, true, TPictureCheck::Picture, TPictureOutcome::Shown},
      {"up to its data", cut, false, TPictureCheck::Picture, TPictureOutcome::CannotBeShown},
      {"cut in its data", cut, true, TPictureCheck::Picture, TPictureOutcome::CannotBeShown},
      {"first box", heic.substr(0, 40), false, TPictureCheck::NeedMore, TPictureOutcome::CannotBeShown},
      {"no layout", no_layout, true, TPictureCheck::NotPicture, TPictureOutcome::CannotBeShown},
      {"wider than we decode", panorama, true, TPictureCheck::Picture, TPictureOutcome::CannotBeShown},
      {"an 'ftyp' box and text", heic.substr(0, 24) + "no boxes here, only words", true, TPictureCheck::NotPicture,
       TPictureOutcome::CannotBeShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckPictureHead(Bytes(c.head), c.whole), c.check);
    if (c.whole) {
      EXPECT_EQ(DecodePicture(Bytes(c.head), Thumbnail()).Outcome, c.shown);
    }
  }
}

// An iPhone's photo of iOS 18 (a grid of tiles, a gain map and its 'tmap' item, a depth map):
// shown by its own thumbnail where that fills the box, else from its tiles, at scale 1 and 2.
TEST(PictureDecode, AnIos18PhotoIsShownAtScale1And2) {
  const std::vector<std::uint8_t> with_thumbnail = MakeIos18Heic(320, 240, 160);
  const std::vector<std::uint8_t> without = MakeIos18Heic(320, 240, 0);
  for (const auto* file : {&with_thumbnail, &without}) {
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(std::string(file == &without ? "tiles" : "thumbnail") + " at scale " + std::to_string(scale));
      const TDecodedPicture shown = DecodePicture(*file, Thumbnail(scale));
      ASSERT_EQ(shown.Outcome, TPictureOutcome::Shown) << shown.Why;
      EXPECT_EQ(shown.Image->PixelWidth(), 100 * scale);
      ExpectQuarters(shown.Image);
    }
  }
}

// The hostile shapes through the one entry of every page (camera-roll photos, attachments,
// contact pictures): none is shown but the two whose picture is honest, none allocates what it
// does not declare, and a decode no longer wanted stops.
TEST(PictureDecode, HostileHeicFilesAreNotShownAndAllocateNoMoreThanTheBudget) {
  for (const THostileHeic& file : MakeHostileHeics()) {
    SCOPED_TRACE(file.Name);
    const bool honest = file.Name == "lying_exif" || file.Name == "thumbnail_declares_160x120_holds_8192";
    for (const int scale : {1, 2}) {
      const TDecodedPicture shown = DecodePicture(file.Bytes, Thumbnail(scale));
      EXPECT_EQ(shown.Outcome, honest ? TPictureOutcome::Shown : TPictureOutcome::CannotBeShown) << shown.Why;
    }
  }
  TPictureRequest asked = Thumbnail();
  asked.Interrupted = [] { return true; };
  EXPECT_EQ(DecodePicture(MakeIos18Heic(256, 192, 0), asked).Outcome, TPictureOutcome::Interrupted);
}

// A phone's largest photo (8064 x 6048 on 192 tiles of 512, no thumbnail of its own) is shown
// for a grid cell and for the message pane within the shown picture's budget: it is decoded tile
// by tile into the picture made smaller, not put together whole (its canvas alone would take
// 290 MB of the 256).
TEST(PictureDecode, ATiledPhotoOf48MegapixelsIsShownWithinTheBudget) {
  const std::vector<std::uint8_t> photo = MakeOneColourGridHeic(8064, 6048, 512, 0x3060A0);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const TDecodedPicture shown = DecodePicture(photo, Thumbnail(scale));
    ASSERT_EQ(shown.Outcome, TPictureOutcome::Shown) << shown.Why;
    EXPECT_EQ(shown.Image->PixelWidth(), 100 * scale);
    const std::uint32_t middle = shown.Image->ScanLine(50 * scale)[50 * scale];
    for (const int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFF), static_cast<int>((0x3060A0u >> shift) & 0xFF), 8) << std::hex << middle;
  }
}

// Every decode has a time beside its memory: a JPEG and a tiled HEIC picture past theirs are
// given up and cannot be shown, with the reason; a decode no longer wanted is interrupted, not
// past its time. The request's own question spends two milliseconds of the thread's processor
// time (the time a decode is held to), so each decode is past its time (one) at its first
// question, however fast or busy the machine.
TEST(PictureDecode, APicturePastItsTimeCannotBeShownAndSaysWhy) {
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"progressive JPEG", MakeShapedJpeg(1024, 768, 3, true)},
      {"tiled HEIC", [] {
         const std::vector<std::uint8_t> grid = MakeIos18Heic(512, 384, 0);
         return std::string(grid.begin(), grid.end());
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodePicture(Bytes(c.Bytes), Thumbnail()).Outcome, TPictureOutcome::Shown);
    TPictureRequest late = Thumbnail();
    late.Budget.LeastTime = std::chrono::milliseconds(1);
    late.Budget.TimePerMegapixel = std::chrono::milliseconds(0);
    late.Interrupted = [] {
      SpendProcessorTime(std::chrono::milliseconds(2));
      return false;
    };
    const TDecodedPicture past = DecodePicture(Bytes(c.Bytes), late);
    EXPECT_EQ(past.Outcome, TPictureOutcome::CannotBeShown);
    EXPECT_NE(past.Why.find("past the time a picture of 0."), std::string::npos) << past.Why;
    late.Interrupted = [] { return true; };
    EXPECT_EQ(DecodePicture(Bytes(c.Bytes), late).Outcome, TPictureOutcome::Interrupted);
  }
}

// Decodes that share an allowance hold what they take in it while they run and give it back
// after; one that needs more than the whole allowance cannot be shown.
TEST(PictureDecode, ADecodeHoldsItsMemoryInTheSharedAllowanceWhileItRuns) {
  const std::vector<std::uint8_t> heic = MakeIos18Heic(512, 384, 0);
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"progressive JPEG", MakeShapedJpeg(1024, 768, 3, true)},
      {"tiled HEIC", std::string(heic.begin(), heic.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TByteAllowance allowance(std::uint64_t{64} << 20);
    TPictureRequest shared = Thumbnail();
    shared.Allowance = &allowance;
    std::uint64_t held_while_decoding = 0;
    shared.Interrupted = [&] {
      held_while_decoding = std::max(held_while_decoding, allowance.Held());
      return false;
    };
    const TDecodedPicture shown = DecodePicture(Bytes(c.Bytes), shared);
    EXPECT_EQ(shown.Outcome, TPictureOutcome::Shown) << shown.Why;
    EXPECT_GT(held_while_decoding, 0u);
    EXPECT_EQ(allowance.Held(), 0u);
    TByteAllowance small(1024);
    shared.Allowance = &small;
    const TDecodedPicture refused = DecodePicture(Bytes(c.Bytes), shared);
    EXPECT_EQ(refused.Outcome, TPictureOutcome::CannotBeShown);
    EXPECT_NE(refused.Why.find("past the memory the pictures decoded together may take"), std::string::npos)
        << refused.Why;
    EXPECT_EQ(small.Held(), 0u);
  }
}
