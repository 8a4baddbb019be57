#pragma once
// One budget per scan for what reading a backup may cost beyond the backup itself: the
// temporary disk of working copies and the memory of what is read in or decoded (a photo's
// bytes, a thumbnail's picture). A crafted backup can claim gigabytes in files that take a few
// pages (sparse giants); without a bound its scan fills the disk or the memory. Each copy,
// read or decode asks the budget first; past it, the category that asked stops with what it
// has found, tells the user so, and the other categories go on.
//
// The budget is shared by the categories of a scan (each loads on a thread of its own); a
// category charges it through an account of its own, which remembers that it was refused.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/errors.h"

// A charge that the scan's budget could not give: the category stops.
class EScanBudgetSpent : public Exception {
 public:
  using Exception::Exception;
};

class TScanBudget {
 public:
  // The least budget of a scan, whatever the backup's size.
  static constexpr std::uint64_t kLeastBytes = std::uint64_t{2} << 30;

  explicit TScanBudget(std::uint64_t limit_bytes) : limit_(limit_bytes) {}
  TScanBudget(const TScanBudget&) = delete;
  TScanBudget& operator=(const TScanBudget&) = delete;

  // The budget of a scan of the backup in `folder`: the larger of kLeastBytes and twice what
  // the backup's files take on disk (holes not counted).
  static std::shared_ptr<TScanBudget> ForBackup(const std::string& folder);

  // Takes `bytes` when they fit under the limit with what is taken; false (nothing taken)
  // otherwise. Safe on any thread.
  bool TryTake(std::uint64_t bytes);
  // Gives back bytes taken before.
  void Give(std::uint64_t bytes);

  std::uint64_t Limit() const { return limit_; }
  std::uint64_t Used() const { return used_.load(std::memory_order_relaxed); }
  // The most that was taken at once.
  std::uint64_t Peak() const { return peak_.load(std::memory_order_relaxed); }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
  std::atomic<std::uint64_t> peak_{0};
};

// What the regular files under a backup folder take on disk: the folder and the folders in it
// (a backup keeps its files at most one folder deep), links and other entries not followed.
std::uint64_t BackupDiskBytes(const std::string& folder);
// What one file takes on disk (holes not counted); 0 for anything but a regular file (a link is
// not followed).
std::uint64_t FileDiskBytes(const std::string& path);

class TBudgetAccount;

// Bytes taken from a scan's budget; given back when the charge goes (a working copy removed, a
// decoded picture freed), unless kept for as long as the scan's results live.
class TBudgetCharge {
 public:
  TBudgetCharge() = default;
  ~TBudgetCharge() { GiveBack(); }
  TBudgetCharge(TBudgetCharge&& other) noexcept;
  TBudgetCharge& operator=(TBudgetCharge&& other) noexcept;
  TBudgetCharge(const TBudgetCharge&) = delete;
  TBudgetCharge& operator=(const TBudgetCharge&) = delete;

  std::uint64_t Bytes() const { return bytes_; }
  // The bytes stay taken while the scan's results live (records keep what was read for them).
  void Keep();
  // Gives the bytes back now.
  void GiveBack();

 private:
  friend class TBudgetAccount;
  TBudgetCharge(std::shared_ptr<TScanBudget> budget, std::uint64_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
  std::shared_ptr<TScanBudget> budget_;
  std::uint64_t bytes_ = 0;
};

// A category's part of a scan's budget.
class TBudgetAccount {
 public:
  // `category` names it in the log.
  TBudgetAccount(std::shared_ptr<TScanBudget> budget, std::string category);
  // An account of a budget of its own (kLeastBytes), for work that runs outside a scan.
  static std::shared_ptr<TBudgetAccount> Standalone(std::string category);

  // Takes `bytes` for `what` ("a copy of sms.db"). When the budget cannot give them, or once it
  // could not for this account, the refusal is logged and EScanBudgetSpent raised: the
  // category stops.
  TBudgetCharge Charge(std::uint64_t bytes, const std::string& what);
  // Charges what a file of the backup takes on disk: the cost of a copy of it (holes are kept)
  // or of reading it in (its holes are never read).
  TBudgetCharge ChargeFile(const std::string& path, const std::string& what);
  // A charge was refused: what the category found may be incomplete.
  bool Spent() const { return spent_.load(std::memory_order_relaxed); }
  const std::shared_ptr<TScanBudget>& Budget() const { return budget_; }

 private:
  std::shared_ptr<TScanBudget> budget_;
  std::string category_;
  std::atomic<bool> spent_{false};
};

// The same for work that may run without a scan's budget: nothing is charged without an account.
TBudgetCharge ChargeFileTo(TBudgetAccount* account, const std::string& path, const std::string& what);
