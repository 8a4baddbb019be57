#include "platform/base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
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
  // A sparse file is read in by what it takes on disk: its holes are never touched, so they
  // cost no memory however large the file says it is.
  if (populate && file.AllocatedBytes() <= kReadInBytes && ReadIn(file)) return;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), file.Descriptor(), 0);
  if (mapped == MAP_FAILED) {
    const int error = errno;
    throw EOSError("Cannot map " + file.Path() + ": " + SysErrorMessage(error), error);
  }
  data_ = static_cast<const std::uint8_t*>(mapped);
  size_ = size;
  mapped_size_ = size;
}

namespace {

constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

std::size_t SystemPageBytes() {
  static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// Anonymous memory that begins on a large-page boundary, so that the file's blocks of that
// size lie on large pages of their own; nullptr when none can be had.
void* NewAlignedMemory(std::size_t size) {
  const std::size_t reserved = size + kLargePageBytes;
  void* memory = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const std::uintptr_t end = start + reserved;
  const std::uintptr_t used_end = aligned + (size + SystemPageBytes() - 1) / SystemPageBytes() * SystemPageBytes();
  if (aligned > start) munmap(memory, aligned - start);
  if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
  return reinterpret_cast<void*>(aligned);
}

// Reads [begin, end) of the file into `bytes` + the same offsets, only where the file holds
// data: the holes are left as they are (fresh memory, which reads as zeros and takes no room
// until written). `done` tells how far the file reached (less than end when it shrank).
int ReadDataStretches(int fd, std::uint8_t* bytes, std::size_t begin, std::size_t end, std::size_t& done) {
  std::size_t at = begin;
  while (at < end) {
    std::size_t to = end;
    const off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) {
        // The file system tells no holes: the rest is read as it stands.
        std::size_t got = 0;
        const int error = ReadAllFromDescriptorAt(fd, bytes + at, end - at, at, got);
        done = at + got - begin;
        return error;
      }
      // Only a hole is left, as far as the file still reaches.
      struct stat status {};
      if (fstat(fd, &status) != 0) return errno;
      done = std::clamp<std::size_t>(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), at, end) - begin;
      return 0;
    }
    const auto from = static_cast<std::size_t>(data);
    if (from >= end) break;
    const off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole > data) to = std::min(end, static_cast<std::size_t>(hole));
    std::size_t got = 0;
    if (const int error = ReadAllFromDescriptorAt(fd, bytes + from, to - from, from, got); error != 0) return error;
    if (got < to - from) {
      done = from + got - begin;
      return 0;
    }
    at = to;
  }
  done = end - begin;
  return 0;
}

}  // namespace

bool TMappedFile::ReadIn(const TCheckedFile& file) {
  const auto size = static_cast<std::size_t>(file.Size());
  void* memory = NewAlignedMemory(size);
  if (memory == nullptr) return false;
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
    // Fewer bytes than asked: the file shrank.
    part.error = ReadDataStretches(file.Descriptor(), bytes, part.begin, part.end, part.done);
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
  read_in_ = true;
  descriptor_ = fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
  return true;
}

TMappedFile::~TMappedFile() { Release(); }

TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      read_in_(std::exchange(other.read_in_, false)),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
    read_in_ = std::exchange(other.read_in_, false);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void TMappedFile::Release() {
  if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), mapped_size_);
  if (descriptor_ >= 0) close(descriptor_);
  data_ = nullptr;
  size_ = 0;
  mapped_size_ = 0;
  read_in_ = false;
  descriptor_ = -1;
}

void TMappedFile::ReleaseRange(std::size_t offset, std::size_t length) const {
  if (data_ == nullptr || offset >= size_) return;
  const std::size_t page = SystemPageBytes();
  const std::size_t begin = (offset + page - 1) / page * page;
  const std::size_t end = (offset + std::min(length, size_ - offset)) / page * page;
  if (begin >= end) return;
  auto* const at = const_cast<std::uint8_t*>(data_) + begin;
  const std::size_t bytes = end - begin;
  // A file mapping is private and never written: its pages can simply be dropped.
  if (!read_in_) {
    madvise(at, bytes, MADV_DONTNEED);
    return;
  }
  if (descriptor_ < 0) return;  // kept: the bytes could not be read again
  // Memory read in: the file's own pages are mapped in its place, as far as the file still
  // has them (a page it lost since would fault when touched).
  struct stat status {};
  if (fstat(descriptor_, &status) != 0 || status.st_size < 0 || static_cast<std::size_t>(status.st_size) < end) return;
  if (mmap(at, bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, descriptor_, static_cast<off_t>(begin)) != MAP_FAILED)
    return;
  // The place may be empty now: fresh memory there holds the bytes read again.
  const int error = errno;
  bool restored =
      mmap(at, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
  if (restored) {
    std::size_t done = 0;
    restored = ReadAllFromDescriptorAt(descriptor_, at, bytes, begin, done) == 0 && done == bytes;
  }
  if (!restored) throw EOSError("Cannot map the file again: " + SysErrorMessage(error), error);
  mprotect(at, bytes, PROT_READ);
}
