#pragma once
// The scan thread: turns one category's database inside a backup into a flat list of display
// records. It finds the database through the backup's manifest, runs the category's table
// parser, joins in the related tables, looks contact names up through the contact-name hook,
// drops repeats and appends one display record per row to the list its creator gave it.
//
// The category scan jobs (category_job.h) create one, start it and poll Done; the records
// belong to the job's list. The scans themselves are plain functions as well, for callers
// that want them on their own thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/manifest_file.h"
#include "platform/base/thread.h"
#include "recovery/data_category.h"
#include "recovery/database_damage.h"
#include "recovery/display_records.h"

class TBudgetAccount;

class TScanThread final : public TThread {
 public:
  // Created suspended or not; Flags starts at the messages' bit. A thread created suspended is
  // configured and then started with Start().
  TScanThread(bool create_suspended, std::string device_path_fragment);
  // Waits for the thread to end.
  ~TScanThread() override;

  TDisplayRecordLists Records;     // where the records go (a missing list is created)
  std::string DevicePathFragment;  // fragment of the database's device path ("SMS/sms.db")
  std::string DatabaseFile;        // the backup file found for it
  bool BelowIOS8 = false;          // the device's system version is below 8
  // Which category to read: the bit of its category; the lowest bit set wins.
  std::uint8_t Flags = ScanFlagOf(dcMessage);
  std::shared_ptr<const TManifestFile> Manifest;
  std::string Version;  // the device's system version (calendar and call history)
  // Set when the database was damaged: what was listed is what its readable pages hold.
  TDatabaseDamage Damage;
  // The category's part of the scan's budget (none: nothing is charged).
  std::shared_ptr<TBudgetAccount> Budget;
  // Set when Execute has finished, also when it ended by an error (the error is logged and
  // kept in FatalException()).
  std::atomic<bool> Done{false};

 protected:
  void Execute() override;
};

// The scans of one category each: the database file in the backup (missing or "" reads
// nothing), and what they append to. ScanAbortFlag ends each loop, keeping what was appended.
// A damaged database is read as far as its pages allow and noted in `damage` (when given);
// other SQLite errors of the table parsers reach the caller. Fields a carved record cannot
// give are marked in each row's Unknown. With `budget`, the database read in and every working
// copy are charged to the scan's budget while they last; one that does not fit stops the scan
// with EScanBudgetSpent before it is read.
//
// Messages: one text row per message and one row per attachment of an existing message, with
// contact names, chat titles and attachment files resolved through the manifest.
void ScanMessageRecords(const TManifestFile& manifest, const std::string& database_file, TDisplaySMSList& records,
                        TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
// Calendar items and reminders in the parser's order, titles cleaned, out-of-range dates 0.
void ScanCalendarRecords(const std::string& database_file, const std::string& version, TDisplayCalendarList& records,
                         TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
// Calls, existing ones before carved ones, repeats left out.
void ScanCallRecords(const std::string& database_file, const std::string& version, TDisplayCallHistoryList& records,
                     TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
// WhatsApp messages in the parser's order.
void ScanWhatsappRecords(const std::string& database_file, TDisplayWhatsappList& records,
                         TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);

// A copy of the text with only the characters of a dialled number: blanks, "#", "*", "+",
// "-" and the digits.
std::string KeepDialChars(std::string_view text);
