#pragma once
// How long a test waits for a state it needs (an event, a file, a log line, a window) before it
// takes the code under test for hung and fails, saying what it waited for. Tests wait for the
// state, never for a time: only a hang runs into this, however loaded the machine is. It ends
// a hung test, saying what it waited for, before ctest's time limit for the test (at least
// fifteen minutes) does.
#include <chrono>

inline constexpr std::chrono::minutes kHungAfter{4};
// The same in milliseconds, for the calls that take a time-out as a number.
inline constexpr int kHungAfterMs = static_cast<int>(std::chrono::milliseconds(kHungAfter).count());
