#pragma once
// The exports of libCoreFoundation.so (types and rules: cf_types.h). Included by the library's
// own sources and by the device library, which links it; the program binds it by name instead.
#include "platform/mobiledevice/corefoundation/cf_types.h"

#if defined(TOVALIN_CF_BUILDING)
#define TOVALIN_CF_EXPORT __attribute__((visibility("default")))
#else
#define TOVALIN_CF_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define TOVALIN_CF_DECLARE_CALL(name) TOVALIN_CF_EXPORT name##Proc name;
#define TOVALIN_CF_DECLARE_DATA(name, type) extern TOVALIN_CF_EXPORT const type name;
TOVALIN_COREFOUNDATION_NAMES(TOVALIN_CF_DECLARE_CALL, TOVALIN_CF_DECLARE_DATA)
#undef TOVALIN_CF_DECLARE_CALL
#undef TOVALIN_CF_DECLARE_DATA

#ifdef __cplusplus
}
#endif
