/*
 * Loads a shared library by absolute path and closes it when the owning object dies.
 */
#include "platform/base/dynamic_library.h"

#include <dlfcn.h>

#include "platform/base/files.h"

std::unique_ptr<TDynamicLibrary> TDynamicLibrary::Open(const std::string& path, std::string* error) {
  if (!IsAbsolutePath(path)) {
    if (error) *error = "not an absolute path";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* text = dlerror();
      *error = text ? text : "cannot load";
    }
    return nullptr;
  }
  return std::unique_ptr<TDynamicLibrary>(new TDynamicLibrary(handle, path));
}

// Addresses got from Symbol must not be used after this.
TDynamicLibrary::~TDynamicLibrary() { dlclose(handle_); }

void* TDynamicLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }
