#pragma once
// The records of one data category as the category page shows and saves them: how they are
// read from a backup, what each row shows, how a checked record is added to the category's
// export, and (for contacts, notes, calendar events and bookmarks) how it is written back to a
// device.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TInfoExportBase;
class TManifestFile;
struct TDisplayRecordLists;

// The categories of the results page (5 is not used).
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

// What a row shows.
struct TCategoryRow {
  std::string Title;
  std::string Date;
  std::string Content;
  bool Deleted = false;
};

class TCategoryRecords {
 public:
  virtual ~TCategoryRecords() = default;

  // Reads the records of the backup folder (ending with "/") on the caller's thread; progress
  // receives rising percents. Replaces what an earlier load read.
  virtual void Load(const std::string& backup_dir, const TManifestFile& manifest,
                    const std::function<void(int percent)>& progress) = 0;
  virtual int Count() const = 0;
  virtual TCategoryRow Row(int index) const = 0;

  // An export into the folder (ending with "/"): Begin, one Add per checked record (0 when it
  // was added or saved, else a failure), then End, which writes the category's file and
  // answers how many of the added records it could not save.
  virtual void BeginExport(const std::string& folder, const std::string& device_name) = 0;
  virtual int AddToExport(int index) = 0;
  virtual int EndExport() = 0;
  // Drops an export that was stopped: nothing is written.
  virtual void DropExport() = 0;

  // Whether the records can be written back to a device, and writing one record to the device
  // with this UDID: 0 when it was written.
  virtual bool CanWriteToDevice() const { return false; }
  virtual int WriteToDevice(int index, const std::string& udid);
};

// The records of a category; raises Exception "Unknown Item ID <n>" for another number.
std::unique_ptr<TCategoryRecords> MakeCategoryRecords(int category);

// The backup file of a file id in the backup folder: in the subfolder named by its first two
// digits (backups with a Manifest.db) when it is there, else flat in the folder.
std::string BackupFileOfId(const std::string& backup_dir, const std::string& file_id);

// Runs a category job (its job flags, the lists it fills) on the caller's thread and waits for
// it; true when it was done (not stopped). below_ios8, when given, receives whether the backup's
// system is older than iOS 8 (its dates count from 1970). The job reaches the main thread for its
// events, which must therefore be free.
bool RunCategoryJob(std::uint8_t flags, const std::string& backup_dir, const TManifestFile& manifest,
                    TDisplayRecordLists lists, const std::function<void(int)>& progress, bool* below_ios8);

// Saves a document into the folder; false (logged) when it could not be written.
bool SaveDocument(TInfoExportBase& exporter, const std::string& folder, const std::string& name);

// Export parts shared by the categories that add records to one HTML document.
template <class Exporter>
struct TDocumentExport {
  std::unique_ptr<Exporter> exporter;
  std::string folder;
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
