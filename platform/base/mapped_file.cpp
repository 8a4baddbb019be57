#include "platform/base/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/thread.h"

TMappedFile::TMappedFile(const std::string& path, bool populate, std::uint64_t max_bytes) {
  const TCheckedFile file(path, max_bytes);
  if (!file.Ok()) throw EOSError(file.Error(), file.ErrorCode());
  Map(file, populate);
}

TMappedFile::TMappedFile(const TCheckedFile& file, bool populate) {
  if (!file.Ok()) throw EOSError(file.Error(), file.ErrorCode());
  Map(file, populate);
}

void TMappedFile::Map(const TCheckedFile& file, bool populate) {
  if (file.Size() == 0) return;
  if (file.Size() > SIZE_MAX) throw EOSError("Cannot map " + file.Path() + ": too large", EFBIG);
  const auto size = static_cast<std::size_t>(file.Size());
  if (populate && file.Size() <= kReadInBytes && ReadIn(file)) return;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), file.Descriptor(), 0);
  if (mapped == MAP_FAILED) {
    const int error = errno;
    throw EOSError("Cannot map " + file.Path() + ": " + SysErrorMessage(error), error);
  }
  data_ = static_cast<const std::uint8_t*>(mapped);
  size_ = size;
  mapped_size_ = size;
}

bool TMappedFile::ReadIn(const TCheckedFile& file) {
  const auto size = static_cast<std::size_t>(file.Size());
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  madvise(memory, size, MADV_HUGEPAGE);  // only a hint
  auto* bytes = static_cast<std::uint8_t*>(memory);
  // Parts of a large file are read on several threads at once: the system clears every new
  // page before the bytes are copied into it, and that takes longer than the copy.
  struct TPart {
    std::size_t begin;
    std::size_t end;
    std::size_t done = 0;  // bytes read from begin
    int error = 0;
  };
  constexpr std::size_t kPartBytes = std::size_t{32} << 20;  // a multiple of the large page size
  const auto threads = static_cast<std::size_t>(UsableProcessorCount());
  const std::size_t part_count = std::clamp<std::size_t>(size / kPartBytes, 1, threads);
  const std::size_t part_bytes = (size / part_count + kPartBytes - 1) / kPartBytes * kPartBytes;
  std::vector<TPart> parts;
  for (std::size_t begin = 0; begin < size; begin += part_bytes) parts.push_back({begin, std::min(size, begin + part_bytes)});
  const auto read_part = [&file, bytes](TPart& part) {
    while (part.begin + part.done < part.end) {
      const std::size_t at = part.begin + part.done;
      const ssize_t n = pread(file.Descriptor(), bytes + at, part.end - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        part.error = errno;
        return;
      }
      if (n == 0) return;  // the file shrank
      part.done += static_cast<std::size_t>(n);
    }
  };
  if (parts.size() == 1) {
    read_part(parts.front());
  } else {
    std::vector<std::jthread> readers;
    for (TPart& part : parts) readers.emplace_back(read_part, std::ref(part));
  }
  // The bytes the file still has: up to the first part that ended early.
  std::size_t done = 0;
  for (const TPart& part : parts) {
    if (part.error != 0) {
      munmap(memory, size);
      throw EOSError("Cannot read " + file.Path() + ": " + SysErrorMessage(part.error), part.error);
    }
    done = part.begin + part.done;
    if (part.begin + part.done < part.end) break;
  }
  mprotect(memory, size, PROT_READ);
  data_ = bytes;
  size_ = done;
  mapped_size_ = size;
  return true;
}

TMappedFile::~TMappedFile() { Release(); }

TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
  }
  return *this;
}

void TMappedFile::Release() {
  if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), mapped_size_);
  data_ = nullptr;
  size_ = 0;
  mapped_size_ = 0;
}
