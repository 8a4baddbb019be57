/*
 * Builds the interrupt whose callback asks ScanAborted afresh each time.
 */
#include "recovery/scan_database.h"

#include "foundation/flags.h"

TSQLiteInterrupt ScanInterrupt() {
  return TSQLiteInterrupt{[] { return ScanAborted(); }};
}
