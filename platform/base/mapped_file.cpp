#include "platform/base/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/errors.h"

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
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(file.Descriptor(), bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      munmap(memory, size);
      throw EOSError("Cannot read " + file.Path() + ": " + SysErrorMessage(error), error);
    }
    if (n == 0) break;  // the file shrank
    done += static_cast<std::size_t>(n);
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
