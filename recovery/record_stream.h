#pragma once
// A read cursor over a bounded run of bytes: the part of a database file (or a record
// assembled from a page and its overflow pages) that a start finder or record parser may
// look at. Reads never leave the run; nothing is copied.
#include <cstdint>
#include <span>

class TRecordStream {
 public:
  TRecordStream() = default;
  explicit TRecordStream(std::span<const std::uint8_t> bytes, std::int64_t position = 0)
      : bytes_(bytes), size_(static_cast<std::int64_t>(bytes.size())) {
    Seek(position);
  }

  std::int64_t Position() const { return position_; }
  std::int64_t Size() const { return size_; }
  std::int64_t Remaining() const { return size_ - position_; }
  bool AtEnd() const { return position_ >= size_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

  // Moves to the position, held within 0 .. Size().
  void Seek(std::int64_t position) { position_ = position < 0 ? 0 : (position > size_ ? size_ : position); }
  void Skip(std::int64_t count) { Seek(position_ + count); }

  // The next byte, advancing by one; false (and no move) at the end.
  bool ReadByte(std::uint8_t& value) {
    if (position_ >= size_) return false;
    value = bytes_[static_cast<std::size_t>(position_++)];
    return true;
  }
  // The byte at a position of the run, or -1 outside it.
  int ByteAt(std::int64_t position) const {
    return position >= 0 && position < size_ ? bytes_[static_cast<std::size_t>(position)] : -1;
  }
  // The byte just before the current position, or -1 at the start of the run.
  int PreviousByte() const { return ByteAt(position_ - 1); }
  // The next `count` bytes, advancing over them; an empty span (and no move) when fewer remain.
  std::span<const std::uint8_t> Read(std::int64_t count) {
    if (count < 0 || count > Remaining()) return {};
    const auto view = bytes_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(count));
    position_ += count;
    return view;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};
