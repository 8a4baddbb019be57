#pragma once
// How the device library moves values between its libplist nodes and CoreFoundation objects.
// Not part of what the program binds: only libiTunesMobileDevice.so, which links this library,
// calls these.
#include <plist/plist.h>

#include "platform/mobiledevice/corefoundation/corefoundation.h"

#ifdef __cplusplus
extern "C" {
#endif

// A new object (owned by the caller) that takes the node over; null for a null node or a node
// of a kind objects cannot stand for (then the node is freed).
TOVALIN_CF_EXPORT CFTypeRef TovalinCFCreateFromPlist(plist_t node);
// A copy of the object's value as a new node (owned by the caller); null for a null reference
// or an object that has no property-list form (allocators, run loops).
TOVALIN_CF_EXPORT plist_t TovalinCFCopyPlist(CFTypeRef object);

#ifdef __cplusplus
}
#endif
