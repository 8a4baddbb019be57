/*
 * Draws numbers from one generator, created and seeded on first use; its lock is held for each
 * draw, because drawing changes the engine's state.
 */
#include "platform/base/random.h"

#include <mutex>
#include <random>

namespace {
struct Source {
  std::mutex lock;
  std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seq{device(), device(), device(), device()};
    return std::mt19937_64(seq);
  }()};
};

Source& TheSource() {
  static Source source;
  return source;
}
}  // namespace

std::uint64_t RandomUInt64() {
  Source& source = TheSource();
  std::lock_guard guard(source.lock);
  return source.engine();
}

std::uint64_t RandomBelow(std::uint64_t range) {
  // The distribution includes its upper bound, and range - 1 would wrap to the largest value here.
  if (range == 0) return 0;
  Source& source = TheSource();
  std::lock_guard guard(source.lock);
  return std::uniform_int_distribution<std::uint64_t>(0, range - 1)(source.engine);
}
