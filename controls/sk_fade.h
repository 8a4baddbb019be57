#pragma once
// TSkFade: moves an opacity from one value to another in even steps on a GUI timer (a skin
// timer of the thread that starts it), so that windows fade in and out while the message loop
// runs on. The first step is taken at once, then one every interval; each new value goes to
// OnStep, and OnDone follows the step that reaches the target. Stop, a new Start and the
// object's end cancel a running fade (no OnDone then).
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win/win_types.h"

class TSkTimer;

class TSkFade {
 public:
  TSkFade();
  ~TSkFade();
  TSkFade(const TSkFade&) = delete;
  TSkFade& operator=(const TSkFade&) = delete;

  // Steps from `from` towards `to` by `step` (at least 1), the last step landing on `to`.
  void Start(BYTE from, BYTE to, int step, unsigned interval_ms);
  void Stop();
  bool Running() const { return running_; }
  // The value of the last step (`from` before the first).
  BYTE Alpha() const { return alpha_; }

  std::function<void(BYTE alpha)> OnStep;
  std::function<void()> OnDone;

 private:
  void Step();

  struct TTimerFree {
    void operator()(TSkTimer* timer) const;
  };
  std::unique_ptr<TSkTimer, TTimerFree> timer_;
  BYTE alpha_ = 0;
  BYTE target_ = 0;
  int step_ = 1;
  bool running_ = false;
  // Counts the starts, so that a step whose handler started or stopped the fade ends quietly.
  std::uint64_t generation_ = 0;
};
