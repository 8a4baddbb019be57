#pragma once
// The page interface: the operations by which the results page drives every data page, and the
// four events by which a page answers. Sender is always the page itself.
//
// The results page owns its pages (as their component owner); the interface never frees one.
// Calling order: SetEvents, GetListView, Reset and SetLanguage once on the main thread; per scan
// Reset on the main thread, then SetLanguage and StartScan on the scan thread; per recovery
// GetCheckedCount and ExportTo or RestoreToDevice on the recovery thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/tobject.h"

class TAMoblieDevice;
class TManifestFile;
class TTargetFolder;
class TScanBudget;
class TSkListView;

using TLoadStartEvent = std::function<void(TObject* sender)>;
using TLoadEndEvent = std::function<void(TObject* sender, bool completed)>;
using TCheckChangedEvent = std::function<void(TObject* sender)>;
using TLoadProgressEvent = std::function<void(TObject* sender, const std::string& status)>;

// How a page's last load went: every record read; read from a damaged database as far as its
// pages allowed (what is listed may be incomplete); read until the scan's budget for temporary
// disk and memory was spent (what is listed is what was found before); read in part (a part of
// its data could not be read: what is listed is what the rest held); or not read at all (the
// page is empty).
enum class TLoadOutcome { Read, Damaged, OverBudget, Partial, Failed };

class IHoardexFrame {
 public:
  virtual ~IHoardexFrame() = default;

  // Stores the four handlers, replacing earlier ones; an empty handler is skipped.
  virtual void SetEvents(TLoadStartEvent on_load_start, TLoadEndEvent on_load_end,
                         TCheckChangedEvent on_check_changed, TLoadProgressEvent on_progress) = 0;
  // Starts loading the page's records from the backup folder (ending with "/") and returns at
  // once. The page keeps its share of the manifest for as long as its load reads it. `budget`
  // is the scan's budget, shared by its pages; without one the page makes one for the backup.
  virtual void StartScan(const std::string& backup_dir, std::shared_ptr<const TManifestFile> manifest,
                         std::shared_ptr<TScanBudget> budget = nullptr) = 0;
  // Percent 0..100 of the running load, export or device write.
  virtual int GetProgress() = 0;
  // Checked records the running export or device write has handled so far.
  virtual int GetProcessedCount() = 0;
  virtual void CheckAll(bool checked) = 0;
  // Reloads the page's texts; an empty name is the interface language.
  virtual void SetLanguage(const std::string& language_name) = 0;
  // Checked record rows (group rows not counted).
  virtual int GetCheckedCount() = 0;
  // Record rows of the list (group rows not counted).
  virtual int GetItemCount() = 0;
  // Saves the checked records into the folder as new files (and folders of their own made in
  // it), never over anything there; answers how many failed.
  virtual int ExportTo(const TTargetFolder& folder) = 0;
  // Writes the checked records to the device; answers how many failed (0 for a page whose
  // category cannot be written back).
  virtual int RestoreToDevice(TAMoblieDevice* device) = 0;
  // Empties the list, shows all records again and disables the filter and search controls.
  virtual void Reset() = 0;
  virtual TSkListView* GetListView() = 0;
  // Loaded records marked deleted, whatever the filter shows.
  virtual int GetDeletedCount() = 0;
  virtual int GetCheckedDeletedCount() = 0;
  // Main thread. The results page no longer takes the running load (the scan was stopped): the
  // records it has not put into the list yet never come, so the list keeps what it shows now.
  virtual void StopLoad() = 0;
  // Main thread. While held, the running load puts nothing more into the list (the results page
  // holds the loads while it asks whether to stop: a stop keeps what the lists showed when asked).
  virtual void HoldFill(bool held) = 0;
  // How the last load went; read once it has ended.
  virtual TLoadOutcome GetLoadOutcome() = 0;
  // Why the last load was Partial or Failed, in the user's words ("the temporary folder is
  // full: 1.2 MB free of 4.0 MB needed"); "" when the page cannot say.
  virtual std::string GetUnreadReason() = 0;
  // The files the manifest names for the category that the backup's folder lacks, counted by
  // the last load (what is there is listed all the same); read once it has ended.
  virtual int GetMissingFileCount() = 0;
};
