/*
 * Checks a set of row ids against a plain key table filled with the same ids, so the table
 * supplies the expected answers for counts and lookups. Each case also states whether the set
 * should call itself dense, and compares the listed ids with a sorted copy free of repeats. A last
 * part assigns one set twice to show that nothing of the first list remains.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recovery/key_table.h"
#include "recovery/row_id_set.h"

TEST(RowIdSet, AnswersAsAKeyTableOfTheSameRowIdsDoes) {
  struct TCase {
    const char* name;
    std::vector<std::uint64_t> ids;
    bool dense;
  };
  std::vector<std::uint64_t> every_second, run, wide;
  for (std::uint64_t id = 1; id <= 4000; id += 2) every_second.push_back(id);
  for (std::uint64_t id = 70000; id < 70300; ++id) run.push_back(id);
  for (std::uint64_t id = 0; id < 300; ++id) wide.push_back(id * 1000);
  std::vector<std::uint64_t> descending(run.rbegin(), run.rend());
  // 350 entries but 300 different ids, so a count of entries would be wrong.
  std::vector<std::uint64_t> repeated = run;
  repeated.insert(repeated.end(), run.begin(), run.begin() + 50);
  // As an unsigned number this is 2^64 - 5, far away from 1, 2 and 3, which is why that case is
  // not dense.
  const std::uint64_t kNegative = static_cast<std::uint64_t>(std::int64_t{-5});
  const TCase kCases[] = {
      {"empty", {}, false},
      {"one", {42}, true},
      {"every second row", every_second, true},
      {"a run far from 1", run, true},
      {"descending", descending, true},
      {"repeated", repeated, true},
      {"one row id in a thousand", wide, false},
      {"the ends of the range", {0, 1, UINT64_MAX, UINT64_MAX - 1}, false},
      {"a negative row id among small ones", {1, 2, 3, kNegative}, false},
      {"a bitmap word's edges", {64, 127, 128, 191, 192}, true},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TRowIdSet set;
    set.Assign(c.ids);
    TKeyTable table;
    for (const std::uint64_t id : c.ids) table.Insert(id);
    EXPECT_EQ(set.Count(), table.Count());
    EXPECT_EQ(set.Dense(), c.dense);
    // Every row id held, its neighbours, and the values at both ends.
    std::vector<std::uint64_t> probes = {0, 1, 2, 63, 64, 65, UINT64_MAX, UINT64_MAX - 1, kNegative};
    // Steps of 64 land on the same bit of a neighbouring 64-bit word. Below 0 and above UINT64_MAX
    // the unsigned sums wrap round, which is well defined.
    for (const std::uint64_t id : c.ids)
      for (const std::uint64_t near : {id - 1, id, id + 1, id + 64, id - 64}) probes.push_back(near);
    for (const std::uint64_t id : probes) EXPECT_EQ(set.Contains(id), table.Contains(id)) << id;
    // The list of its row ids: each once, ascending as unsigned numbers.
    std::vector<std::uint64_t> expected = c.ids;
    std::sort(expected.begin(), expected.end());
    // Removes only adjacent repeats, so the sort has to come first.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const std::vector<std::int64_t> ids = set.Ids();
    // The ids come back signed; converting them to unsigned turns -1 into UINT64_MAX again, and
    // the order is compared in that form.
    EXPECT_EQ(std::vector<std::uint64_t>(ids.begin(), ids.end()), expected);
  }
  // Assigned again, it holds the new row ids only.
  TRowIdSet set;
  set.Assign(run);
  set.Assign(wide);
  // 70000 is in both lists, being 70 * 1000, so 70001 is the id that shows the first list is gone.
  EXPECT_FALSE(set.Contains(70001));
  EXPECT_TRUE(set.Contains(5000));
  EXPECT_EQ(set.Count(), 300u);
}
