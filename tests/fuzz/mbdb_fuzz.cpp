// Manifest.mbdb reader over arbitrary bytes: every length is checked, nothing is read past the
// end, and the look-ups over what was read answer. One manifest serves every input (cleared
// before each), so an input costs what its records cost.
#include <cstddef>
#include <cstdint>

#include "device/manifest_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TManifestFile manifest;
  manifest.Clear();
  manifest.LoadFromMbdbData(std::span(data, size), "/nonexistent-tovalin-fuzz/");
  for (int i = 0; i < manifest.GetCount() && i < 16; ++i) {
    const TMFFileNode* node = manifest.GetItem(i);
    const bool named = !node->Domain.empty() || !node->RelativePath().empty();
    if (named && manifest.FindFile(node->Domain, node->RelativePath()) == nullptr) __builtin_trap();
    if (!node->DevicePath.empty() && manifest.FindDevicePath(node->DevicePath) == nullptr) __builtin_trap();
    (void)node->GetFullDevicePath();
  }
  return 0;
}
