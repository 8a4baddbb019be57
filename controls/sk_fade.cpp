/*
 * Drives a fade from a timer, with Start taking the first step itself and Step ending the run at
 * the target.
 */
#include "controls/sk_fade.h"

#include <algorithm>

#include "controls/sk_timer.h"

void TSkFade::TTimerFree::operator()(TSkTimer* timer) const { timer->Free(); }

TSkFade::TSkFade() : timer_(MakeComponent<TSkTimer>(nullptr)) {
  timer_->SetEnabled(false);
  timer_->SetOnTimer([this](TObject*) { Step(); });
}

TSkFade::~TSkFade() { Stop(); }

void TSkFade::Start(BYTE from, BYTE to, int step, unsigned interval_ms) {
  Stop();
  ++generation_;
  alpha_ = from;
  target_ = to;
  step_ = std::max(step, 1);
  running_ = true;
  timer_->SetInterval(static_cast<int>(std::max(interval_ms, 1u)));
  Step();
  // The first step may already have finished the fade, or its handler stopped it.
  if (running_) timer_->SetEnabled(true);
}

void TSkFade::Stop() {
  running_ = false;
  timer_->SetEnabled(false);
}

void TSkFade::Step() {
  if (!running_) return;
  if (alpha_ < target_) {
    // Adding as int avoids BYTE wrap-around: 200 + 100 gives 300, cut to a target of 255.
    alpha_ = static_cast<BYTE>(std::min<int>(alpha_ + step_, target_));
  } else if (alpha_ > target_) {
    alpha_ = static_cast<BYTE>(std::max<int>(alpha_ - step_, target_));
  }
  const std::uint64_t generation = generation_;
  if (OnStep) OnStep(alpha_);
  if (generation != generation_ || !running_) return;  // restarted or stopped by the handler
  if (alpha_ != target_) return;
  // Stopping first lets OnDone start another fade.
  Stop();
  if (OnDone) OnDone();
}
