#pragma once
// The data categories, each described once: the one list of category numbers, and what the
// scanning side knows of each (the bit that selects it in a scan's Flags, where its databases
// lie in a backup on each system version, how its records are read, cleared and sorted for
// display).
// Every layer above keys its own table by the same number (the pages: ui/category_pages.h).
#include <array>
#include <cstdint>
#include <span>

class TScanThread;
struct TDisplayRecordLists;

// The category numbers, in no particular order (5 is not used).
enum TDataCategory : int {
  dcPhoto = 0,
  dcVideo = 1,
  dcContact = 2,
  dcMessage = 3,
  dcCallLog = 4,
  dcNotes = 6,
  dcCalendar = 7,
  dcReminder = 8,
  dcBookmark = 9,
  dcWhatsApp = 10,
};

// The category a scan thread reads until its creator says otherwise.
inline constexpr TDataCategory kFirstScannedCategory = dcMessage;

// Where a category's photo-library files lie: device paths below the user's home folder
// ("Media/DCIM/"), which a Manifest.mbdb names under "/var/mobile/" and a Manifest.db as they
// stand. A category names what it reads; the rest stay "".
struct TMediaLocation {
  const char* Database = "";          // the photo library's database, which marks deleted items
  const char* Files = "";             // the folder of the category's own files (the camera roll)
  const char* SyncThumbs = "";        // V2 thumbnails of synced photos
  const char* StreamThumbs = "";      // V2 thumbnails of photo-stream photos
  const char* CameraRollThumbs = "";  // V2 thumbnails of camera-roll photos and videos
  const char* ThumbnailCaches = "";   // the thumbnail folder (the .ithmb caches)
  const char* PassedOver = "";        // a folder whose files are not the category's (message attachments)
};

// Where a browser's further files lie, by full device path (found through either kind of
// manifest). A category names what it reads; the rest stay "".
struct TBrowserLocation {
  const char* History = "";      // the visited pages' database, in the app's own domain
  const char* OldHistory = "";   // the older list of visited pages, which is not read
  const char* HomeHistory = "";  // the visited pages' database of current systems (home folder)
  const char* OpenTabs = "";     // the open tabs' back-and-forward lists
  const char* TabsDatabase = ""; // the open tabs of current systems (home folder)
};

// A file by its domain and its path in that domain.
struct TDomainFile {
  const char* Domain = "";
  const char* Path = "";
};

// What a scan thread, a category job and a category's reader know of a category.
struct TCategorySource {
  TDataCategory Id;
  const char* Name;  // for the log: "messages"
  // Its bit in the Flags of a scan thread and of a category job; 0 when its page reads it alone.
  // A scan thread reads the category of the lowest bit set (a bit no category has reads nothing).
  std::uint8_t ScanFlag = 0;
  // The Flags bits that select its category job (0: it has none). The first category in table
  // order whose bits meet a job's Flags is the one the job runs.
  std::uint8_t JobFlags = 0;

  // Where its database lies in a backup, for each system version; a category names the way its
  // reader finds it, the rest stay "".
  // - Through the manifest by a fragment of the device path (the first record whose path holds
  //   it): from iOS 8 on, and below iOS 8. What its scan thread reads.
  const char* Database = "";
  const char* DatabaseBelowIOS8 = "";
  // - By its backup file name, the SHA-1 of its domain and path: flat in the backup folder, or
  //   (a backup with a Manifest.db, iOS 10 on) in the subfolder named by its first two digits.
  //   A second database its reader reads beside the first (the note store, the contact
  //   pictures) has its own.
  const char* FileId = "";
  const char* CompanionFileId = "";
  // - Through the manifest by its domain and its path in that domain, at each place an app has
  //   kept it (its own domain, its shared group container); its reader reads every one of them
  //   a backup holds. The places a category has not stay "".
  std::array<TDomainFile, 2> DomainFiles = {};
  // - Its photo-library files, by device path.
  TMediaLocation Media;
  // - A browser's history and open tabs, read beside its bookmarks.
  TBrowserLocation Browser;

  // The job's first two progress steps, and whether its start event comes before the first.
  int JobProgress[2] = {0, 0};
  bool JobStartsFirst = false;
  // The scan thread's reader: fills the category's list of the thread's Records (made when
  // missing) from the thread's database file.
  void (*Scan)(TScanThread& scan) = nullptr;
  // Empties the category's list of `lists` (made when missing).
  void (*ClearList)(TDisplayRecordLists& lists) = nullptr;
  // Puts the category's list in its display order.
  void (*SortForDisplay)(TDisplayRecordLists& lists) = nullptr;

  // The database for a system below iOS 8 or not.
  const char* DatabaseFor(bool below_ios8) const { return below_ios8 ? DatabaseBelowIOS8 : Database; }
};

// Every category, in the results page's order: the order of pages, scanning and recovery.
std::span<const TCategorySource> CategorySources();
// The entry of a category number; nullptr for a number that is none.
const TCategorySource* FindCategorySource(int category);
// The entry of a category (every category has one).
const TCategorySource& SourceOf(TDataCategory category);
// A category's bit in a scan's Flags (0 when it has none).
std::uint8_t ScanFlagOf(TDataCategory category);
// The category a scan thread's Flags select (the lowest bit set); nullptr for none.
const TCategorySource* ScannedCategory(std::uint8_t flags);
// The category a job's Flags select; nullptr for none.
const TCategorySource* JobCategory(std::uint8_t flags);
