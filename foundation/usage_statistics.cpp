/*
 * Binds a statistics library at run time and forwards usage counts to it. One process-wide Binding
 * holds the library handle and its entry points, and its lock serialises loading, unloading and
 * every call. The Call functions convert UTF-8 texts to UTF-16, call through the bound pointer and
 * log the call. Without a bound entry point they return early, so counting may be requested before
 * any library is loaded.
 */
#include "foundation/usage_statistics.h"

#include <memory>
#include <mutex>

#include "foundation/log.h"
#include "foundation/product_options.h"
#include "platform/base/dynamic_library.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"

namespace {

using SetStatParamFn = void (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using DoStatisticFn = int (*)(const char16_t*, const char16_t*, int, int, int, int);

struct Binding {
  std::mutex lock;  // held across every call into the library, so it cannot go away meanwhile
  std::unique_ptr<TDynamicLibrary> library;
  SetStatParamFn set_stat_param = nullptr;
  DoStatisticFn do_statistic = nullptr;
  // Bound when present, never called.
  void* set_cache_path = nullptr;
  void* do_install_statistic = nullptr;
  void* do_uninstall_statistic = nullptr;
  void* post_local_cache = nullptr;
  void* clear_cache_by_app = nullptr;
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// callers need no set-up order.
Binding& TheBinding() {
  static Binding binding;
  return binding;
}

// The caller must already hold binding.lock; std::mutex is not recursive, so locking here again
// would be an error. The pointers lead into the library, so they are cleared before it is
// released.
void Unbind(Binding& binding) {
  binding.set_stat_param = nullptr;
  binding.do_statistic = nullptr;
  binding.set_cache_path = binding.do_install_statistic = binding.do_uninstall_statistic = nullptr;
  binding.post_local_cache = binding.clear_cache_by_app = nullptr;
  binding.library.reset();
}

}  // namespace

bool LoadStatisticLib(const std::string& file_name) {
  std::string path;
  // Both accepted forms end as a path with a folder, so the library is not looked up by bare name
  // along the loader's search path.
  if (IsAbsolutePath(file_name)) {
    path = file_name;
  } else if (SafeBaseName(file_name)) {
    path = GetExecutableDir() + file_name;
  } else {
    WriteLog("LoadStatisticLib: refused \"" + file_name + "\"");
    return false;
  }
  std::string error;
  // Opening happens before the lock is taken and before Unbind, so a failed load leaves the
  // earlier binding in use.
  std::unique_ptr<TDynamicLibrary> library = TDynamicLibrary::Open(path, &error);
  if (!library) {
    WriteLog("LoadStatisticLib: cannot load \"" + path + "\": " + error);
    return false;
  }
  Binding& binding = TheBinding();
  const std::lock_guard guard(binding.lock);
  Unbind(binding);
  binding.set_stat_param = reinterpret_cast<SetStatParamFn>(library->Symbol("SetStatParam"));
  binding.set_cache_path = library->Symbol("SetCachePath");
  binding.do_statistic = reinterpret_cast<DoStatisticFn>(library->Symbol("DoStatistic"));
  binding.do_install_statistic = library->Symbol("DoInstallStatistic");
  binding.do_uninstall_statistic = library->Symbol("DoUninstallStatistic");
  binding.post_local_cache = library->Symbol("PostLocalCache");
  binding.clear_cache_by_app = library->Symbol("ClearCacheByApp");
  // The handle moves last because the Symbol calls above still go through the local pointer, which
  // is null after the move.
  binding.library = std::move(library);
  return true;
}

void FreeStatisticLib() {
  Binding& binding = TheBinding();
  const std::lock_guard guard(binding.lock);
  Unbind(binding);
}

void CallSetStatParam(const std::string& product_id, const std::string& version, const std::string& partner_id,
                      const std::string& address) {
  Binding& binding = TheBinding();
  const std::lock_guard guard(binding.lock);
  if (!binding.set_stat_param) return;
  // The converted strings are temporaries that live until the end of this statement; the pointers
  // are valid during the call and not after it.
  binding.set_stat_param(Utf8ToUtf16(product_id).c_str(), Utf8ToUtf16(version).c_str(),
                         Utf8ToUtf16(partner_id).c_str(), Utf8ToUtf16(address).c_str());
  WriteLog("Statistics: SetStatParam(" + product_id + ", " + version + ", " + partner_id + ", " + address + ")");
}

int CallDoStatistic(const std::string& product_id, const std::string& counter, int mode, int a, int b, int c) {
  Binding& binding = TheBinding();
  const std::lock_guard guard(binding.lock);
  // This -1 means nothing was called, and no log line is written.
  if (!binding.do_statistic) return -1;
  const int result = binding.do_statistic(Utf8ToUtf16(product_id).c_str(), Utf8ToUtf16(counter).c_str(), mode, a, b, c);
  // Logging while the lock is held keeps the log lines in the order of the calls.
  WriteLog("Statistics: DoStatistic(" + product_id + ", " + counter + ", " + std::to_string(mode) + ", " +
           std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ") = " + std::to_string(result));
  return result;
}

// The answer is dropped, so a missing library goes unnoticed here. Counter 12 is sent as the text
// "12" with mode 0.
void CountUsage(int counter) { CallDoStatistic(kProductId, std::to_string(counter), 0, 0, 0, 0); }

void CountUsageEx(int counter) { CallDoStatistic(kProductId, std::to_string(counter), 7, 0, 0, 0); }
