#pragma once
// Dropping carved records that add nothing to what a table parser already lists. The same row
// often survives more than once: an old copy of an existing row (left by b-tree balancing or
// by the rebuilt tables of a system upgrade), the same deleted record in two free areas, or a
// copy whose tail was overwritten.
//  - A carved record whose row id is unknown is dropped when it is the same as an existing
//    record (`same_as_existing`: the values that name an item, such as its title and start).
//    A known row id that no existing row has belongs to a deleted row, however alike the two
//    look, and is kept; one that an existing row has is an old copy of that row and goes.
//  - A carved record is dropped when another carved record covers it: equal in every value it
//    has (a cut-off record's texts may be the start of the other's, and its missing values
//    read as 0 or ""): a complete record covers a cut-off one, and the first of two complete
//    records with the same values (and the same or an unknown row id) covers the second.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "recovery/carved_marks.h"

// `items`: the first `carved` are carved (with `truncated` telling which were cut off), the
// rest existing. `group(item)` gives a text that equal records share (the first identifying
// value); `covers(full, part, part_truncated)` compares all values, `same_as_existing(existing,
// carved, carved_truncated)` the naming ones.
template <typename TItem, typename TGroup, typename TCovers, typename TSame>
void RemoveCoveredCarvedRecords(std::vector<TItem>& items, std::size_t carved, const std::vector<bool>& truncated,
                                TGroup group, TCovers covers, TSame same_as_existing) {
  if (carved == 0) return;
  std::unordered_set<std::int64_t> existing_rows;
  for (std::size_t i = carved; i < items.size(); ++i)
    if (items[i].RowId > 0) existing_rows.insert(items[i].RowId);
  std::unordered_multimap<std::string, std::size_t> by_group;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (i >= carved || i >= truncated.size() || !truncated[i]) by_group.emplace(group(items[i]), i);
  std::vector<bool> drop(items.size(), false);
  for (std::size_t i = 0; i < carved; ++i) {
    if (items[i].RowId > 0 && existing_rows.count(items[i].RowId) != 0) {
      drop[i] = true;
      continue;
    }
    const bool cut = i < truncated.size() && truncated[i];
    const auto [first, last] = by_group.equal_range(group(items[i]));
    for (auto it = first; it != last && !drop[i]; ++it) {
      const std::size_t other = it->second;
      if (other == i || drop[other]) continue;
      const bool unknown_row = items[i].RowId <= 0;
      const bool same_row = unknown_row || items[other].RowId <= 0 || items[other].RowId == items[i].RowId;
      if (other >= carved) {
        drop[i] = unknown_row && same_as_existing(items[other], items[i], cut);
      } else if (same_row && (cut || other < i)) {
        drop[i] = covers(items[other], items[i], cut);
      }
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!drop[i]) {
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  items.resize(kept);
}

// Helpers for `covers`: a value of a cut-off record matches when it is equal, or when it is
// missing (0 or "", or for a text the start of the other, without its fragment mark).
inline bool TextCovers(const std::string& full, const std::string& part, bool cut) {
  if (!cut) return full == part;
  std::string_view start = WithoutFragmentMark(part);
  // A text cut inside a character may end in U+FFFD.
  if (start.ends_with("\xEF\xBF\xBD")) start.remove_suffix(3);
  return std::string_view(full).substr(0, start.size()) == start;
}
template <typename TValue>
bool ValueCovers(const TValue& full, const TValue& part, bool cut) {
  return full == part || (cut && part == TValue{});
}
