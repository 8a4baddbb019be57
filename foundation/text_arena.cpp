/*
 * Hands out text storage by moving a pointer forward through the newest block. Copy and Join get
 * their bytes from Room, which calls Reserve for a new block when too few are left. Earlier blocks
 * stay in the list untouched, which keeps older views valid; their unused tails are not filled
 * later.
 */
#include "foundation/text_arena.h"

#include <algorithm>
#include <cstring>
#include <utility>

TTextArena::TTextArena(TTextArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      block_bytes_(std::exchange(other.block_bytes_, 0)),
      last_block_size_(std::exchange(other.last_block_size_, 0)) {
  // The counters are already zero here, so the list must be empty too for the source to start
  // afresh.
  other.blocks_.clear();
}

TTextArena& TTextArena::operator=(TTextArena&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
    block_bytes_ = std::exchange(other.block_bytes_, 0);
    last_block_size_ = std::exchange(other.last_block_size_, 0);
  }
  return *this;
}

void TTextArena::Reserve(std::size_t bytes) {
  if (bytes <= left_) return;
  blocks_.push_back(NewMemoryBlock(bytes));
  next_ = reinterpret_cast<char*>(blocks_.back().get());
  left_ = bytes;
  block_bytes_ += bytes;
  // The cap keeps one huge text from inflating later blocks.
  last_block_size_ = std::max(last_block_size_, std::min(bytes, kLargestBlockBytes));
}

char* TTextArena::Room(std::size_t bytes) {
  if (bytes > left_) {
    // Blocks double up to the largest size; a text larger than that takes a block of its own.
    const std::size_t size = std::max(bytes, last_block_size_ == 0 ? kFirstBlockBytes
                                                                   : std::min(last_block_size_ * 2, kLargestBlockBytes));
    Reserve(size);
  }
  char* at = next_;
  next_ += bytes;
  left_ -= bytes;
  return at;
}

std::string_view TTextArena::Copy(std::string_view text) {
  if (text.empty()) return {};
  char* at = Room(text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

std::string_view TTextArena::Join(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  // Summing first puts all pieces in one stretch, so a single Room call suffices.
  for (const std::string_view piece : pieces) size += piece.size();
  if (size == 0) return {};
  char* const start = Room(size);
  char* at = start;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  return {start, size};
}

void TTextArena::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  block_bytes_ = 0;
  last_block_size_ = 0;
}
