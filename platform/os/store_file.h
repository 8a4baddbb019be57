#pragma once
// Read-change-write of the small files that the profile and registry stores keep, safe against
// other threads and processes doing the same: the change runs under an exclusive lock on the
// file's folder, on the file's current content, and the result replaces the file through a
// temporary file and a rename, so a reader sees the old file or the new one, never a part.
#include <functional>
#include <optional>
#include <string>

enum class TStoreUpdate {
  kWritten,    // the file holds the new content
  kUnchanged,  // the change asked for nothing to be written
  kReadFailed, // the file is there but could not be read: left as it was
  kWriteFailed,
};

// `change` gets the current bytes (nullopt when the file does not exist) and returns the new
// bytes, or nullopt to leave the file alone. The folder is created when missing.
TStoreUpdate UpdateStoreFile(const std::string& path,
                             const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change);
