// Pictures of a backup as the pages decode them: the photo check of a file's first bytes, then
// the decode for a thumbnail under its budget of scans, passes, memory and time (any format: JPEG with
// its Exif picture, HEIC with its own thumbnail, and the class library's BMP, GIF and PNG).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "controls/png_image.h"
#include "foundation/gui/picture_decode.h"
#include "platform/base/byte_allowance.h"
#include "platform/vcl/jpeg_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterPngFormat(), true);
  (void)registered;
  const std::span<const std::uint8_t> bytes(data, size);
  CheckPictureHead(bytes.first(std::min<std::size_t>(size, 512)), size <= 512);
  CheckPictureHead(bytes, true);
  (void)JpegExifThumbnail(bytes);
  TPictureRequest request;
  request.Width = 100;
  request.Height = 100;
  // What a fuzzer's input may cost: a small budget keeps each input quick; what it holds is held in
  // an allowance shared as a page's thumbnails share theirs.
  request.Budget = {20, 4, std::uint64_t{16} << 20, std::chrono::milliseconds(200), std::chrono::milliseconds(50)};
  static TByteAllowance allowance(std::uint64_t{24} << 20);
  request.Allowance = &allowance;
  (void)DecodePicture(bytes, request);
  if (allowance.Held() != 0) __builtin_trap();
  return 0;
}
