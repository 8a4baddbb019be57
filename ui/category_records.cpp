/*
 * Runs a category's job as a blocking call, finds a file in either backup layout and saves an
 * export document. RunCategoryJob starts the job, sleeps until its end event and then copies out
 * what the callbacks left in shared state.
 */
#include "ui/category_records.h"

#include <atomic>
#include <memory>

#include "device/manifest_file.h"
#include "export/export_base.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/sync_objects.h"
#include "recovery/category_job.h"
#include "recovery/database_damage.h"

bool RunCategoryJob(TDataCategory category, const std::string& backup_dir, const TManifestFile& manifest,
                    TDisplayRecordLists lists, const std::function<void(int)>& progress, bool* below_ios8,
                    TDatabaseDamage* damage, std::shared_ptr<TBudgetAccount> budget) {
  const TCategorySource* source = FindCategorySource(category);
  // Returning here matters: without a job nothing would ever set the event waited for below.
  if (source == nullptr || source->JobFlags == 0) {
    WriteLog("No job reads category " + std::to_string(category));
    return false;
  }
  // Shared with the callbacks, because this function may wake and return while OnEnd is still
  // inside SetEvent.
  auto ended = std::make_shared<TEvent>(true, false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto below = std::make_shared<std::atomic<bool>>(false);
  // Written on the main thread by OnDone, read here after the end.
  auto found_damage = std::make_shared<TDatabaseDamage>();
  TFunction* job = TFunction::Create();
  job->Flags = source->ScanFlag;
  job->Records = std::move(lists);
  // The job shares the manifest for as long as it runs; the caller keeps it alive until then.
  job->Manifest = std::shared_ptr<const TManifestFile>(&manifest, [](const TManifestFile*) {});
  job->BackupFolder = backup_dir;
  job->Budget = std::move(budget);
  // An empty std::function throws when called, hence the test.
  job->OnProgress = [progress](int percent) {
    if (progress) progress(percent);
  };
  job->OnDone = [done, below, found_damage, job] {
    *below = job->BelowIOS8;
    *found_damage = job->Damage;
    *done = true;
  };
  job->OnEnd = [ended] { ended->SetEvent(); };
  job->Start();
  // The wait hangs on OnEnd, not OnDone, so a job that was stopped also releases it, with `done`
  // still false.
  ended->WaitFor();
  // Without OnDone this reports false, while `damage` below keeps the caller's value.
  if (below_ios8 != nullptr) *below_ios8 = *below;
  if (damage != nullptr && *done) *damage = *found_damage;
  return *done;
}

bool SaveDocument(TInfoExportBase& exporter, const TTargetFolder& folder, const std::string& name) {
  if (!folder.Ok()) {
    WriteLog("'" + folder.Path() + "' is not exist!");
    return false;
  }
  return exporter.SaveInto(folder, name);
}

std::string BackupFileOfId(const std::string& backup_dir, const std::string& file_id) {
  // The folder must end in a separator: "/b/" and "ab12" give "/b/ab/ab12".
  const std::string nested = backup_dir + file_id.substr(0, 2) + "/" + file_id;
  if (FileExists(nested)) return nested;
  // Not checked for existence, so the caller must expect a path to a missing file.
  return backup_dir + file_id;
}
