#include "foundation/terminate_thread.h"

TTerminateHWNDThread::TTerminateHWNDThread(bool create_suspended)
    : TThread(create_suspended), terminate_event_(std::make_shared<TEvent>(true, false)) {}

void TTerminateHWNDThread::Stop(bool force) {
  Terminate();
  stopped_ = true;
  // Once the event is signalled the thread may end and, when it frees itself, take this
  // object with it: nothing below touches a member.
  const std::shared_ptr<TEvent> event = terminate_event_;
  if (force) Detach();
  event->SetEvent();
}
