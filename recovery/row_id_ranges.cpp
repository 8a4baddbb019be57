#include "recovery/row_id_ranges.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::int64_t kNoBound = TRowIdRange::kNoBound;

// The first row id a range may hold.
std::int64_t FirstOf(const TRowIdRange& range) { return std::max<std::int64_t>(range.above + 1, 1); }

// Calls `visit` with each row id free in the range (not live, not taken), costing the budget
// every row id looked at; false, and nothing visited, once the budget is spent.
template <typename TVisit>
bool VisitFreeRowIds(const TRowIdRange& range, const TRowIdSpace& space, const std::unordered_set<std::int64_t>& taken,
                     std::int64_t& budget, TVisit&& visit) {
  if (!range.Finite()) return false;
  const std::int64_t first = FirstOf(range);
  if (range.below - first > budget) {
    budget = 0;
    return false;
  }
  budget -= std::max<std::int64_t>(range.below - first, 0);
  for (std::int64_t id = first; id < range.below; ++id)
    if (!space.IsLive(id) && taken.count(id) == 0) visit(id);
  return true;
}

}  // namespace

void TRowIdRange::Narrow(const TRowIdRange& other) {
  above = std::max(above, other.above);
  below = std::min(below, other.below);
}

void TRowIdSpace::SetLive(std::vector<std::int64_t> ids) {
  live_ = std::move(ids);
  std::sort(live_.begin(), live_.end());
  live_.erase(std::unique(live_.begin(), live_.end()), live_.end());
}

void TRowIdSpace::SetLeaves(const std::vector<std::pair<std::int64_t, std::uint32_t>>& leaves) {
  for (const auto& [first, page] : leaves) firsts_.push_back(first);
  std::sort(firsts_.begin(), firsts_.end());
  for (const auto& [first, page] : leaves) page_first_[page] = first;
}

void TRowIdSpace::SetWriteTimes(std::vector<std::pair<std::int64_t, std::int64_t>> times) {
  std::sort(times.begin(), times.end());
  std::erase_if(times, [](const auto& t) { return t.second <= 0; });
  bool rising = times.size() >= 2;
  for (std::size_t i = 1; i < times.size() && rising; ++i) rising = times[i].second >= times[i - 1].second;
  if (rising) times_ = std::move(times);
}

bool TRowIdSpace::IsLive(std::int64_t id) const { return std::binary_search(live_.begin(), live_.end(), id); }

bool TRowIdSpace::HasLiveTime(std::int64_t time) const {
  const auto it = std::lower_bound(times_.begin(), times_.end(), time,
                                   [](const auto& t, std::int64_t value) { return t.second < value; });
  return it != times_.end() && it->second == time;
}

bool TRowIdSpace::LeafRange(std::uint32_t page, TRowIdRange& range) const {
  const auto it = page_first_.find(page);
  if (it == page_first_.end()) return false;
  const std::int64_t first = it->second;
  const auto at = std::lower_bound(live_.begin(), live_.end(), first);
  range.above = at == live_.begin() ? 0 : *std::prev(at);
  const auto next = std::upper_bound(firsts_.begin(), firsts_.end(), first);
  range.below = next != firsts_.end() ? *next : (highest_ > 0 ? highest_ + 1 : kNoBound);
  return true;
}

bool TRowIdSpace::TimeRange(std::int64_t time, TRowIdRange& range) const {
  if (times_.empty() || time <= 0) return false;
  const auto before = std::lower_bound(times_.begin(), times_.end(), time,
                                       [](const auto& t, std::int64_t value) { return t.second < value; });
  const auto after = std::upper_bound(times_.begin(), times_.end(), time,
                                      [](std::int64_t value, const auto& t) { return value < t.second; });
  range.above = before == times_.begin() ? 0 : std::prev(before)->first;
  range.below = after != times_.end() ? after->first : (highest_ > 0 ? highest_ + 1 : kNoBound);
  return true;
}

bool FreeRowIds(const TRowIdRange& range, const TRowIdSpace& space, const std::unordered_set<std::int64_t>& taken,
                std::int64_t& budget, std::vector<std::int64_t>& free) {
  free.clear();
  return VisitFreeRowIds(range, space, taken, budget, [&](std::int64_t id) { free.push_back(id); });
}

std::vector<std::int64_t> AssignRowIds(const std::vector<TRowIdRange>& ranges, const TRowIdSpace& space,
                                       const std::unordered_set<std::int64_t>& taken, std::int64_t& budget) {
  // Each row's count of free row ids (-1: left out), not the ids themselves: a book's rows may
  // leave hundreds of thousands. A row id given is free to no other row any more.
  std::vector<std::int64_t> assigned(ranges.size(), 0);
  std::vector<std::int64_t> free(ranges.size(), -1);
  std::vector<std::size_t> by_first;  // the rows counted, by the first row id of their range
  std::int64_t widest = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // A row left out (its range too wide for what is left) only takes away nothing from the
    // others: what they are given stays theirs.
    std::int64_t count = 0;
    if (!VisitFreeRowIds(ranges[i], space, taken, budget, [&](std::int64_t) { ++count; })) continue;
    free[i] = count;
    by_first.push_back(i);
    widest = std::max(widest, ranges[i].below - FirstOf(ranges[i]));
  }
  std::stable_sort(by_first.begin(), by_first.end(),
                   [&](std::size_t a, std::size_t b) { return FirstOf(ranges[a]) < FirstOf(ranges[b]); });
  std::unordered_set<std::int64_t> given;
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (assigned[i] != 0 || free[i] != 1) continue;
      // Its one free row id: free in its range and given to no other row (its range was counted
      // within the budget, so looking at it again costs no more than that).
      std::int64_t id = 0;
      for (std::int64_t at = FirstOf(ranges[i]); at < ranges[i].below && id == 0; ++at)
        if (!space.IsLive(at) && taken.count(at) == 0 && given.count(at) == 0) id = at;
      if (id == 0) continue;
      assigned[i] = id;
      given.insert(id);
      changed = true;
      // The other rows whose ranges hold it: their first row id is at most it, and no more than
      // the widest range below it.
      auto it = std::lower_bound(by_first.begin(), by_first.end(), id - widest,
                                 [&](std::size_t row, std::int64_t value) { return FirstOf(ranges[row]) < value; });
      for (; it != by_first.end() && FirstOf(ranges[*it]) <= id; ++it)
        if (*it != i && id < ranges[*it].below) --free[*it];
    }
  }
  return assigned;
}

std::vector<std::int64_t> AssignRowIdsInOrder(const std::vector<TRowIdRange>& ranges, const std::vector<std::int64_t>& times,
                                              const TRowIdSpace& space, const std::unordered_set<std::int64_t>& taken,
                                              std::int64_t& budget) {
  std::vector<std::int64_t> assigned(ranges.size(), 0);
  std::vector<std::size_t> order;
  std::map<std::int64_t, int> rows_at;
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (times[i] > 0 && ranges[i].Finite()) ++rows_at[times[i]];
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (times[i] > 0 && ranges[i].Finite() && rows_at[times[i]] == 1) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  // Stretches of rows whose ranges overlap; rows of different stretches cannot share a row id.
  std::size_t begin = 0;
  while (begin < order.size()) {
    std::size_t end = begin + 1;
    std::int64_t below = ranges[order[begin]].below;
    while (end < order.size() && ranges[order[end]].above + 1 < below) {
      below = std::max(below, ranges[order[end]].below);
      ++end;
    }
    const std::size_t count = end - begin;
    std::vector<std::vector<std::int64_t>> free(count);
    bool fits = true;
    for (std::size_t k = 0; k < count && fits; ++k) fits = FreeRowIds(ranges[order[begin + k]], space, taken, budget, free[k]);
    std::vector<std::int64_t> lowest(count, 0), highest(count, 0);
    std::int64_t previous = 0;
    for (std::size_t k = 0; k < count && fits; ++k) {
      const auto it = std::upper_bound(free[k].begin(), free[k].end(), previous);
      fits = it != free[k].end();
      if (fits) lowest[k] = previous = *it;
    }
    std::int64_t next = kNoBound;
    for (std::size_t k = count; k-- > 0 && fits;) {
      const auto it = std::lower_bound(free[k].begin(), free[k].end(), next);
      fits = it != free[k].begin();
      if (fits) highest[k] = next = *std::prev(it);
    }
    for (std::size_t k = 0; k < count && fits; ++k)
      if (lowest[k] == highest[k]) assigned[order[begin + k]] = lowest[k];
    begin = end;
  }
  return assigned;
}

