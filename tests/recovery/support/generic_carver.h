#pragma once
// A table parser for any table whose records begin with a NULL row-id column followed by a
// given serial type (the fixtures' "items" table starts 0x00 0x55, like the message table):
// decodes every column by its serial type. Used by the carving tests, the fuzz target and
// the benchmark.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "recovery/parser_info.h"
#include "recovery/start_finders.h"

using TCarvedValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

struct TCarvedRow {
  std::int64_t row_id = 0;
  std::vector<TCarvedValue> values;
  TCarveCandidate where;
  bool from_freeblock = false;
  std::string Text(std::size_t column) const;
};

class TGenericCarver {
 public:
  // Binds itself to the engine: finder for the pairs, parser for `column_count` columns.
  TGenericCarver(TParserInfo& engine, int column_count, std::vector<TSerialTypePair> pairs);
  std::vector<TCarvedRow> Rows;

 private:
  std::int32_t Parse(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  TParserInfo& engine_;
  int column_count_;
  std::vector<TSerialTypePair> pairs_;
  std::vector<std::int64_t> serial_types_;
};

// Carves the table of a database file with the generic parser.
struct TCarveResult {
  std::vector<TCarvedRow> rows;
  TCarveStats stats;
  std::int32_t column_count = 0;
};
TCarveResult CarveFile(const std::string& path, const std::string& table);
TCarveResult CarveImage(std::vector<std::uint8_t> image, const std::string& table, int column_count);
