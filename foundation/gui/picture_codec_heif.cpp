// HEIC and HEIF pictures (a phone's camera writes them since iOS 11): from the file's own
// thumbnail where it covers the box, else the picture itself, decoded whole (HEVC has no smaller
// scale to decode at; a tiled picture one tile after the other) and given at the smallest
// reduction that still fills the box. The budget is their memory, told by the file's structure
// before a pixel is decoded: its pictures' sizes are held to kMaxPicturePixels and kMaxHeifSide a
// side (tiles and canvases of tiled pictures included), and what the decode really allocates (the
// sizes its items are coded at) to the budget; and their time, set by the size of the picture
// decoded. A decode no longer wanted or past its time stops between its tiles.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/gui/picture_codec.h"
#include "platform/vcl/heif_image.h"

namespace {

bool RecognizesHeif(std::span<const std::uint8_t> head) { return IsHeifSignature(head.data(), head.size()); }

std::uint32_t BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

struct TBox {
  std::string_view Type;
  std::span<const std::uint8_t> Content;  // as far as `bytes` holds it
  bool Whole = false;                     // the box ends within `bytes`
};

// The box that begins at `at` of `bytes` (a box of size 0 runs to the end of the file or box
// that holds it: to the end of `bytes` when `to_end`, else past them); false when its header is
// not all there or is no box's.
bool ReadBox(std::span<const std::uint8_t> bytes, std::size_t at, bool to_end, TBox& box, std::size_t& next) {
  if (at + 8 > bytes.size()) return false;
  std::uint64_t size = BigEndian32(bytes, at);
  std::size_t header = 8;
  if (size == 1) {
    if (at + 16 > bytes.size()) return false;
    size = static_cast<std::uint64_t>(BigEndian32(bytes, at + 8)) << 32 | BigEndian32(bytes, at + 12);
    header = 16;
  } else if (size == 0) {
    size = to_end ? bytes.size() - at : UINT64_MAX;
  }
  if (size < header) return false;
  box.Type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
  const std::uint64_t room = bytes.size() - at;
  box.Whole = size <= room;
  box.Content = bytes.subspan(at + header, static_cast<std::size_t>(std::min(size, room)) - header);
  next = box.Whole ? at + static_cast<std::size_t>(size) : bytes.size();
  return true;
}

// Whether a whole 'meta' box describes pictures: its handler is 'pict', and it names a primary
// item, where the items' data lie and what they are.
bool DescribesPictures(std::span<const std::uint8_t> meta) {
  if (meta.size() < 4) return false;
  const std::span<const std::uint8_t> children = meta.subspan(4);  // after version and flags
  bool pict = false, primary = false, locations = false, items = false;
  TBox box;
  for (std::size_t at = 0, next = 0; at < children.size(); at = next) {
    if (!ReadBox(children, at, true, box, next) || !box.Whole) return false;
    if (box.Type == "hdlr")
      pict = box.Content.size() >= 12 && std::string_view(reinterpret_cast<const char*>(box.Content.data() + 8), 4) == "pict";
    primary = primary || box.Type == "pitm";
    locations = locations || box.Type == "iloc";
    items = items || box.Type == "iinf";
  }
  return pict && primary && locations && items;
}

// The photo check: the file's top-level boxes are walked up to its 'meta' box, which describes
// its pictures (their data, in 'mdat', is not read). A file whose 'meta' box is whole and
// describes pictures is one, whatever their size, and also when its data is cut short: it is
// listed, shown as one that cannot be shown, and saved as it is.
TPictureCheck CheckHeif(std::span<const std::uint8_t> head, bool whole) {
  TBox box;
  for (std::size_t at = 0, next = 0;; at = next) {
    if (!ReadBox(head, at, whole, box, next)) {
      // No box's header, or one not all there: the file ends without a 'meta' box, or goes on.
      return whole || at + 16 <= head.size() ? TPictureCheck::NotPicture : TPictureCheck::NeedMore;
    }
    if (box.Type == "meta") {
      if (!box.Whole) return whole ? TPictureCheck::NotPicture : TPictureCheck::NeedMore;
      return DescribesPictures(box.Content) ? TPictureCheck::Picture : TPictureCheck::NotPicture;
    }
    if (!box.Whole) return whole ? TPictureCheck::NotPicture : TPictureCheck::NeedMore;
  }
}

TDecodedPicture DecodeHeifWithin(std::span<const std::uint8_t> bytes, const TPictureRequest& request) {
  const THeifStructure structure = ReadHeifStructure(bytes);
  const int wide = RequestPixelsWide(request);
  const int high = RequestPixelsHigh(request);
  const int chosen = ChooseHeifThumbnail(structure, wide, high);
  const THeifThumbnail* thumbnail = chosen >= 0 ? &structure.Thumbnails[static_cast<std::size_t>(chosen)] : nullptr;
  const int width = thumbnail != nullptr ? thumbnail->Width : structure.Width;
  const int height = thumbnail != nullptr ? thumbnail->Height : structure.Height;
  const int reduction = ReductionFor(width, height, request);
  // What the decode takes (a tiled picture one tile and the picture made smaller, any other its
  // planes, their RGB and that smaller picture) is told by DecodeHeif from the sizes its items are
  // coded at, before a pixel is decoded; the picture fitted to the box (4 bytes a pixel) comes on
  // top of it.
  const std::uint64_t box = static_cast<std::uint64_t>(wide) * static_cast<std::uint64_t>(high) * 4;
  if (request.Budget.MaxMemoryBytes > 0 && box >= request.Budget.MaxMemoryBytes)
    return PictureNotShown(TPictureOutcome::CannotBeShown, "past the memory a picture may take");
  if (request.Interrupted && request.Interrupted()) return PictureNotShown(TPictureOutcome::Interrupted, "no longer wanted");
  THeifDecodeLimits limits;
  limits.MaxMemoryBytes = request.Budget.MaxMemoryBytes > 0 ? request.Budget.MaxMemoryBytes - box : 0;
  limits.Allowance = request.Allowance;
  limits.LeastTime = request.Budget.LeastTime;
  limits.TimePerMegapixel = request.Budget.TimePerMegapixel;
  limits.Cancelled = request.Interrupted;
  TBitmap decoded;
  DecodeHeif(bytes, thumbnail != nullptr ? thumbnail->Id : 0, decoded, limits, reduction);
  return FitToRequest(decoded, request);
}

TDecodedPicture DecodeHeifPicture(std::span<const std::uint8_t> bytes, const TPictureRequest& request) {
  try {
    return DecodeHeifWithin(bytes, request);
  } catch (const EHEIFCancelled&) {
    return PictureNotShown(TPictureOutcome::Interrupted, "no longer wanted");
  } catch (const EHEIF& e) {
    // Refused by its structure (too large, no picture), damaged in its data, or past its time.
    return PictureNotShown(TPictureOutcome::CannotBeShown, e.what());
  }
}

}  // namespace

extern const TPictureCodec kHeifPictureCodec{"HEIF", RecognizesHeif, CheckHeif, DecodeHeifPicture};
