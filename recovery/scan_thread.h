#pragma once
// The scan thread: turns one category's database inside a backup into a flat list of display
// records. It finds the database through the backup's manifest, runs the category's table
// parser, joins in the related tables, looks contact names up through the contact-name hook,
// drops repeats and appends one display record per row to the list its creator gave it.
//
// The category scan jobs (category_job.h) create one, start it and poll Done; the records
// belong to the job's list. The thread knows no category itself: it runs the scan that the
// category registry (data_category.h) gives for its Flags; each category's scan is a plain
// function beside its category, for callers that want it on their own thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "device/manifest_file.h"
#include "platform/base/thread.h"
#include "recovery/data_category.h"
#include "recovery/database_damage.h"
#include "recovery/display_records.h"

class TBudgetAccount;

class TScanThread final : public TThread {
 public:
  // Created suspended or not; Flags starts at the bit of the registry's first scanned category. A thread created suspended is
  // configured and then started with Start().
  TScanThread(bool create_suspended, std::string device_path_fragment);
  // Waits for the thread to end.
  ~TScanThread() override;

  TDisplayRecordLists Records;     // where the records go (a missing list is created)
  std::string DevicePathFragment;  // fragment of the database's device path ("SMS/sms.db")
  std::string DatabaseFile;        // the backup file found for it
  bool BelowIOS8 = false;          // the device's system version is below 8
  // Which category to read: the bit of its category; the lowest bit set wins.
  std::uint8_t Flags = ScanFlagOf(kFirstScannedCategory);
  std::shared_ptr<const TManifestFile> Manifest;
  std::string Version;  // the device's system version (calendar and call history)
  // Set when the database was damaged (what was listed is what its readable pages hold), and
  // with the reason of each part that could not be read (an error that ended the scan too).
  TDatabaseDamage Damage;
  // The category's part of the scan's budget (none: nothing is charged).
  std::shared_ptr<TBudgetAccount> Budget;
  // Set when Execute has finished, also when it ended by an error (the error is logged and
  // noted in Damage; it never leaves the thread).
  std::atomic<bool> Done{false};

 protected:
  void Execute() override;
};
