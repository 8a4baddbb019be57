/*
 * Adds and subtracts carve counts field by field, both operators going through one shared list of
 * the fields.
 */
#include "recovery/carve_types.h"

namespace {

// A count added to TCarveStats must be listed here too, or both operators leave the left side's
// value unchanged.
template <typename TOp>
void EachCount(TCarveStats& a, const TCarveStats& b, TOp op) {
  op(a.pages_carved, b.pages_carved);
  op(a.bytes_scanned, b.bytes_scanned);
  op(a.candidates, b.candidates);
  op(a.accepted, b.accepted);
  for (std::size_t i = 0; i < a.accepted_by_area.size(); ++i) op(a.accepted_by_area[i], b.accepted_by_area[i]);
  op(a.dropped_live_row_id, b.dropped_live_row_id);
  op(a.dropped_live_copy, b.dropped_live_copy);
  op(a.dropped_duplicate, b.dropped_duplicate);
  op(a.overflow_joined, b.overflow_joined);
  op(a.cut_by_cell, b.cut_by_cell);
  op(a.overflow_lost, b.overflow_lost);
  op(a.orphan_leaves, b.orphan_leaves);
}

}  // namespace

TCarveStats& TCarveStats::operator+=(const TCarveStats& other) {
  EachCount(*this, other, [](std::int64_t& a, std::int64_t b) { a += b; });
  return *this;
}

// CarveInRuns subtracts the totals copied before a page to get that page's share: 12 candidates
// less 9 leaves 3.
TCarveStats& TCarveStats::operator-=(const TCarveStats& other) {
  EachCount(*this, other, [](std::int64_t& a, std::int64_t b) { a -= b; });
  return *this;
}
