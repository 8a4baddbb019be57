#include "platform/base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/base/errors.h"

TMappedFile::TMappedFile(const std::string& path, bool populate) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseLastOSError("Cannot open " + path + ":");
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw EOSError("Cannot read " + path + ":", error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw EOSError("Cannot map " + path + ":", EINVAL);
  }
  if (st.st_size > 0) {
    void* mapped = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                         MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (mapped == MAP_FAILED) {
      const int error = errno;
      close(fd);
      throw EOSError("Cannot map " + path + ":", error);
    }
    data_ = static_cast<const std::uint8_t*>(mapped);
    size_ = static_cast<std::size_t>(st.st_size);
  }
  close(fd);
}

TMappedFile::~TMappedFile() { Release(); }

TMappedFile::TMappedFile(TMappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TMappedFile& TMappedFile::operator=(TMappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void TMappedFile::Release() {
  if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}
