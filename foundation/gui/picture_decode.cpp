/*
 * Chooses the codec for a picture's bytes, runs it and turns what it throws into an outcome.
 * DecodePicture finds the codec from the head but hands it all the bytes. The JPEG codec comes
 * back here: ReductionFor says how far it may shrink while decoding, and FitToRequest brings its
 * bitmap to the box.
 */
#include "foundation/gui/picture_decode.h"

#include <algorithm>

#include "foundation/gui/picture_codec.h"

namespace {

const TPictureCodec* CodecFor(std::span<const std::uint8_t> head) {
  for (const TPictureCodec* codec : PictureCodecs())
    if (codec->Recognizes(head)) return codec;
  return nullptr;
}

// The bytes a codec is asked to recognise: the first 16, as the class library's formats are.
std::span<const std::uint8_t> Head(std::span<const std::uint8_t> bytes) { return bytes.first(std::min<std::size_t>(bytes.size(), 16)); }

}  // namespace

TDecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const TPictureRequest& request) {
  if (request.Width < 1 || request.Height < 1 || request.Scale < 1)
    return PictureNotShown(TPictureOutcome::CannotBeShown, "no box to show the picture in");
  const TPictureCodec* codec = CodecFor(Head(bytes));
  if (codec == nullptr) return PictureNotShown(TPictureOutcome::NotPicture, "no picture format we decode");
  try {
    return codec->Decode(bytes, request);
  } catch (const std::exception& e) {
    return PictureNotShown(TPictureOutcome::CannotBeShown, std::string(codec->Name) + ": " + e.what());
  } catch (...) {
    return PictureNotShown(TPictureOutcome::CannotBeShown, std::string(codec->Name) + ": failed");
  }
}

bool RecognizesPicture(std::span<const std::uint8_t> head) { return CodecFor(Head(head)) != nullptr; }

TPictureCheck CheckPictureHead(std::span<const std::uint8_t> head, bool whole) {
  // JPEG is recognised by 3 bytes, but a shorter head is judged only when it is the whole file.
  if (head.size() < 16 && !whole) return TPictureCheck::NeedMore;
  const TPictureCodec* codec = CodecFor(Head(head));
  if (codec == nullptr) return TPictureCheck::NotPicture;
  try {
    // The codec gets the full head, not the 16 bytes, since a header can run on past them.
    return codec->Check(head, whole);
  } catch (...) {
    return TPictureCheck::NotPicture;
  }
}

int RequestPixelsWide(const TPictureRequest& request) { return request.Width * std::max(1, request.Scale); }
int RequestPixelsHigh(const TPictureRequest& request) { return request.Height * std::max(1, request.Scale); }

// Cutting to the box needs both sides covered. Fitting inside scales by the smaller ratio, so one
// covered side is enough to avoid enlarging.
bool FillsRequest(std::int64_t width, std::int64_t height, const TPictureRequest& request) {
  const std::int64_t wide = RequestPixelsWide(request);
  const std::int64_t high = RequestPixelsHigh(request);
  return request.Fill ? (width >= wide && height >= high) : (width >= wide || height >= high);
}

// Tries the strongest reduction first, sides rounded up. For 700 x 500 in a filled 100 x 100 box
// at Scale 1, 8 gives 88 x 63, too small; 4 gives 175 x 125, so 4 is returned.
int ReductionFor(int width, int height, const TPictureRequest& request) {
  for (const int d : {8, 4, 2}) {
    const std::int64_t w = (static_cast<std::int64_t>(width) + d - 1) / d;
    const std::int64_t h = (static_cast<std::int64_t>(height) + d - 1) / d;
    if (FillsRequest(w, h, request)) return d;
  }
  return 1;
}

TDecodedPicture FitToRequest(TBitmap& decoded, const TPictureRequest& request) {
  if (decoded.Empty()) return PictureNotShown(TPictureOutcome::CannotBeShown, "nothing decoded");
  // A view of the caller's bitmap: ScaleImage only reads it.
  const TGPImage source(std::shared_ptr<TBitmap>{}, &decoded);
  TDecodedPicture result;
  ScaleImage(source, request.Width, request.Height, result.Image, request.Fill, request.Scale);
  if (result.Image == nullptr) return PictureNotShown(TPictureOutcome::CannotBeShown, "cannot be scaled");
  // Set only once there is an image, as the outcome starts as NotPicture.
  result.Outcome = TPictureOutcome::Shown;
  return result;
}

TDecodedPicture PictureNotShown(TPictureOutcome outcome, std::string why) {
  TDecodedPicture result;
  result.Outcome = outcome;
  result.Why = std::move(why);
  return result;
}
