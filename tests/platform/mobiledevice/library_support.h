#pragma once
// The device library and its CoreFoundation library, loaded from where the build installs
// them, with their exports as function pointers.
#include <string>

#include "platform/mobiledevice/corefoundation/cf_types.h"
#include "platform/mobiledevice/mobiledevice_types.h"

struct TCoreFoundationExports {
#define TOVALIN_CF_MEMBER(name) name##Proc* name = nullptr;
#define TOVALIN_CF_DATA_MEMBER(name, type) const type* name = nullptr;
  TOVALIN_COREFOUNDATION_NAMES(TOVALIN_CF_MEMBER, TOVALIN_CF_DATA_MEMBER)
#undef TOVALIN_CF_MEMBER
#undef TOVALIN_CF_DATA_MEMBER
};

struct TMobileDeviceExports {
#define TOVALIN_MD_MEMBER(name) name##Proc* name = nullptr;
  TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_MD_MEMBER)
#undef TOVALIN_MD_MEMBER
  MDSetLogHandlerProc* MDSetLogHandler = nullptr;
};

std::string CoreFoundationPath();
std::string MobileDevicePath();
// Loads the library (kept loaded) and binds every export; a missing one fails the test.
const TCoreFoundationExports& CF();
const TMobileDeviceExports& MD();
