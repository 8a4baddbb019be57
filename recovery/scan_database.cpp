#include "recovery/scan_database.h"

#include "foundation/flags.h"

TSQLiteInterrupt ScanInterrupt() {
  return TSQLiteInterrupt{[] { return ScanAbortFlag.load(std::memory_order_relaxed) != 0; }};
}
