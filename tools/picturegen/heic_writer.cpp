/*
 * Codes RGB rows as one HEVC picture in a HEIC file held in memory, and draws the test picture of
 * four colours. EncodeHeic copies the pixels into a libheif image, turning them if asked, encodes
 * that image and, on request, its thumbnail into one context, then has the context written out
 * through Collect. Check turns a libheif error into an exception, and the small deleters free what
 * was made by then.
 */
#include "tools/picturegen/heic_writer.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

void Check(const heif_error& error, const char* what) {
  if (error.code != heif_error_Ok) throw std::runtime_error(std::string("HEIC writer: ") + what + ": " + error.message);
}

struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct TEncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct TImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct THandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TOptionsFree {
  void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// libheif hands over the file through this callback, with user being the pointer given to
// heif_context_write. Appending keeps the bytes in order however many pieces they come in.
heif_error Collect(heif_context*, const void* data, size_t size, void* user) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

std::vector<std::uint8_t> EncodeHeic(int width, int height, std::span<const std::uint8_t> rgb,
                                     const THeicOptions& options) {
  // This check keeps the copy below inside rgb: sy * width + sx never passes the last pixel. The
  // cast widens the product before it can overflow an int.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    throw std::runtime_error("HEIC writer: the pixels do not match the size");
  // A static local is initialised once, even when threads call at the same time, so heif_init runs
  // on the first call alone.
  static const bool ready = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)ready;
  // Stored turned: the rows given are turned a quarter clockwise before they are coded, and the
  // file says to turn them back.
  const int stored_width = options.stored_turned ? height : width;
  const int stored_height = options.stored_turned ? width : height;
  heif_image* raw = nullptr;
  Check(heif_image_create(stored_width, stored_height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw),
        "image");
  const std::unique_ptr<heif_image, TImageFree> image(raw);
  Check(heif_image_add_plane(image.get(), heif_channel_interleaved, stored_width, stored_height, 8), "plane");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  for (int y = 0; y < stored_height; ++y) {
    for (int x = 0; x < stored_width; ++x) {
      // Turned clockwise: the stored (x, y) shows the given (y, height - 1 - x).
      const int sx = options.stored_turned ? y : x;
      // For a 4 x 2 picture stored as 2 x 4, the stored (0, 0) takes the given (0, 1): the bottom
      // left corner moves to the top left.
      const int sy = options.stored_turned ? height - 1 - x : y;
      // Rows start stride bytes apart, which may be more than three bytes a pixel because libheif
      // can pad them.
      std::memcpy(plane + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3,
                  &rgb[(static_cast<std::size_t>(sy) * width + sx) * 3], 3);
    }
  }
  const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
  heif_encoder* raw_encoder = nullptr;
  Check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &raw_encoder), "no HEVC encoder");
  const std::unique_ptr<heif_encoder, TEncoderFree> encoder(raw_encoder);
  heif_encoder_set_lossy_quality(encoder.get(), options.quality);
  heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");
  // One thread: quick on a busy machine, where a pool of x265's own waits for every core.
  heif_encoder_set_parameter(encoder.get(), "x265:pools", "none");
  heif_encoder_set_parameter(encoder.get(), "x265:frame-threads", "1");
  const std::unique_ptr<heif_encoding_options, TOptionsFree> encoding(heif_encoding_options_alloc());
  // The turn back for showing: a quarter anticlockwise.
  if (options.stored_turned) encoding->image_orientation = heif_orientation_rotate_270_cw;
  heif_image_handle* raw_handle = nullptr;
  Check(heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), &raw_handle), "encode");
  const std::unique_ptr<heif_image_handle, THandleFree> handle(raw_handle);
  if (options.thumbnail > 0) {
    heif_image_handle* thumbnail = nullptr;
    Check(heif_context_encode_thumbnail(context.get(), image.get(), handle.get(), encoder.get(), encoding.get(),
                                        options.thumbnail, &thumbnail),
          "thumbnail");
    // Only the handle is given up here; the thumbnail stays in the context and is written with it.
    heif_image_handle_release(thumbnail);
  }
  std::vector<std::uint8_t> out;
  heif_writer writer{1, Collect};
  Check(heif_context_write(context.get(), &writer, &out), "write");
  return out;
}

std::vector<std::uint8_t> QuarterColoursRgb(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lower half adds 2 to the index and the right half 1, so in a 4 x 2 picture (2, 0) is
      // green and (0, 1) blue. An odd size gives the extra column or row to the right or lower
      // side.
      const std::uint32_t colour = kQuarterColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(colour >> 16);
      p[1] = static_cast<std::uint8_t>(colour >> 8);
      p[2] = static_cast<std::uint8_t>(colour);
    }
  }
  return rgb;
}
