#pragma once
// Texts kept side by side in a few large blocks instead of one allocation each. A text stays
// where it was put until the arena is cleared or destroyed, so the views it hands out stay
// valid that long. Not for several threads at once while texts are added.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/memory_block.h"

class TTextArena {
 public:
  TTextArena() = default;
  TTextArena(const TTextArena&) = delete;
  TTextArena& operator=(const TTextArena&) = delete;
  // The texts move along; the arena moved from is empty.
  TTextArena(TTextArena&& other) noexcept;
  TTextArena& operator=(TTextArena&& other) noexcept;

  // Makes sure the next `bytes` bytes of texts fit in one block, so a caller that knows how
  // much it will keep takes one allocation.
  void Reserve(std::size_t bytes);
  // A copy of the text; an empty text takes no room.
  std::string_view Copy(std::string_view text);
  // The pieces joined into one text.
  std::string_view Join(std::initializer_list<std::string_view> pieces);
  // Room for `count` objects of a type without a destructor, made with their default values
  // and kept like the texts.
  template <typename T>
  std::span<T> NewArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0) return {};
    char* room = Room(count * sizeof(T) + alignof(T) - 1);
    const std::size_t skip = (alignof(T) - reinterpret_cast<std::uintptr_t>(room) % alignof(T)) % alignof(T);
    T* first = reinterpret_cast<T*>(room + skip);
    std::uninitialized_value_construct_n(first, count);
    return {first, count};
  }
  // Drops every text.
  void Clear();
  // Bytes taken by the blocks.
  std::size_t BlockBytes() const { return block_bytes_; }

 private:
  // Room for `bytes` more bytes; a new block when the current one has too little left.
  char* Room(std::size_t bytes);
  static constexpr std::size_t kFirstBlockBytes = 4096;
  static constexpr std::size_t kLargestBlockBytes = std::size_t{4} << 20;
  std::vector<TMemoryBlock> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_bytes_ = 0;
  std::size_t last_block_size_ = 0;
};
