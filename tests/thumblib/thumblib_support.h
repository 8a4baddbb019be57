#pragma once
// Helpers of the framepeek tests: the library bound with dlopen, test clips made with the
// ffmpeg program, and checks of the BMP file images the library answers.
#include <cstdint>
#include <string>
#include <vector>

#include "thumblib/framepeek.h"

// The library as the program binds it: dlopen of libframepeek.so beside the test program.
struct TFramePeek {
  TExtractMediaPicProc Extract = nullptr;
  TClearMediaPicProc Clear = nullptr;
};
const TFramePeek& FramePeek();

// One ExtractMediaPic call with the image copied out and the buffer handed back.
struct TExtracted {
  TLongBool Result = 0;
  std::int64_t Size = -1;
  bool DataWasNull = false;
  std::string Image;
};
TExtracted Extract(const std::string& file, const std::string& format);

// Runs a program (path, arguments with argv[0]) with its output going to `output_file`
// (or nowhere) and answers its exit status (-1 when it could not start or was killed).
int RunProgram(const std::string& path, const std::vector<std::string>& argv, const std::string& output_file = {});

enum class TClip {
  RgbMp4,          // 64x48, frames red, green, blue; H.264 in MP4, index at the end
  RgbMov,          // the same frames, MPEG-4 Visual in QuickTime
  RgbM4v,          // the same frames, H.264 in an iPod/iTunes .m4v
  RgbAvi,          // the same frames, MPEG-4 Visual in AVI
  FastStartMp4,    // as RgbMp4 with the index at the front
  RedOverBlueMp4,  // 64x48, frames black, then red (top half) over blue (bottom half); H.264
  AudioOnlyMp4,    // AAC only
  Width8192Mov,    // 8192x16, MJPEG in QuickTime: the widest frame accepted
  Width8200Mov,    // 8200x16, MJPEG in QuickTime: wider than accepted
  OddMjpegMov,     // 65x47, frames red, green, blue; MJPEG of subsampled colour (4:2:0) in QuickTime
  OddH264Mp4,      // 65x47, the same frames; H.264 of full colour (4:4:4) in MP4
  Raw6x4Mov,       // 6x4, the same frames; uncompressed RGB in QuickTime (rows of 18 bytes)
  // Shown as the movie generator's four coloured quarters, upright, by a display matrix that
  // turns the stored frames clockwise by a quarter (as a phone's portrait movie is stored):
  PortraitH264Mp4,    // shown 48x64 (stored 64x48), H.264 in MP4
  Portrait4kHevcMov,  // shown 2160x3840 (stored 3840x2160), HEVC in QuickTime
};
// The clip's file, made once per test process in the private temporary folder.
std::string ClipPath(TClip clip);

// A new file in the private temporary folder with the given bytes.
std::string WriteScratchFile(const std::string& name, const std::string& bytes);

// Little-endian fields of an image.
std::uint32_t U32At(const std::string& bytes, std::size_t offset);
std::uint16_t U16At(const std::string& bytes, std::size_t offset);

// One pixel (B, G, R, A) of a bottom-up 32-bit BMP image; y counts from the top of the picture.
struct TPixel {
  int B, G, R, A;
};
TPixel PixelAt(const std::string& image, int width, int height, int x, int y);
// Within 60 of each channel (lossy video) and opaque.
bool Near(const TPixel& pixel, int r, int g, int b);
