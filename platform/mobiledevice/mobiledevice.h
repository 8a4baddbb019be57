#pragma once
// The exports of libiTunesMobileDevice.so (types and rules: mobiledevice_types.h; the virtual
// device's test controls: virtual_device.h). Included by the library's own sources; the
// program binds the library by name instead.
#include "platform/mobiledevice/mobiledevice_types.h"
#include "platform/mobiledevice/virtual_device.h"

#if defined(TOVALIN_MD_BUILDING)
#define TOVALIN_MD_EXPORT __attribute__((visibility("default")))
#else
#define TOVALIN_MD_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define TOVALIN_MD_DECLARE_CALL(name) TOVALIN_MD_EXPORT name##Proc name;
TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_MD_DECLARE_CALL)
TOVALIN_VIRTUAL_DEVICE_NAMES(TOVALIN_MD_DECLARE_CALL)
TOVALIN_MD_EXPORT MDSetLogHandlerProc MDSetLogHandler;
#undef TOVALIN_MD_DECLARE_CALL

#ifdef __cplusplus
}
#endif
