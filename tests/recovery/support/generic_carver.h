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

// One decoded row, kept compact: its values packed one after another in the carver's storage
// (per column its kind in one byte, then an integer as a zig-zag varint, a real as its eight
// bytes, a text or blob as a varint length and its bytes; nothing for a NULL) and decoded
// when asked for.
struct TCarvedRow {
  enum class TKind : std::uint8_t { Null, Integer, Real, Text, Blob };
  // One decoded value.
  struct TField {
    TKind kind = TKind::Null;
    std::string_view bytes;  // texts and blobs
    union {
      std::int64_t integer = 0;  // 0 for a NULL, a text or a blob
      double real;
    };
  };
  // The values: fields[column], fields.size().
  class TFields {
   public:
    TFields() = default;
    TFields(std::string_view packed, std::uint32_t count) : packed_(packed), count_(count) {}
    std::size_t size() const { return count_; }
    TField operator[](std::size_t column) const;
    // Calls `each` with every value in column order.
    template <typename TEach>
    void ForEach(TEach each) const {
      std::size_t at = 0;
      for (std::uint32_t i = 0; i < count_; ++i) each(Next(at));
    }

   private:
    TField Next(std::size_t& at) const;
    std::string_view packed_;
    std::uint32_t count_ = 0;
  };
  std::int64_t row_id = 0;
  TFields fields;  // packed in the carver's storage (TGenericCarver::Storage, then TCarveResult::storage)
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
  // The record being decoded: its values, and the same packed.
  struct TValue {
    TCarvedRow::TKind kind = TCarvedRow::TKind::Null;
    std::uint32_t offset = 0;  // into data_ (texts and blobs)
    std::uint32_t length = 0;
    std::int64_t integer = 0;  // the bits of a real
  };
  std::vector<TValue> values_;
  std::string data_;
  std::string packed_;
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
