// mediagen: single files of the photo library, for fuzz seeds and a look by hand.
//   mediagen ithmb <3303.ithmb|...> <out> [--slots N] [--empty I,J,...] [--cut trailer|slot]
//   mediagen photos-db <version> <out>      (the sample backup's assets)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tools/mediagen/camera_roll.h"
#include "tools/mediagen/ithmb_files.h"
#include "tools/mediagen/photos_db.h"

namespace {

int Usage() {
  std::fputs(
      "usage: mediagen ithmb <name.ithmb> <out> [--slots N] [--empty I,J,...] [--cut trailer|slot]\n"
      "       mediagen photos-db <version> <out>\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Both commands need two operands after their name, so argv[2] and argv[3] exist from here on.
  if (argc < 4) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "ithmb") {
      // Four slots are written unless --slots says otherwise.
      TIthmbFileLayout layout = IthmbLayoutFor(argv[2], 4);
      for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so one left alone at the end gets the usage text. Nothing is
        // written by then, as the file is made only after the whole loop.
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--slots") {
          layout.Slots = std::atoi(value.c_str());
        } else if (arg == "--empty") {
          // The slots go into a set, so a repeated --empty adds to the earlier ones and a slot
          // named twice counts once.
          for (const std::string& part : SplitString(value, ",")) layout.Empty.insert(std::atoi(part.c_str()));
        } else if (arg == "--cut" && (value == "trailer" || value == "slot")) {
          layout.Cut = value == "trailer" ? TIthmbFileLayout::TCut::InTrailer : TIthmbFileLayout::TCut::InSlot;
        } else {
          return Usage();
        }
      }
      WriteStringToFile(argv[3], MakeIthmbFile(layout));
      return 0;
    }
    // The exact count turns surplus arguments into the usage text instead of ignoring them.
    if (command == "photos-db" && argc == 4) {
      WritePhotosDb(argv[3], argv[2], StandardCameraRollPlan(argv[2]).Assets);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mediagen: %s\n", e.what());
    return 1;
  }
  return Usage();
}
