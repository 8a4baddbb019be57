// The engine against the oracle of the carving fixture: every deleted record whose bytes
// survive whole is found, wherever it lies, and no live record is ever reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "platform/base/files.h"
#include "tests/recovery/support/generic_carver.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/schemas.h"

namespace {

struct TFixture {
  std::string database;
  TFixtureOracle oracle;
  TCarveResult carved;
};

// The database that the fixture step wrote; made here when the test runs on its own.
const TFixture& CarvingFixtureData() {
  static const TFixture fixture = [] {
    TFixture f;
    f.database = TestBinDir() + "fixtures/carving.db";
    const std::string oracle_path = TestBinDir() + "fixtures/carving.oracle.json";
    if (!FileExists(f.database) || !FileExists(oracle_path)) {
      ForceDirectories(TestBinDir() + "fixtures");
      const TFixtureRecipe recipe = CarvingFixture({});
      WriteOracle(ComputeOracle(recipe, BuildFixture(recipe, f.database)), oracle_path);
    }
    f.oracle = ReadOracle(oracle_path);
    f.carved = CarveFile(f.database, f.oracle.table);
    return f;
  }();
  return fixture;
}

}  // namespace

TEST(CarvingOracle, EveryDeletedRecordThatSurvivesIsRecovered) {
  const TFixture& fixture = CarvingFixtureData();
  ASSERT_EQ(fixture.carved.column_count, fixture.oracle.column_count);
  std::map<std::string, std::vector<const TCarvedRow*>> by_marker;
  for (const TCarvedRow& row : fixture.carved.rows) by_marker[row.Text(2)].push_back(&row);

  std::map<std::string, int> intact_by_area;
  std::map<std::string, int> recovered_by_area;
  for (const TOracleRow& row : fixture.oracle.rows) {
    if (!row.deleted || !row.record_intact) continue;
    ++intact_by_area[row.record_area];
    const auto it = by_marker.find(row.marker);
    if (it == by_marker.end()) {
      ADD_FAILURE() << row.marker << " (" << row.record_area << " at " << row.record_offset << ") was not recovered";
      continue;
    }
    ++recovered_by_area[row.record_area];
    for (const TCarvedRow* carved : it->second) {
      // A row id is given only when it is sure.
      if (carved->row_id != 0) {
        EXPECT_EQ(carved->row_id, row.row_id) << row.marker;
      }
    }
    if (row.big) {
      // The tail lies on a freed overflow page: only a record joined with it has it.
      const bool joined = std::any_of(it->second.begin(), it->second.end(),
                                      [&](const TCarvedRow* c) { return c->Text(7) == row.marker; });
      EXPECT_TRUE(joined) << row.marker << " lost its overflow tail";
    }
  }
  // The fixture covers every free area.
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "freelist-trunk", "overflow"})
    EXPECT_GT(intact_by_area[area], 0) << "the fixture has no surviving record in " << area;
  for (const auto& [area, count] : intact_by_area)
    EXPECT_EQ(recovered_by_area[area], count) << area;
  RecordProperty("intact_deleted_records", static_cast<int>(std::accumulate(
      intact_by_area.begin(), intact_by_area.end(), 0, [](int sum, const auto& kv) { return sum + kv.second; })));
}

TEST(CarvingOracle, NoLiveRecordIsReportedDeleted) {
  const TFixture& fixture = CarvingFixtureData();
  std::set<std::string> live;
  std::map<std::string, std::int64_t> deleted_ids;
  for (const TOracleRow& row : fixture.oracle.rows) {
    if (row.deleted) {
      deleted_ids[row.marker] = row.row_id;
    } else {
      live.insert(row.marker);
    }
  }
  // Copies of live rows do lie in the free areas (rebalancing leaves them behind).
  int live_copies_in_free_space = 0;
  for (const TOracleRow& row : fixture.oracle.rows)
    if (!row.deleted)
      for (const TOracleLocation& l : row.marker_locations) live_copies_in_free_space += l.area != "cell";
  EXPECT_GT(live_copies_in_free_space, 0);
  for (const TCarvedRow& row : fixture.carved.rows) {
    for (const std::size_t column : {std::size_t{2}, std::size_t{7}}) {
      const std::string marker = row.Text(column);
      EXPECT_EQ(live.count(marker), 0u) << "live " << marker << " reported deleted (row id " << row.row_id << ")";
    }
    const auto it = deleted_ids.find(row.Text(2));
    if (it != deleted_ids.end() && row.row_id != 0) {
      EXPECT_EQ(row.row_id, it->second);
    }
  }
  EXPECT_GT(fixture.carved.stats.dropped_live_row_id + fixture.carved.stats.dropped_live_copy, 0);
}

TEST(CarvingOracle, NoRecordIsReportedTwice) {
  // The same bytes found again (through a stale pointer, a freeblock and the gap scan, or as
  // a second copy) are reported once. (A copy whose tail was overwritten differs from the
  // whole record and is kept as well.)
  const TFixture& fixture = CarvingFixtureData();
  std::set<std::string> seen;
  for (const TCarvedRow& row : fixture.carved.rows) {
    const std::string key = row.Text(1) + "|" + row.Text(2) + "|" + row.Text(5) + "|" + row.Text(7);
    EXPECT_TRUE(seen.insert(key).second) << row.Text(2) << " reported twice";
  }
}
