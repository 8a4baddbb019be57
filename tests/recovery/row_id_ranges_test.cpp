#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "recovery/row_id_ranges.h"

// Rows without a row id take the one their range leaves free of live and taken ones; a row id
// taken is free to no other row, which may leave another row one in turn.
TEST(RowIdRanges, ARowWhoseRangeLeavesOneRowIdTakesItAndFreesNoOtherOne) {
  struct TCase {
    const char* name;
    std::vector<TRowIdRange> ranges;
    std::vector<std::int64_t> live;
    std::unordered_set<std::int64_t> taken;
    std::int64_t budget;
    std::vector<std::int64_t> expected;
  };
  const TCase kCases[] = {
      {"one free row id", {{0, 3}}, {1}, {}, 100, {2}},
      {"two free row ids", {{0, 3}}, {}, {}, 100, {0}},
      {"a taken row id is not free", {{0, 3}}, {}, {1}, 100, {2}},
      {"one row's row id leaves the other one", {{0, 4}, {2, 4}}, {2}, {}, 100, {1, 3}},
      {"the same way round", {{2, 4}, {0, 4}}, {2}, {}, 100, {3, 1}},
      {"two rows of one free row id: the first takes it", {{0, 2}, {0, 2}}, {}, {}, 100, {1, 0}},
      {"a wide range beside a narrow one keeps its others", {{0, 100}, {50, 52}}, {}, {}, 1000, {0, 51}},
      {"a chain over three rows", {{0, 3}, {1, 4}, {2, 4}}, {}, {}, 100, {1, 2, 3}},
      {"a range wider than the budget is left out", {{10, 12}, {0, 50}}, {}, {}, 20, {11, 0}},
      {"the budget spent, the rows after it are left out too", {{0, 50}, {10, 12}}, {}, {}, 20, {0, 0}},
      {"a range without a bound is left out", {{5, TRowIdRange::kNoBound}}, {}, {}, 100, {0}},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TRowIdSpace space;
    space.SetLive(c.live);
    std::int64_t budget = c.budget;
    EXPECT_EQ(AssignRowIds(c.ranges, space, c.taken, budget), c.expected);
  }
}
