/*
 * Copies a backup's file through one checked descriptor, either into a temporary file owned by an
 * object or to a target path the caller names. The constructor turns a failed copy into a log line
 * and a stored reason, so its callers test Ok() before they use Path().
 */
#include "recovery/database_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "device/backup_file.h"
#include "foundation/log.h"
#include "platform/base/checked_file.h"
#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"

TDatabaseCopy::TDatabaseCopy(const std::string& source, std::string_view prefix, TBudgetAccount* budget) {
  // Charged outside the try block, so a copy that does not fit the budget raises to the caller
  // instead of being recorded as a failed copy.
  charge_ = ChargeFileTo(budget, source, "a copy of " + ExtractFileName(source));
  try {
    const TCheckedFile database(source, kMaxDatabaseFileBytes);
    if (!database.Ok()) throw EOSError(database.Error(), database.ErrorCode());
    auto file = std::make_unique<ScopedTempFile>(std::string(prefix) + FormatDateTime("hhnnsszzz", Now()) + "_");
    // The file was made empty by us (O_EXCL, mode 0600, in our private folder); the copy fills it.
    const int fd = open(file->Path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) RaiseLastOSError("Cannot open file \"" + file->Path() + "\".");
    int error = database.CopyToDescriptor(fd);
    // close can report a write error the copy did not see; an earlier error is kept.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw EOSError("Cannot write file \"" + file->Path() + "\". " + SysErrorMessage(error), error);
    // Handed over only after a full copy: a throw before this destroys the local temporary file
    // and leaves file_ null.
    file_ = std::move(file);
  } catch (const std::exception& e) {
    WriteLog("Copy database failed: " + source + " (" + e.what() + ")");
    failure_ = CopyFailureOf(std::current_exception(), FileDiskBytes(source));
  }
}

int CopyToPrivateFile(const std::string& source, const std::string& target, std::uint64_t max_bytes) {
  return OpenBackupFile(source, max_bytes).CopyToNewFile(target, 0600);
}
