#pragma once
// framepeek: cuts one still picture out of a video file and hands it back as a complete BMP
// file image. The program binds the two calls by name; the library owns each returned buffer
// until it is handed back with ClearMediaPic.
#include <cstdint>

// A 32-bit Boolean as the calls answer it: all bits set (-1) for true, 0 for false.
using TLongBool = std::int32_t;
inline constexpr TLongBool kLongTrue = -1;
inline constexpr TLongBool kLongFalse = 0;

// The most pixels a frame may have (8K video fits); a larger one is refused before a buffer of
// its size is made. What one still can hold in memory follows from it.
inline constexpr std::int64_t kMaxStillPixels = std::int64_t{32} << 20;

extern "C" {

// Decodes a frame near the start of FileName (its second frame when it has two) and answers
// kLongTrue with Data pointing to a BMP file image of Size bytes: 14-byte file header, 40-byte
// BITMAPINFOHEADER, then the frame in 32-bit B, G, R, A rows, bottom-up, as a player shows it:
// turned and mirrored as its track's display matrix says (a phone's portrait movie stands
// upright, its width and height those of the frame swapped), else at the frame's own size.
// FormatName picks the demuxer: "mp4", "mov", "m4v" or empty (all read as MPEG-4/QuickTime);
// only that container family is read. Any failure (no such file, not that kind of file, tables
// that claim more than the file can hold, no decodable video frame within the reading's bounds
// of packets and time, FFmpeg missing, Data or Size null) answers kLongFalse with Data null and
// Size 0 when both are given. Safe to call from any thread; extractions run one at a time.
TLongBool ExtractMediaPic(const char16_t* FileName, const char16_t* FormatName, void** Data, std::int64_t* Size);

// Hands back a buffer from ExtractMediaPic. Size is ignored; null does nothing.
void ClearMediaPic(void* Data, std::int64_t Size);

}  // extern "C"

// The two calls as function pointers, for callers that bind the library with dlopen.
using TExtractMediaPicProc = decltype(&ExtractMediaPic);
using TClearMediaPicProc = decltype(&ClearMediaPic);
