#pragma once
// The oracle of a fixture database: for every marked row whether it was deleted, and for each
// deleted one whether its record's bytes survived in the file and where. Written as JSON
// beside the database; the carving tests hold the engine's findings against it.
//
// Areas: "gap" (between a table page's cell pointers and its cell content), "freeblock",
// "cell" (inside a live cell), "freelist-trunk" (a trunk page's unused tail),
// "freelist-trunk-header" (its header and leaf numbers), "freelist-leaf", "overflow" (a freed
// overflow page), "table-overflow" (a live overflow page), "page-header", "other".
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/json.h"

struct TOracleLocation {
  std::int64_t offset = 0;
  std::uint32_t page = 0;  // file page number
  std::string area;
};

struct TOracleRow {
  std::string marker;
  std::int64_t row_id = 0;
  bool deleted = false;
  std::string planned;       // the area the deletion aimed at
  bool record_intact = false;  // the record's serial types and body survive whole
  // The part of the record on its page survives (its overflow pages may not: a fragment).
  bool local_intact = false;
  bool edited = false;  // a live row whose older versions lie in free space
  // Its cell was freed and the freeblock's header (next block, block size) took the cell's
  // first four bytes, among them the start of its record header (a small record of a small
  // row id: payload size, row id and header size of one byte each, and the first serial
  // type); every byte after them survives. record_area and record_offset then tell where the
  // record's first serial type was; record_intact stays false.
  bool head_lost = false;
  std::string record_area;     // where they were found ("overflow" when they span freed overflow pages)
  std::int64_t record_offset = -1;  // file offset of the record's first serial type
  bool big = false;                 // the payload spills to overflow pages
  std::vector<TOracleLocation> marker_locations;
};

struct TFixtureOracle {
  std::string database;
  std::string table;
  std::string tag;
  int page_size = 0;
  int column_count = 0;
  // A damaged file: the page (file page number, 0 none) whose bytes were overwritten, and how.
  int damaged_page = 0;
  std::string damage;
  std::vector<TOracleRow> rows;

  TJsonValue ToJson() const;
  static TFixtureOracle FromJson(const TJsonValue& json);
};

// Analyses the database file that BuildFixture wrote (a build that made its oracle before it
// damaged the file gives that one).
TFixtureOracle ComputeOracle(const TFixtureRecipe& recipe, const TFixtureBuild& build);
void WriteOracle(const TFixtureOracle& oracle, const std::string& path);
TFixtureOracle ReadOracle(const std::string& path);
