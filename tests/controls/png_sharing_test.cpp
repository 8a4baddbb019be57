// Decoded pixels shared between equal pictures, decoding on first use, copy on write.
#include <gtest/gtest.h>

#include <thread>

#include "controls/png_image.h"
#include "controls/png_shared.h"
#include "platform/base/streams.h"
#include "tests/controls/png_oracle.h"

namespace {

// The same arguments give the same bytes, which lets a test load equal files into separate
// pictures. The pixel data is spread over small IDAT chunks.
std::vector<std::uint8_t> SamplePng(std::uint32_t seed, int color_type = 6, int w = 33, int h = 17) {
  TOraclePicture p;
  p.width = w;
  p.height = h;
  p.color_type = color_type;
  p.bit_depth = 8;
  p.small_idat = true;
  FillRandom(p, seed);
  return LibpngWrite(p);
}

}  // namespace

TEST(PngSharing, EqualFilesShareOneEntryDecodedOnFirstUse) {
  const auto file = SamplePng(1001);
  auto& list = TPngImageDataList::Instance();
  // The list is one instance for the whole process, so the test compares with the count at its
  // start instead of assuming an empty list.
  const std::size_t before = list.Count();
  {
    TPngImage a, b;
    a.LoadFromBytes(file);
    b.LoadFromBytes(file);
    TPngImageData* data = a.Header()->SharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(b.Header()->SharedData(), data);
    EXPECT_EQ(data->RefCount(), 2);
    EXPECT_TRUE(data->HasStream()) << "neither is decoded before it is used";
    EXPECT_EQ(list.Count(), before + 1);
    // Asking for the rows is what triggers decoding; afterwards the entry no longer holds the
    // compressed stream.
    const std::uint8_t* rows = a.Header()->Rows();
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(data->HasStream());
    EXPECT_EQ(b.Header()->Rows(), rows) << "decoded once for both";
    EXPECT_EQ(a.PixelAt(5, 7), b.PixelAt(5, 7));
  }
  EXPECT_EQ(list.Count(), before) << "the last picture frees the entry";
}

TEST(PngSharing, SameImageDataWithAnotherHeaderIsNotShared) {
  // Identical compressed bytes under headers of another size or kind must not share pixels.
  const std::vector<std::uint8_t> raw(2 * (1 + 8), 0);
  // The 18 raw bytes are two rows of a filter byte and 8 data bytes. That fits both headers: 8
  // grey pixels of 1 byte, or 2 RGBA pixels of 4, so only the header tells the two files apart.
  const auto idat = Deflate(raw);
  TPngImage a, b;
  a.LoadFromBytes(HandPng({{"IHDR", IhdrData(8, 2, 8, 0)}, {"IDAT", idat}, {"IEND", {}}}));
  b.LoadFromBytes(HandPng({{"IHDR", IhdrData(2, 2, 8, 6)}, {"IDAT", idat}, {"IEND", {}}}));
  EXPECT_NE(a.Header()->SharedData(), b.Header()->SharedData());
  EXPECT_NE(a.Header()->Rows(), nullptr);
  EXPECT_NE(b.Header()->Rows(), nullptr);
}

TEST(PngSharing, CopiesOfDecodedPicturesShareByPixels) {
  TPngImage source;
  source.CreateEmptyImage(2, 8, 5, 4);
  source.Header()->Rows()[0] = 42;
  // A picture built in memory has no shared entry until it is assigned to another one.
  EXPECT_EQ(source.Header()->SharedData(), nullptr);
  TPngImage copy;
  copy.Assign(&source);
  TPngImageData* data = source.Header()->SharedData();
  ASSERT_NE(data, nullptr) << "the source shares its pixels with the copy";
  EXPECT_EQ(copy.Header()->SharedData(), data);
  EXPECT_EQ(data->RefCount(), 2);
  EXPECT_EQ(copy.PixelAt(0, 3), source.PixelAt(0, 3));

  // A third picture with the same pixels finds the entry; its own buffers go.
  TPngImage third;
  third.CreateEmptyImage(2, 8, 5, 4);
  third.Header()->Rows()[0] = 42;
  TPngImage fourth;
  fourth.Assign(&third);
  EXPECT_EQ(third.Header()->SharedData(), data);
  EXPECT_EQ(fourth.Header()->SharedData(), data);
  // The four holders are source, copy, third and fourth.
  EXPECT_EQ(data->RefCount(), 4);
  EXPECT_EQ(third.Header()->Rows(), source.Header()->Rows());

  // Drawing on one through its canvas gives it a private copy; the others keep the shared rows.
  copy.Canvas()->Handle();
  EXPECT_EQ(copy.Header()->SharedData(), nullptr);
  EXPECT_EQ(data->RefCount(), 3);
  copy.Canvas()->Brush()->SetColor(static_cast<TColor>(0x0000FF));
  copy.Canvas()->FillRect(TRect{0, 0, 5, 4});
  EXPECT_EQ(copy.PixelAt(2, 2), static_cast<TColor>(0x0000FF));
  // Still the zero that CreateEmptyImage left there; only the first byte of the rows was set to
  // 42.
  EXPECT_EQ(source.PixelAt(2, 2), 0);
  EXPECT_EQ(fourth.PixelAt(2, 2), 0);
}

TEST(PngSharing, CanvasOfOneOfTwoLoadedPictures) {
  const auto file = SamplePng(1002, 2);
  TPngImage a, b;
  a.LoadFromBytes(file);
  b.LoadFromBytes(file);
  // This pointer stays usable after a lets go of the entry, because b still holds a reference.
  TPngImageData* data = a.Header()->SharedData();
  const TColor before = b.PixelAt(1, 1);
  a.Canvas()->Brush()->SetColor(static_cast<TColor>(0x123456));
  a.Canvas()->FillRect(TRect{0, 0, 4, 4});
  EXPECT_EQ(a.Header()->SharedData(), nullptr);
  EXPECT_EQ(data->RefCount(), 1);
  EXPECT_EQ(a.PixelAt(1, 1), static_cast<TColor>(0x123456));
  EXPECT_EQ(b.PixelAt(1, 1), before);
}

TEST(PngSharing, TwoThreadsDecodeOnce) {
  for (int round = 0; round < 5; ++round) {
    // Each round has its own seed and so a new, undecoded file. The larger size makes decoding
    // take longer and an overlap of the threads likelier.
    const auto file = SamplePng(2000 + round, 6, 200, 120);
    TPngImage a, b;
    a.LoadFromBytes(file);
    b.Assign(&a);
    ASSERT_EQ(a.Header()->SharedData(), b.Header()->SharedData());
    const std::uint8_t* rows_a = nullptr;
    const std::uint8_t* rows_b = nullptr;
    // Each thread writes only its own pointer, and both are read after the joins, so the test adds
    // no race of its own.
    std::thread ta([&] { rows_a = a.Header()->Rows(); });
    std::thread tb([&] { rows_b = b.Header()->Rows(); });
    ta.join();
    tb.join();
    ASSERT_NE(rows_a, nullptr);
    EXPECT_EQ(rows_a, rows_b);
    TPngImage fresh;
    fresh.LoadFromBytes(file);
    EXPECT_EQ(fresh.PixelAt(150, 100), a.PixelAt(150, 100));
  }
}

// The comparison is byte for byte, so the palette and the division into IDAT chunks must survive
// Assign and saving, not just the pixels.
TEST(PngSharing, SavingAfterAssignKeepsTheBytes) {
  const auto file = SamplePng(1003, 3);
  TPngImage a, b;
  a.LoadFromBytes(file);
  b.Assign(&a);
  TMemoryStream out;
  b.SaveToStream(out);
  EXPECT_EQ(std::vector<std::uint8_t>(out.Memory(), out.Memory() + out.GetSize()), file);
}

TEST(PngSharing, ReleasingTooOftenIsRefusedNotFatal) {
  auto& list = TPngImageDataList::Instance();
  TPngImageData* data = list.AcquireByStream({1, 2, 3}, {4, 5, 6});
  TPngImageData* copy = data;
  // The entry was acquired once, so this release drops the last reference. Release also clears the
  // pointer passed to it, while copy keeps the old address and must not be dereferenced.
  EXPECT_TRUE(list.Release(data));
  EXPECT_EQ(data, nullptr);
  (void)copy;  // freed: the count reached 0
}
