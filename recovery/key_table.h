#pragma once
// An open-addressing hash table from 64-bit keys to 64-bit values, for the engine's sets of
// live row ids and record fingerprints: one flat array of 16-byte slots, no allocation per
// entry. The key 0 marks an empty slot, so it is kept beside the array.
#include <cstdint>
#include <vector>

class TKeyTable {
 public:
  // Inserts the key with the value unless it is there; true when it was inserted.
  bool Insert(std::uint64_t key, std::int64_t value = 0);
  bool Contains(std::uint64_t key) const { return Find(key) != nullptr; }
  // Sets the value of a key that is there.
  void Assign(std::uint64_t key, std::int64_t value);
  // The value stored with the key, or nullptr.
  const std::int64_t* Find(std::uint64_t key) const;
  std::size_t Count() const { return count_; }
  // Inserts every key of `other` (with its value) that is not here.
  void InsertAll(const TKeyTable& other);
  // Makes room for this many keys at once (no rehashing while they are inserted).
  void Reserve(std::size_t count);
  void Clear();

 private:
  struct TSlot {
    std::uint64_t key = 0;  // 0: empty
    std::int64_t value = 0;
  };
  // The slot of the key, or the empty slot where it would go; the key is not 0.
  std::size_t SlotOf(std::uint64_t key) const;
  void Grow(std::size_t size = 0);

  std::vector<TSlot> slots_;
  std::size_t count_ = 0;
  bool has_zero_ = false;
  std::int64_t zero_value_ = 0;
};
