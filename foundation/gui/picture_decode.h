#pragma once
// Decoding a picture of outside bytes for the screen: the one way for every format. A decode is
// asked for the box the picture is shown in (a thumbnail's 100 x 100, a contact's 61 x 61) and
// decodes at the smallest scale the format allows that still fills it (JPEG: 1/2, 1/4 or 1/8 of
// its size, or the small picture of its Exif block; HEIC and HEIF: the file's own thumbnail); it
// is held to a work budget, a memory budget and a time budget set by the picture's size, and
// given up past any of them, so that no picture, however crafted, holds a thread or memory for
// longer than a real one of its size takes. A picture given up is "cannot be shown" (the reason
// is logged): the caller shows a plain picture that says so, and keeps and saves the file as it
// is.
//
// Each format's decoder sits behind the same entry (TPictureCodec, picture_codec.h): the first
// codec that recognises the bytes decodes them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "foundation/gui/picture_scaling.h"

class TByteAllowance;

// What one decode may cost.
struct TDecodeBudget {
  // Progressive scans read. Encoders write 10 (libjpeg's script) to about 20 (tuned ones); a
  // crafted picture writes thousands of scans of a few bytes, each of which still passes over
  // every block of its components.
  int MaxScans = 0;
  // Passes over all of the picture's blocks, the scans together: a real progressive picture
  // reads 5 to 8 (libjpeg's script 5.3 at 4:2:0), a baseline one 1.
  int MaxPasses = 0;
  // What the decoder may hold at once: a progressive picture keeps all of its coefficients
  // (128 bytes for each block of 8 x 8), the pixels decoded at the chosen scale come on top.
  std::uint64_t MaxMemoryBytes = 0;
  // The time the decode may take once it holds its memory, counted in the processor time of its
  // thread (which does all of its work), so that a busy machine does not cut a real photo short:
  // LeastTime, and TimePerMegapixel more for each million pixels of the picture it decodes (its
  // size as the file declares it, or its thumbnail's where that is decoded). Past it the decode
  // is given up: a crafted file of a few bytes that takes a decoder minutes stops where a real
  // photo of its size is long done. Both 0: no bound.
  std::chrono::milliseconds LeastTime{0};
  std::chrono::milliseconds TimePerMegapixel{0};
};

// The time of a picture decode, in its thread's processor time: a photo of a real 48-megapixel
// one's size and weight (8064 x 6048 on 192 tiles of 512, 18 MB: three bits a pixel, denser than
// a phone writes it) takes 3.3 s here, 4.1 s on a machine busy with three times as much work as
// it has processors (bench_hostile_shapes); its time is 1 s and 250 ms a megapixel, 13.2 s, three
// to four times that (a phone's own photo of 6 to 8 MB takes less). A crafted picture whose
// pixels take more than a few times a real one's to decode is given up.
inline constexpr std::chrono::milliseconds kPictureLeastTime{1000};
inline constexpr std::chrono::milliseconds kPictureTimePerMegapixel{250};

// The budget of a picture shown small: 100 scans, 16 passes (twice what any real picture needs,
// and a crafted one of 30,000 scans stops after about 24 of them), 256 MB (the coefficients of a
// progressive 48-megapixel photo at 4:2:0 take 144 MB), and the time of a picture decode.
inline constexpr TDecodeBudget kShownPictureBudget{100, 16, std::uint64_t{256} << 20, kPictureLeastTime,
                                                   kPictureTimePerMegapixel};

struct TPictureRequest {
  // The box the picture is shown in, in logical pixels (both above 0), and the screen's scale:
  // the picture is made with Scale pixels across and down for each logical one.
  int Width = 0;
  int Height = 0;
  int Scale = 1;
  // Cut to the box's ratio around the middle (as ScaleImage with fill), else fitted inside it.
  bool Fill = true;
  TDecodeBudget Budget = kShownPictureBudget;
  // Asked as the decode goes; true gives it up (the picture is no longer wanted).
  std::function<bool()> Interrupted;
  // Memory the decode shares with others (a page's thumbnail decodes), when given: what the
  // decode will hold (told before it allocates) is taken from it first, waiting while the others
  // hold too much of it; its time begins once it holds it.
  TByteAllowance* Allowance = nullptr;
};

enum class TPictureOutcome {
  Shown,          // Image holds the picture at the box's size
  NotPicture,     // no format we decode
  CannotBeShown,  // a picture that is damaged, too large or past the budget
  Interrupted,    // Interrupted answered true
};

struct TDecodedPicture {
  TGPImage Image;
  TPictureOutcome Outcome = TPictureOutcome::NotPicture;
  std::string Why;  // what stopped it, for the log
};

// Decodes the bytes for the box. Any thread; raises nothing.
TDecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const TPictureRequest& request);

// Whether the first bytes (16 of them, where the file has them) are those of a format a codec
// decodes.
bool RecognizesPicture(std::span<const std::uint8_t> head);

// The photo check: whether a file is a picture we decode, from its first bytes alone (the
// header: a JPEG's markers up to its first scan, a PNG's IHDR), never from its pixels.
enum class TPictureCheck {
  Picture,
  NotPicture,
  NeedMore,  // the header goes on past `head` (only when `whole` is false)
};
TPictureCheck CheckPictureHead(std::span<const std::uint8_t> head, bool whole);
