#pragma once
// Readers of Safari's history for the bookmarks source: the visits of History.db and the open
// tabs (the back-and-forward lists of SuspendState.plist, the tabs of BrowserState.db), each
// found in the backup through its manifest (either kind) at the device paths the bookmarks'
// registry entry gives: in Safari's own domain on older systems, in the home folder beside
// Bookmarks.db on current ones. A backup may hold both; both are read.
#include <string>
#include <vector>

#include "recovery/bookmarks_source.h"
#include "recovery/database_damage.h"

class TBudgetAccount;

class TSafariHistory {
 public:
  // Appends each visited page of the History.db files that the list does not hold yet (same
  // title and URL: a page visited again, or kept by both files, is listed once): the one of
  // Safari's domain, then the one of the home folder. When the manifest names the old
  // History.plist before the History.db of Safari's domain, that one is not read (that format is
  // not read). Returns 0. With `budget`, reading each History.db is charged to it (what the file
  // takes on disk) while it is read: EScanBudgetSpent when that does not fit.
  int Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget = nullptr);

  // The files read, in that order.
  const std::vector<std::string>& FileNames() const { return file_names_; }
  // Set when a History.db was damaged: the pages listed are what its readable pages hold.
  TDatabaseDamage Damage;

 private:
  void ReadDatabase(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys, TBudgetAccount* budget);

  std::vector<std::string> file_names_;
};

class TBrowsingHistory {
 public:
  // Appends the open tabs' pages that the list does not hold yet (same title and URL): the
  // back-and-forward lists of SuspendState.plist, then the tabs of BrowserState.db (a tab
  // without title and URL is none). Returns 0. With `budget`, reading each file in is charged
  // to it as History.db is.
  int Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget = nullptr);

  // The files read, in that order.
  const std::vector<std::string>& FileNames() const { return file_names_; }
  // Set when BrowserState.db was damaged: the tabs listed are what its readable pages hold.
  TDatabaseDamage Damage;

 private:
  void ReadSuspendState(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys,
                        TBudgetAccount* budget);
  void ReadTabsDatabase(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys,
                        TBudgetAccount* budget);

  std::vector<std::string> file_names_;
};
