/*
 * Turns a HEIF grid into a bitmap by decoding its tiles in turn and sending each kept pixel to its
 * final place through one integer affine map from canvas to shown picture. ReadHeifPlacement
 * builds that map from the item's properties; DecodeHeifGridByTiles uses it to cut each tile to
 * the kept canvas rectangle and, through THeifReducedPicture, to place or sum the pixels. Finish
 * forms the means, so it must follow the last Add. The loop, libheif's cancel hook and the error
 * check share one THeifStop, so giving up raises the same exceptions wherever it is noticed.
 */
#include "platform/vcl/heif_tiles.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/thread.h"
#include "platform/vcl/bitmap.h"

// THeifPlacement

THeifPlacement::THeifPlacement(int width, int height)
    : canvas_width_(width), canvas_height_(height), width_(width), height_(height), kept_right_(width), kept_bottom_(height) {}

// Composes the new step on the left of the map held so far: the old map's result (u, v) is fed
// into the step, which is why the constants r and w are added only once, after the old c_ and f_
// have been multiplied.
void THeifPlacement::Then(int p, int q, int r, int s, int t, int w) {
  // All six results are worked out from the old members before any is stored; assigning in place
  // would mix old and new coefficients.
  const int a = p * a_ + q * d_, b = p * b_ + q * e_, c = p * c_ + q * f_ + r;
  const int d = s * a_ + t * d_, e = s * b_ + t * e_, f = s * c_ + t * f_ + w;
  a_ = a, b_ = b, c_ = c, d_ = d, e_ = e, f_ = f;
}

void THeifPlacement::TurnAnticlockwise(int degrees) {
  // The pixel at (u, v) of a picture of width_ x height_, once turned.
  switch (degrees) {
    case 90:
      // A 4 x 3 picture becomes 3 x 4: its top right pixel (3, 0) goes to (0, -3 + 3) = (0, 0),
      // the new top left. The offset needs the width from before the swap.
      Then(0, 1, 0, -1, 0, width_ - 1);
      std::swap(width_, height_);
      break;
    case 180:
      Then(-1, 0, width_ - 1, 0, -1, height_ - 1);
      break;
    case 270:
      // Here the old height gives the offset: in a 4 x 3 picture the top left pixel (0, 0) goes to
      // (2, 0), the top right of the 3 x 4 result.
      Then(0, -1, height_ - 1, 1, 0, 0);
      std::swap(width_, height_);
      break;
    default:
      break;
  }
}

void THeifPlacement::MirrorLeftRight() { Then(-1, 0, width_ - 1, 0, 1, 0); }
void THeifPlacement::MirrorTopBottom() { Then(1, 0, 0, 0, -1, height_ - 1); }

// The borders are added in 64 bits so that two large ones cannot overflow, and at least one column
// and one row must remain. A refusal here leaves the placement as it was.
bool THeifPlacement::Crop(int left, int top, int right, int bottom) {
  if (left < 0 || top < 0 || right < 0 || bottom < 0 || std::int64_t{left} + right >= width_ ||
      std::int64_t{top} + bottom >= height_)
    return false;
  // The corners kept, back on the canvas (the steps so far only turn and mirror: the inverse of
  // the placement is its transpose).
  const auto back = [this](int u, int v, int& x, int& y) {
    // The offset is taken off first, then the transposed turn is applied. This holds only while
    // the coefficients are a pure turn or mirror, so a scaling step would break it.
    x = a_ * (u - c_) + d_ * (v - f_);
    y = b_ * (u - c_) + e_ * (v - f_);
  };
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Both corners must be mapped back before Then and the size change below, since they are given
  // in the picture as it stands now. Example: a 4 x 3 canvas turned by 90 and cropped by left = 1
  // has corners (1, 0) and (2, 3), which go back to (3, 1) and (0, 2): canvas columns 0 to 3 and
  // rows 1 to 2 are kept.
  back(left, top, x1, y1);
  back(width_ - right - 1, height_ - bottom - 1, x2, y2);
  // A turn or mirror can swap the corners, hence the min and max of each pair; the + 1 makes the
  // far edge exclusive. Intersecting with the earlier bounds means a later crop can only narrow
  // the kept part.
  kept_left_ = std::max(kept_left_, std::min(x1, x2));
  kept_right_ = std::min(kept_right_, std::max(x1, x2) + 1);
  kept_top_ = std::max(kept_top_, std::min(y1, y2));
  kept_bottom_ = std::min(kept_bottom_, std::max(y1, y2) + 1);
  // Moves the origin to the first kept pixel, so that kept pixels land from (0, 0) within the new
  // size.
  Then(1, 0, -left, 0, 1, -top);
  width_ -= left + right;
  height_ -= top + bottom;
  return kept_left_ < kept_right_ && kept_top_ < kept_bottom_;
}

bool ReadHeifPlacement(heif_context* context, const heif_image_handle* handle, THeifPlacement& placement) {
  const heif_item_id id = heif_image_handle_get_item_id(handle);
  // The canvas: a grid's as it declares it, another picture's as it is coded ('ispe').
  std::int64_t canvas_width = 0, canvas_height = 0;
  if (heif_item_get_item_type(context, id) == heif_fourcc('g', 'r', 'i', 'd')) {
    heif_image_tiling tiling{};
    // The 0 asks for the layout before turns and crops, which is the canvas the steps below start
    // from.
    if (heif_image_handle_get_image_tiling(handle, 0, &tiling).code != heif_error_Ok) return false;
    canvas_width = tiling.image_width;
    canvas_height = tiling.image_height;
  } else {
    canvas_width = heif_image_handle_get_ispe_width(handle);
    canvas_height = heif_image_handle_get_ispe_height(handle);
  }
  // The sides are held to kMaxHeifSide before being narrowed to int, which also keeps the
  // placement's sums and products far from overflow.
  if (canvas_width <= 0 || canvas_height <= 0 || canvas_width > kMaxHeifSide || canvas_height > kMaxHeifSide) return false;
  placement = THeifPlacement(static_cast<int>(canvas_width), static_cast<int>(canvas_height));
  heif_property_id properties[16] = {};
  // In the order the file associates them with the item: each step on the picture as the ones
  // before it left it.
  const int count = heif_item_get_transformation_properties(context, id, properties, 16);
  if (count < 0 || count > 16) return false;
  for (int i = 0; i < count; ++i) {
    switch (heif_item_get_property_type(context, id, properties[i])) {
      case heif_item_property_type_transform_rotation: {
        const int degrees = heif_item_get_property_transform_rotation_ccw(context, id, properties[i]);
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return false;
        placement.TurnAnticlockwise(degrees);
        break;
      }
      case heif_item_property_type_transform_mirror:
        switch (heif_item_get_property_transform_mirror(context, id, properties[i])) {
          case heif_transform_mirror_direction_horizontal:
            placement.MirrorLeftRight();
            break;
          case heif_transform_mirror_direction_vertical:
            placement.MirrorTopBottom();
            break;
          default:
            return false;
        }
        break;
      case heif_item_property_type_transform_crop: {
        int left = 0, top = 0, right = 0, bottom = 0;
        // The borders are asked for against the size the earlier steps left, because a crop is
        // declared relative to the picture it is applied to; after a quarter turn, width and
        // height have already changed places.
        heif_item_get_property_transform_crop_borders(context, id, properties[i], placement.Width(),
                                                      placement.Height(), &left, &top, &right, &bottom);
        // As libheif crops: a border past the edge is none.
        if (!placement.Crop(std::max(left, 0), std::max(top, 0), std::max(right, 0), std::max(bottom, 0)))
          return false;
        break;
      }
      default:
        return false;
    }
  }
  // What libheif says the picture shows must be what the steps made.
  return placement.Width() == heif_image_handle_get_width(handle) &&
         placement.Height() == heif_image_handle_get_height(handle);
}

// THeifReducedPicture

THeifReducedPicture::THeifReducedPicture(const THeifPlacement& placement, int reduction, TBitmap& out)
    : placement_(placement),
      reduction_(reduction),
      out_(out),
      width_((placement.Width() + reduction - 1) / reduction),
      height_((placement.Height() + reduction - 1) / reduction) {
  // The sizes were rounded up, so a partial block at an edge still gets a pixel: a width of 4001
  // at a reduction of 8 gives (4001 + 7) / 8 = 501. Sums are allocated only when there is
  // something to average.
  out_.SetPixelFormat(pf24bit);
  out_.SetSize(width_, height_);
  if (reduction_ > 1) sums_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0);
}

// Counts 4 bytes for each bitmap pixel and, when reducing, 6 more for its three 16-bit sums. A
// placed picture of 4000 x 3000 at a reduction of 2 has 2000 x 1500 pixels, so 30,000,000 bytes.
// It must stay in step with what the constructor allocates.
std::uint64_t THeifReducedPicture::BytesFor(const THeifPlacement& placement, int reduction) {
  const auto r = static_cast<std::uint64_t>(reduction);
  const std::uint64_t pixels = (static_cast<std::uint64_t>(placement.Width()) + r - 1) / r *
                               ((static_cast<std::uint64_t>(placement.Height()) + r - 1) / r);
  return pixels * 4 + (reduction > 1 ? pixels * 6 : 0);
}

// `rgb` points at the pixel for (left, top) of the canvas, not at the start of the tile. Each
// canvas pixel may be added only once: a repeat would spoil the mean, as Finish divides by the
// block's area rather than by a tally.
void THeifReducedPicture::Add(const std::uint8_t* rgb, std::size_t stride, int left, int top, int width,
                              int height) {
  const int placed_width = placement_.Width();
  const int placed_height = placement_.Height();
  // Since the map is affine, a step to the right on the canvas is a constant move in the picture,
  // and only the start of each row needs the full formula. After a turn by 90 the step is (0, -1):
  // a canvas row fills a picture column from the bottom up.
  const int step_x = placement_.StepX();
  const int step_y = placement_.StepY();
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* source = rgb + stride * static_cast<std::size_t>(row);
    int u = placement_.X(left, top + row);
    int v = placement_.Y(left, top + row);
    for (int column = 0; column < width; ++column, source += 3, u += step_x, v += step_y) {
      // Checked for each pixel before the write, as neither the scan line nor the sums are
      // bounds-checked below.
      if (u < 0 || v < 0 || u >= placed_width || v >= placed_height)
        throw EHEIF("HEIF error: a tile's pixel outside the picture");
      if (reduction_ == 1) {
        out_.ScanLine(v)[u] =
            0xFF000000u | (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
        continue;
      }
      // Pixels of one block may come from different tiles, so the sums are kept until Finish. At a
      // reduction of 8 a sum reaches at most 64 x 255 = 16320, which fits 16 bits.
      std::uint16_t* sum = &sums_[(static_cast<std::size_t>(v / reduction_) * static_cast<std::size_t>(width_) +
                                   static_cast<std::size_t>(u / reduction_)) *
                                  3];
      sum[0] = static_cast<std::uint16_t>(sum[0] + source[0]);
      sum[1] = static_cast<std::uint16_t>(sum[1] + source[1]);
      sum[2] = static_cast<std::uint16_t>(sum[2] + source[2]);
    }
  }
}

// Divides each sum by the number of pixels its block really has, rounding down. With a width of
// 4001 and a reduction of 8, the last block has min(4001, 4008) - 4000 = 1 column, so its pixels
// are not darkened by columns that do not exist.
void THeifReducedPicture::Finish() {
  if (reduction_ == 1) return;
  const int placed_width = placement_.Width();
  const int placed_height = placement_.Height();
  for (int oy = 0; oy < height_; ++oy) {
    const int rows = std::min(placed_height, (oy + 1) * reduction_) - oy * reduction_;
    std::uint32_t* row = out_.ScanLine(oy);
    const std::uint16_t* sum = &sums_[static_cast<std::size_t>(oy) * static_cast<std::size_t>(width_) * 3];
    for (int ox = 0; ox < width_; ++ox, sum += 3) {
      const int columns = std::min(placed_width, (ox + 1) * reduction_) - ox * reduction_;
      const auto count = static_cast<std::uint32_t>(rows * columns);
      row[ox] = 0xFF000000u | ((sum[0] / count) << 16) | ((sum[1] / count) << 8) | (sum[2] / count);
    }
  }
  // Gives the memory back at once; when reducing, neither Add nor Finish may be called after this.
  sums_ = {};
}

// The decode

namespace {

struct TImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

}  // namespace

// The limits are held by reference and must outlive the stop. With neither time set, the deadline
// stays at its maximum and only Cancelled can end the decode.
THeifStop::THeifStop(const THeifDecodeLimits& limits, std::uint64_t pixels) : limits_(limits), pixels_(pixels) {
  if (limits.LeastTime.count() <= 0 && limits.TimePerMegapixel.count() <= 0) return;
  time_ = PictureDecodeTime(limits.LeastTime, limits.TimePerMegapixel, pixels);
  deadline_ = ThreadProcessorTime() + time_;
}

bool THeifStop::Due() const {
  return (limits_.Cancelled && limits_.Cancelled()) || ThreadProcessorTime() >= deadline_;
}

// Cancelled is asked again and comes first, so a picture both unwanted and late is reported as
// cancelled.
void THeifStop::Throw() const {
  if (limits_.Cancelled && limits_.Cancelled()) throw EHEIFCancelled("HEIF error: no longer wanted");
  throw EHEIFPastTime("HEIF error: " + PastPictureTimeText(pixels_, time_));
}

void THeifOptionsFree::operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }

THeifDecodingOptions MakeHeifDecodingOptions(const THeifStop& stop, bool ignore_transformations) {
  THeifDecodingOptions options(heif_decoding_options_alloc());
  if (!options) throw EHEIF("HEIF error: out of memory");
  options->ignore_transformations = ignore_transformations ? 1 : 0;
  // DecodedHeifPlane accepts 8-bit samples only, so deeper pictures have to be brought down here.
  options->convert_hdr_to_8bit = 1;
  // The hook is a plain function pointer and cannot capture, so the stop travels as user data. The
  // const removed for the void pointer is put back inside the hook, which only reads the stop.
  options->progress_user_data = const_cast<THeifStop*>(&stop);
  options->cancel_decoding = [](void* stop) { return static_cast<const THeifStop*>(stop)->Due() ? 1 : 0; };
  return options;
}

// The stop is looked at before the general failure, so an error that arises once time is up is not
// blamed on the file. A decode that succeeded passes even when the stop is due; the next
// ThrowIfDue catches that.
void CheckHeifDecoded(const heif_error& error, const THeifStop& stop, const char* what) {
  if (error.code == heif_error_Canceled || (error.code != heif_error_Ok && stop.Due())) stop.Throw();
  if (error.code != heif_error_Ok)
    throw EHEIF(std::string("HEIF error: ") + what + ": " + (error.message != nullptr ? error.message : "failed"));
}

// The pointer returned belongs to the image and is valid only while the image lives. Rows may be
// padded, so callers must advance by `stride`, not by width * 3. The size check is what keeps
// later reads of the plane within it.
const std::uint8_t* DecodedHeifPlane(const heif_image* image, int width, int height, const char* noun, int& stride) {
  stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int got_width = heif_image_get_width(image, heif_channel_interleaved);
  const int got_height = heif_image_get_height(image, heif_channel_interleaved);
  if (plane == nullptr || got_width != width || got_height != height ||
      heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8 || stride < width * 3)
    throw EHEIF(std::string("HEIF error: the decoded ") + noun + " is not what the file declares (" +
                std::to_string(got_width) + " x " + std::to_string(got_height) + ", declared " +
                std::to_string(width) + " x " + std::to_string(height) + ")");
  return plane;
}

void DecodeHeifGridByTiles(const heif_image_handle* handle, const THeifPlacement& placement, const THeifStop& stop,
                           int reduction, TBitmap& out) {
  heif_image_tiling tiling{};
  if (heif_image_handle_get_image_tiling(handle, 0, &tiling).code != heif_error_Ok)
    throw EHEIF("HEIF error: cannot tell how the picture is laid out");
  const std::int64_t tile_width = tiling.tile_width;
  const std::int64_t tile_height = tiling.tile_height;
  // Bounds both sides before the products below and before the narrowing to int further down.
  if (tile_width <= 0 || tile_height <= 0 || tile_width > kMaxHeifSide || tile_height > kMaxHeifSide)
    throw EHEIF("HEIF error: tiles of no size");
  // Every pixel of the canvas lies on a tile (else it would be left as the memory held).
  if (tile_width * tiling.num_columns < tiling.image_width || tile_height * tiling.num_rows < tiling.image_height)
    throw EHEIF("HEIF error: the tiles do not cover the picture");
  // Each tile as it is coded: where it lands is the placement's.
  const THeifDecodingOptions options = MakeHeifDecodingOptions(stop, true);
  // Resizes `out` now, so an exception from a later tile leaves it at the new size but unfinished.
  THeifReducedPicture picture(placement, reduction, out);
  for (std::uint32_t ty = 0; ty < tiling.num_rows; ++ty) {
    for (std::uint32_t tx = 0; tx < tiling.num_columns; ++tx) {
      const std::int64_t left = tile_width * tx;
      const std::int64_t top = tile_height * ty;
      // The part of the tile that is kept; a tile wholly cropped away is not decoded.
      const std::int64_t x0 = std::max<std::int64_t>(left, placement.KeptLeft());
      // Tiles may reach past the canvas: with tiles of 512 on a canvas 4032 wide and uncropped,
      // the last one starts at 3584 and ends at 4096, so x1 is 4032 and only 448 of its columns
      // are used.
      const std::int64_t x1 = std::min<std::int64_t>(left + tile_width, placement.KeptRight());
      const std::int64_t y0 = std::max<std::int64_t>(top, placement.KeptTop());
      const std::int64_t y1 = std::min<std::int64_t>(top + tile_height, placement.KeptBottom());
      if (x0 >= x1 || y0 >= y1) continue;
      stop.ThrowIfDue();
      heif_image* decoded = nullptr;
      const heif_error error = heif_image_handle_decode_image_tile(handle, &decoded, heif_colorspace_RGB,
                                                                   heif_chroma_interleaved_RGB, options.get(), tx, ty);
      // Takes ownership before the error is checked, so an image handed back is released even when
      // the check throws.
      const std::unique_ptr<heif_image, TImageFree> tile(decoded);
      CheckHeifDecoded(error, stop, "cannot decode a tile");
      int stride = 0;
      // Edge tiles too must come out at the full tile size; the cut to the kept part is made here,
      // not by the decoder.
      const std::uint8_t* plane = DecodedHeifPlane(tile.get(), static_cast<int>(tile_width),
                                                   static_cast<int>(tile_height), "tile", stride);
      const auto row_bytes = static_cast<std::size_t>(stride);
      // Skips to the first kept pixel, y0 - top rows down and x0 - left pixels of 3 bytes across,
      // while the position passed on stays in canvas coordinates.
      picture.Add(plane + row_bytes * static_cast<std::size_t>(y0 - top) + static_cast<std::size_t>(x0 - left) * 3,
                  row_bytes, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0));
    }
  }
  picture.Finish();
}
