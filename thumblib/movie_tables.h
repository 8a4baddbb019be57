#pragma once
// What a movie's tables make the reader build before its first frame. FFmpeg's MPEG-4 /
// QuickTime demuxer makes an index entry for every sample a track's tables claim (for a sound
// track read a chunk at a time, one for every piece of a chunk), and for every sample a movie
// fragment's run claims, as it opens the file or reads a fragment, with no way to stop it on the
// way: twelve bytes that claim forty million frames cost seven seconds and a gigabyte. So the
// boxes are walked first, as the demuxer walks them, and a file whose tables claim more than a
// file of its size can hold is not opened at all; so is one whose header is compressed ('cmov'),
// whose tables are seen only after inflating it.
#include <cstdint>
#include <string>

// The index entries a movie may claim: one for every four bytes of the file (a sample takes
// four bytes of a size table, or a byte at least of data) and 65,536 more, at most 8,388,608 (a
// day of 60-frame video with its sound; FFmpeg's index of them, about 200 MB, stays under its
// largest block, read_limits.h).
inline constexpr std::uint64_t kMaxMovieIndexEntries = std::uint64_t{1} << 23;
std::uint64_t MovieIndexAllowance(std::uint64_t file_size);

// The most boxes walked in a file; a file of more is not opened either.
inline constexpr std::uint64_t kMaxMovieBoxes = std::uint64_t{1} << 20;

// "" when the file of `size` bytes read through `descriptor` (with pread, never moving its
// position) may be handed to the demuxer; otherwise a sentence saying why not.
std::string MovieTablesFault(int descriptor, std::uint64_t size);
