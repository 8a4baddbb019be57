#pragma once
// The category scan job: the background job by which a data page fills itself with the
// records of one category (messages, calendar items and reminders, or call history). It picks
// the database for the device's system version, runs a scan thread and waits for it, then,
// unless the scan was aborted, sorts the records for display and hands them to the page.
//
//   TFunction* job = TFunction::Create();
//   job->OnStart = ...; job->OnDone = ...; job->OnEnd = ...; job->OnProgress = ...;
//   job->Flags = ScanFlagOf(dcMessage); job->Records.Messages = list; job->Manifest = manifest;
//   job->BackupFolder = folder;
//   job->Start();   // from here on the job owns itself and is freed after OnEnd
//
// OnStart, OnProgress, OnDone and OnEnd run on the main thread, through its call queue, in
// that order; OnEnd runs after every job (aborted, failed or not), OnDone only when the scan
// was not aborted. The page must not touch its list between Start and OnDone or OnEnd.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/manifest_file.h"
#include "platform/base/thread.h"
#include "platform/base/tobject.h"
#include "recovery/data_category.h"
#include "recovery/display_records.h"
#include "recovery/scan_thread.h"

class TFunction final : public TThread {
 public:
  // A suspended job that frees itself when its body ends. Configure it, then Start() it; a job
  // that is never started must be freed with TerminateAndDetach().
  static TFunction* Create();

  std::function<void()> OnStart;
  std::function<void()> OnEnd;
  // The category: its bit (ScanFlagOf); the job of the first category in table order whose job
  // bits are set runs (data_category.h).
  std::uint8_t Flags = 0;
  // The page's list of its category (created by the job when not set). Emptied at the start.
  TDisplayRecordLists Records;
  // Written by the job: the device's major system version is below 8 (call dates then count
  // from 1970).
  bool BelowIOS8 = false;
  std::shared_ptr<const TManifestFile> Manifest;
  std::function<void()> OnDone;
  std::string BackupFolder;                     // the backup folder being scanned
  TObject* Owner = nullptr;                     // the page that made the job; not used by the job
  std::function<void(int percent)> OnProgress;  // 0, 10, 30 and 50
  // Written by the job before OnDone: the database was damaged, and the records are what its
  // readable pages hold (the page says so).
  TDatabaseDamage Damage;
  // The page's part of the scan's budget, charged for what the scan reads in and copies; a
  // charge past it ends the scan with what it found (Budget->Spent() tells). None: no charges.
  std::shared_ptr<TBudgetAccount> Budget;

  // The scan thread's poll interval while the job waits.
  static constexpr int kPollMs = 10;

 protected:
  void Execute() override;

 private:
  TFunction();

  void RunJob(const TCategorySource& category);
  void Scan(const TCategorySource& category);
  void Progress(int percent);
  void RunOnMainThread(const std::function<void()>& handler);
  std::string ReadVersion();

  std::unique_ptr<TScanThread> scan_;
};
