// makevirtualdevice: writes a virtual device folder (layout: platform/mobiledevice/virtual_device.h).
//
//   makevirtualdevice --sample [--if-missing] [--folder DIR]
//
// Without --folder the device goes to $XDG_DATA_HOME/Tovalin/VirtualDevice (~/.local/share/...).
// Point TOVALIN_VIRTUAL_DEVICE at the folder to run the program with it instead of real devices.
// --if-missing does nothing when the folder holds a device.plist already.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "tools/devicebuilder/device_builder.h"

namespace {

int Usage() {
  std::fputs("usage: makevirtualdevice --sample [--if-missing] [--folder DIR]\n", stderr);
  return 2;
}

std::string DefaultFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') return JoinPath(data, "Tovalin/VirtualDevice");
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return {};
  return JoinPath(home, ".local/share/Tovalin/VirtualDevice");
}

}  // namespace

int main(int argc, char** argv) {
  bool sample = false;
  bool if_missing = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sample") {
      sample = true;
    } else if (arg == "--if-missing") {
      if_missing = true;
    } else if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      return Usage();
    }
  }
  if (!sample) return Usage();
  if (folder.empty()) folder = DefaultFolder();
  if (folder.empty()) {
    std::fputs("makevirtualdevice: no home folder; give --folder\n", stderr);
    return 1;
  }
  if (if_missing && FileExists(JoinPath(folder, "device.plist"))) {
    std::printf("makevirtualdevice: %s is a virtual device already\n", folder.c_str());
    return 0;
  }
  try {
    TVirtualDeviceBuilder b(folder, "0123456789abcdef0123456789abcdef01234567");
    b.FillSample();
    b.Write();
    std::printf("makevirtualdevice: wrote %s\n", b.Folder().c_str());
    return 0;
  } catch (const Exception& e) {
    std::fprintf(stderr, "makevirtualdevice: %s\n", e.what());
    return 1;
  }
}
