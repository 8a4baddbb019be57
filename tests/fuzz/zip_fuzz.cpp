// Zip archives: the entry walk, the name checks and the extraction (with and without a
// password) over arbitrary bytes, into a private folder emptied after each input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/zip_extract.h"
#include "platform/base/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ScopedTempFolder out("tl_fz_");
  for (const char* password : {"", "Qx7Lm2Vb9Tr4Ws1K"}) {
    try {
      ExtractFromZipBytes(out.Path(), std::span(data, size), {"a", "iOSCfg.dat", "BuildManifest.plist"}, password,
                          1 << 20);
    } catch (const EZipError&) {
    } catch (const Exception&) {
    }
  }
  return 0;
}
