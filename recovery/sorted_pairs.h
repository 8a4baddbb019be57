#pragma once
// Lists of (key, item) pairs kept sorted by their keys: lookups that take little room.
#include <algorithm>
#include <utility>

// Sorts a list by its keys, the items of one key in the order they came.
template <typename TList>
void SortByKey(TList& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The pairs of a key in a list sorted by its keys: [first, last).
template <typename TList, typename TKey>
auto PairsOfKey(const TList& list, const TKey& key) {
  const auto first =
      std::lower_bound(list.begin(), list.end(), key, [](const auto& pair, const TKey& k) { return pair.first < k; });
  const auto last =
      std::upper_bound(first, list.end(), key, [](const TKey& k, const auto& pair) { return k < pair.first; });
  return std::make_pair(first, last);
}

// The first pair of a key in a list sorted by its keys, or nullptr.
template <typename TList, typename TKey>
const typename TList::value_type* FirstPairOfKey(const TList& list, const TKey& key) {
  const auto [first, last] = PairsOfKey(list, key);
  return first != last ? &*first : nullptr;
}
