#pragma once
// A whole file mapped read-only into memory, seen as one span of bytes. The mapping is
// private and never written, so the file on disk stays exactly as it was.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TMappedFile {
 public:
  TMappedFile() = default;
  // Maps the file; raises EOSError when it cannot be opened or mapped. An empty file gives
  // an empty span. With `populate` the whole file is read in at once (faster than page by
  // page when all of it will be read).
  explicit TMappedFile(const std::string& path, bool populate = false);
  ~TMappedFile();
  TMappedFile(TMappedFile&& other) noexcept;
  TMappedFile& operator=(TMappedFile&& other) noexcept;
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  std::size_t Size() const { return size_; }

 private:
  void Release();
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
