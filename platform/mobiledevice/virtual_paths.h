#pragma once
// Device paths of the virtual device's file area, resolved inside its media folder the way
// the device resolves them inside its own file system. Private to libiTunesMobileDevice.so.
#include <string>

#include "platform/mobiledevice/mobiledevice_types.h"

namespace md {

struct TResolvedPath {
  MDResult Error = MD_AFC_SUCCESS;  // an AFC status code
  std::string HostPath;              // under the root; empty on error
};

// Resolves a "/"-separated device path under root (a folder of the computer, no trailing "/").
// "." is skipped, ".." stops at the root, and symbolic links are followed inside the root: an
// absolute target counts from the root, a relative one from the link's folder; more than 32
// links give MD_AFC_E_INVALID_ARGUMENT. A link as the last component is followed only with
// follow_last. A missing last component is accepted with allow_missing_last (to create a
// file); any other missing component gives MD_AFC_E_NOT_FOUND, and a file where a folder
// should be gives MD_AFC_E_NOT_A_DIRECTORY.
TResolvedPath ResolveInRoot(const std::string& root, const std::string& device_path, bool follow_last,
                            bool allow_missing_last);

// The device path with "//" and "." removed and no trailing "/" ("/" for the root); how
// scripted faults name a path.
std::string NormalizeDevicePath(const std::string& device_path);

}  // namespace md
