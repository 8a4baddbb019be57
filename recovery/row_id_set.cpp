/*
 * Stores a set of row ids in one of two forms, chosen anew on each Assign by how densely the ids
 * lie. Assign empties both forms and fills at most one, and the look-ups and the listing rely on
 * that to tell which is in use.
 */
#include "recovery/row_id_set.h"

#include <algorithm>
#include <bit>

void TRowIdSet::Assign(std::span<const std::uint64_t> ids) {
  first_ = 0;
  bits_.clear();
  sorted_.clear();
  count_ = 0;
  if (ids.empty()) return;
  const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
  first_ = *low;
  // A bitmap of one 64-bit word per 64 row ids of the range, when that is no more words than
  // there are row ids (the sorted array's size).
  const std::uint64_t words = (*high - *low) / 64 + 1;
  // Ids 100, 130 and 170 need 70 / 64 + 1 = 2 words for 3 ids and become a bitmap; 1 and 1000 need
  // 16 for 2 and are sorted.
  if (words <= ids.size()) {
    bits_.assign(static_cast<std::size_t>(words), 0);
    for (const std::uint64_t id : ids) {
      const std::uint64_t bit = id - first_;
      std::uint64_t& word = bits_[static_cast<std::size_t>(bit / 64)];
      const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
      // Counts an id only when its bit is still clear, so duplicates add nothing.
      count_ += (word & mask) == 0 ? 1 : 0;
      word |= mask;
    }
    return;
  }
  sorted_.assign(ids.begin(), ids.end());
  if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
  sorted_.shrink_to_fit();
  count_ = sorted_.size();
}

std::vector<std::int64_t> TRowIdSet::Ids() const {
  std::vector<std::int64_t> ids;
  ids.reserve(count_);
  for (const std::uint64_t id : sorted_) ids.push_back(static_cast<std::int64_t>(id));
  // Clearing the lowest set bit each round yields the ids in ascending order.
  for (std::size_t word = 0; word < bits_.size(); ++word)
    for (std::uint64_t bits = bits_[word]; bits != 0; bits &= bits - 1)
      ids.push_back(static_cast<std::int64_t>(first_ + word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits))));
  return ids;
}

bool TRowIdSet::Contains(std::uint64_t id) const {
  if (!bits_.empty()) {
    if (id < first_) return false;
    const std::uint64_t bit = id - first_;
    const std::uint64_t word = bit / 64;
    return word < bits_.size() && (bits_[static_cast<std::size_t>(word)] >> (bit % 64) & 1) != 0;
  }
  // An empty set ends here too, and finds nothing.
  return std::binary_search(sorted_.begin(), sorted_.end(), id);
}
