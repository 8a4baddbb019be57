/*
 * Pins down how a thumbnail cache file is cut into records and how a record's picture becomes a
 * BMP. A record is a slot of pixel bytes, two per pixel, followed by 28 trailing bytes, and the
 * geometry table gives the slot size by file name. Generated slots carry a number in their pixels,
 * which DecodeIthmbPattern reads back to show that the right bytes were reached.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recovery/ithmb_cache.h"
#include "tools/mediagen/ithmb_files.h"

namespace {

// The span only views the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads four bytes, lowest first, with no bounds check, so at + 3 must lie inside the vector. The
// top byte is made unsigned first because 0x80 or more shifted by 24 would reach the sign bit of
// an int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

TEST(IthmbCache, GeometryTable) {
  struct Row {
    const char* name;
    int width, height, slot;
  };
  // A slot may be larger than its picture: 22 × 22 × 2 is 968 bytes in a slot of 1056, and 90 ×
  // 120 × 2 is 21600 in one of 28800. The other four are filled exactly, as in 160 × 157 × 2 =
  // 50240.
  const Row expected[] = {{"3303.ithmb", 22, 22, 1056},   {"3305.ithmb", 32, 32, 2048},
                          {"3309.ithmb", 64, 64, 8192},   {"3315.ithmb", 128, 128, 32768},
                          {"3319.ithmb", 160, 157, 50240}, {"4031.ithmb", 90, 120, 28800}};
  ASSERT_EQ(IthmbGeometries().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const TIthmbGeometry& g = IthmbGeometries()[i];
    EXPECT_STREQ(g.Name, expected[i].name);
    EXPECT_EQ(g.Width, expected[i].width);
    EXPECT_EQ(g.Height, expected[i].height);
    EXPECT_EQ(g.Slot, expected[i].slot);
  }
  // Case does not matter, and the result points at the table's own entry. A name with a path in
  // front finds nothing.
  EXPECT_EQ(FindIthmbGeometry("3319.ITHMB"), &IthmbGeometries()[4]);
  EXPECT_EQ(FindIthmbGeometry("3320.ithmb"), nullptr);
  EXPECT_EQ(FindIthmbGeometry("../3319.ithmb"), nullptr);
}

TEST(IthmbCache, RecordsCutFromFileSizes) {
  struct Case {
    std::size_t size, slot, records;
  };
  // The last record needs only its slot, so from 4096 bytes up, and with a slot above 0, the count
  // is (size + 28) / (slot + 28) rounded down. For 2 × 50268 + 50239 that is 150803 / 50268,
  // giving 2.
  const Case cases[] = {
      {3 * 50268, 50240, 3},                // three whole records
      {2 * 50268 + 50240, 50240, 3},        // the last one cut off inside its 28 trailing bytes
      {2 * 50268 + 50240 + 27, 50240, 3},   //   one byte short of whole
      {2 * 50268 + 50239, 50240, 2},        // cut inside the slot: not read
      {4095, 1056, 0},                      // under 4096 bytes: nothing
      {4096, 1056, 3},                      // 2 × 1084 + 1056 fits, 3 × 1084 + 1056 does not
      {4096, 8192, 0},                      // a slot larger than the file
      {0, 1056, 0},
      {100000, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountIthmbRecords(c.size, c.slot), c.records) << c.size << " " << c.slot;
  std::vector<std::uint8_t> file(3 * 50268, 1);
  std::vector<std::uint64_t> offsets;
  EXPECT_EQ(ForEachIthmbRecord(file, 50240,
                               [&](const TIthmbRecord& r) {
                                 offsets.push_back(r.Offset);
                                 EXPECT_EQ(r.Slot.size(), 50240u);
                                 // The slot is a view into the caller's buffer, valid only as long
                                 // as those bytes are.
                                 EXPECT_EQ(r.Slot.data(), file.data() + r.Offset);
                                 return true;
                               }),
            3u);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 50268, 100536}));
  int visited = 0;
  // Returning false stops the walk, but the record that stopped it still counts: the second call
  // yields 2 < 2, so the result is 2 of 3.
  EXPECT_EQ(ForEachIthmbRecord(file, 50240, [&](const TIthmbRecord&) { return ++visited < 2; }), 2u);
}

TEST(IthmbCache, GeneratedFilesWithEmptySlotsAndCuts) {
  TIthmbFileLayout layout = IthmbLayoutFor("3309.ithmb", 5);
  layout.Empty = {1, 3};
  for (const auto cut : {TIthmbFileLayout::TCut::None, TIthmbFileLayout::TCut::InTrailer, TIthmbFileLayout::TCut::InSlot}) {
    layout.Cut = cut;
    const std::string file = MakeIthmbFile(layout);
    std::vector<int> indexes;
    std::vector<bool> empty;
    ForEachIthmbRecord(Bytes(file), 8192, [&](const TIthmbRecord& r) {
      indexes.push_back(r.Index);
      empty.push_back(IsIthmbSlotEmpty(r.Slot));
      if (!IsIthmbSlotEmpty(r.Slot)) {
        EXPECT_EQ(DecodeIthmbPattern(r.Slot, 64, 64), r.Index);
      }
      return true;
    });
    // A record cut inside its trailing bytes is read; one cut inside its slot is not.
    std::vector<bool> expected = {false, true, false, true, false};
    // The cut falls in the fifth and last record, so only its entry goes.
    if (cut == TIthmbFileLayout::TCut::InSlot) expected.pop_back();
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(indexes.size(), expected.size());
  }
}

TEST(IthmbCache, EmptySlotTest) {
  std::vector<std::uint8_t> slot(1056, 0);
  EXPECT_TRUE(IsIthmbSlotEmpty(slot));
  // Both ends and both sides of an eight-byte boundary, so a check that works in words or forgets
  // the tail would show. The byte is put back to leave one nonzero byte per pass.
  for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{1055}}) {
    slot[at] = 1;
    EXPECT_FALSE(IsIthmbSlotEmpty(slot)) << at;
    slot[at] = 0;
  }
  EXPECT_TRUE(IsIthmbSlotEmpty({}));
  // A slot of one colour throughout holds no picture either; one pixel of another colour does.
  for (std::size_t i = 0; i < slot.size(); i += 2) {
    // The low byte comes first, so the pixel is 0x7C00, with bits 10 to 14 set.
    slot[i] = 0x00;
    slot[i + 1] = 0x7C;  // red in X1R5G5B5
  }
  EXPECT_TRUE(IsIthmbSlotEmpty(slot));
  for (const std::size_t at : {std::size_t{1}, std::size_t{10}, std::size_t{1054}}) {
    slot[at] = 0x7D;
    EXPECT_FALSE(IsIthmbSlotEmpty(slot)) << at;
    slot[at] = 0x7C;
  }
}

TEST(IthmbCache, BmpHeaderAndPixels) {
  for (const TIthmbGeometry& g : IthmbGeometries()) {
    const std::vector<std::uint8_t> slot = MakeIthmbSlot(9, g.Width, g.Height, g.Slot);
    std::vector<std::uint8_t> bmp;
    ASSERT_TRUE(BuildBmp(slot, bmp, g.Width, g.Height, g.Slot)) << g.Name;
    // 54 is the 14-byte file header plus the 40-byte info header.
    ASSERT_EQ(bmp.size(), static_cast<std::size_t>(g.Slot) + 54);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), static_cast<std::uint32_t>(g.Slot + 54));
    EXPECT_EQ(U32(bmp, 6), 0u);
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32(bmp, 18)), g.Width);
    EXPECT_EQ(static_cast<std::int32_t>(U32(bmp, 22)), -g.Height);  // rows from the top
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    // At 16 bits with compression 0, BMP implies X1R5G5B5, so no colour masks stand before the
    // pixels.
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 16);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), static_cast<std::uint32_t>(g.Slot));
    for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;
    // The whole slot follows, also where it is larger than the picture (3303, 4031).
    EXPECT_EQ(std::memcmp(bmp.data() + 54, slot.data(), slot.size()), 0);
    EXPECT_EQ(DecodeIthmbPattern(std::span(bmp).subspan(54), g.Width, g.Height), 9);
  }
  const TIthmbGeometry& g4031 = *FindIthmbGeometry("4031.ithmb");
  std::vector<std::uint8_t> bmp;
  ASSERT_TRUE(BuildBmp(MakeIthmbSlot(0, 90, 120, 28800), bmp, g4031.Width, g4031.Height, g4031.Slot));
  EXPECT_EQ(bmp.size(), 28854u);
}

TEST(IthmbCache, BmpRefusesWhatCannotBeAPicture) {
  // The lone 7 shows whether a refused call wrote to the output.
  std::vector<std::uint8_t> bmp{7};
  const std::vector<std::uint8_t> source(2048, 1);
  EXPECT_FALSE(BuildBmp({}, bmp, 32, 32, 2048));
  EXPECT_FALSE(BuildBmp(source, bmp, 0, 32, 2048));
  EXPECT_FALSE(BuildBmp(source, bmp, 32, -1, 2048));
  // 33 × 32 × 2 is 2112 bytes, 64 over the slot.
  EXPECT_FALSE(BuildBmp(source, bmp, 33, 32, 2048));           // more pixels than the slot holds
  // The product is 2^32, which would wrap to 0 in 32 bits and seem to fit.
  EXPECT_FALSE(BuildBmp(source, bmp, 1 << 16, 1 << 16, 2048));  // beyond the pixel cap
  // 2^21 pixels of two bytes fill the 2^22-byte slot exactly, so it is the cap that refuses this
  // one.
  EXPECT_FALSE(BuildBmp(source, bmp, 1 << 11, 1 << 10, 1 << 22));
  EXPECT_EQ(bmp, std::vector<std::uint8_t>{7});  // untouched
  // A short source leaves zeros behind it.
  ASSERT_TRUE(BuildBmp(std::vector<std::uint8_t>(10, 3), bmp, 32, 32, 2048));
  // The size follows the slot, not the ten bytes supplied.
  EXPECT_EQ(bmp.size(), 2048u + 54);
  EXPECT_EQ(bmp[54 + 9], 3);
  EXPECT_EQ(bmp[54 + 10], 0);
}
