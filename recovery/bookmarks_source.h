#pragma once
// Safari's bookmarks and history in a backup: the visible bookmarks of Bookmarks.db, the
// visited pages of History.db (of Safari's domain and of the home folder), the pages of the open
// tabs (SuspendState.plist, BrowserState.db), and the bookmarks carved out of Bookmarks.db's
// free space.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/database_damage.h"

class TBudgetAccount;
class TLiveTableReader;
class TManifestFile;
class TParserBookMarks;

class TBookmarkObject : public TObject {
 public:
  std::vector<std::unique_ptr<TBookmarkObject>> Children;  // empty as loaded
  std::int32_t ChildCount = 0;
  std::int64_t Id = 0;         // the bookmark's id; -1 when the column held no number
  std::int32_t IsFolder = 0;   // 0 bookmark, -1 folder; 0 for everything this source makes
  std::string Title;
  std::int64_t Parent = 0;     // the parent folder's id
  std::string URL;
  bool Deleted = false;  // recovered from free space
  bool Checked = false;  // the bookmarks page's check mark
};

using TBookmarkList = std::vector<std::unique_ptr<TBookmarkObject>>;

// Whether an item of the list (only a deleted one when `deleted_only`) has exactly this title
// and this URL.
bool BookmarkExists(const TBookmarkList& list, const std::string& title, const std::string& url, bool deleted_only);

// The titles and URLs of a list, for duplicate tests in constant time while the list grows.
class TBookmarkKeys {
 public:
  explicit TBookmarkKeys(const TBookmarkList& list);
  bool Contains(const std::string& title, const std::string& url) const;
  // Remembers the pair; false when it was there already.
  bool Add(const std::string& title, const std::string& url);

 private:
  static std::string Key(const std::string& title, const std::string& url);
  std::unordered_set<std::string> keys_;
};

class TBookmarkParase : public TObject {
 public:
  // Clears the list and fills it from Bookmarks.db at `path` (a backup file), Safari's
  // history and open tabs found through the manifest, and Bookmarks.db's free space. The
  // result is the number of bookmarks read from Bookmarks.db (0 when it is missing or has no
  // table bookmarks; the history and open tabs are read all the same). A damaged database is
  // read as far as its pages allow (Damage says so); other errors of Bookmarks.db reach the
  // caller; failures of the history and the open tabs are logged, keeping what they added.
  // With `budget`, reading in the history and the open tabs is charged to it (the caller
  // charges Bookmarks.db): one that does not fit is left out, and the account says it was
  // refused.
  int LoadFromFile(const std::string& path, const TManifestFile& manifest, TBudgetAccount* budget = nullptr);

  TBookmarkList Bookmarks;
  // Set when Bookmarks.db, a History.db or BrowserState.db was damaged: what is listed of it is
  // what its readable pages hold.
  TDatabaseDamage Damage;

 private:
  void LoadLiveBookmarks(TLiveTableReader& reader, TParserBookMarks& carver);
  void LoadCarvedBookmarks(TParserBookMarks& carver);
};
