#pragma once
// A table parser for any table whose records begin with a NULL row-id column followed by a
// given serial type (the fixtures' "items" table starts 0x00 0x55, like the message table):
// decodes every column by its serial type. Used by the carving tests, the fuzz target and
// the benchmark.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_arena.h"
#include "recovery/parser_info.h"
#include "recovery/start_finders.h"

// One decoded row, kept compact: every value's bytes in one buffer.
struct TCarvedRow {
  enum class TKind : std::uint8_t { Null, Integer, Real, Text, Blob };
  struct TField {
    TKind kind = TKind::Null;
    std::uint32_t offset = 0;  // into data (texts and blobs)
    std::uint32_t length = 0;
    union {
      std::int64_t integer = 0;
      double real;
    };
  };
  std::int64_t row_id = 0;
  // Both kept in the carver's storage (TGenericCarver::Storage, then TCarveResult::storage).
  std::span<const TField> fields;
  std::string_view data;
  TCarveCandidate where;
  bool from_freeblock = false;

  std::string Text(std::size_t column) const;
  std::int64_t Integer(std::size_t column) const;
};

class TGenericCarver {
 public:
  // Binds itself to the engine: finder for the pairs, parser for `column_count` columns.
  TGenericCarver(TParserInfo& engine, int column_count, std::vector<TSerialTypePair> pairs);
  std::deque<TCarvedRow> Rows;  // a deque: no copies of all rows as it grows
  TTextArena Storage;           // the rows' fields and values
  // When false, records are decoded and counted but not kept (for measuring the carve alone).
  bool KeepRows = true;
  std::int64_t Accepted = 0;

 private:
  std::int32_t Parse(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  TParserInfo& engine_;
  int column_count_;
  std::vector<TSerialTypePair> pairs_;
  std::vector<std::int64_t> serial_types_;
  // The record being decoded.
  std::vector<TCarvedRow::TField> fields_;
  std::string data_;
};

// Carves the table of a database file with the generic parser, on `threads` threads.
struct TCarveResult {
  std::deque<TCarvedRow> rows;
  TCarveStats stats;
  std::int32_t column_count = 0;
  std::int64_t accepted = 0;
  std::vector<TTextArena> storage;  // the rows' fields and values (one arena per carver)
};
TCarveResult CarveFile(const std::string& path, const std::string& table, bool keep_rows = true, int threads = 1);
TCarveResult CarveImage(std::vector<std::uint8_t> image, const std::string& table, int column_count, int threads = 1);
// Whether two carves found the same records (values, places and order) with the same counts.
bool SameCarve(const TCarveResult& a, const TCarveResult& b);
