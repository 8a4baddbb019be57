#pragma once
// The photo library's database Photos.sqlite: the private copy it is read from, and the assets
// that its asset table lists (ZDIRECTORY "DCIM/100APPLE", ZFILENAME "IMG_0001.JPG"). The table is
// ZGENERICASSET up to iOS 13 and ZASSET from iOS 14 on; the one the database has is read.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/base/temp_folder.h"
#include "recovery/scan_budget.h"
#include "recovery/unread_reason.h"

// The backup's system version takes the queries of iOS 8 and later (the first parts compared;
// an empty or unreadable version counts as 8 and later).
bool IsPhotoLibraryVersion8OrLater(const std::string& version);
// The system version is below 7 (an empty or unreadable version is not).
bool IsPhotoLibraryVersionBelow7(const std::string& version);

// A copy of Photos.sqlite and its -wal companion in a folder of our own, so the database is read
// with the transactions its -wal holds, and the backup's file is never opened. (The backup's -shm
// is not copied: it indexes the -wal of the device's process, and SQLite rebuilds it from the
// -wal.) The folder goes with the object, on every path.
class TPhotoDbCopy {
 public:
  TPhotoDbCopy() = default;
  // Copies `database` and, when it exists, `wal` (holes kept). Path() stays empty when the
  // database is missing or cannot be copied. With `budget` the copies are charged to the scan's
  // budget while they last; EScanBudgetSpent is raised when they do not fit.
  TPhotoDbCopy(const std::string& database, const std::string& wal, TBudgetAccount* budget = nullptr);
  TPhotoDbCopy(TPhotoDbCopy&&) = default;
  TPhotoDbCopy& operator=(TPhotoDbCopy&&) = default;

  // The copy ("Photos.sqlite" in the private folder), "" when there is none.
  const std::string& Path() const { return path_; }
  // Why the database could not be copied (nothing failed when it was, or is missing).
  const TCopyFailure& Failure() const { return failure_; }

 private:
  TBudgetCharge charge_;  // declared first: given back once the copies are gone
  std::unique_ptr<ScopedTempFolder> folder_;
  std::string path_;
  TCopyFailure failure_;
};

// Asset paths "directory/file name" matched against the end of device paths: whole components,
// ASCII case ignored. An asset with an empty file name is never added (it would name a folder).
class TAssetPaths {
 public:
  void Add(std::string_view directory, std::string_view file_name);
  // True when the device path ends with "/" + a listed asset path.
  bool Matches(std::string_view device_path) const;
  std::size_t Count() const { return paths_.size(); }

  // The key of an asset: "directory/file name" without outer "/", in lower case; "" when the
  // file name is empty.
  static std::string Key(std::string_view directory, std::string_view file_name);
  // Calls fn with each trailing part of the path that follows a "/", in lower case, longest first.
  template <typename Fn>
  static void ForEachTrailingPart(std::string_view device_path, Fn fn);

 private:
  std::unordered_set<std::string> paths_;
};

class TSQLiteDatabase;
struct TDatabaseDamage;

// One row of the asset table. A value that is NULL, or whose column the table lacks, is absent.
// A number is read from an integer, from a real without a fraction, or from a text that is one
// (" 4", "-1"); any other value of a number's column (a word, a blob) is absent too, and the row
// is Unreadable: what it names is still read, what that value would have told is unknown.
struct TPhotoAsset {
  std::string Directory;                        // ZDIRECTORY
  std::string FileName;                         // ZFILENAME
  std::optional<std::int64_t> ThumbnailIndex;   // ZTHUMBNAILINDEX
  std::optional<std::int64_t> Kind;             // ZKIND: 0 photo, 1 video
  std::optional<std::int64_t> TrashedState;     // ZTRASHEDSTATE: 1 in Recently Deleted (iOS 8 on)
  std::optional<std::int64_t> SavedAssetType;   // ZSAVEDASSETTYPE: 0 deleted before iOS 8
  std::optional<std::int64_t> VisibilityState;  // ZVISIBILITYSTATE: 1 hidden before iOS 8
  bool Unreadable = false;                      // a number's column holds something else
  std::string UniformTypeIdentifier;            // ZUNIFORMTYPEIDENTIFIER: "public.heic" ...
};

// The columns of the asset table that a reader relies on.
enum class TPhotoAssetColumn {
  Directory,
  FileName,
  ThumbnailIndex,
  Kind,
  TrashedState,
  SavedAssetType,
  VisibilityState,
  UniformTypeIdentifier
};

// The asset table the database has: "ZASSET" (iOS 14 and later) when it is there, else
// "ZGENERICASSET"; "" when it has neither. SQLite errors raise ESQLiteException.
std::string PhotoAssetTable(TSQLiteDatabase& database);

// Hands every row of the asset table to `asset`. The statement names the columns the table has;
// the others read as absent. A database without an asset table, or a table without one of the
// columns `needed`, is noted in `damage` as a part not read (and gives no rows, or rows without
// those values); so are rows whose needed numbers cannot be read (TPhotoAsset::Unreadable).
// False when ScanAbortFlag ended the rows. SQLite errors raise ESQLiteException.
bool ReadPhotoAssets(TSQLiteDatabase& database, std::initializer_list<TPhotoAssetColumn> needed,
                     TDatabaseDamage& damage, const std::function<void(const TPhotoAsset&)>& asset);

template <typename Fn>
void TAssetPaths::ForEachTrailingPart(std::string_view device_path, Fn fn) {
  std::string lower(device_path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::size_t i = lower.find('/'); i != std::string::npos; i = lower.find('/', i + 1)) {
    if (i + 1 < lower.size()) fn(std::string_view(lower).substr(i + 1));
  }
}
