// Writes a minimal QuickTime movie (see mov_clip.h) to a file.
//   movclip <output file> [width height]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "tools/movclip/mov_clip.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: movclip <output file> [width height]\n");
    return 2;
  }
  const long width = argc == 4 ? std::strtol(argv[2], nullptr, 10) : 4;
  const long height = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 4;
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "movclip: width and height must lie between 1 and 4096\n");
    return 2;
  }
  try {
    WriteStringToFile(argv[1],
                      MakeRawQuickTimeClip(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
  } catch (const Exception& e) {
    std::fprintf(stderr, "movclip: %s\n", e.what());
    return 1;
  }
  return 0;
}
