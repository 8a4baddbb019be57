/*
 * Encodes GIF files in memory through giflib. MakeGif writes the header and colour table, then for
 * each frame a control block, the image descriptor and the rows, and closing completes the bytes
 * it returns. MakeSampleGif feeds it one fixed frame.
 */
#include "tools/picturegen/sample_pictures.h"

#include <gif_lib.h>

#include "platform/base/errors.h"

std::vector<std::uint8_t> MakeGif(int screen_width, int screen_height, int colour_bits,
                                  const std::vector<TGifFrame>& frames, int transparent) {
  std::vector<std::uint8_t> out;
  int error = 0;
  // giflib hands over its output piece by piece; UserData is the &out given to EGifOpen, and
  // returning the full length reports success.
  auto write = [](GifFileType* gif, const GifByteType* data, int length) {
    auto* buffer = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    buffer->insert(buffer->end(), data, data + length);
    return length;
  };
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (gif == nullptr) throw Exception("giflib cannot open a writer");
  std::vector<GifColorType> colors(std::size_t{1} << colour_bits);
  // The casts wrap at 256: index 100 gives green 300 - 256 = 44 and blue 700 - 512 = 188.
  for (std::size_t i = 0; i < colors.size(); ++i)
    colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i * 3), static_cast<GifByteType>(i * 7)};
  const GifColorType first[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (std::size_t i = 0; i < 4 && i < colors.size(); ++i) colors[i] = first[i];
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  // Must precede the screen descriptor, which writes the version into the header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_width, screen_height, colour_bits, 0, map);
  for (const TGifFrame& frame : frames) {
    GraphicsControlBlock control{};
    control.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A control block applies to the image after it, so it goes before the descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, frame.Interlaced, nullptr);
    // Interlaced frames store rows 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...
    std::vector<int> order;
    if (frame.Interlaced) {
      // A frame of 3 rows is stored as 0, 2, 1; the pass from row 4 adds nothing.
      for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < frame.Height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // giflib stores lines in the order they come, so the interlacing is done here. Pixels must
    // hold Width x Height indexes.
    for (const int row : order) {
      const auto at = frame.Pixels.begin() + static_cast<std::ptrdiff_t>(row) * frame.Width;
      line.assign(at, at + frame.Width);
      EGifPutLine(gif, line.data(), frame.Width);
    }
  }
  // Closing writes the trailer and frees gif; the map is freed apart, as giflib made its own copy.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

std::vector<std::uint8_t> MakeSampleGif(bool interlaced, int screen_width, int screen_height) {
  TGifFrame frame{1, 1, 4, 3, interlaced, {0, 1, 2, 3, 1, 1, 1, 1, 2, 3, 0, 2}};
  return MakeGif(screen_width, screen_height, 2, {frame}, 3);
}
