// The class library's own picture formats (BMP, GIF, PNG once the skinned controls are linked,
// and any other it registers): their cost grows with their pixels alone, which the header
// tells, so the budget is their memory, looked at before anything is decoded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/gui/picture_codec.h"
#include "platform/base/streams.h"
#include "platform/vcl/graphic.h"

namespace {

// Signed 64-bit sides hold what each header can tell: a PNG side up to 4294967295 as well as a BMP
// height of -2147483648 once its sign is dropped.
struct TPictureSize {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
};

// NeedMore means a known signature with too few bytes after it, NotPicture a known signature with
// fields that do not fit, and Unknown no signature known here, which leaves the answer to the
// class library's loader.
enum class THeaderRead { Read, NeedMore, NotPicture, Unknown };

// No bounds check here or in the two readers below: the caller makes sure the bytes are there. The
// casts come before the shifts so that a high top byte is not shifted into an int's sign bit.
std::uint32_t BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t LittleEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at + 3]) << 24 | static_cast<std::uint32_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at];
}
std::uint16_t LittleEndian16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

THeaderRead ReadPngHeader(std::span<const std::uint8_t> head, TPictureSize& size) {
  // 29 bytes are the signature (8), the chunk's length (4) and type (4) and the 13 bytes of IHDR
  // data; its checksum is not looked at.
  if (head.size() < 29) return THeaderRead::NeedMore;
  if (BigEndian32(head, 8) != 13 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) return THeaderRead::NotPicture;
  size = {BigEndian32(head, 16), BigEndian32(head, 20)};
  const std::uint8_t depth = head[24], colour = head[25];
  const bool depth_ok = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  const bool colour_ok = colour == 0 || colour == 2 || colour == 3 || colour == 4 || colour == 6;
  // Bytes 26 to 28 are the compression and filter methods, for which PNG defines only 0, and the
  // interlace method, 0 or 1.
  if (!depth_ok || !colour_ok || head[26] != 0 || head[27] != 0 || head[28] > 1) return THeaderRead::NotPicture;
  return THeaderRead::Read;
}

THeaderRead ReadGifHeader(std::span<const std::uint8_t> head, TPictureSize& size) {
  if (head.size() < 10) return THeaderRead::NeedMore;
  // ReadHeader comes here on "GIF8" alone, so the full version is tested now: "GIF88a" ends as
  // NotPicture, not as Unknown.
  if (std::memcmp(head.data(), "GIF87a", 6) != 0 && std::memcmp(head.data(), "GIF89a", 6) != 0)
    return THeaderRead::NotPicture;
  size = {LittleEndian16(head, 6), LittleEndian16(head, 8)};
  return THeaderRead::Read;
}

THeaderRead ReadBmpHeader(std::span<const std::uint8_t> head, TPictureSize& size) {
  // The 14 bytes of the file header and the next 16, which reach to the end of the bit count in
  // the longer info headers.
  if (head.size() < 30) return THeaderRead::NeedMore;
  const std::uint32_t info_size = LittleEndian32(head, 14);
  std::uint16_t planes = 0, bits = 0;
  // The old 12-byte header has 16-bit sides, so its planes and bit count lie four bytes earlier
  // than in the longer ones.
  if (info_size == 12) {
    size = {LittleEndian16(head, 18), LittleEndian16(head, 20)};
    planes = LittleEndian16(head, 22);
    bits = LittleEndian16(head, 24);
  } else if (info_size >= 40 && info_size <= 124) {
    // A negative height marks rows stored from the top down; only its magnitude counts as size, so
    // -480 gives 480.
    const auto height = static_cast<std::int32_t>(LittleEndian32(head, 22));
    size = {static_cast<std::int32_t>(LittleEndian32(head, 18)),
            height == INT32_MIN ? std::int64_t{INT32_MAX} + 1 : (height < 0 ? -std::int64_t{height} : height)};
    planes = LittleEndian16(head, 26);
    bits = LittleEndian16(head, 28);
  } else {
    return THeaderRead::NotPicture;
  }
  const bool bits_ok = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  // A bit count of 0, which BMP keeps for embedded JPEG or PNG data, is refused here.
  return planes == 1 && bits_ok ? THeaderRead::Read : THeaderRead::NotPicture;
}

// The size a picture's header tells; Unknown for a format registered with the class library
// whose header this file does not read.
THeaderRead ReadHeader(std::span<const std::uint8_t> head, TPictureSize& size) {
  // Bytes too short for a signature end as Unknown, not NeedMore; CheckClassic still asks for more
  // as long as the file goes on.
  if (head.size() >= 8 && std::memcmp(head.data(), kPngSignature, 8) == 0) return ReadPngHeader(head, size);
  if (head.size() >= 4 && std::memcmp(head.data(), "GIF8", 4) == 0) return ReadGifHeader(head, size);
  if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return ReadBmpHeader(head, size);
  return THeaderRead::Unknown;
}

bool RecognizesClassic(std::span<const std::uint8_t> head) {
  for (const TPicture::TFileFormat& format : TPicture::FileFormats())
    if (format.recognizes && format.recognizes(head.data(), head.size())) return true;
  return false;
}

bool LoadsWhole(std::span<const std::uint8_t> bytes) {
  TStringStream stream;
  // Write takes a 32-bit count; clamping before the cast keeps a longer span from turning into a
  // negative or wrong number.
  stream.Write(bytes.data(), static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
  TGPImage image;
  LoadGPImageFromStream(stream, image);
  return image != nullptr;
}

// `whole` says that `head` is the entire file. 20 bytes of a PNG give NeedMore while more can
// come, but NotPicture when the file ends there.
TPictureCheck CheckClassic(std::span<const std::uint8_t> head, bool whole) {
  TPictureSize size;
  switch (ReadHeader(head, size)) {
    case THeaderRead::Read: return TPictureCheck::Picture;  // too large for us or not: a picture
    case THeaderRead::NeedMore: return whole ? TPictureCheck::NotPicture : TPictureCheck::NeedMore;
    case THeaderRead::NotPicture: return TPictureCheck::NotPicture;
    case THeaderRead::Unknown: break;
  }
  // A format of the class library whose header is not read here: the whole file is loaded.
  if (!whole) return TPictureCheck::NeedMore;
  return LoadsWhole(head) ? TPictureCheck::Picture : TPictureCheck::NotPicture;
}

TDecodedPicture DecodeClassic(std::span<const std::uint8_t> bytes, const TPictureRequest& request) {
  TPictureSize size;
  const THeaderRead header = ReadHeader(bytes, size);
  // The bytes are all there will be, so NeedMore is as final as NotPicture. Unknown goes on to the
  // loader.
  if (header == THeaderRead::NeedMore || header == THeaderRead::NotPicture)
    return PictureNotShown(TPictureOutcome::CannotBeShown, "a picture whose header cannot be read");
  // Decoded, drawn with alpha and scaled: three pictures of 4 bytes a pixel at most at once.
  if (header == THeaderRead::Read) {
    // Must come before the product below, which two PNG sides near 4294967295 would overflow.
    if (!PictureSizeAllowed(size.Width, size.Height))
      return PictureNotShown(TPictureOutcome::CannotBeShown, "larger than a picture we decode");
    // 12 is three pictures of 4 bytes a pixel: 4000 x 3000 needs 144000000 bytes. A budget of 0
    // sets no limit.
    const std::uint64_t bytes_needed = static_cast<std::uint64_t>(size.Width * size.Height) * 12;
    if (request.Budget.MaxMemoryBytes > 0 && bytes_needed > request.Budget.MaxMemoryBytes)
      return PictureNotShown(TPictureOutcome::CannotBeShown, "past the memory a picture may take");
  }
  // Asked once, just before the costly part; the load and the scaling then run to their end.
  if (request.Interrupted && request.Interrupted()) return PictureNotShown(TPictureOutcome::Interrupted, "no longer wanted");
  TStringStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
  TGPImage image;
  LoadGPImageFromStream(stream, image);
  if (image == nullptr) return PictureNotShown(TPictureOutcome::CannotBeShown, "a picture that cannot be read");
  return FitToRequest(*image, request);
}

}  // namespace

extern const TPictureCodec kClassicPictureCodec{"class library", RecognizesClassic, CheckClassic, DecodeClassic};
