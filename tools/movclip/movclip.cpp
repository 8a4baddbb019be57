// Writes a minimal QuickTime movie (see mov_clip.h) to a file.
//   movclip <output file> [width height]            red, green and blue frames (4 x 4 by default)
//   movclip <output file> --shown DEGREES [--mirrored] [width height]
//                                                   four coloured quarters, stored turned by
//                                                   DEGREES (0, 90, 180, 270) and mirrored, with
//                                                   the display matrix that shows them upright
//   movclip <output file> --claiming SHAPE COUNT    a small movie whose tables claim COUNT entries:
//                                                   SHAPE is samples, fragment, audio, edits or
//                                                   compressed (the 718-byte movie of the fuzz
//                                                   corpus is: --claiming samples 40000000)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "tools/movclip/mov_clip.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: movclip <output file> [width height]\n"
               "       movclip <output file> --shown 0|90|180|270 [--mirrored] [width height]\n"
               "       movclip <output file> --claiming samples|fragment|audio|edits|compressed COUNT\n");
  return 2;
}

bool ClaimingShape(const std::string& name, TClaimingShape& shape) {
  const struct {
    const char* name;
    TClaimingShape shape;
  } kShapes[] = {{"samples", TClaimingShape::SampleTable},
                 {"fragment", TClaimingShape::FragmentRun},
                 {"audio", TClaimingShape::AudioChunks},
                 {"edits", TClaimingShape::EditList},
                 {"compressed", TClaimingShape::CompressedHeader}};
  for (const auto& known : kShapes) {
    if (name == known.name) {
      shape = known.shape;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string output = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string movie;
  try {
    if (!args.empty() && args[0] == "--claiming") {
      TClaimingShape shape;
      if (args.size() != 3 || !ClaimingShape(args[1], shape)) return Usage();
      const unsigned long long count = std::strtoull(args[2].c_str(), nullptr, 10);
      if (count > 0xFFFFFFFFull) return Usage();
      movie = MakeClaimingQuickTimeClip(shape, static_cast<std::uint32_t>(count));
    } else {
      TClipDisplay display;
      bool displayed = false;
      if (!args.empty() && args[0] == "--shown") {
        if (args.size() < 2) return Usage();
        display.TurnDegrees = std::atoi(args[1].c_str());
        if (display.TurnDegrees % 90 != 0 || display.TurnDegrees < 0 || display.TurnDegrees > 270) return Usage();
        displayed = true;
        args.erase(args.begin(), args.begin() + 2);
        if (!args.empty() && args[0] == "--mirrored") {
          display.Mirrored = true;
          args.erase(args.begin());
        }
      }
      if (!args.empty() && args.size() != 2) return Usage();
      const long width = args.empty() ? 4 : std::strtol(args[0].c_str(), nullptr, 10);
      const long height = args.empty() ? 4 : std::strtol(args[1].c_str(), nullptr, 10);
      const long least = displayed ? 2 : 1;
      if (width < least || height < least || width > 4096 || height > 4096) {
        std::fprintf(stderr, "movclip: width and height must lie between %ld and 4096\n", least);
        return 2;
      }
      const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
      movie = displayed ? MakeDisplayedQuickTimeClip(w, h, display) : MakeRawQuickTimeClip(w, h);
    }
    WriteStringToFile(output, movie);
  } catch (const Exception& e) {
    std::fprintf(stderr, "movclip: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "movclip: %s\n", e.what());
    return 1;
  }
  return 0;
}
