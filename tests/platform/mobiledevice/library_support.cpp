/*
 * Loads the two libraries under test and fills a table of function pointers for each, once per
 * process. CF() and MD() build their table on the first call through Load, and later calls return
 * the same table. Libraries and tables are kept until the process ends, so the pointers stay valid
 * for any test.
 */
#include "tests/platform/mobiledevice/library_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/dynamic_library.h"
#include "tests/support/test_support.h"

namespace {

TDynamicLibrary* Load(const std::string& path) {
  // Allocated and never deleted, so no destructor unloads a library at exit while its code may
  // still be in use. Holding unique_ptrs keeps the returned pointers valid when the vector grows.
  static auto* kept = new std::vector<std::unique_ptr<TDynamicLibrary>>;
  std::string error;
  std::unique_ptr<TDynamicLibrary> library = TDynamicLibrary::Open(path, &error);
  if (!library) {
    // Marks the running test as failed but doesn't end it. The caller gets null and leaves its
    // table with null pointers.
    ADD_FAILURE() << path << ": " << error;
    return nullptr;
  }
  kept->push_back(std::move(library));
  return kept->back().get();
}

}  // namespace

std::string CoreFoundationPath() { return TestBinDir() + "Apple/Apple Application Support/libCoreFoundation.so"; }
std::string MobileDevicePath() { return TestBinDir() + "Apple/Mobile Device Support/libiTunesMobileDevice.so"; }

const TCoreFoundationExports& CF() {
  // The static's initialiser runs once, even if several threads call at the same time.
  static TCoreFoundationExports* cf = [] {
    auto* bound = new TCoreFoundationExports;
    if (TDynamicLibrary* library = Load(CoreFoundationPath())) {
// One list entry yields both the symbol to look up, as #name, and the pointer type, as name##Proc.
// The member, the symbol and the type must therefore share their spelling.
#define TOVALIN_CF_BIND(name) bound->name = reinterpret_cast<name##Proc*>(library->Symbol(#name));
// For data the symbol is the variable's address, so users dereference it once more.
#define TOVALIN_CF_DATA_BIND(name, type) bound->name = static_cast<const type*>(library->Symbol(#name));
      TOVALIN_COREFOUNDATION_NAMES(TOVALIN_CF_BIND, TOVALIN_CF_DATA_BIND)
#undef TOVALIN_CF_BIND
#undef TOVALIN_CF_DATA_BIND
    }
    return bound;
  }();
  return *cf;
}

const TMobileDeviceExports& MD() {
  static TMobileDeviceExports* md = [] {
    auto* bound = new TMobileDeviceExports;
    if (TDynamicLibrary* library = Load(MobileDevicePath())) {
#define TOVALIN_MD_BIND(name) bound->name = reinterpret_cast<name##Proc*>(library->Symbol(#name));
      TOVALIN_MOBILEDEVICE_NAMES(TOVALIN_MD_BIND)
#undef TOVALIN_MD_BIND
      bound->MDSetLogHandler = reinterpret_cast<MDSetLogHandlerProc*>(library->Symbol("MDSetLogHandler"));
    }
    return bound;
  }();
  return *md;
}
