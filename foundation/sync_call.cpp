/*
 * Waits for the call to finish, which is why the lambda may capture by reference.
 */
#include "foundation/sync_call.h"

#include "platform/base/main_queue.h"

void SynchronizeCall(int value, TObject* work_data, const TSyncMethod& method) {
  if (!method) return;
  RunOnMainThreadAndWait([&] { method(value, work_data); });
}
