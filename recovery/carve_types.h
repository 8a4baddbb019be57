#pragma once
// What the carve and the table parsers share: the two routines a table parser plugs into the
// engine, where a candidate was found, and the carve's counts.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "recovery/record_stream.h"

// Called with the stream at the scan position; returns -1 when the signature was not seen in
// its look-ahead (the stream then stands after the bytes it read), or a value of 0 or more
// when it was, the stream then standing so that the signature's first byte (the anchor) lies
// two bytes before it.
using TStartFinderEvent = std::function<std::int32_t(TRecordStream& stream)>;

// Called with the stream at the candidate's first serial type; `row_id` is the carved row id,
// 0 when it cannot be known; -1 on the one retry after a refusal. `from_freeblock` is set when
// the bytes just before the candidate belong to a freeblock's header. Returns 0 when the
// record was taken (the stream then stands after it), anything else when it was refused.
// Each parser is bound to its table parser object, which owns the list it adds to.
using TRecordParserEvent =
    std::function<std::int32_t(TRecordStream& stream, std::int64_t row_id, bool from_freeblock)>;

// Where a candidate was found.
enum class TCarveArea {
  PageGap,         // between the cell-pointer array and the cell content of a table page
  Freeblock,       // inside a freeblock of a table page
  StaleCell,       // at a stale cell pointer of a table page
  FreelistTrunk,   // in the unused tail of a freelist trunk page
  FreelistCell,    // at a cell pointer of a former table leaf on the freelist
  FreelistPage,    // elsewhere on a freelist leaf page
};
constexpr int kCarveAreaCount = 6;

// The candidate being offered to the record parser, for parsers and tests that want to know
// where a record came from.
struct TCarveCandidate {
  TCarveArea area = TCarveArea::PageGap;
  std::uint32_t page = 0;        // 0-based page index
  std::int64_t file_offset = 0;  // of the first serial type
  bool joined_overflow = false;  // the stream holds the record joined with its overflow pages
  bool cut_by_cell = false;      // the stream ends where a later cell begins inside the record
  bool overflow_lost = false;    // the record continues on overflow pages that are not free
  // The record's serial types as the engine read them, so that its parser need not decode
  // them again (empty when the engine could not read them): they begin at stream position
  // `serial_types_begin` and end at `serial_types_end` of the stream the parser gets.
  std::span<const std::int64_t> serial_types;
  std::int64_t serial_types_begin = 0;
  std::int64_t serial_types_end = 0;
};

struct TCarveStats {
  std::int64_t pages_carved = 0;
  std::int64_t bytes_scanned = 0;
  std::int64_t candidates = 0;
  std::int64_t accepted = 0;
  std::array<std::int64_t, kCarveAreaCount> accepted_by_area{};
  std::int64_t dropped_live_row_id = 0;
  std::int64_t dropped_live_copy = 0;
  std::int64_t dropped_duplicate = 0;
  std::int64_t overflow_joined = 0;
  std::int64_t cut_by_cell = 0;     // candidates whose tail a later cell overwrote
  std::int64_t overflow_lost = 0;   // candidates whose overflow pages are not free any more
  std::int64_t orphan_leaves = 0;   // leaves of a damaged tree taken as the table's

  TCarveStats& operator+=(const TCarveStats& other);
  TCarveStats& operator-=(const TCarveStats& other);
  bool operator==(const TCarveStats& other) const = default;
};
