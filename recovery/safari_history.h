#pragma once
// Readers of Safari's history for the bookmarks source: the visits of History.db and the
// back-and-forward lists of the open tabs in SuspendState.plist, each found in the backup
// through its manifest (either kind) at the device paths the bookmarks' registry entry gives.
#include <string>

#include "recovery/bookmarks_source.h"
#include "recovery/database_damage.h"

class TBudgetAccount;

class TSafariHistory {
 public:
  // Appends each visited page of History.db that the list does not hold yet (same title and
  // URL). When the manifest names the old History.plist before History.db, nothing is read
  // (that format is not read). Returns 0. With `budget`, reading History.db is charged to it
  // (what the file takes on disk) while it is read: EScanBudgetSpent when that does not fit.
  int Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget = nullptr);

  const std::string& FileName() const { return file_name_; }
  // Set when History.db was damaged: the pages listed are what its readable pages hold.
  TDatabaseDamage Damage;

 private:
  std::string file_name_;
};

class TBrowsingHistory {
 public:
  // Appends the pages of the open tabs' back-and-forward lists that the list does not hold
  // yet. Returns 0. With `budget`, reading SuspendState.plist in is charged to it as History.db is.
  int Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget = nullptr);

  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};
