/*
 * Builds binary payloads for fixture rows in memory, JPEG pictures through libjpeg and gzip data
 * through zlib. The picture maker fills a pixel buffer from its seed and passes it to the encoder
 * at quality 90, so equal arguments give equal pixels. Results come back as byte vectors that own
 * their data.
 */
#include "tools/fixturegen/fixture_media.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

std::vector<std::uint8_t> EncodeJpeg(int width, int height, std::span<const std::uint8_t> rgb, int quality,
                                     bool progressive) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
    throw std::invalid_argument("EncodeJpeg: too few pixels");
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the output and grows it as needed; it belongs
  // to this function, hence the copy and the free below.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space and overwrite quality and scan settings, so they
  // go between the two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> jpeg(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return jpeg;
}

std::vector<std::uint8_t> MakeFixtureJpeg(int width, int height, std::uint32_t seed, bool noisy) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  const unsigned base = seed * 2654435761u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned noise = noisy ? random() % 96 : 0;
      std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // The cast wraps sums at 256. Seed 1 gives the base 0x9E3779B1, so without noise the top
      // left pixel is 0x79, 0x37, 0x9E.
      pixel[0] = static_cast<std::uint8_t>((base >> 8) + x * 255 / width + noise);
      pixel[1] = static_cast<std::uint8_t>((base >> 16) + y * 255 / height + noise);
      pixel[2] = static_cast<std::uint8_t>((base >> 24) + noise);
    }
  }
  return EncodeJpeg(width, height, rgb, 90);
}

std::vector<std::uint8_t> GzipBytes(std::string_view data) {
  z_stream stream{};
  // 15 + 16: the largest window, written with a gzip header.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflate runs once with Z_FINISH, so the buffer must hold the whole result from the start.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so that a failed run still releases the stream's state.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}
