#pragma once
// SHA-1 (FIPS 180) as the backup names its files: the 40 lower-case hexadecimal digits of the
// digest of "domain-relativePath".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TSha1 {
 public:
  TSha1();
  void Update(std::span<const std::uint8_t> bytes);
  void Update(std::string_view bytes);
  // The digest; the object is spent afterwards.
  std::array<std::uint8_t, 20> Final();
  // 40 lower-case hexadecimal digits, high nibble first.
  static std::string ToHex(const std::array<std::uint8_t, 20>& digest);

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 5> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// The digest of the text's UTF-8 bytes, as 40 lower-case hexadecimal digits (high nibble
// first). Text is hashed as the bytes the device wrote, so every character keeps its name.
std::string SHA1String(std::string_view text);
// The same over bytes taken as they are.
std::string SHA1AnsiString(std::string_view bytes);
