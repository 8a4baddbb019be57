#pragma once
// The picture formats behind DecodePicture and CheckPictureHead (picture_decode.h). A format
// is one TPictureCodec: a file of its own defines it (picture_codec_jpeg.cpp,
// picture_codec_heif.cpp, picture_codec_classic.cpp) and one line of the table in picture_codecs.cpp lists it; nothing
// else changes for a new format. A codec decodes outside bytes: it checks every length against
// what is there, refuses pictures larger than kMaxPicturePixels before it allocates their
// pixels, honours the request's budget (what its format can cost: scans, passes, memory) and
// its Interrupted, and raises nothing.
#include <cstdint>
#include <span>
#include <string>

#include "foundation/gui/picture_decode.h"
#include "platform/vcl/bitmap.h"

struct TPictureCodec {
  const char* Name;
  // Whether the first bytes (at least 16 when the file has them) are this format's.
  bool (*Recognizes)(std::span<const std::uint8_t> head);
  // The photo check of CheckPictureHead for bytes this codec recognises.
  TPictureCheck (*Check)(std::span<const std::uint8_t> head, bool whole);
  // The decode of DecodePicture for bytes this codec recognises.
  TDecodedPicture (*Decode)(std::span<const std::uint8_t> bytes, const TPictureRequest& request);
};

// The codecs in the order they are asked.
std::span<const TPictureCodec* const> PictureCodecs();

// Helpers for the codecs.
// The device pixels a request needs across and down.
int RequestPixelsWide(const TPictureRequest& request);
int RequestPixelsHigh(const TPictureRequest& request);
// Whether a picture of width x height fills the request: cut to the box's ratio, it keeps its
// shorter side (relative to the box); fitted inside the box, its longer one.
bool FillsRequest(std::int64_t width, std::int64_t height, const TPictureRequest& request);
// The largest of 8, 4, 2 and 1 by which a picture of width x height can be reduced and still
// fill the request (cut to its ratio, or fitted, as the request says): 1 for a picture smaller
// than the box.
int ReductionFor(int width, int height, const TPictureRequest& request);
// The decoded picture (its own pixels, any pixel format) scaled to the request: Shown with the
// image, or CannotBeShown when scaling gave nothing.
TDecodedPicture FitToRequest(TBitmap& decoded, const TPictureRequest& request);
TDecodedPicture PictureNotShown(TPictureOutcome outcome, std::string why);
