#pragma once
// A whole file mapped read-only into memory, seen as one span of bytes. The mapping is
// private and never written, so the file on disk stays exactly as it was.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/checked_file.h"

class TMappedFile {
 public:
  TMappedFile() = default;
  // Maps the file, opened as a file of outside data (TCheckedFile: no link followed, regular
  // files only, at most `max_bytes`); raises EOSError when it is refused, cannot be opened or
  // mapped. An empty file gives an empty span. With `populate` the whole file is read in at
  // once (faster than page by page when all of it will be read): a file that takes up to
  // kReadInBytes on disk is copied into memory of its own on large pages (each new page of a
  // mapping costs the system more than copying its bytes), its holes left untouched so that a
  // sparse file costs the memory of what it holds; a larger one is mapped with all its pages.
  // A file that shrank since it was opened then gives the bytes it still has.
  explicit TMappedFile(const std::string& path, bool populate = false,
                       std::uint64_t max_bytes = kMaxDatabaseFileBytes);
  // Maps a file already opened and checked; raises EOSError when it is not open or cannot be
  // mapped.
  explicit TMappedFile(const TCheckedFile& file, bool populate = false);
  ~TMappedFile();
  TMappedFile(TMappedFile&& other) noexcept;
  TMappedFile& operator=(TMappedFile&& other) noexcept;
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }
  // Hands the memory of the whole pages inside [offset, offset + length) back to the system;
  // the bytes stay readable as they were: touched again, they are read from the file once
  // more. Safe on several threads at once (on ranges nobody reads meanwhile).
  void ReleaseRange(std::size_t offset, std::size_t length) const;

 private:
  void Map(const TCheckedFile& file, bool populate);
  void Release();
  // Reads the whole file into a fresh anonymous mapping; false when that cannot be had.
  bool ReadIn(const TCheckedFile& file);
  static constexpr std::uint64_t kReadInBytes = 1ULL << 30;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_size_ = 0;  // the length of the mapping (size_ or more)
  bool read_in_ = false;         // the bytes were copied into memory of their own
  int descriptor_ = -1;          // the file read in, kept open so that released bytes can be mapped from it
};
