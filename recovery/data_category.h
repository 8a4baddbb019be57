#pragma once
// The data categories, each described once: the one list of category numbers, and what the
// scanning side knows of each (the bit that selects it in a scan's Flags, the database its scan
// reads on each system version, how its records are read, cleared and sorted for display).
// Every layer above keys its own table by the same number (the pages: ui/category_pages.h).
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

// What a scan thread and a category job know of a category.
struct TCategorySource {
  TDataCategory Id;
  const char* Name;  // for the log: "messages"
  // Its bit in the Flags of a scan thread and of a category job; 0 when its page reads it alone.
  // A scan thread reads the category of the lowest bit set (a bit no category has reads nothing).
  std::uint8_t ScanFlag;
  // The Flags bits that select its category job (0: it has none). The first category in table
  // order whose bits meet a job's Flags is the one the job runs.
  std::uint8_t JobFlags;
  // The device path fragments of the database its scan thread reads ("" none), from iOS 8 on and
  // below iOS 8.
  const char* Database;
  const char* DatabaseBelowIOS8;
  // The job's first two progress steps, and whether its start event comes before the first.
  int JobProgress[2];
  bool JobStartsFirst;
  // The scan thread's reader: fills the category's list of the thread's Records (made when
  // missing) from the thread's database file.
  void (*Scan)(TScanThread& scan);
  // Empties the category's list of `lists` (made when missing).
  void (*ClearList)(TDisplayRecordLists& lists);
  // Puts the category's list in its display order.
  void (*SortForDisplay)(TDisplayRecordLists& lists);

  // The database for a system below iOS 8 or not.
  const char* DatabaseFor(bool below_ios8) const { return below_ios8 ? DatabaseBelowIOS8 : Database; }
};

// Every category, in the results page's order: the order of pages, scanning and recovery.
std::span<const TCategorySource> CategorySources();
// The entry of a category number; nullptr for a number that is none.
const TCategorySource* FindCategorySource(int category);
// A category's bit in a scan's Flags (0 when it has none).
std::uint8_t ScanFlagOf(TDataCategory category);
// The category a scan thread's Flags select (the lowest bit set); nullptr for none.
const TCategorySource* ScannedCategory(std::uint8_t flags);
// The category a job's Flags select; nullptr for none.
const TCategorySource* JobCategory(std::uint8_t flags);
