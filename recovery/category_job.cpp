#include "recovery/category_job.h"

#include <chrono>
#include <thread>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "recovery/manifest_helpers.h"

TFunction* TFunction::Create() {
  return new TFunction();  // owns itself from Start on; freed when Execute has returned
}

TFunction::TFunction() : TThread(true) {
  SetFreeOnTerminate(true);
}

void TFunction::Execute() {
  if (const TCategorySource* category = JobCategory(Flags)) RunJob(*category);
}

void TFunction::RunOnMainThread(const std::function<void()>& handler) {
  if (handler) Synchronize(handler);
}

void TFunction::Progress(int percent) {
  if (OnProgress) Synchronize([this, percent] { OnProgress(percent); });
}

std::string TFunction::ReadVersion() {
  return GetManifestProductVersion(IncludeTrailingPathDelimiter(BackupFolder) + "Manifest.plist");
}

void TFunction::RunJob(const TCategorySource& category) {
  try {
    Scan(category);
  } catch (...) {
    WriteLog("BK Exception:" + CurrentExceptionMessage());
  }
  try {
    // The scan thread is waited for before the page hears of the end: after an abort or an
    // error it may still be stopping.
    scan_.reset();
  } catch (...) {
    WriteLog("BK Exception:" + CurrentExceptionMessage());
  }
  try {
    RunOnMainThread(OnEnd);
  } catch (...) {
    WriteLog("BK Exception:" + CurrentExceptionMessage());
  }
}

void TFunction::Scan(const TCategorySource& category) {
  if (category.JobStartsFirst) RunOnMainThread(OnStart);
  Progress(category.JobProgress[0]);
  if (!category.JobStartsFirst) RunOnMainThread(OnStart);
  category.ClearList(Records);
  Progress(category.JobProgress[1]);
  const std::string version = ReadVersion();
  // "8.0" has the greater first part: the device runs a system below 8 (an unknown version
  // counts as 8 or later).
  BelowIOS8 = CompareVersionParts("8.0", version, 1) > 0;

  const std::string database = category.DatabaseFor(BelowIOS8);
  scan_ = std::make_unique<TScanThread>(true, database);
  scan_->Records = Records;
  scan_->Manifest = Manifest;
  scan_->BelowIOS8 = BelowIOS8;
  scan_->Version = version;
  scan_->Budget = Budget;
  scan_->Flags = category.ScanFlag;
  scan_->Start();

  // Waits for the scan; also ends when the scan thread ended without saying so.
  while (!scan_->Done && !scan_->Finished() && ScanAbortFlag == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  Progress(50);
  if (ScanAbortFlag != 0 || !OnDone) return;

  // Wait for the thread itself before reading the list it wrote.
  scan_->WaitFor();
  Damage = scan_->Damage;
  if (Damage.AnyUnread()) WriteLog("Not all of " + database + " was read; showing what was found.");
  if (Damage.Damaged)
    WriteLog("The database " + database + " is damaged (" + Damage.Text +
             "); the records of its readable pages are listed.");
  // Only carved rows are marked deleted: no copies of existing records are added.
  category.SortForDisplay(Records);
  RunOnMainThread(OnDone);
}
