/*
 * Hashes a byte stream piece by piece with SHA-1. Update cuts its input into 64-byte blocks,
 * keeping a remainder in buffer_ until later bytes complete it, and Block folds each full block
 * into the five words of state_. Final feeds the padding through Update as well and then writes
 * the words out big-endian, so it can be called once per object, after the last Update.
 */
#include "device/sha1.h"

#include <algorithm>
#include <cstring>

namespace {

// bits has to lie in 1..31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
std::uint32_t Rotl(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

std::uint32_t LoadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

}  // namespace

std::string TSha1::ToHex(const std::array<std::uint8_t, 20>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(40, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return out;
}

TSha1::TSha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void TSha1::Block(const std::uint8_t* block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f;
    std::uint32_t k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  // Added to the old state, not stored over it: this chains each block to those before it, so
  // blocks must arrive in stream order.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void TSha1::Update(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;  // an empty view may point nowhere
  total_bytes_ += bytes.size();
  std::size_t pos = 0;
  if (buffered_ > 0) {
    // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 go to the start
    // of the buffer below.
    const std::size_t take = std::min(bytes.size(), buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    pos = take;
    if (buffered_ < buffer_.size()) return;
    Block(buffer_.data());
    buffered_ = 0;
  }
  for (; bytes.size() - pos >= 64; pos += 64) Block(bytes.data() + pos);
  if (pos < bytes.size()) {
    std::memcpy(buffer_.data(), bytes.data() + pos, bytes.size() - pos);
    buffered_ = bytes.size() - pos;
  }
}

void TSha1::Update(std::string_view bytes) {
  Update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 20> TSha1::Final() {
  // Taken before the padding goes through Update, which would count it as message bytes.
  const std::uint64_t bit_count = total_bytes_ * 8;
  std::uint8_t padding[72] = {0x80};
  // Pads to 56 bytes past a block boundary, leaving 8 for the length. With 3 bytes buffered, 53 +
  // 8 fill one block; with 56 buffered, 64 + 8 spill into a second, and that is the longest case,
  // the 72 bytes of the array.
  const std::size_t pad_length = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) padding[pad_length + i] = static_cast<std::uint8_t>(bit_count >> (56 - 8 * i));
  Update(std::span<const std::uint8_t>(padding, pad_length + 8));
  std::array<std::uint8_t, 20> digest{};
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  return digest;
}

std::string SHA1AnsiString(std::string_view bytes) {
  TSha1 sha;
  sha.Update(bytes);
  return TSha1::ToHex(sha.Final());
}

std::string SHA1String(std::string_view text) { return SHA1AnsiString(text); }
