#pragma once
// Thumbnail cache files (.ithmb) for tests and generated backups. Each slot holds a pattern of
// 16-bit pixels (X1R5G5B5, little-endian, rows from the top) that tells the slot's index and the
// picture's orientation:
//   row 0: the first 16 pixels are the bits of the index, lowest first (0x7FFF set, 0x0421
//          clear), the rest blue;
//   rows 1..: red grows from left to right, green from top to bottom, blue is (index × 7) mod 32.
// Bytes of a slot beyond width × height × 2 (3303 and 4031 files) carry a byte pattern of the
// index. The 28 bytes behind each slot are a marker that the reader never uses.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

struct TIthmbFileLayout {
  int Width = 0;
  int Height = 0;
  int Slot = 0;  // bytes
  int Slots = 0;           // records written
  std::set<int> Empty;     // slots left all zero
  enum class TCut { None, InTrailer, InSlot } Cut = TCut::None;  // where the last record is cut
};

// The pixel of the pattern at (x, y).
std::uint16_t IthmbPatternPixel(int index, int width, int height, int x, int y);
// The slot's bytes (Slot bytes).
std::vector<std::uint8_t> MakeIthmbSlot(int index, int width, int height, int slot);
// The whole file.
std::string MakeIthmbFile(const TIthmbFileLayout& layout);
// The layout of a cache file by its name ("3319.ithmb") with that many slots.
TIthmbFileLayout IthmbLayoutFor(const std::string& name, int slots);

// The index that a picture's pixels (rows from the top) carry, when they hold the pattern the
// right way round; nullopt when not (another picture, or flipped or mirrored).
std::optional<int> DecodeIthmbPattern(std::span<const std::uint8_t> pixels, int width, int height);
