// JPEG pictures: decoded through libjpeg at 1/2, 1/4 or 1/8 of their size where that still fills
// the box, or from the small picture of their Exif block where that does, held to the budget's
// scans, passes, memory and time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "foundation/gui/picture_codec.h"
#include "platform/base/byte_allowance.h"
#include "platform/base/thread.h"
#include "platform/vcl/jpeg_exif.h"
#include "platform/vcl/jpeg_image.h"

namespace {

bool RecognizesJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

TPictureCheck CheckJpeg(std::span<const std::uint8_t> head, bool whole) {
  TJpegHeader header;
  switch (ReadJpegHeaderOf(head, whole, header)) {
    case TJpegHeaderRead::Read:
    // A picture larger than we decode is a picture all the same: listed, shown as one that
    // cannot be shown, and saved as it is.
    case TJpegHeaderRead::TooLarge: return TPictureCheck::Picture;
    case TJpegHeaderRead::NeedMore: return TPictureCheck::NeedMore;
    default: return TPictureCheck::NotPicture;
  }
}

std::string OutcomeText(TJpegOutcome outcome) {
  switch (outcome) {
    case TJpegOutcome::NotJpeg: return "no JPEG picture";
    case TJpegOutcome::Refused: return "a JPEG picture that cannot be read";
    case TJpegOutcome::TooLarge: return "larger than a picture we decode";
    case TJpegOutcome::OverWork: return "past the work a picture may take (scans or passes)";
    case TJpegOutcome::OverMemory: return "past the memory a picture may take";
    case TJpegOutcome::Interrupted: return "no longer wanted";
    default: return {};
  }
}

// Decodes `bytes` (whose header is `header`) at the reduction that fills the request, held to
// the request's budget.
TDecodedPicture DecodeAtReduction(std::span<const std::uint8_t> bytes, const TJpegHeader& header,
                                  const TPictureRequest& request) {
  const int reduction = ReductionFor(header.Width, header.Height, request);
  const std::uint64_t wide = (static_cast<std::uint64_t>(header.Width) + reduction - 1) / reduction;
  const std::uint64_t high = (static_cast<std::uint64_t>(header.Height) + reduction - 1) / reduction;
  // The rows libjpeg hands out and the bitmap made of them, 4 bytes a pixel each.
  const std::uint64_t pixel_bytes = wide * high * 8;
  const TDecodeBudget& budget = request.Budget;
  if (budget.MaxMemoryBytes > 0 && pixel_bytes >= budget.MaxMemoryBytes)
    return PictureNotShown(TPictureOutcome::CannotBeShown, OutcomeText(TJpegOutcome::OverMemory));
  // Memory shared with other decodes: the rows and the bitmap, and the coefficients a progressive
  // picture keeps (128 bytes a block), held while the decode runs.
  TAllowanceHold hold;
  if (request.Allowance != nullptr) {
    const std::uint64_t coefficients = header.Progressive ? header.Blocks * 128 : 0;
    switch (hold.Take(*request.Allowance, pixel_bytes + coefficients, request.Interrupted)) {
      case TByteAllowance::TTake::Taken: break;
      case TByteAllowance::TTake::Stopped: return PictureNotShown(TPictureOutcome::Interrupted, OutcomeText(TJpegOutcome::Interrupted));
      case TByteAllowance::TTake::TooLarge:
        return PictureNotShown(TPictureOutcome::CannotBeShown, "past the memory the pictures decoded together may take");
    }
  }
  TJpegLimits limits;
  limits.MaxScans = budget.MaxScans;
  if (budget.MaxPasses > 0)
    limits.MaxBlockVisits = static_cast<std::uint64_t>(budget.MaxPasses) * std::max<std::uint64_t>(header.Blocks, 1);
  if (budget.MaxMemoryBytes > 0) limits.MaxMemoryBytes = budget.MaxMemoryBytes - pixel_bytes;
  // The decode's time (its thread's processor time) begins once it holds its memory, and is set
  // by the picture's size.
  const std::uint64_t pixels = static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
  const std::chrono::milliseconds time = PictureDecodeTime(budget.LeastTime, budget.TimePerMegapixel, pixels);
  const bool timed = budget.LeastTime.count() > 0 || budget.TimePerMegapixel.count() > 0;
  const std::chrono::nanoseconds deadline = ThreadProcessorTime() + time;
  const auto past_time = [timed, deadline] { return timed && ThreadProcessorTime() >= deadline; };
  limits.Interrupted = [&request, &past_time] {
    return (request.Interrupted && request.Interrupted()) || past_time();
  };
  TBitmap decoded;
  TJpegWork work;
  const TJpegOutcome outcome = DecodeJpegWithin(bytes, reduction, limits, decoded, &work);
  if (outcome == TJpegOutcome::Decoded) return FitToRequest(decoded, request);
  if (outcome == TJpegOutcome::Interrupted && !(request.Interrupted && request.Interrupted()))
    return PictureNotShown(TPictureOutcome::CannotBeShown, PastPictureTimeText(pixels, time));
  std::string why = OutcomeText(outcome);
  if (outcome == TJpegOutcome::OverWork)
    why += ": " + std::to_string(work.Scans) + " scans, " + std::to_string(work.BlockVisits) + " blocks read";
  return PictureNotShown(outcome == TJpegOutcome::Interrupted ? TPictureOutcome::Interrupted
                         : outcome == TJpegOutcome::NotJpeg   ? TPictureOutcome::NotPicture
                                                              : TPictureOutcome::CannotBeShown,
                         why);
}

// Whether two sizes have one ratio (within 2 %): the Exif block's picture of a photo whose shape
// it does not share is letterboxed, or of another picture.
bool SameShape(const TJpegHeader& a, const TJpegHeader& b) {
  const double ra = static_cast<double>(a.Width) / a.Height;
  const double rb = static_cast<double>(b.Width) / b.Height;
  return std::abs(ra - rb) <= 0.02 * std::max(ra, rb);
}

// The Exif block's picture when it fills the request and has the photo's shape.
bool ExifPictureFills(std::span<const std::uint8_t> thumbnail, const TJpegHeader& photo, const TPictureRequest& request,
                      TJpegHeader& header) {
  if (thumbnail.empty() || ReadJpegHeaderOf(thumbnail, true, header) != TJpegHeaderRead::Read) return false;
  return SameShape(header, photo) && FillsRequest(header.Width, header.Height, request);
}

TDecodedPicture DecodeJpegPicture(std::span<const std::uint8_t> bytes, const TPictureRequest& request) {
  TJpegHeader header;
  switch (ReadJpegHeaderOf(bytes, true, header)) {
    case TJpegHeaderRead::Read: break;
    case TJpegHeaderRead::NotJpeg: return PictureNotShown(TPictureOutcome::NotPicture, OutcomeText(TJpegOutcome::NotJpeg));
    case TJpegHeaderRead::TooLarge:
      return PictureNotShown(TPictureOutcome::CannotBeShown, OutcomeText(TJpegOutcome::TooLarge));
    default: return PictureNotShown(TPictureOutcome::CannotBeShown, OutcomeText(TJpegOutcome::Refused));
  }
  TJpegHeader small;
  const std::span<const std::uint8_t> thumbnail = JpegExifThumbnail(bytes);
  if (ExifPictureFills(thumbnail, header, request, small)) {
    TDecodedPicture picture = DecodeAtReduction(thumbnail, small, request);
    // A small picture that does not decode leaves the photo itself to be decoded.
    if (picture.Outcome == TPictureOutcome::Shown || picture.Outcome == TPictureOutcome::Interrupted) return picture;
  }
  return DecodeAtReduction(bytes, header, request);
}

}  // namespace

extern const TPictureCodec kJpegPictureCodec{"JPEG", RecognizesJpeg, CheckJpeg, DecodeJpegPicture};
