#pragma once
// The page template: the base frame of the data pages that load through it. It implements the
// page interface once (load on a thread of its own, filter existing and deleted records, search,
// check, export and device write) and leaves the category's work to virtual methods: reading the
// records, filling the list, filtering, the texts, the deleted mark, writing one record back to a
// device and adding one record to an export.
//
// A load runs on the page's own worker thread, which the page joins before it starts another
// load and before it goes, so a thread never reads a page or a manifest that has gone. Whatever
// happens while loading (also an exception of LoadData or FillList), the load ends with
// OnLoadEnd and progress 100, so the results page never waits for a page for ever.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/target_folder.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "ui/page_interface.h"
#include "ui/progress_pacer.h"

struct TDatabaseDamage;
class TCustomImageList;
class TImageNote;
class TLanguage;
class TListItem;
class TkListItem;
class TJoinableThread;
class TSkComboBox;
class TSkImageButton;
class TSkLabel;
class TSkListView;
class TCustomListView;
class TBudgetAccount;
class TScanBudget;

// Filter modes of ApplyFilter.
inline constexpr std::uint8_t kFilterDeleted = 1;
inline constexpr std::uint8_t kFilterExisting = 2;
inline constexpr std::uint8_t kFilterAll = 3;

// Whether a filter mode shows a record that is (or is not) marked deleted.
inline bool FilterShows(std::uint8_t mode, bool deleted) {
  return !(mode == kFilterDeleted && !deleted) && !(mode == kFilterExisting && deleted);
}

// How long a slice of a list's fill keeps the window's thread: a frame's worth of work.
inline constexpr std::chrono::milliseconds kFillSlice{8};

// Colours of the record rows (red in the low byte).
inline constexpr TColor kDeletedRowColor = static_cast<TColor>(0x3784FD);
inline constexpr TColor kExistingRowColor = static_cast<TColor>(0xF5F5F5);
inline constexpr TColor kSearchHintColor = static_cast<TColor>(0x817F7F);
// The label colour of a hovered row whose record is deleted (an existing one's is kExistingRowColor).
inline constexpr TColor kDeletedRowHoverColor = static_cast<TColor>(0x159FFF);

// One column of a page's list: its caption, width and least width; an auto-sized column takes its
// share of the width the other columns leave, never less than its least width.
struct TColumnLayout {
  const char* caption;
  int width;
  int min_width;
  bool auto_size = false;
};

// States of a page.
enum TPageState { psCreated = 0, psLoadStarted = 1, psRecordsRead = 2, psListFilled = 3, psSaving = 4, psSaved = 5 };

class TRestoreFrameTemplate : public TFrame, public IHoardexFrame {
 public:
  explicit TRestoreFrameTemplate(TComponent* owner);
  ~TRestoreFrameTemplate() override;
  // Joins the load thread before the subclass's members go.
  void BeforeDestruction() override;

  // Components.
  TPanel* pnlFrameTop = nullptr;
  TImage* Image1 = nullptr;
  TSkComboBox* skCombox = nullptr;
  TImageNote* ImgSearchBg = nullptr;
  TEdit* editSearch = nullptr;
  TSkImageButton* btnSearchClear = nullptr;
  TSkLabel* lblShowAll = nullptr;
  TSkLabel* lblShowDelete = nullptr;
  TSkLabel* lblShowUndelete = nullptr;
  TImageNote* chkShowAll = nullptr;
  TImageNote* chkShowDelete = nullptr;
  TImageNote* chkShowUnDelete = nullptr;
  TSkListView* lv = nullptr;
  TPanel* pnlNoData = nullptr;
  TImage* Image12 = nullptr;
  TImage* ImgNoDataIco = nullptr;
  TSkLabel* lblNoData = nullptr;
  TImage* Image_lv_top = nullptr;  // the line over the list's top edge (the pages that draw one)

  // The page interface.
  void SetEvents(TLoadStartEvent on_load_start, TLoadEndEvent on_load_end, TCheckChangedEvent on_check_changed,
                 TLoadProgressEvent on_progress) override;
  void StartScan(const std::string& backup_dir, std::shared_ptr<const TManifestFile> manifest,
                 std::shared_ptr<TScanBudget> budget = nullptr) override;
  int GetProgress() override { return Progress; }
  int GetProcessedCount() override { return ProcessedCount; }
  void CheckAll(bool checked) override;
  void SetLanguage(const std::string& language_name) override;
  int GetCheckedCount() override;
  // Record rows of the list; none while the list empties after a Reset (nor checked ones).
  int GetItemCount() override;
  int ExportTo(const TTargetFolder& folder) override;
  // The same into the folder of a path (opened as a folder the user chose).
  int ExportTo(const std::string& folder);
  int RestoreToDevice(TAMoblieDevice* device) override;
  void Reset() override;
  TSkListView* GetListView() override { return lv; }
  // The deleted records of the load the list shows (none while it shows none).
  int GetDeletedCount() final { return shows_load_ ? CountDeleted() : 0; }
  int GetCheckedDeletedCount() override;
  void StopLoad() override;
  void HoldFill(bool held) override {
    fill_held_ = held;
    load_held_ = held;
  }
  TLoadOutcome GetLoadOutcome() override;
  std::string GetUnreadReason() override;
  int GetMissingFileCount() override { return missing_files_; }

  // Event handlers.
  // A click on a hidden check image: the filter it stands for, then (on the pages that count
  // their check images) the filter's usage count.
  void chkShowAllClick(TObject* sender);
  // Sends the usage counts of a filter change that the page counts (nothing when it counts none).
  void chkShowDelClick();
  void skComboxChange(TObject* sender);
  void editSearchChange(TObject* sender);
  void editSearchMouseDown(TObject* sender);
  void editSearchExit(TObject* sender);
  void btnSearchClearClick(TObject* sender);
  void SearchMouseEnter(TObject* sender);
  void SearchMouseLeave(TObject* sender);
  void lvAdvancedCustomDrawItem(TCustomListView* sender, TListItem* item, bool& default_draw);
  void lvSelectItem(TListItem* item, bool selected);
  void lvCheckChanged();
  // The row under the mouse (taken at x = 10): its record's kind sets the hovered label's colour.
  void lvMouseMove(int y);
  // A row's check changed: its icon is set again.
  void lvItemChecked(TListItem* item);
  void FrameResize(TObject* sender);

  // The filter mode the combo shows.
  std::uint8_t GetFilterMode() const;
  // The search text in force: the box's text unless it shows its hint.
  std::string SearchText() const;

  // How long a slice of the list's fill may keep the window's thread (kFillSlice unless set; none
  // makes every slice add the fewest rows it can).
  void SetFillSlice(std::chrono::steady_clock::duration length) { fill_slice_ = length; }

  // What the page's last load reported when it failed ("" when it did not).
  std::string LoadError() const;
  // The places Tab stops at on the page, as they stand: the filter, the search box and its clear
  // button, then the list below them.
  virtual void KeyStops(std::vector<TKeyStop>& stops);

 protected:
  // The category's work.
  virtual void LoadData() = 0;   // worker thread
  virtual void FillList() = 0;   // main thread
  // The list's fill after a load, a slice at a time (main thread): called again and again, the
  // window repainting and taking input between the calls, until it answers true; each call adds
  // rows until `until` has passed. A stop or a Reset ends the calls wherever the fill stands: the
  // rows added stay. The default runs FillList in the first call and then adds the rows of the
  // fill FillList began (BeginRowFill), a slice in each call.
  virtual bool FillListSlice(std::chrono::steady_clock::time_point until);
  // A fill of the list's rows: `count` rows, the i-th added by `add(i)`; `first_added` (when
  // set) runs after the rows that brought the first one in. A fill a page begins in FillList goes
  // on a slice at a time (the template's FillListSlice); begun anywhere else (a filter's
  // rebuild) it adds every row at once.
  struct TRowFill {
    std::size_t count = 0;
    std::function<void(std::size_t index)> add;
    std::function<void()> first_added;
  };
  void BeginRowFill(TRowFill fill);
  // A load's fill was cut by a stop after its first `listed` rows: the page keeps those records
  // alone, so that its counts, filters and export speak of what it lists.
  virtual void KeepFilledRows(std::size_t listed) { (void)listed; }
  // A load's fill begins: what a cut fill kept before goes (its records went with the last load).
  virtual void ForgetCutFill() {}
  // A stop came before the load's fill began. A page whose load has found records that stand on
  // their own before the load ends (the photos the backup names, before each is checked) takes
  // them now and answers true: they are then listed whole, at once, within the stop, so the
  // results show them and no row comes after it. Main thread.
  virtual bool TakeFoundAtStop() { return false; }
  // Whether the results page holds the load while it asks whether to stop (any thread): a load
  // that can wait between its steps waits meanwhile, as a fill does.
  bool LoadHeld() const { return load_held_; }
  // The load has ended, whether it read everything, failed or was stopped (worker thread).
  virtual void LoadEnded() {}
  virtual void ApplyFilter(std::uint8_t mode, const std::string& search_text) = 0;
  virtual std::string GetSearchHint() = 0;
  virtual std::string GetNoDataText() = 0;
  // An export's document: made before the first record, saved into ExportFolder after the last;
  // SaveExporter answers how many of the records added could not be saved.
  virtual void CreateExporter() {}
  virtual int SaveExporter() { return 0; }
  virtual void DropExporter() {}
  // The part of an export's progress (in percent) that handing the records to the exporter takes;
  // the rest is SaveExporter's, which reports it through ExporterProgress. 100: the records are
  // saved as they are handed (and the document's save at the end is quick).
  virtual int RecordsShareOfExport() const { return 100; }
  // From SaveExporter: `done` of its `count` records are written (any thread; the window hears
  // of it a few times a second).
  void ExporterProgress(std::size_t done, std::size_t count);
  // The icon of a row whose record is (or is not) deleted: 1 for a deleted record, 0 for an
  // existing one (the other way round for a strip that begins with the deleted picture).
  int DeletedMarkIcon(bool deleted) const { return deleted != deleted_icon_first_ ? 1 : 0; }

  // The page's texts come from the language file's sections of `prefix` (the template's: "Velmora").
  void UseLanguagePrefix(const std::string& prefix);
  // A message text of the page's language: the key's text in the prefix's message section, else
  // the program's default text of that key.
  std::string PageText(const std::string& key) const;
  // Adds the list's columns, in order.
  void AddListColumns(std::initializer_list<TColumnLayout> columns);
  // A column after the first with nothing in it in any row of the list (while the list has rows)
  // takes no more than its heading and shares in no room: the text columns share what it leaves.
  // With a text in it, it has the width and share AddListColumns gave it. A column whose width
  // the user dragged keeps that width. The list tells the page whenever a column becomes empty or
  // has a text again (a filter, a search, a load's rows), so this runs without a look at the rows.
  void FitColumnToContent(int index);
  void FitColumnsToContent();
  // The list reaches the frame's bottom edge (the template's stops 3 pixels above it).
  void ListToFrameBottom();
  // The line over the list's top edge (`Image_lv_top`, the skin picture `picture`), 3 pixels
  // high at the bottom of the top bar, as wide as the list.
  void AddListTopLine(const std::string& picture);
  // The picture of the empty-list panel: the skin picture `picture` in place of the template's.
  void UseEmptyListPicture(const std::string& picture);
  // A click in the list puts the search hint back into an emptied search box.
  void ListClickRestoresSearchHint();

  // Where a page counts its filter changes: the clicks on the hidden check images, or the changes
  // of the filter combo (the pages whose filter is the combo alone).
  enum class TFilterUsage { CheckImages, Combo };
  // The page's usage counters of a filter change: counter n through CountUsage and n + 1 through
  // CountUsageEx, n being `from_device` while the records come from a device (ScanFromDevice),
  // else `from_backup`.
  void SetFilterUsageCounters(int from_device, int from_backup, TFilterUsage counted = TFilterUsage::CheckImages);

  // Rows show their record's icon (RecordIcon) before the caption of the first column, from the
  // skin strip `strip` of 18 x 18 pictures; a check change sets the icon again and the mouse over a
  // row gives its label the colour of its record's kind. Called once the columns are there.
  // With `deleted_first` the strip's first picture is the deleted record's.
  void UseRecordIcons(const std::string& strip, bool deleted_first = false);
  // The list scrolls with its own skinned bars in place of the system's: the vertical one, and with
  // `horizontal` the horizontal one too (else no bar across); each shows only while there is
  // something to scroll, and without `arrows` it has no arrow buttons.
  void UseOwnScrollBars(bool horizontal, bool arrows);
  // Sets a row's icon from its record (a row without one keeps its icon).
  void ShowRecordIcon(TListItem* item);
  void DoLoadStart();
  // The filter and search controls take input (Reset takes it from them).
  void EnableFilters();
  void DoLoadEnd();
  void DoCheckChanged();
  virtual void DoProgress();
  // Progress := value, then OnProgress on the main thread: at once for the first report and for
  // the end (100), else at most once each interval of the page's pacer, so that a load of a
  // hundred thousand rows tells the window a few dozen times a second, not once a row.
  void SetProgress(int value);
  // The deleted records the page holds: every page counts its own.
  virtual int CountDeleted() { return 0; }
  // The list shows the records of the last load (false after Reset, and while a load reads):
  // records a load stopped before its fill count for nothing; one stopped during its fill counts
  // what it listed.
  bool ShowsLoad() const { return shows_load_; }
  // LoadData: what a reader said of the category's database: damaged (what it lists is what
  // its pages held), and the parts it could not read (the page is then read in part, or not at
  // all when it lists nothing).
  void NoteReadDamage(const TDatabaseDamage& damage);
  // LoadData: the files the manifest names for the category that the backup's folder lacks.
  void NoteMissingFiles(int count) { missing_files_ = count; }
  // LoadData: the category could not be read (the reason goes to the log, not to the user).
  void NoteUnreadData(const std::string& reason);
  // LoadData: what a category job's end says of the category (stopped, unread or damaged).
  void NoteJobEnd(bool done, const TDatabaseDamage& damage);
  void SetSearchLook(int mode);
  void UpdateNoDataPanel();
  // Refilters after a change of the filter or the search text.
  void Refilter();
  // Empties the list a slice at a time (main thread): frees rows from the last until `until` has
  // passed; true once the list is empty. Reset begins the emptying and the window's thread goes
  // on with it between its other work; a load waits for it before it reads.
  bool EmptyListSlice(std::chrono::steady_clock::time_point until);
  // Waits until a load that still runs has ended.
  void JoinLoad();
  // Hands `take` every checked row that carries a record, in the order of the list's items (rows
  // hidden in collapsed groups too). Runs on the main thread; any thread may call it and waits.
  void CheckedRecordRows(const std::function<void(TListItem& row)>& take);
  // The per-record loop of an export or a device write of `count` records: `save(i)` saves the
  // i-th (0 when done, else a failure; an exception counts as one). The loop stops when the scan
  // is aborted, paces the progress it reports and, for an export, makes and saves the exporter.
  // Answers the failures.
  int SaveEach(bool to_device, std::size_t count, const std::function<int(std::size_t)>& save);

  std::unique_ptr<TLanguage> Language;
  TLoadStartEvent OnLoadStart;
  TLoadEndEvent OnLoadEnd;
  TCheckChangedEvent OnCheckChanged;
  TLoadProgressEvent OnProgress;
  std::atomic<int> Progress{0};
  std::string BackupDir;
  std::shared_ptr<const TManifestFile> Manifest;
  // The page's part of the scan's budget, made by StartScan for each load: what LoadData copies,
  // reads in or decodes is charged to it. A load that it refused ends as OverBudget.
  std::shared_ptr<TBudgetAccount> LoadBudget;
  TListItem* SelectedItem = nullptr;
  // The row a click in the list selected, remembered as SelectedItem; a click on empty space
  // selects the previous row again (when there was one) and answers null.
  TListItem* ClickedRow(TListItem* previous);
  TAMoblieDevice* Device = nullptr;
  // The folder of the running export.
  TTargetFolder ExportFolder;
  std::atomic<int> State{psCreated};
  std::atomic<int> ProcessedCount{0};
  TCustomImageList* ImagelistIcon = nullptr;

 private:
  // What the page knows of the record a row carries (the row is no group row and carries one):
  // whether it is deleted and the icon of its row. TRecordPage answers them for its record type.
  virtual bool RowRecordDeleted(TListItem& row) = 0;
  virtual int RowRecordIcon(TListItem& row) = 0;
  // An export (to_device false) or a device write of the checked rows' records: takes them
  // (CheckedRecordRows) and saves them one by one (SaveEach); answers the failures.
  virtual int SaveCheckedRecords(bool to_device) = 0;

  void Build();
  void DoScan(std::uint64_t round);
  int SaveChecked(bool to_device);

  std::unique_ptr<TJoinableThread> load_thread_;
  // The page's filter usage counters (0: none) and what it counts.
  int usage_from_device_ = 0;
  int usage_from_backup_ = 0;
  TFilterUsage usage_counted_ = TFilterUsage::CheckImages;
  bool deleted_icon_first_ = false;
  // The columns as AddListColumns laid them out (FitColumnToContent gives them back).
  std::vector<TColumnLayout> column_layouts_;
  mutable std::mutex error_lock_;
  // Paces SetProgress (loads report from their own thread, fills from the window's).
  std::mutex progress_lock_;
  TProgressPacer progress_pacer_;
  // Paces ExporterProgress (the save's own thread).
  TProgressPacer exporter_pacer_;
  std::string load_error_;
  std::string load_error_reason_;            // the load error in the user's words
  std::vector<std::string> unread_reasons_;  // the parts the load could not read, why
  std::atomic<bool> damaged_{false};
  std::atomic<int> missing_files_{0};
  // Main thread: counts every Reset and StopLoad. A load fills the list only while the count is
  // the one it began with, so no stopped load puts rows into a page after it was emptied.
  std::uint64_t fill_round_ = 0;
  bool shows_load_ = false;  // main thread
  std::chrono::steady_clock::duration fill_slice_ = kFillSlice;  // main thread
  bool fill_held_ = false;                                       // main thread
  std::atomic<bool> load_held_{false};
  // Main thread: the row fill under way and the next row it adds; whether FillList runs for a
  // load's fill (its row fill then goes by slices).
  std::optional<TRowFill> row_fill_;
  std::size_t row_fill_next_ = 0;
  bool filling_load_ = false;
  // Whether an emptying of the list is under way (written on the main thread; the counts read it
  // on any), and the owner of its queued slices.
  std::atomic<bool> emptying_{false};
  // The rows' counts as last taken, with the versions of the rows and check marks they hold for
  // (main thread only).
  struct TRowCounts {
    bool valid = false;
    std::uint64_t rows_version = 0;
    std::uint64_t checks_version = 0;
    int checked = 0;
    int items = 0;
  };
  TRowCounts& RowCounts();
  // Counts begun now (no row counted yet), and whether counts still hold.
  TRowCounts CountsBegun() const;
  bool RowCountsHold(const TRowCounts& counts) const;
  static void CountRow(const TkListItem& row, TRowCounts& counts);
  // Load thread: takes the counts a batch of rows at a time on the window's thread.
  void CountRowsInBatches();
  TRowCounts row_counts_;
  const char empty_slices_owner_ = 0;
  // Adds rows of the row fill until all are there (true, the fill ends) or `until` has passed.
  bool AddFillRows(std::chrono::steady_clock::time_point until);
  // Queues the next slice of the emptying for the window's thread.
  void QueueEmptySlice();
};
