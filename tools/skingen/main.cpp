// skingen: draws every skin picture that the manifest names and writes it beside the program.
//   skingen <manifest> <output folder>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/skingen/skin_manifest.h"
#include "tools/skingen/skin_render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skingen <manifest> <output folder>\n");
    return 2;
  }
  try {
    const TSkinManifest manifest = LoadSkinManifest(argv[1]);
    const int files = WriteSkinFiles(manifest, argv[2]);
    std::printf("skingen: %d pictures (and as many at 2x) in %s\n", files, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skingen: %s\n", e.what());
    return 1;
  }
  return 0;
}
