/*
 * A hash table from 64-bit keys to 64-bit values, with linear probing in an array whose size is a
 * power of two. Key 0 marks a free slot, so an entry with that key is kept outside the array. A
 * probe ends only at its key or a free slot, which Insert guarantees by keeping the array at most
 * half full.
 */
#include "recovery/key_table.h"

#include "foundation/memory_block.h"

namespace {

// SlotOf keeps only the low bits, so the high ones are folded into them; otherwise keys with equal
// low bits would crowd together.
std::uint64_t Mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

}  // namespace

std::size_t TKeyTable::SlotOf(std::uint64_t key) const {
  // The array must not be empty here, or the mask would wrap; callers check or grow first.
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = Mix(key) & mask;
  while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask;
  return i;
}

const std::int64_t* TKeyTable::Find(std::uint64_t key) const {
  if (key == 0) return has_zero_ ? &zero_value_ : nullptr;
  if (slots_.empty()) return nullptr;
  const TSlot& slot = slots_[SlotOf(key)];
  return slot.key != 0 ? &slot.value : nullptr;
}

bool TKeyTable::Insert(std::uint64_t key, std::int64_t value) {
  if (key == 0) {
    if (has_zero_) return false;
    has_zero_ = true;
    zero_value_ = value;
    ++count_;
    return true;
  }
  // With 64 slots and 32 entries, 33 × 2 = 66 exceeds 64 and the array grows.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  TSlot& slot = slots_[SlotOf(key)];
  if (slot.key != 0) return false;
  slot = {key, value};
  ++count_;
  return true;
}

void TKeyTable::Assign(std::uint64_t key, std::int64_t value) {
  if (key == 0) {
    if (has_zero_) zero_value_ = value;
    return;
  }
  if (slots_.empty()) return;
  TSlot& slot = slots_[SlotOf(key)];
  if (slot.key != 0) slot.value = value;
}

void TKeyTable::InsertAll(const TKeyTable& other) {
  Reserve(count_ + other.count_);
  // Insert refuses a key already held, so this table's own values win.
  if (other.has_zero_) Insert(0, other.zero_value_);
  for (const TSlot& slot : other.slots_)
    if (slot.key != 0) Insert(slot.key, slot.value);
}

void TKeyTable::Clear() {
  slots_.clear();
  count_ = 0;
  has_zero_ = false;
  zero_value_ = 0;
}

void TKeyTable::Reserve(std::size_t count) {
  std::size_t wanted = 64;
  while (wanted < count * 2) wanted *= 2;
  if (wanted > slots_.size()) Grow(wanted);
}

void TKeyTable::Grow(std::size_t size) {
  std::vector<TSlot> old;
  old.swap(slots_);
  const std::size_t slots = size != 0 ? size : old.empty() ? 64 : old.size() * 2;
  slots_.reserve(slots);
  // The advice comes between reserve and assign, before the slots are first written; assign fits
  // the reserved room, so the address stays the same.
  AdviseHugePages(slots_.data(), slots * sizeof(TSlot));
  slots_.assign(slots, TSlot{});
  for (const TSlot& slot : old)
    if (slot.key != 0) slots_[SlotOf(slot.key)] = slot;
}
