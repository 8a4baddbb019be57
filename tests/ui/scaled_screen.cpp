#include "tests/ui/scaled_screen.h"

#include "platform/vcl/bitmap.h"
#include "platform/win/backend.h"
#include "platform/win/screen.h"

bool UseScaledHeadlessScreen(int scale) {
  InstallWindowBackend(CreateHeadlessBackend(scale));
  return ScreenDeviceScale() == scale;
}

TSharpEdges SharpEdgesOf(TBitmap& picture) {
  TSharpEdges found;
  for (int y = 0; y + 1 < picture.PixelHeight(); y += 2) {
    const std::uint32_t* top = picture.ScanLine(y);
    const std::uint32_t* below = picture.ScanLine(y + 1);
    for (int x = 0; x + 3 < picture.PixelWidth(); x += 2) {
      if (top[x] == top[x + 2]) continue;
      ++found.edges;
      if (top[x] != top[x + 1] || top[x] != below[x] || top[x] != below[x + 1]) ++found.sharp;
    }
  }
  return found;
}
