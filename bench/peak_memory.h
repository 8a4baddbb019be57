#pragma once
// The resident memory of the benchmark process, for the peak-memory counters: a field of
// /proc/self/status in bytes, and a fresh start of its high-water mark.
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// "VmRSS:" (resident now) or "VmHWM:" (the peak since the last reset), in bytes.
inline std::int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
  return 0;
}

// Starts a new peak: what was used before (a generator's own memory) must not count. The
// memory freed before is handed back first, so that what is measured cannot reuse it unseen.
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A new peak from its making on: how far the process grew above what it held then, at its peak.
class TPeakFromHere {
 public:
  TPeakFromHere() {
    ResetPeakMemory();
    before_ = StatusBytes("VmRSS:");
  }
  double Megabytes() const { return static_cast<double>(StatusBytes("VmHWM:") - before_) / 1e6; }

 private:
  std::int64_t before_ = 0;
};
