#pragma once
// A working copy of a backup database in the private temporary folder, for readers that
// want a file of their own: named prefix + the local time "hhnnsszzz" + "_" + a random part,
// mode 0600, and removed when the object goes, on every path. The backup's file is opened once
// as a checked file (no link followed, no FIFO or device, at most kMaxDatabaseFileBytes) and
// copied from that descriptor.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/temp_folder.h"
#include "recovery/scan_budget.h"
#include "recovery/unread_reason.h"

class TDatabaseCopy {
 public:
  // Copies the file; a failure or a refusal is logged and leaves Ok() false (and no file behind),
  // and Failure() says why.
  // With `budget` the copy is charged to the scan's budget (what the file takes on disk) for as
  // long as it lasts; EScanBudgetSpent is raised, and nothing copied, when it does not fit.
  TDatabaseCopy(const std::string& source, std::string_view prefix, TBudgetAccount* budget = nullptr);
  bool Ok() const { return file_ != nullptr; }
  // The copy's path; "" when the copy failed.
  std::string Path() const { return file_ ? file_->Path() : std::string(); }
  // Why the copy failed (nothing failed when it did not).
  const TCopyFailure& Failure() const { return failure_; }

 private:
  TBudgetCharge charge_;  // declared first: given back once the copy is gone
  std::unique_ptr<ScopedTempFile> file_;
  TCopyFailure failure_;
};

// Copies a file of a backup to a new file of our own in the private temporary folder (never
// over an existing name), mode 0600, from one checked descriptor of at most `max_bytes`: 0, or
// the errno value; a refusal of the source (a link, a FIFO, a device, too large) is logged.
int CopyToPrivateFile(const std::string& source, const std::string& target, std::uint64_t max_bytes);
