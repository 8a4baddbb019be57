#pragma once
// The results page: what a scan of one backup found, category by category, and the recovery of
// the checked records. It keeps the table of the ten categories with one data page each, scans
// a backup folder with one progress bar and STOP, shows a menu of the categories with their
// counts and check boxes once every page has loaded, and saves the checked records to a dated
// folder on the computer or writes them to a connected device.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/device_detail_info.h"
#include "foundation/target_folder.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "ui/page_interface.h"

class TAMoblieDevice;
class TImageNote;
class TJoinableThread;
class TLanguage;
class TManifestFile;
class TMobileDevice;
class TPageNote;
class TPageTab;
class TQuickThreadPool;
class TRotatePointer;
class TSkHtmLabel;
class TSkImageButton;
class TSkLabel;
class TSkListView;
class TSkProgressBar;
struct TResultsAlive;

// One category of the results page.
struct TSaveFrameItem {
  int Category = 0;
  int Group = 0;
  std::string Key;
  std::string Title;
  std::string TitleKey;
  TFrame* Page = nullptr;
  IHoardexFrame* Frame = nullptr;
  TSkLabel* MenuLabel = nullptr;
  TSkImageButton* CountButton = nullptr;
  TImageNote* CheckImage = nullptr;
  TImageNote* IconImage = nullptr;
  bool Loaded = false;
  bool Current = false;
  bool Recovered = false;
  // Taken by the recovery's thread as it starts (the window's thread reads them for the progress):
  // whether the category takes part, and how many records it saves.
  std::atomic<bool> ToRecover{false};
  std::atomic<int> CheckedToRecover{0};
};

// Recovery modes.
enum TRecoveryMode {
  rmDeviceFailed = -1,
  rmComputerFailed = -2,
  rmNone = 0,
  rmDevice = 1,
  rmComputer = 2,
  rmDeviceDone = 3,
  rmComputerDone = 4,
};

class TFrameHoardexShowForm : public TFrame {
 public:
  explicit TFrameHoardexShowForm(TComponent* owner);
  ~TFrameHoardexShowForm() override;
  void BeforeDestruction() override;

  // Starts the scan of the backup folder Path; FromDevice when the backup was just written.
  void Scan(const std::string& path, bool from_device);
  // Whether a recovery to this device runs.
  bool IsRecoveryTarget(TAMoblieDevice* device) const;
  // Loads the texts of the language (the interface language when empty).
  void ApplyLanguage(const std::string& name);
  // The window closes: a running scan or recovery stops at its next record, and the page shows
  // no message from then on (nobody would answer it).
  void PrepareQuit();

  // The device monitor whose devices a recovery may go to (set by the main window).
  TMobileDevice* DeviceMonitor = nullptr;

  // Recovery of the checked records into a dated folder under `folder`, or to the connected
  // device with this UDID, as the recover-confirm dialog's answers start them.
  void RecoverToComputer(const std::string& folder);
  void RecoverToDevice(const std::string& udid);
  // The places Tab stops at on the page, in order: the categories from the top of the menu down
  // (Return shows one, Space checks or unchecks it), the shown category's page, RECOVER and Back.
  void KeyStops(std::vector<TKeyStop>& stops);

  // Components.
  TPageNote* PageNote = nullptr;
  TPageTab* ptScanTop = nullptr;
  TPageTab* ptResultShowTop = nullptr;
  TImage* Image1 = nullptr;
  TImage* Image8 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  TImage* Image16 = nullptr;
  TSkLabel* lblScanTitle = nullptr;
  TSkLabel* lblScanStatus = nullptr;
  TSkLabel* lblScanPct = nullptr;
  TSkProgressBar* PB = nullptr;
  TSkImageButton* btnScanStop = nullptr;
  TImage* Image2 = nullptr;
  TImage* Image9 = nullptr;
  TSkLabel* lblScanComplete = nullptr;
  TSkHtmLabel* lblScanResult = nullptr;
  TPanel* pnlLeft = nullptr;
  TImage* listview_left_selected = nullptr;
  TSkLabel* SkLabel1 = nullptr;
  TSkLabel* SkLabel6 = nullptr;
  TSkLabel* SkLabel11 = nullptr;
  TPanel* pnlMiddle = nullptr;
  TSkListView* lv = nullptr;
  TPanel* pnlBottom = nullptr;
  TSkImageButton* btnBackHome = nullptr;
  TSkHtmLabel* lblSelectedCount = nullptr;
  TSkImageButton* btnRecover = nullptr;
  TPanel* pnlRestore = nullptr;
  TImage* Image13 = nullptr;
  TSkLabel* lblRestoreStatus = nullptr;
  TSkLabel* lblRecoverProgress = nullptr;
  TSkProgressBar* PBRestore = nullptr;
  TSkLabel* SkLabel7 = nullptr;
  TSkImageButton* btnClose = nullptr;
  TSkImageButton* btnStop = nullptr;

  // Event handlers.
  void lblMenuPhotoClick(TObject* sender);
  void chkMenuPhotoClick(TObject* sender);
  void btnScanStopClick(TObject* sender);
  void btnBackHomeClick(TObject* sender);
  void btnRecoverClick(TObject* sender);
  void btnRecoverPaintEnd(TObject* sender);
  void btnCloseClick(TObject* sender);
  void FrameResize(TObject* sender);
  void LabelMouseEnter(TObject* sender);

  // The page events.
  void LoadStart(TObject* sender);
  void LoadEnd(TObject* sender, bool completed);
  void CheckChanged(TObject* sender);
  void LoadProgress(TObject* sender, const std::string& status);

  // The categories in table order.
  std::vector<std::unique_ptr<TSaveFrameItem>>& Categories() { return items_; }
  TSaveFrameItem* FindCategory(int category);
  // Every category with a page has reported the end of its load.
  bool AllLoaded() const;
  int TotalChecked();
  int TotalDeleted();
  bool ShowsResults() const;
  int RecoveryMode() const { return recovery_mode_; }
  const std::string& TargetFolder() const { return target_folder_.Path(); }
  const TDeviceDetailInfo& DeviceInfo() const { return device_info_; }
  // A recovery's worker is running.
  bool Recovering() const;

  // Called with each percent the scan or recovery bar shows (watchers such as the taskbar).
  std::function<void(int percent)> OnPercentShown;
  // Lets the user choose the folder temporary files go to (the desktop's folder chooser unless
  // a test sets it): true and `folder` set when one was chosen.
  std::function<bool(std::string& folder)> OnPickTempFolder;

 private:
  // Usage events of the page: each event has a pair of counters, and a second set of pairs
  // counts when the backup was just made of the device.
  enum TUsageEvent { ueStop, ueBack, ueRecover, ueStopRecovery, ueDisconnected, ueToDevice, ueToFolder,
                     ueLoaded = 10, ueRecovered = 30 };
  void CountEvent(int event);
  void Build();
  void BuildMenu();
  void BuildCategories();
  void CreatePages();
  void CopyListViewSkin(TSkListView* target);
  void ShowScanning(bool show_first);
  void ScanJob(int scan_number);
  // Main thread, before a scan's categories start: while the temporary folder has less room
  // than the scan's working copies need (`needed`), says so and lets the user choose another
  // folder or go on.
  void OfferRoomForCopies(std::uint64_t needed);
  void StopScanAfterFailure(const std::string& message);
  void PostProgressData(int kind, bool value, const std::string& text, TObject* sender);
  void HandleProgressData(int kind, bool value, const std::string& text, TObject* sender);
  void ShowProgress(TObject* sender, const std::string& status);
  // Steps the bar up to `target`, one unit at a time with its percent shown. A stop (the abort
  // flag) ends the steps, unless the bar shows the end of work that has ended (`to_the_end`),
  // which it reaches even after a stop.
  void SetBarPosition(int target, TSkProgressBar* bar, bool to_the_end = false);
  void LoadEndEx(TObject* sender, bool completed);
  void ForceLoadEnd();
  void ShowResultView();
  // How the scan ended: each way has its own heading and badge in the result view.
  enum class TScanEnd { Completed, Stopped, Failed, ReadInPart };
  TScanEnd ScanEnd() const;
  // The result view's heading after the device name, from how the scan ended.
  std::string ScanEndText() const;
  // The icon of a message box that speaks of the scan's end: the state the banner shows.
  int ScanEndIcon() const;
  // The heading and the badge beside it, from how the scan ended.
  void ShowScanEnd();
  // The banner's line under its heading: the text whole in the band where it can be.
  void ShowScanResult(const std::string& text);
  // The banner's band as tall as the result view's text needs (as made while scanning), and the
  // column and pages below it under it.
  void LayBanner();
  // The height the category column can give the banner and still show every category.
  int ColumnRoomToSpare() const;
  // The result view's second line: the categories not read whole, with why, then what was found.
  std::string ScanResultText();
  // The titles of the categories, in table order, each with its reason in brackets when
  // `with_reasons` and its page gave one.
  std::string CategoryNames(const std::vector<int>& categories, bool with_reasons) const;
  // After a scan that could not read everything: which categories, in the user's words.
  void TellUnreadCategories();
  void SetMenuState(TSaveFrameItem& item, bool enabled, bool current);
  void UpdateCounts(TSaveFrameItem& item, bool enable_recover);
  // The count badge as wide as its number needs, and the category's name beside it.
  void FitCountBadge(TSaveFrameItem& item);
  // RECOVER as wide as its text needs in the language.
  void FitRecoverButton();
  bool ConfirmStop();
  bool IsToRecover(TSaveFrameItem& item);
  // Whether a category with that many checked records takes part in the running recovery.
  bool TakesPart(const TSaveFrameItem& item, int checked) const;
  void StartRecovery();
  void RecoveryJob();
  void ShowRecoveryResult();
  std::string FailedList();
  // The files the last recovery to the computer could not save, with their reasons, for the
  // message: paths under the target folder, those of one reason together, a few at most.
  std::string NotSavedList() const;
  // The sentence of the end message that counts the files missing from the backup.
  std::string MissingFilesText() const;
  std::string Msg(const char* key) const;
  void JoinThreads();

  std::unique_ptr<TLanguage> language_;
  std::vector<std::unique_ptr<TSaveFrameItem>> items_;
  std::string scan_path_;
  // The folder the user last chose for temporary files ("": none yet).
  std::string temp_choice_;
  std::shared_ptr<const TManifestFile> manifest_;
  std::atomic<int> recovery_mode_{rmNone};
  std::atomic<int> recover_count_{0};
  std::string target_udid_;
  std::string target_name_;
  TAMoblieDevice* target_device_ = nullptr;
  TTargetFolder target_folder_;
  // What the recovery's thread found not saved when it ended; read once its result is shown.
  std::vector<TNotSaved> not_saved_;
  // Files of the last recovery that were not in the backup (said on their pages).
  std::size_t unrecovered_missing_ = 0;
  TDeviceDetailInfo device_info_;
  std::unique_ptr<TQuickThreadPool> progress_pool_;
  std::atomic<bool> stop_question_open_{false};
  // Set once the RECOVER text could not be drawn: the button shows its plain caption from then on.
  std::atomic<bool> recover_paint_failed_{false};
  std::unique_ptr<TRotatePointer> busy_;
  std::unique_ptr<TJoinableThread> scan_thread_;
  std::unique_ptr<TJoinableThread> recovery_thread_;
  std::shared_ptr<TResultsAlive> alive_;
  std::chrono::steady_clock::time_point next_progress_{};
  int scan_number_ = 0;
  // How the last scan ended: stopped by the user, and the categories that could not be read or
  // were read from a damaged database (category numbers in table order).
  bool scan_stopped_ = false;
  bool quitting_ = false;
  std::vector<int> unread_categories_;
  std::vector<int> damaged_categories_;
  // Categories that stopped when the scan's budget for temporary disk and memory was spent.
  std::vector<int> over_budget_categories_;
  // Categories of which a part could not be read.
  std::vector<int> partial_categories_;
  // Why a category was not read whole, in the user's words (categories whose page said).
  std::map<int, std::string> unread_reasons_;
  // Categories whose files the manifest names but the backup's folder lacks: how many.
  std::vector<std::pair<int, int>> missing_files_;
  std::map<std::string, std::string> messages_;  // the texts of "Velmora_Show_M"
};
