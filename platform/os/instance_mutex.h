#pragma once
// A named mutex that one process at a time can own across the user's session: an exclusive
// lock (flock) on the file "<name>.lock" in the private runtime folder (runtime_dir.h). The
// folder belongs to the user alone, so no other account can create, hold or replace the file;
// the lock goes with the process, also when it crashes.
#include <memory>
#include <string>

class TInstanceMutex {
 public:
  // Creates and owns the mutex. When another process owns it already, answers null and sets
  // already_exists. Raises EOSError when the name cannot name a file or the file cannot be
  // made or locked for another reason.
  static std::unique_ptr<TInstanceMutex> Create(const std::string& name, bool& already_exists);
  ~TInstanceMutex();
  TInstanceMutex(const TInstanceMutex&) = delete;
  TInstanceMutex& operator=(const TInstanceMutex&) = delete;

  const std::string& Path() const { return path_; }

 private:
  TInstanceMutex(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};
