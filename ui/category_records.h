#pragma once
// What the data pages share about their categories: the category numbers, where a backup keeps
// a file of a known id, running a category job and waiting for it, and saving an HTML document.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/target_folder.h"
#include "recovery/data_category.h"

class TBudgetAccount;
class TInfoExportBase;
class TManifestFile;
struct TDatabaseDamage;
struct TDisplayRecordLists;

// The backup file of a file id in the backup folder: in the subfolder named by its first two
// digits (backups with a Manifest.db) when it is there, else flat in the folder.
std::string BackupFileOfId(const std::string& backup_dir, const std::string& file_id);

// Runs the job of a category (the lists it fills) on the caller's thread and waits for it; true
// when it was done (not stopped; a category without a job is never done). below_ios8, when given, receives whether the backup's
// system is older than iOS 8 (its dates count from 1970). The job reaches the main thread for its
// events, which must therefore be free. damage, when given, receives what the job found damaged
// in the database. False without a stop means the category could not be read. What the job
// reads in and copies is charged to `budget` when given (the page's part of the scan's budget).
bool RunCategoryJob(TDataCategory category, const std::string& backup_dir, const TManifestFile& manifest,
                    TDisplayRecordLists lists, const std::function<void(int)>& progress, bool* below_ios8,
                    TDatabaseDamage* damage = nullptr, std::shared_ptr<TBudgetAccount> budget = nullptr);

// Saves a document into the folder as a new file (SaveInto); false (logged) when the folder is
// missing or the page could not be written.
bool SaveDocument(TInfoExportBase& exporter, const TTargetFolder& folder, const std::string& name);

// Export parts shared by the categories that add records to one HTML document.
template <class Exporter>
struct TDocumentExport {
  std::unique_ptr<Exporter> exporter;
  TTargetFolder folder;
  int added = 0;
  int End(const std::string& file_name) {
    if (!exporter) return 0;
    const bool saved = SaveDocument(*exporter, folder, file_name);
    exporter.reset();
    const int failed = saved ? 0 : std::max(1, added);
    added = 0;
    return failed;
  }
  void Drop() {
    exporter.reset();
    added = 0;
  }
};
