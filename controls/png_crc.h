#pragma once
// Checksums of the PNG pictures: the CRC-32 of chunks and the CRC-64/XZ keys of the pixel cache.
#include <cstddef>
#include <cstdint>
#include <span>

// CRC-32 of the PNG chunks (continues from `crc`; start with 0).
std::uint32_t PngCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// CRC-64/XZ: ECMA-182 polynomial reflected (0xC96C5795D7870F42), initial all ones, final value
// complemented. Crc64Update continues a run started with kCrc64Start; Crc64Finish complements.
inline constexpr std::uint64_t kCrc64Start = ~std::uint64_t{0};
std::uint64_t Crc64Update(std::uint64_t state, std::span<const std::uint8_t> bytes);
inline std::uint64_t Crc64Finish(std::uint64_t state) { return ~state; }
std::uint64_t Crc64(std::span<const std::uint8_t> bytes);
