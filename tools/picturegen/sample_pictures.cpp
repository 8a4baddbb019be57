#include "tools/picturegen/sample_pictures.h"

#include <gif_lib.h>

#include "platform/base/errors.h"

std::vector<std::uint8_t> MakeSampleGif(bool interlaced, int screen_width, int screen_height) {
  std::vector<std::uint8_t> out;
  int error = 0;
  auto write = [](GifFileType* gif, const GifByteType* data, int length) {
    auto* buffer = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    buffer->insert(buffer->end(), data, data + length);
    return length;
  };
  GifFileType* gif = EGifOpen(&out, write, &error);
  if (gif == nullptr) throw Exception("giflib cannot open a writer");
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_width, screen_height, 2, 0, map);
  GraphicsControlBlock control{};
  control.TransparentColor = 3;
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  EGifPutImageDesc(gif, 1, 1, 4, 3, interlaced, nullptr);
  GifPixelType rows[3][4] = {{0, 1, 2, 3}, {1, 1, 1, 1}, {2, 3, 0, 2}};
  // Interlaced files carry rows 0, then 2, then 1 for three rows.
  const int order[3] = {0, interlaced ? 2 : 1, interlaced ? 1 : 2};
  for (int row : order) EGifPutLine(gif, rows[row], 4);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}
