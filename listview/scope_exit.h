#pragma once
// Runs a piece of clean-up when the object goes out of scope: on the normal way out and also
// when an exception passes. A clean-up that fails on the normal way out fails its caller, as if
// it were written after the work; one that fails while another exception passes is dropped, so
// that the first failure is the one the caller sees.
#include <exception>
#include <utility>

// Runs `cleanup` as the way out of a scope whose start saw `exceptions_at_start` exceptions in
// flight (std::uncaught_exceptions()).
template <class Cleanup>
void RunScopeCleanup(Cleanup& cleanup, int exceptions_at_start) {
  if (std::uncaught_exceptions() <= exceptions_at_start) {
    cleanup();
    return;
  }
  try {
    cleanup();
  } catch (...) {
    // An exception is already on its way out; it is the one that counts.
  }
}

template <class Cleanup>
class TScopeExit {
 public:
  explicit TScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~TScopeExit() noexcept(false) { RunScopeCleanup(cleanup_, exceptions_); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Cleanup cleanup_;
  int exceptions_ = std::uncaught_exceptions();
};
