#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "foundation/system_folders.h"
#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"

namespace {

constexpr char kBom[] = "\xFF\xFE";
// Beyond this many numbered names something other than a competing writer is wrong
// (a folder in the way, no right to write): give up instead of looping for ever.
constexpr int kMaxOpenAttempts = 32;

// The name tried at an attempt: the base name itself, then its extension replaced by "_n.log".
std::string AttemptName(const std::string& base, int attempt) {
  if (attempt == 0) return base;
  return ChangeFileExt(base, "_" + std::to_string(attempt) + ".log");
}

void PWriteAll(int fd, const std::string& bytes, off_t offset) {
  if (const int error = WriteAllToDescriptorAt(fd, bytes.data(), bytes.size(), static_cast<std::uint64_t>(offset));
      error != 0) {
    errno = error;
    RaiseLastOSError("Cannot write the log file.");
  }
}

void CopyFileOver(const std::string& from, const std::string& to) {
  WriteStringToFile(to, ReadFileToString(from));
}

}  // namespace

std::string TLogObj::DefaultFileName() {
  return GetProgramWriteDir() + ChangeFileExt(ExtractFileName(GetExecutablePath()), ".log");
}

TLogObj::TLogObj(const std::string& file_name) {
  const std::string base = file_name.empty() ? DefaultFileName() : file_name;
  for (int attempt = 0;; ++attempt) {
    const std::string path = AttemptName(base, attempt);
    if (!PathExists(path)) {
      ForceDirectories(ExtractFilePath(path));
      // Create it empty; a failure here leaves the constructor.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) RaiseLastOSError("Cannot create the log file \"" + path + "\".");
      close(fd);
    }
    if (TryOpen(path)) break;
    if (attempt + 1 >= kMaxOpenAttempts) throw Exception("Cannot open the log file \"" + base + "\".");
  }
  struct stat st {};
  fstat(fd_, &st);
  if (st.st_size > 0) ConvertAnsiContent();
  fstat(fd_, &st);
  current_size_ = st.st_size;
}

bool TLogObj::TryOpen(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Others may read the file but not write it: a write lock on our open file description
  // stands in for the share mode; another writer holding one sends us to the next name.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  file_name_ = path;
  return true;
}

void TLogObj::ConvertAnsiContent() {
  unsigned char head[2] = {0, 0};
  if (pread(fd_, head, 2, 0) == 2 && head[0] == 0xFF && head[1] == 0xFE) return;
  // A log left by another tool: text in the ANSI code page (or UTF-8), converted once in place.
  std::string content;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  const std::string utf8 = IsValidUtf8(content) ? content : Windows1252ToUtf8(content);
  const std::string converted = std::string(kBom, 2) + Utf8ToUtf16LeBytes(utf8);
  PWriteAll(fd_, converted, 0);
  if (ftruncate(fd_, static_cast<off_t>(converted.size())) != 0) RaiseLastOSError("Cannot write the log file.");
}

TLogObj::~TLogObj() {
  if (fd_ >= 0) {
    close(fd_);
    if (current_size_ == 0) unlink(file_name_.c_str());
  }
}

void TLogObj::Rotate() {
  const std::string oldest = file_name_ + ".bak" + std::to_string(backup_count_);
  unlink(oldest.c_str());
  for (int n = backup_count_ - 1; n >= 1; --n) {
    const std::string from = file_name_ + ".bak" + std::to_string(n);
    if (PathExists(from)) rename(from.c_str(), (file_name_ + ".bak" + std::to_string(n + 1)).c_str());
  }
  CopyFileOver(file_name_, file_name_ + ".bak1");
  if (ftruncate(fd_, 0) != 0) RaiseLastOSError("Cannot empty the log file.");
  current_size_ = 0;
}

void TLogObj::WriteBytes(const std::string& bytes) {
  PWriteAll(fd_, bytes, static_cast<off_t>(current_size_));
  current_size_ += static_cast<std::int64_t>(bytes.size());
}

void TLogObj::Write(const std::string& message, bool detail) {
  std::lock_guard guard(lock_);
  if (detail && !FileExists(ExtractFilePath(file_name_) + "detaillog.ldt")) return;
  if (current_size_ >= size_limit_) Rotate();
  if (current_size_ == 0) WriteBytes(std::string(kBom, 2));
  std::string line;
  if (time_stamps_) line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now()) + "  ";
  line += message;
  line += "\r\n";
  WriteBytes(Utf8ToUtf16LeBytes(line));
}

TLogManage& TLogManage::Instance() {
  // Never freed: worker threads may still log while the process runs its exit handlers.
  static TLogManage* manager = new TLogManage;
  return *manager;
}

void TLogManage::Write(const std::string& message, bool detail) {
  std::lock_guard guard(lock_);
  try {
    if (!current_) {
      current_ = std::make_unique<TLogObj>(file_name_);
      current_->SetBackupCount(backup_count_);
      current_->SetTimeStamps(time_stamps_);
      current_->SetSizeLimit(size_limit_);
    }
    current_->Write(message, detail);
    if (close_after_each_line_) current_.reset();
  } catch (...) {
    // The line is lost; the next call starts afresh.
    current_.reset();
  }
}

void TLogManage::SetMaxSize(std::int64_t bytes) {
  std::lock_guard guard(lock_);
  size_limit_ = bytes;
  if (current_) current_->SetSizeLimit(bytes);
}

std::int64_t TLogManage::MaxSize() const {
  std::lock_guard guard(lock_);
  return size_limit_;
}

void TLogManage::SetFileName(const std::string& file_name) {
  std::lock_guard guard(lock_);
  file_name_ = file_name;
}

void WriteLog(const std::string& message, bool detail) { TLogManage::Instance().Write(message, detail); }

void SetLogMaxSize(int megabytes) { TLogManage::Instance().SetMaxSize(static_cast<std::int64_t>(megabytes) << 20); }
