#pragma once
// Where the row id of a record freed from a table lies when its cell lost it (a freeblock's
// header took the cell's head): between the live rows of the leaves before and after its leaf
// page, and, where the live rows were written in the order of their row ids (a table of
// INTEGER PRIMARY KEY AUTOINCREMENT, as the address book's persons), between the rows written
// before and after it. A row id the table never gave twice and no live row has is free; a freed
// record whose range leaves it one free row id has that one.
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// A range of row ids, both ends excluded.
struct TRowIdRange {
  static constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
  // Row ids between live neighbours are counted one by one up to this many.
  static constexpr std::int64_t kMaxWidth = 1 << 16;

  std::int64_t above = 0;         // the row ids lie above this
  std::int64_t below = kNoBound;  // and below this
  bool Finite() const { return below != kNoBound && below - above - 1 <= kMaxWidth; }
  void Narrow(const TRowIdRange& other);
};

// The live rows of a table as far as the b-tree's leaves and the rows' write times tell where a
// freed row's id lies.
class TRowIdSpace {
 public:
  void SetLive(std::vector<std::int64_t> ids);
  // The live leaves: the lowest row id of each and its page.
  void SetLeaves(const std::vector<std::pair<std::int64_t, std::uint32_t>>& leaves);
  // The live rows' write times (row id, time): used only where they rise with the row ids.
  void SetWriteTimes(std::vector<std::pair<std::int64_t, std::int64_t>> times);
  // The highest row id the table ever gave (0: unknown).
  void SetHighest(std::int64_t highest) { highest_ = highest; }

  bool IsLive(std::int64_t id) const;
  // Whether a live row was written at that time.
  bool HasLiveTime(std::int64_t time) const;
  // The row ids a row freed on a live leaf page can have had: above the live rows of the leaves
  // before it, below those of the leaves after it (and, on the last leaf, no higher than the
  // table ever gave). False when the page is no live leaf.
  bool LeafRange(std::uint32_t page, TRowIdRange& range) const;
  // The row ids a row written at that time can have: above the live rows written before, below
  // those written after. False without rising write times.
  bool TimeRange(std::int64_t time, TRowIdRange& range) const;

 private:
  std::vector<std::int64_t> live_;
  std::vector<std::int64_t> firsts_;
  std::unordered_map<std::uint32_t, std::int64_t> page_first_;
  std::vector<std::pair<std::int64_t, std::int64_t>> times_;  // row id, write time
  std::int64_t highest_ = 0;
};

// The row ids free in a range: not live, not taken. Each row id looked at costs the budget one;
// nothing (false) once it is spent, so that a crafted file of wide ranges costs no more than it.
bool FreeRowIds(const TRowIdRange& range, const TRowIdSpace& space, const std::unordered_set<std::int64_t>& taken,
                std::int64_t& budget, std::vector<std::int64_t>& free);

// Gives row ids to the rows that have none: each row the row ids its range leaves free (not live,
// not taken), and a row whose only free row id that is takes it, which may leave another row a
// single one in turn. Returns the row id of each row (0: none certain).
std::vector<std::int64_t> AssignRowIds(const std::vector<TRowIdRange>& ranges, const TRowIdSpace& space,
                                       const std::unordered_set<std::int64_t>& taken, std::int64_t& budget);

// The same where the rows were written in the order of their row ids (`times`, each row's write
// time; 0 when it has none): the rows of distinct times take, in that order, rising row ids free
// in their ranges. A row whose lowest and highest row id over every such order are one takes it.
// Rows without a time, or of a time another row shares, are left out; so are the rows of a
// stretch of overlapping ranges that no such order fits (a range or a time is then not what it
// seems).
std::vector<std::int64_t> AssignRowIdsInOrder(const std::vector<TRowIdRange>& ranges,
                                              const std::vector<std::int64_t>& times, const TRowIdSpace& space,
                                              const std::unordered_set<std::int64_t>& taken, std::int64_t& budget);
