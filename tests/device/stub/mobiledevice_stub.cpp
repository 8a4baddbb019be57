// A device library that exports every name but the last one the binding asks for, so the
// binding's "a missing name fails it" can be seen. No function here is ever called.
#include "platform/mobiledevice/mobiledevice_types.h"

// The last name of the table is exported under another name.
#define AMDeviceSecureUninstallApplication AMDeviceSecureUninstallApplication_missing
#define TOVALIN_STUB(name) \
  extern "C" __attribute__((visibility("default"))) int name() { return 0; }
TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_STUB)
