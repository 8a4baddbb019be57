#pragma once
// The photo library's thumbnail caches (".ithmb"): the analyser copies the cache files out of a
// backup, cuts them into slots, marks the empty ones, names the slots through Photos.sqlite
// where it can, and turns the slots of one chosen cache file into 16-bit BMP pictures. The
// thumbnail work item runs it for the photo finder and makes a deleted photo of every slot that
// stands for a deleted photo.
//
// Which slots stand for deleted photos: a slot is one only when it holds a picture and the
// library names it: a row of a deleted photo (trashed; below iOS 8 a saved asset type of 0)
// gives its thumbnail index (the slot is named by the photo). A slot holds no picture when it is
// empty (all zero, or one colour throughout). It is never one when a row of a photo or video that
// is not deleted, or whose state cannot be read, gives its index (that slot shows a photo that
// still exists, or may), nor when no row gives its index: indexes the library changed leave the
// slots of live photos unnamed, so a slot nobody names cannot be told from one of them. Without
// Photos.sqlite every slot that holds a picture counts, named by its position; below iOS 7 none
// does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/temp_folder.h"
#include "platform/base/tobject.h"
#include "recovery/database_damage.h"
#include "recovery/photo_item.h"
#include "recovery/scan_budget.h"

class TSQLiteDatabase;

// One slot of a cache file.
struct TThumInfo {
  std::string IthmbPath;  // the cache file's copy in the work folder
  std::string IthmbName;  // the cache file's name
  std::string FileName;   // the photo's file name (ZFILENAME) or a made-up name
  std::uint64_t Offset = 0;
  std::uint32_t RecordSize = 0;  // slot + 28
  int Width = 0;
  int Height = 0;
  int Index = 0;  // the slot's number in its file, from 0
  bool Empty = false;
  bool Matched = false;           // the slot stands for a deleted photo's thumbnail
  std::vector<std::uint8_t> Data;  // the slot read back from the cache copy for conversion (transient)
  std::vector<std::uint8_t> Bitmap;  // the BMP picture; empty when there is none
  std::string Directory;          // the photo's directory (ZDIRECTORY)
  bool Named = false;
  bool NamedByDatabase = false;   // FileName and Directory come from a row of the database
};

// The slots are read from the copies of the cache files in the work folder, which the analyser
// keeps while it lives: a slot is read back only when it is turned into a picture, and no slot
// is written anywhere (a cache of a few sparse megabytes may hold hundreds of thousands of
// slots). What the work copies take on disk and what the slot records and the pictures take in
// memory is charged to the scan's budget; past it the analyser stops with what it has.
class TAnalys_PhotoThum : public TObject {
 public:
  // `budget`: the photo scan's part of the scan's budget (a budget of its own when none).
  explicit TAnalys_PhotoThum(std::shared_ptr<TBudgetAccount> budget = nullptr);
  // Deletes the work folder (only what this analyser made).
  ~TAnalys_PhotoThum() override;
  TAnalys_PhotoThum(const TAnalys_PhotoThum&) = delete;
  TAnalys_PhotoThum& operator=(const TAnalys_PhotoThum&) = delete;

  // In the order read: file by file in the order of the geometry table, slot by slot.
  std::vector<std::unique_ptr<TThumInfo>> Thumbs;
  std::string WorkDir;
  std::vector<TThmbInfo> IthmbFiles;  // the finder's cache files
  std::string PhotoDbPath;            // a private copy of Photos.sqlite, deleted after use
  std::string ManifestPath;           // the backup's Manifest.plist (its system version)
  // The caches that could not be copied, why in the user's words (their photos are not found).
  TDatabaseDamage Damage;

  // A new work folder of our own (mkdtemp in the private temporary folder).
  void PrepareWorkDir(std::string& folder);
  // Copies the cache files of IthmbFiles into the work folder (mode 0600, holes kept; a link,
  // FIFO or device in a cache's place, or a cache larger than kMaxThumbnailCacheFileBytes, is
  // refused). Raises EScanBudgetSpent when a copy does not fit the scan's budget.
  void CopyIthmbFiles();
  // ParseIthmb for each cache file of the geometry table present in the work folder, in the
  // table's order, then NameThumbs. The number of records read.
  int ReadAllIthmb();
  // Reads the records of one cache file (mapped, never read whole into memory). The number of
  // records read; 0 for a file that does not open or is shorter than 4096 bytes. ScanAbortFlag
  // ends the parse with the records read so far; so does the scan's budget (EScanBudgetSpent
  // is raised once the records are kept).
  int ParseIthmb(const std::string& path, int slot, int width, int height);
  // Names the slots and marks those that stand for deleted photos, through the database copy
  // when there is one; deletes the copy with its -wal and -shm afterwards.
  void NameThumbs();
  void MatchThumbnailIndexes(TSQLiteDatabase& database);
  // Makes the BMP picture of every matched slot of the chosen cache file (the first of
  // "3319.ithmb", "3309.ithmb", "4031.ithmb" present), each slot read from the cache copy.
  // Always 1. Raises EScanBudgetSpent when a picture does not fit the scan's budget (the
  // pictures made before stay).
  int ConvertThumbs();

 private:
  std::shared_ptr<TBudgetAccount> budget_;
  // What the work copies, the slot records and the pictures hold of the scan's budget.
  std::vector<TBudgetCharge> charges_;
  std::unique_ptr<ScopedTempFolder> work_folder_;
};

// The thumbnail work item: runs the analyser on the calling thread for the photo finder.
class TThread_Thumbnail : public TObject {
 public:
  int Mode = 1;
  bool Done = false;
  std::vector<TThmbInfo> IthmbFiles;
  // The photo finder's items; deleted photos from the caches are appended.
  std::vector<std::unique_ptr<TRePhoto>>* Photos = nullptr;
  std::string PhotoDbPath;   // a private copy of Photos.sqlite (deleted by the analyser)
  std::string ManifestPath;  // the backup's Manifest.plist
  // The device-path prefix of the thumbnail folder (the caches' device paths start with it).
  std::string ThumbnailsPrefix;
  // The photo scan's part of the scan's budget (a budget of its own when none).
  std::shared_ptr<TBudgetAccount> Budget;
  // The analyser of the latest run; it keeps the work copies of the caches (the BackupFile of
  // the deleted photos it made) until the next run or the item's end.
  std::unique_ptr<TAnalys_PhotoThum> PhotoThum;

  // Done := false; mode 1: PrepareThumbnails, then CollectDeletedPhotos; Done := true. When
  // the scan's budget is spent the slots converted so far still become deleted photos, then
  // EScanBudgetSpent is raised again.
  void Run();
  void PrepareThumbnails();
  void CollectDeletedPhotos();
};
