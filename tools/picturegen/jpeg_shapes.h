#pragma once
// JPEG pictures of the shapes a decoder meets in backups, for tests, benchmarks and generated
// backups: progressive ones, one whose scans go on by the thousand (each an empty scan of the
// luma's AC coefficients: a few bytes that still make a decoder pass over every luma block),
// one cut short, and one with the small picture of an Exif block.
#include <cstdint>
#include <string>

// A picture of a colour pattern that the seed turns, in rows of bands (it compresses well, so a
// large one stays small on disk): baseline, or progressive with libjpeg's scan script (10 scans).
std::string MakeShapedJpeg(int width, int height, std::uint32_t seed, bool progressive);

// The progressive picture followed by `extra_scans` empty scans before its end: what a crafted
// photo of 330 kB and 30,000 scans is made of.
std::string MakeManyScanJpeg(int width, int height, int extra_scans, std::uint32_t seed = 1);

// The picture's first bytes: `keep` of them (a photo copied in part).
std::string CutJpeg(const std::string& jpeg, std::size_t keep);

// The picture with an Exif block (right after its start marker) whose small picture is
// `thumbnail` (a JPEG of at most 64,000 bytes).
std::string WithExifThumbnail(const std::string& jpeg, const std::string& thumbnail);
