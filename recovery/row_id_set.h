#pragma once
// The live row ids of a table, for the carve's look-ups: a bitmap over their range where they
// lie close together, as a table's row ids mostly do (a bit a row id: the look-ups stay in the
// cache), else a sorted array searched by halves. Both take no more than eight bytes a row id.
#include <cstdint>
#include <span>
#include <vector>

class TRowIdSet {
 public:
  // Holds these row ids (in any order, each once or more) and no other.
  void Assign(std::span<const std::uint64_t> ids);
  bool Contains(std::uint64_t id) const;
  // The row ids it holds, as a table's signed row ids (ascending as unsigned numbers).
  std::vector<std::int64_t> Ids() const;
  // How many different row ids it holds.
  std::size_t Count() const { return count_; }
  // Whether the row ids are held as a bitmap.
  bool Dense() const { return !bits_.empty(); }

 private:
  std::uint64_t first_ = 0;            // the lowest row id (bit 0 of the bitmap)
  std::vector<std::uint64_t> bits_;    // the bitmap, when the row ids lie close together
  std::vector<std::uint64_t> sorted_;  // otherwise, ascending
  std::size_t count_ = 0;
};
