#pragma once
// A working copy of a backup database in the private temporary folder, for readers that
// want a file of their own: named prefix + the local time "hhnnsszzz" + "_" + a random part,
// and removed when the object goes, on every path.
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/temp_folder.h"

class TDatabaseCopy {
 public:
  // Copies the file; a failure is logged and leaves Ok() false (and no file behind).
  TDatabaseCopy(const std::string& source, std::string_view prefix);
  bool Ok() const { return file_ != nullptr; }
  // The copy's path; "" when the copy failed.
  std::string Path() const { return file_ ? file_->Path() : std::string(); }

 private:
  std::unique_ptr<ScopedTempFile> file_;
};
