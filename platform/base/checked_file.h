#pragma once
// Files of outside data: a backup somebody else made, a folder copied off an old disk. Such a
// file may be a symbolic link to a file of the user's (a private key), a FIFO that blocks the
// reader forever, a device that never ends, or far larger than its kind can be. Each is opened
// once, without following a link and without blocking, must be a regular file and no larger
// than the cap of its kind; everything done with it afterwards (reading, mapping, copying) goes
// through that one descriptor, so the file that was checked is the file that is read. A file
// kept in a fan-out folder named by the first two characters of its name ("ab/ab12…", as the
// backups of newer devices keep their files) is reached through that folder without following
// a link either; the folders above are the caller's.
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

// Caps by kind of file.
inline constexpr std::uint64_t kMaxDatabaseFileBytes = 8ULL << 30;        // SQLite databases
inline constexpr std::uint64_t kMaxManifestFileBytes = 2ULL << 30;        // Manifest.mbdb
inline constexpr std::uint64_t kMaxPropertyListFileBytes = 256ULL << 20;  // property lists
inline constexpr std::uint64_t kMaxPhotoFileBytes = 256ULL << 20;         // photos read into memory
inline constexpr std::uint64_t kMaxThumbnailCacheFileBytes = 4ULL << 30;  // .ithmb caches
inline constexpr std::uint64_t kMaxMediaFileBytes = 64ULL << 30;          // videos, attachments

// What a file of this mode is, for messages: "a symbolic link", "a FIFO", "a device" ...
const char* FileKindName(mode_t mode);

class TCheckedFile {
 public:
  // No file: ErrorCode() EBADF.
  TCheckedFile() = default;
  // Opens the file for reading. A refused file leaves Ok() false with Error() saying why; the
  // error numbers are those of the system (ENOENT, EACCES ...) and, for the refusals, ELOOP (a
  // symbolic link, or a fan-out folder that is one), EISDIR (a folder), ENODEV (a FIFO, socket
  // or device) and EFBIG (larger than `max_bytes`). Never raises.
  TCheckedFile(const std::string& path, std::uint64_t max_bytes);
  ~TCheckedFile();
  TCheckedFile(TCheckedFile&& other) noexcept;
  TCheckedFile& operator=(TCheckedFile&& other) noexcept;
  TCheckedFile(const TCheckedFile&) = delete;
  TCheckedFile& operator=(const TCheckedFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // The error number of a refusal or failure; 0 when open.
  int ErrorCode() const { return error_; }
  // Why the file is not open, as a sentence: "The file \"<path>\" is a symbolic link; it is not
  // read.", "Cannot open file \"<path>\". No such file or directory"; "" when open.
  const std::string& Error() const { return message_; }
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }
  std::uint64_t Size() const { return size_; }
  // The bytes the file takes on its disk (at most its size): a sparse file of gigabytes may
  // take a few pages.
  std::uint64_t AllocatedBytes() const { return allocated_; }

  // The whole content (at most the size it had when opened). Raises EOSError when the file is
  // not open or a read fails.
  std::string ReadAll() const;
  // Writes the whole content into a new file (O_CREAT | O_EXCL | O_NOFOLLOW, never over an
  // existing name) with this mode less the umask: 0 or the errno value (EEXIST when the name is
  // taken; the refusal's number when the file is not open). A half-written copy is removed.
  // The copy keeps the file's holes, as CopyToDescriptor does.
  int CopyToNewFile(const std::string& target, mode_t mode) const;
  // Writes the whole content to an open descriptor from its position on, which afterwards
  // stands at the content's end: 0 or the errno value. Into a file, the holes of a sparse file
  // (and stretches of zeros read through the fallback path) stay holes, so the copy takes no
  // more disk than the file; the file ends with the content. A pipe or socket gets every byte.
  int CopyToDescriptor(int target) const;

 private:
  void Refuse(int code, const std::string& message);
  int StreamTo(int target) const;
  // Copies [from, to) of the file to `target` at `base` + the same offsets; a read that ends
  // early sets `end`.
  int CopyStretch(int target, std::int64_t base, std::uint64_t from, std::uint64_t to, bool& kernel_copy,
                  std::vector<char>& buffer, std::uint64_t& end) const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t allocated_ = 0;
  int error_ = EBADF;
  std::string message_ = "No file was opened.";
};
