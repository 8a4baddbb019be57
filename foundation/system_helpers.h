#pragma once
// Small system routines: the temporary folder, random names and the 64-bit test.
#include <string>

// True when a 32-bit process runs on a 64-bit system: never the case here.
bool IsWow64();

// The temporary folder, with a trailing "/": the process's private temporary folder
// (mode 0700, removed when the process ends), so every working file stays private.
std::string GetTempDir();

// Six random lower-case letters "a" to "z", from the process's one random source (seeded
// once), so two calls in the same clock tick differ.
std::string GetRandomName();
