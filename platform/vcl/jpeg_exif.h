#pragma once
// The small picture a camera writes into a JPEG's Exif block (APP1 "Exif", its second image
// file directory): a JPEG of its own, 160 x 120 on most cameras, which shows the photo without
// reading its scans. The markers are walked as outside bytes: every length is checked against
// what is there, and the walk ends at the first scan.
#include <cstdint>
#include <span>

// The embedded thumbnail's bytes, a part of `bytes`; empty when the picture has none (or its
// Exif block does not hold together).
std::span<const std::uint8_t> JpegExifThumbnail(std::span<const std::uint8_t> bytes);
