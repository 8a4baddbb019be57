#include "foundation/terminate_thread.h"

TTerminateHWNDThread::TTerminateHWNDThread(bool create_suspended)
    : TThread(create_suspended), signal_(std::make_shared<StopSignal>()) {}

void TTerminateHWNDThread::Stop(bool force) {
  // A thread that frees itself may end, and take this object with it, as soon as it sees
  // Terminated or the stopped flag: from then on only the local copy of the signal is used.
  const std::shared_ptr<StopSignal> signal = signal_;
  signal->stopped = true;
  if (force) {
    TerminateAndDetach();
  } else {
    Terminate();
  }
  signal->terminate_event.SetEvent();
}
