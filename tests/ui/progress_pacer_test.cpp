// The pacing of progress reports: the first at once, then one per interval.
#include "ui/progress_pacer.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(ProgressPacerTest, ReportsAtOnceThenOncePerInterval) {
  struct TCase {
    std::chrono::milliseconds interval;
    int due_of_1000;
  };
  // An hour never passes within the loop; no interval lets every call through.
  for (const TCase& c : {TCase{std::chrono::hours(1), 1}, TCase{std::chrono::milliseconds(0), 1000}}) {
    SCOPED_TRACE(c.interval.count());
    TProgressPacer pacer(c.interval);
    int due = 0;
    for (int i = 0; i < 1000; ++i) due += pacer.Due() ? 1 : 0;
    EXPECT_EQ(due, c.due_of_1000);
  }
}
