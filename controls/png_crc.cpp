/*
 * Computes two checksums over byte spans: CRC-32 through zlib, and a 64-bit CRC from its own
 * tables, eight bytes at a time. Both update functions take the value so far and return the new
 * one, so data may come in pieces. Crc64 does a whole span at once, with the start value and the
 * finishing step.
 */
#include "controls/png_crc.h"

#include <zlib.h>

#include <array>
#include <climits>

namespace {

// Slicing-by-8 tables for the reflected ECMA-182 polynomial.
struct TCrc64Tables {
  std::array<std::array<std::uint64_t, 256>, 8> t{};
  TCrc64Tables() {
    constexpr std::uint64_t kPoly = 0xC96C5795D7870F42ULL;
    for (unsigned i = 0; i < 256; ++i) {
      std::uint64_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
      t[0][i] = c;
    }
    for (unsigned i = 0; i < 256; ++i) {
      // Gives the effect of byte i followed by s zero bytes. It looks up arbitrary entries of
      // t[0], which must therefore be complete first.
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
};

const TCrc64Tables& Tables() {
  static const TCrc64Tables tables;
  return tables;
}

}  // namespace

std::uint32_t PngCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong c = crc;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const uInt part = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
    c = crc32(c, p, part);
    p += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(c);
}

std::uint64_t Crc64Update(std::uint64_t crc, std::span<const std::uint8_t> bytes) {
  const auto& t = Tables().t;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 8) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    crc ^= v;
    // The first of the eight bytes has seven after it, so it uses t[7]. 19 bytes take two rounds
    // here and three single steps below.
    crc = t[7][crc & 0xFF] ^ t[6][(crc >> 8) & 0xFF] ^ t[5][(crc >> 16) & 0xFF] ^ t[4][(crc >> 24) & 0xFF] ^
          t[3][(crc >> 32) & 0xFF] ^ t[2][(crc >> 40) & 0xFF] ^ t[1][(crc >> 48) & 0xFF] ^ t[0][crc >> 56];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint64_t Crc64(std::span<const std::uint8_t> bytes) { return Crc64Finish(Crc64Update(kCrc64Start, bytes)); }
