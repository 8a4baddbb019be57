#pragma once
// Bytes that fixture rows carry: JPEG pictures and gzip data.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A JPEG of RGB pixels (three bytes a pixel, rows top down) at the quality (1-100): baseline, or
// progressive with libjpeg's scan script (10 scans).
std::vector<std::uint8_t> EncodeJpeg(int width, int height, std::span<const std::uint8_t> rgb, int quality,
                                     bool progressive = false);

// A baseline JPEG of the given size: a colour gradient seeded by `seed`, with noise when
// `noisy` (which makes it compress badly, so it is large).
std::vector<std::uint8_t> MakeFixtureJpeg(int width, int height, std::uint32_t seed, bool noisy = false);

// The bytes compressed as one gzip member.
std::vector<std::uint8_t> GzipBytes(std::string_view data);
