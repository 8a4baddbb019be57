#pragma once
// A thread with a terminate event, so an Execute that waits on other objects can be woken for
// its stop, and with a stop that either waits for nothing or gives the object up.
#include <atomic>
#include <memory>

#include "platform/base/sync_objects.h"
#include "platform/base/thread.h"

class TTerminateHWNDThread : public TThread {
 public:
  explicit TTerminateHWNDThread(bool create_suspended);

  // Terminate, mark the thread stopped and signal the terminate event; Execute ends at its
  // next wait. With force the caller also gives the object up: it is freed as soon as its
  // thread ends (at once when that has happened). A thread cannot be killed safely on Linux
  // (locks it holds would stay taken), so a forced stop is this request plus the hand-over.
  // A thread that frees itself may be gone as soon as this returns.
  virtual void Stop(bool force);
  bool Stopped() const { return signal_->stopped; }

 protected:
  // The manual-reset event that Stop signals; Execute waits on it beside its own objects.
  TEvent& TerminateEvent() { return signal_->terminate_event; }

 private:
  struct StopSignal {
    TEvent terminate_event{true, false};
    std::atomic<bool> stopped{false};
  };
  // Shared, so that Stop can finish signalling after the thread has already freed itself.
  std::shared_ptr<StopSignal> signal_;
};
