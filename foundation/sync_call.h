#pragma once
// Handing a call to the main thread from a worker.
#include <functional>

#include "platform/base/tobject.h"

using TSyncMethod = std::function<void(int value, TObject* work_data)>;

// Runs method(value, work_data) on the main thread and waits until it has run; nothing
// happens when the method is unset. Must not be called from a thread that the main thread is
// waiting for.
void SynchronizeCall(int value, TObject* work_data, const TSyncMethod& method);
