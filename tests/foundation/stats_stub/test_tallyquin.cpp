// A statistics library for the tests: records every call it gets, for the test to read back.
#include <mutex>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex lock;
std::string calls;

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

}  // namespace

STUB_EXPORT void SetStatParam(const char16_t* product, const char16_t* version, const char16_t* partner,
                              const char16_t* address) {
  const std::lock_guard guard(lock);
  calls += "SetStatParam|" + Narrow(product) + "|" + Narrow(version) + "|" + Narrow(partner) + "|" + Narrow(address) + "\n";
}

STUB_EXPORT int DoStatistic(const char16_t* product, const char16_t* counter, int mode, int a, int b, int c) {
  const std::lock_guard guard(lock);
  calls += "DoStatistic|" + Narrow(product) + "|" + Narrow(counter) + "|" + std::to_string(mode) + "|" +
           std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "\n";
  return 42;
}

// The calls so far, one line each; the record is cleared.
STUB_EXPORT const char* TestTallyquinTakeCalls() {
  const std::lock_guard guard(lock);
  static std::string taken;
  taken = calls;
  calls.clear();
  return taken.c_str();
}
