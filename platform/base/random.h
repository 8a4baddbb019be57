#pragma once
// One random source for the whole process: seeded once from the system, safe across threads.
#include <cstdint>

std::uint64_t RandomUInt64();
// A value from 0 to range - 1 (0 for a range of 0).
std::uint64_t RandomBelow(std::uint64_t range);
