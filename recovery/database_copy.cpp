#include "recovery/database_copy.h"

#include <filesystem>

#include "foundation/log.h"
#include "platform/base/datetime.h"
#include "platform/base/errors.h"

TDatabaseCopy::TDatabaseCopy(const std::string& source, std::string_view prefix) {
  try {
    auto file = std::make_unique<ScopedTempFile>(std::string(prefix) + FormatDateTime("hhnnsszzz", Now()) + "_");
    // The file was made empty by us (O_EXCL in our private folder); the copy replaces it.
    std::filesystem::copy_file(source, file->Path(), std::filesystem::copy_options::overwrite_existing);
    file_ = std::move(file);
  } catch (const std::exception& e) {
    WriteLog("Copy database failed: " + source + " (" + e.what() + ")");
  }
}
