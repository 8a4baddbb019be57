#include "platform/base/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"

namespace {

// A folder named by the first two characters of the file's name, as hashed file stores (the
// backups of newer devices) keep their files: "…/ab/ab12…".
bool IsFanOutFolder(const std::string& path, std::size_t slash) {
  const std::size_t start = path.rfind('/', slash - 1);
  const std::size_t folder_start = start == std::string::npos ? 0 : start + 1;
  if (slash - folder_start != 2 || path.size() - slash - 1 <= 2) return false;
  for (std::size_t i = 0; i < 2; ++i) {
    const char a = path[folder_start + i];
    const char b = path[slash + 1 + i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

// A folder descriptor closed on every path; AT_FDCWD when none was opened.
struct TFolder {
  int fd = AT_FDCWD;
  ~TFolder() {
    if (fd >= 0) close(fd);
  }
};

int RefusalCode(mode_t mode) {
  if (S_ISLNK(mode)) return ELOOP;
  if (S_ISDIR(mode)) return EISDIR;
  return ENODEV;
}

}  // namespace

const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

TCheckedFile::TCheckedFile(const std::string& path, std::uint64_t max_bytes) : path_(path) {
  const std::string quoted = "\"" + path + "\"";
  auto failed = [&](int code) { Refuse(code, "Cannot open file " + quoted + ". " + SysErrorMessage(code)); };
  auto refused = [&](int code, const std::string& what) { Refuse(code, "The file " + quoted + " " + what + "; it is not read."); };
  if (path.empty()) {
    failed(ENOENT);
    return;
  }
  // A file kept in a fan-out folder is reached through that folder without following a link
  // either, so a folder swapped for a link cannot lead out of the store.
  TFolder folder;
  std::string name = path;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash >= 2 && IsFanOutFolder(path, slash)) {
    folder.fd = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.fd < 0) {
      const int code = errno;
      if (code == ELOOP || code == ENOTDIR) {
        refused(code == ELOOP ? ELOOP : ENODEV, code == ELOOP ? "lies in a folder that is a symbolic link"
                                                              : "lies in a folder that is no folder");
      } else {
        failed(code);
      }
      return;
    }
    name = path.substr(slash + 1);
  }
  // The name is looked at first, so that a FIFO or a device is never opened at all; the
  // descriptor is then checked to be that same regular file (the name may have changed since).
  struct stat named {};
  if (fstatat(folder.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    failed(errno);
    return;
  }
  if (!S_ISREG(named.st_mode)) {
    refused(RefusalCode(named.st_mode), std::string("is ") + FileKindName(named.st_mode));
    return;
  }
  const int fd = openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP) {
      refused(code, "is a symbolic link");
    } else {
      failed(code);
    }
    return;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    const int code = errno;
    close(fd);
    failed(code);
    return;
  }
  if (!S_ISREG(opened.st_mode)) {
    close(fd);
    refused(RefusalCode(opened.st_mode), std::string("is ") + FileKindName(opened.st_mode));
    return;
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    close(fd);
    refused(ENODEV, "changed while it was opened");
    return;
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  if (size > max_bytes) {
    close(fd);
    refused(EFBIG, "is larger than " + std::to_string(max_bytes) + " bytes (" + std::to_string(size) + ")");
    return;
  }
  fd_ = fd;
  size_ = size;
  allocated_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(opened.st_blocks) * 512, size);
  error_ = 0;
  message_.clear();
}

TCheckedFile::~TCheckedFile() {
  if (fd_ >= 0) close(fd_);
}

TCheckedFile::TCheckedFile(TCheckedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      allocated_(std::exchange(other.allocated_, 0)),
      error_(std::exchange(other.error_, EBADF)),
      message_(std::move(other.message_)) {}

TCheckedFile& TCheckedFile::operator=(TCheckedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    allocated_ = std::exchange(other.allocated_, 0);
    error_ = std::exchange(other.error_, EBADF);
    message_ = std::move(other.message_);
  }
  return *this;
}

void TCheckedFile::Refuse(int code, const std::string& message) {
  error_ = code != 0 ? code : EIO;
  message_ = message;
}

std::string TCheckedFile::ReadAll() const {
  if (!Ok()) throw EOSError(message_, error_);
  std::string content(static_cast<std::size_t>(size_), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw EOSError("Cannot read file \"" + path_ + "\". " + SysErrorMessage(code), code);
    }
    if (n == 0) break;  // shorter now than when it was opened
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  return content;
}

namespace {

constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;

bool AllZero(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace

int TCheckedFile::StreamTo(int target) const {
  std::uint64_t done = 0;
  std::vector<char> buffer(std::min<std::uint64_t>(size_, kCopyChunkBytes));
  while (done < size_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - done));
    const ssize_t n = pread(fd_, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    if (const int error = WriteAllToDescriptor(target, buffer.data(), static_cast<std::size_t>(n)); error != 0) return error;
    done += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int TCheckedFile::CopyStretch(int target, std::int64_t base, std::uint64_t from, std::uint64_t to, bool& kernel_copy,
                              std::vector<char>& buffer, std::uint64_t& end) const {
  std::uint64_t done = from;
  // The kernel copies without a trip through user memory where it can.
  while (done < to && kernel_copy) {
    auto in_offset = static_cast<loff_t>(done);
    auto out_offset = static_cast<loff_t>(base + static_cast<std::int64_t>(done));
    const ssize_t n = copy_file_range(fd_, &in_offset, target, &out_offset, static_cast<std::size_t>(to - done), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      kernel_copy = false;
    } else if (n == 0) {
      end = done;  // shorter now than when it was opened
      return 0;
    } else {
      done += static_cast<std::uint64_t>(n);
    }
  }
  if (done < to && buffer.empty()) buffer.resize(kCopyChunkBytes);
  while (done < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - done));
    std::size_t got = 0;
    if (const int error = ReadAllFromDescriptorAt(fd_, buffer.data(), want, done, got); error != 0) return error;
    if (got == 0) {
      end = done;
      return 0;
    }
    // A stretch of zeros the file system keeps as data is left a hole in the copy as well.
    if (!AllZero(buffer.data(), got)) {
      const std::uint64_t at = static_cast<std::uint64_t>(base) + done;
      if (const int error = WriteAllToDescriptorAt(target, buffer.data(), got, at); error != 0) return error;
    }
    done += got;
  }
  return 0;
}

int TCheckedFile::CopyToDescriptor(int target) const {
  if (!Ok()) return error_;
  const off_t base = lseek(target, 0, SEEK_CUR);
  if (base < 0) return StreamTo(target);  // a pipe or a socket: every byte, in order
  // Only the stretches that hold data are copied; the holes between them (a sparse file of
  // gigabytes may hold a few pages) stay holes in the copy, which then costs the disk what the
  // file does.
  bool kernel_copy = true;
  std::vector<char> buffer;
  std::uint64_t end = size_;
  std::uint64_t at = 0;
  while (at < end) {
    std::uint64_t from = at;
    std::uint64_t to = end;
    const off_t data = lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      // The file system tells no holes: one stretch.
    } else {
      from = static_cast<std::uint64_t>(data);
      const off_t hole = lseek(fd_, data, SEEK_HOLE);
      if (hole > data) to = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
    }
    if (from >= end) break;
    if (const int error = CopyStretch(target, base, from, to, kernel_copy, buffer, end); error != 0) return error;
    at = std::max(to, from + 1);
  }
  const auto final_size = static_cast<off_t>(base + static_cast<off_t>(end));
  if (ftruncate(target, final_size) != 0) return errno;
  if (lseek(target, final_size, SEEK_SET) < 0) return errno;
  return 0;
}

int TCheckedFile::CopyToNewFile(const std::string& target, mode_t mode) const {
  if (!Ok()) return error_;
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) return errno;
  int error = CopyToDescriptor(out);
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) unlink(target.c_str());
  return error;
}
