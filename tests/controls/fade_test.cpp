// The fade helper: steps on the GUI timer of the virtual clock, landing on its target.
#include <gtest/gtest.h>

#include <vector>

#include "controls/sk_fade.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

class SkFadeTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    fade_ = std::make_unique<TSkFade>();
    fade_->OnStep = [this](BYTE alpha) { steps_.push_back(alpha); };
    fade_->OnDone = [this] { ++done_; };
  }
  void TearDown() override {
    // The fade goes first, while the base fixture and its virtual clock are still up.
    fade_.reset();
    VclTest::TearDown();
  }
  std::unique_ptr<TSkFade> fade_;
  std::vector<int> steps_;
  int done_ = 0;
};

}  // namespace

TEST_F(SkFadeTest, StepsOncePerIntervalAndLandsOnTheTarget) {
  struct Case {
    const char* name;
    BYTE from, to;
    int step;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"in, capped at the target", 0, 100, 30, {30, 60, 90, 100}},
      {"out, to the target when less than a step is left", 100, 0, 30, {70, 40, 10, 0}},
      {"a step of 0 counts as 1", 0, 2, 0, {1, 2}},
      {"already there: one step", 0, 0, 25, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps_.clear();
    done_ = 0;
    fade_->Start(c.from, c.to, c.step, 30);
    EXPECT_EQ(steps_, std::vector<int>(c.expected.begin(), c.expected.begin() + 1)) << "the first step at once";
    Advance(29);
    EXPECT_EQ(steps_.size(), 1u) << "no step before the interval";
    // Start has already given the first step, so n values take n - 1 intervals: 0 to 100 by 30
    // needs three. The clock stands at 29, so the advances reach 59, 89 and 119, each passing one
    // multiple of 30.
    for (std::size_t i = 1; i < c.expected.size(); ++i) Advance(30);
    EXPECT_EQ(steps_, c.expected);
    EXPECT_EQ(done_, 1);
    EXPECT_FALSE(fade_->Running());
    Advance(300);
    EXPECT_EQ(steps_, c.expected) << "nothing after the target";
  }
}

TEST_F(SkFadeTest, StopAndRestartCancelTheRunningFade) {
  // 25 comes at once and 50 after 30 ms; Stop drops the rest and does not count as done.
  fade_->Start(0, 255, 25, 30);
  Advance(30);
  fade_->Stop();
  Advance(300);
  EXPECT_EQ(steps_, (std::vector<int>{25, 50}));
  EXPECT_EQ(done_, 0);
  // A handler that starts the fade anew (a new hint during a fade out) takes over.
  steps_.clear();
  fade_->OnStep = [this](BYTE alpha) {
    steps_.push_back(alpha);
    // The outer Start steps at once to 255 - 55 = 200 and lands here. The inner Start steps
    // straight to its target 255, so the old fade must not go on to 145 and OnDone comes once, for
    // the new fade.
    if (alpha == 200) fade_->Start(200, 255, 55, 30);
  };
  fade_->Start(255, 0, 55, 30);
  Advance(300);
  EXPECT_EQ(steps_, (std::vector<int>{200, 255}));
  EXPECT_EQ(done_, 1);
}
