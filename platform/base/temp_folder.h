#pragma once
// The process's private temporary folder: made once with mkdtemp (mode 0700) under $TMPDIR
// (or /tmp) and removed with everything in it when the process ends normally. Working
// copies of databases, thumbnails and other scratch files are made here, never in a
// shared folder.
#include <string>
#include <string_view>

// The folder, with a trailing "/". Raises EOSError when it cannot be made.
std::string PrivateTempDir();

// Creates a new file that did not exist (O_CREAT | O_EXCL | O_NOFOLLOW), mode 0600.
// Returns the open descriptor; raises EOSError on failure (EEXIST included).
int CreateExclusiveFile(const std::string& path);

// A file of our own in the private temporary folder, named prefix + random + suffix,
// created empty and removed when the object goes.
class ScopedTempFile {
 public:
  explicit ScopedTempFile(std::string_view prefix = "tl_", std::string_view suffix = "");
  ~ScopedTempFile();
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A folder of our own inside the private temporary folder, removed with its content when the
// object goes.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(std::string_view prefix = "tl_");
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& Path() const { return path_; }  // with a trailing "/"

 private:
  std::string path_;
};
