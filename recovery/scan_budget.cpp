/*
 * Measures what files occupy on disk and keeps a running total of bytes taken against one limit.
 * ForBackup walks the folder once to set that limit, and charges then go from account to budget:
 * TBudgetAccount::Charge calls TryTake and wraps the bytes in a TBudgetCharge, whose end calls
 * Give. The total and the peak are atomics shared by the scan's threads, so both are changed
 * through compare-and-exchange loops. A refusal marks the account, and later charges on it fail
 * without asking the budget.
 */
#include "recovery/scan_budget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "foundation/log.h"

namespace {

// The folders under a backup that are looked into: a backup keeps its files in its folder and
// in the folders named by the files' first two characters.
constexpr int kBackupFolderDepth = 1;
// Entries counted at most: a folder of millions of entries is outside data as well.
constexpr std::uint64_t kMaxCountedEntries = std::uint64_t{4} << 20;

// Rounds up, so a small nonzero amount never shows as nothing: 0 bytes give "0 MB", 1 byte "1 MB"
// and 1048577 bytes "2 MB".
std::string Megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Adds what the regular files under the open folder take; the descriptor is the walk's own.
void AddFolderBytes(int folder_fd, int depth, std::uint64_t& bytes, std::uint64_t& entries) {
  // On success the stream owns the descriptor and closedir closes it; only on failure must it be
  // closed by hand.
  DIR* dir = fdopendir(folder_fd);
  if (dir == nullptr) {
    close(folder_fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    // The count runs through the whole walk by reference, so once it is exceeded the callers'
    // loops stop at their next entry too. The bytes added so far stand.
    if (++entries > kMaxCountedEntries) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      // st_blocks counts units of 512 bytes, so a sparse file adds only what is allocated: 8
      // blocks add 4096, whatever length it claims.
      bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    } else if (S_ISDIR(st.st_mode) && depth < kBackupFolderDepth) {
      const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) AddFolderBytes(sub, depth + 1, bytes, entries);
    }
  }
  closedir(dir);
}

}  // namespace

std::uint64_t BackupDiskBytes(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
  AddFolderBytes(fd, 0, bytes, entries);
  return bytes;
}

std::uint64_t FileDiskBytes(const std::string& path) {
  struct stat st {};
  if (path.empty() || fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

std::shared_ptr<TScanBudget> TScanBudget::ForBackup(const std::string& folder) {
  const std::uint64_t on_disk = BackupDiskBytes(folder);
  // A backup of 500 MB gets the 2 GB minimum, one of 3 GB gets 6 GB. An unreadable folder measures
  // 0 and gets the minimum as well.
  const std::uint64_t limit = std::max(kLeastBytes, on_disk * 2);
  WriteLog("Scan budget: " + Megabytes(limit) + " (the backup takes " + Megabytes(on_disk) + " on disk)");
  return std::make_shared<TScanBudget>(limit);
}

bool TScanBudget::TryTake(std::uint64_t bytes) {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Comparing with limit_ - bytes avoids the overflow that used + bytes could have; the first
    // test keeps the subtraction from wrapping. With a limit of 100 and 70 used, 30 fits and 31
    // does not.
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  std::uint64_t peak = peak_.load(std::memory_order_relaxed);
  // `used` still holds the total before this take. The loop ends when the peak is raised or
  // another thread has set one at least as high.
  while (used + bytes > peak && !peak_.compare_exchange_weak(peak, used + bytes, std::memory_order_relaxed)) {
  }
  return true;
}

void TScanBudget::Give(std::uint64_t bytes) {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  // Never takes off more than is in use, so the unsigned total stops at 0 instead of wrapping.
  while (!used_.compare_exchange_weak(used, used - std::min(used, bytes), std::memory_order_relaxed)) {
  }
}

// The source is left with 0 bytes and no budget, so its destructor gives nothing back a second
// time.
TBudgetCharge::TBudgetCharge(TBudgetCharge&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}

TBudgetCharge& TBudgetCharge::operator=(TBudgetCharge&& other) noexcept {
  if (this != &other) {
    // The bytes held so far must go back before budget_ is overwritten, or they would stay taken.
    GiveBack();
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void TBudgetCharge::Keep() {
  // Letting go of the budget without Give is what keeps the bytes taken: the destructor then finds
  // nothing to return.
  budget_.reset();
  bytes_ = 0;
}

void TBudgetCharge::GiveBack() {
  if (budget_ != nullptr && bytes_ != 0) budget_->Give(bytes_);
  budget_.reset();
  bytes_ = 0;
}

TBudgetAccount::TBudgetAccount(std::shared_ptr<TScanBudget> budget, std::string category)
    : budget_(std::move(budget)), category_(std::move(category)) {
  // Charge uses budget_ without a null test, so an account must always have one.
  if (budget_ == nullptr) budget_ = std::make_shared<TScanBudget>(TScanBudget::kLeastBytes);
}

std::shared_ptr<TBudgetAccount> TBudgetAccount::Standalone(std::string category) {
  return std::make_shared<TBudgetAccount>(std::make_shared<TScanBudget>(TScanBudget::kLeastBytes), std::move(category));
}

TBudgetCharge TBudgetAccount::Charge(std::uint64_t bytes, const std::string& what) {
  if (!Spent() && budget_->TryTake(bytes)) return TBudgetCharge(budget_, bytes);
  // The exchange lets one caller alone log the refusal, while each refused caller still gets the
  // exception.
  const bool first = !spent_.exchange(true);
  const std::string message = "The scan's budget is spent: " + category_ + " stops before " + what + " (" +
                              Megabytes(bytes) + "; " + Megabytes(budget_->Used()) + " of " +
                              Megabytes(budget_->Limit()) + " in use)";
  if (first) WriteLog(message);
  throw EScanBudgetSpent(message);
}

TBudgetCharge TBudgetAccount::ChargeFile(const std::string& path, const std::string& what) {
  return Charge(FileDiskBytes(path), what);
}

TBudgetCharge ChargeFileTo(TBudgetAccount* account, const std::string& path, const std::string& what) {
  return account == nullptr ? TBudgetCharge() : account->ChargeFile(path, what);
}
