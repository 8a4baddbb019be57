#pragma once
// Loading pictures of any format the class library reads (PNG once the skinned controls are
// linked, JPEG, GIF, BMP, HEIC and HEIF) from a stream, cutting and scaling them to a wanted size, and writing
// them out as JPEG.
//
// Streams larger than kMaxPictureStreamBytes and pictures above kMaxPicturePixels are refused
// before anything is decoded.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/streams.h"
#include "platform/vcl/bitmap.h"

inline constexpr std::int64_t kMaxPictureStreamBytes = std::int64_t{64} << 20;

// A decoded picture: 32-bit pixels with alpha (pf32bit, afDefined); null is no picture.
using TGPImage = std::shared_ptr<TBitmap>;

// Reads the stream whole from position 0 and decodes it; any failure leaves image null. The
// stream is left at its end. With a size wanted (both above 0), a format that can give a smaller
// picture of the same look that still covers it gives that (a HEIF file's own thumbnail).
void LoadGPImageFromStream(TStream& stream, TGPImage& image, int wanted_width = 0, int wanted_height = 0);
// Whether a picture can be loaded from the stream.
bool IsImageStream(TStream& stream);
// Opens the file and tests it (an error opening the file is raised to the caller).
bool IsImageFile(const std::string& file_name);

// fill: exactly width x height, the source cut to the target's ratio around its centre;
// otherwise fitted inside width x height keeping the ratio. Sizes below 1 give no picture.
// With `scale` above 1 the result is a picture for a scaled screen: width x height logical
// pixels holding `scale` pixels across and down for each (TBitmap::SetScale), sampled from the
// source at that resolution rather than doubled.
void ScaleImage(const TGPImage& image, int width, int height, TGPImage& result, bool fill, int scale = 1);

// The picture of the source stream at width x height (filled) as JPEG in the target stream;
// the source bytes unchanged when the picture already has that size; 0 x 0 means its own size.
// False (target untouched) for no picture, and for a side of 0 on one side only or a negative one.
bool ResizeImageToJpeg(TStream& source, int width, int height, TStream& target);
