#pragma once
// The start page: the frame on the main window's home page. It guides the user from no device to
// a connected, trusted device, backs that device up or lists the backups on the computer, and
// leads into the repair page.
//
// Three tabs choose the mode (recover from the device, from a backup on the computer, repair the
// device's system); an inner page container shows one of eight pages, chosen by the tab, by
// whether the device library is ready and by the device events the main window passes on.
//
// Backing up (start_page_backup.cpp): the device's earlier backup is moved aside, the backup tool
// writes a fresh one on a thread of its own while a progress bar runs, and the fresh folder goes
// to the results page. Whenever the fresh backup does not come about (failure, stop, unplugging,
// the tool dying, the window closing) the earlier backup is put back under its name.
//
// The backup list (backup_list.cpp): the backups of the default backup folder, or of a folder
// the user picks, newest first, and the scan of the one selected. The list follows its folder
// while the program runs: backups made or copied there meanwhile appear, and those removed go,
// whenever the list page is shown and while it stays shown.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "ui/start_page_layout.h"

class TAMoblieDevice;
class TARestoreModeDevice;
class TDeviceBackupRestore;
class TFormBuilder;
class THoardexThread;
class TImageNote;
class TLanguage;
class TPageNote;
class TPageTab;
class TPanel;
class TSkHtmLabel;
class TSkImageButton;
class TSkLabel;
class TSkListView;
class TSkProgressBar;
class TSkSkinHint;
class TSkSkinHintWindow;
class TListItem;
class TListColumn;
class TCustomImageList;

// One folder while the backup list is built.
struct TBackupRec {
  std::string Path;
  std::string DeviceName;
  TDateTime Date = 0;
  std::string ProductVersion;
  // Its Info.plist gives no device name: listed under its folder's name, marked, and refused
  // with a message when picked.
  bool Unreadable = false;
};
// Later Date first; equal dates by the lower-case device names, ascending.
int CompareBackupRecs(const TBackupRec& a, const TBackupRec& b);

class TFrameHalfPageForm : public TFrame {
 public:
  explicit TFrameHalfPageForm(TComponent* owner);
  ~TFrameHalfPageForm() override;

  // Tabs.
  TSkImageButton* btnFromDevicePage = nullptr;
  // The tab "iOS Device Lost"; the main window reads its button state.
  TSkImageButton* btnFromBackupPage = nullptr;
  TSkImageButton* btnFixiOSPage = nullptr;
  TImage* Image10 = nullptr;
  TImage* ImgTopLine = nullptr;
  TImageNote* ImgNote_Tab_Ico = nullptr;
  TImageNote* ImgNote_Tab_Dis = nullptr;
  TPageNote* PageNote = nullptr;
  TTimer* Timer = nullptr;
  // The hint the three tabs show.
  TSkSkinHint* SkinHint = nullptr;

  // Pages.
  TPageTab* ptNoDev = nullptr;
  TPageTab* ptConnectDev = nullptr;
  TPageTab* ptNoiTunes = nullptr;
  TPageTab* ptNeedTrust = nullptr;
  TPageTab* ptBackupDev = nullptr;
  TPageTab* ptBackupList = nullptr;
  TPageTab* ptiOSFix = nullptr;
  TPageTab* ptFixOSNoDev = nullptr;

  // ptNoDev
  TImage* ImgNoDevICO = nullptr;
  TSkLabel* lblNoDevTitle = nullptr;
  TSkLabel* lblNoDevTip = nullptr;
  // ptConnectDev
  TImage* ImgConnDevIcon = nullptr;
  TSkLabel* lblConnDevTitle = nullptr;
  TSkLabel* lblConnDevName = nullptr;
  TSkImageButton* btnBackupDev = nullptr;
  // ptNoiTunes
  TImage* ImgNoiTunesICO = nullptr;
  TSkLabel* lblNoiTunesTitle = nullptr;
  TSkHtmLabel* SkHtmLabel1 = nullptr;
  // ptNeedTrust
  TImage* img1 = nullptr;
  TSkLabel* Label_title = nullptr;
  TSkLabel* Label_step_1 = nullptr;
  TSkLabel* Label_step_2 = nullptr;
  TImage* Image_trust = nullptr;
  TSkLabel* Label_tip = nullptr;
  TSkLabel* Label_tip_1 = nullptr;
  TSkLabel* Label_tip_2 = nullptr;
  // ptBackupDev
  TImage* ImgBakDevICO = nullptr;
  TSkLabel* lblBakDevTitle = nullptr;
  TSkLabel* lblBakDevName = nullptr;
  TSkProgressBar* PB = nullptr;
  TSkLabel* lblBakProgress = nullptr;
  TSkImageButton* btnBackupStop = nullptr;
  // ptBackupList
  TSkLabel* SkLabel6 = nullptr;
  TSkListView* lvBackupList = nullptr;
  TCustomImageList* ImgListBack = nullptr;
  TSkImageButton* btnScanBackup = nullptr;
  TPanel* pnlNoBackup = nullptr;
  TSkLabel* lblNoBackupTitle = nullptr;
  TSkLabel* lblImportBackup = nullptr;
  TSkImageButton* SkImageButton1 = nullptr;
  // The import link beside SCAN while the list shows backups (it has lblImportBackup's text).
  TSkLabel* lblImportMore = nullptr;
  // Looks at the list's folder every two seconds while the list page shows.
  TTimer* BackupWatch = nullptr;
  // ptiOSFix
  TImage* ImgFixOSICO = nullptr;
  TSkLabel* lblFixOSTitle = nullptr;
  TSkLabel* lblFixOSDevName = nullptr;
  TSkLabel* lblFixOSDesc = nullptr;
  TSkLabel* SkLabel5 = nullptr;
  TSkImageButton* btnFixOSNext = nullptr;
  // ptFixOSNoDev
  TImage* ImgFixOSNoiTunesICO = nullptr;
  TSkLabel* SkLabel1 = nullptr;
  TSkLabel* SkLabel3 = nullptr;
  TSkLabel* SkLabel4 = nullptr;

  // What the main window tells the page as devices come and go.
  void ShowDevice(TAMoblieDevice* device);
  // The places Tab stops at on the page, in order (the tabs, then what the shown tab holds).
  void KeyStops(std::vector<TKeyStop>& stops);
  void ClearDevice();
  void ShowRestoreDevice(TARestoreModeDevice* device);
  void ClearRestoreDevice();
  void ShowNeedTrust();
  void ClearNeedTrust();
  // The device library may have become ready (ITunesReady).
  void RefreshForITunes();
  // Loads the language (the interface language when empty), translates the frame and reads
  // the message texts.
  void SetLanguage(const std::string& name);
  // The frame's own language (its files and folder).
  TLanguage& Language() { return *FLanguage; }

  // Whether the page shows work in progress (a backup), so that closing asks first.
  bool ShowsProgress() const;
  // The window closes during a backup: stops the backup tool and waits until the backup thread
  // has ended and put the device's earlier backup back. Nothing happens without a backup.
  void CancelBackupForClose();

  // Tabs.
  void SelectModeButton(TSkImageButton* button);
  // Look 0 normal, 3 selected, 2 disabled.
  void SetModeButtonLook(TSkImageButton* button, int look);
  void EnableModeButtons(bool enabled);
  void btnFromDevicePageClick(TObject* sender);
  void btnFromBackupPageClick(TObject* sender);
  void btnFixiOSPageClick(TObject* sender);
  void btnFromDevicePageMouseEnter(TObject* sender);
  void btnFromDevicePageMouseExit(TObject* sender);
  void btnFixOSNextClick(TObject* sender);
  // The big buttons' captions are drawn by the main window.
  void btnBackupDevPaintEnd(TObject* sender);
  void Image10DblClick(TObject* sender);
  void SkHtmLabel1LinkItems0Click(TObject* sender);
  void SkLabel6MouseEnter(TObject* sender);
  // The tabs' hint goes right of the cursor, or left of it where it would pass the right edge of
  // the frame's monitor.
  void SkinHintCalcPosHint(TSkSkinHint* sender, TControl* control, TSkSkinHintWindow* window, int& pos_type,
                           int& control_x, int& control_y, int& control_width, int& control_height,
                           std::string& hint_str);
  void FrameResize(TObject* sender);

  // The device backup.
  void btnBackupDevClick(TObject* sender);
  void btnBackupStopClick(TObject* sender);
  void TimerTimer(TObject* sender);
  // True when the backup must not start.
  bool CheckWillEncrypt();
  // True when the user confirmed the stop.
  bool ConfirmStopBackup();
  void BackupProgress(TDeviceBackupRestore* sender, int percent);

  // The backup list.
  // Fills the list; an empty folder means the default backup folder.
  void LoadBackupList(const std::string& folder);
  // Reads the list's folder again when its backups changed since the list was filled; the
  // selected backup stays selected while it is listed.
  void RefreshBackupList();
  void BackupWatchTimer(TObject* sender);
  static bool IsBackupEncrypted(const std::string& folder);
  void btnScanBackupClick(TObject* sender);
  void lvBackupListClick(TObject* sender);
  void lvBackupListSelectItem(TObject* sender, TListItem* item, bool selected);
  void lvBackupListColumnClick(TObject* sender, TListColumn* column);
  void lvBackupListCompare(TObject* sender, TListItem* item1, TListItem* item2, std::intptr_t data, int& compare);
  void SkImageButton1Click(TObject* sender);
  void lblImportBackupClick(TObject* sender);
  void lblImportBackupMouseEnter(TObject* sender);
  void lblImportBackupMouseLeave(TObject* sender);

  // The current page of the inner container.
  TPageTab* ActivePage() const;
  bool NeedTrust() const { return FNeedTrust; }
  // What NEXT hands to the repair page.
  const std::string& FixEcid() const { return FFixEcid; }
  std::int32_t FixProductId() const { return FFixProductId; }
  const std::string& FixProductType() const { return FFixProductType; }
  // The backup's result (0 running, 1 done, 2 failed) and, after a success, its folder.
  std::uint8_t BackupResult() const;
  std::string BackupDir() const;

  // How the results page is shown (the main window's ShowResults); tests replace it.
  std::function<void(const std::string& path, bool from_device)> OnShowResults;
  // The folder picker of the other-folder link (PickFolder); tests replace it.
  std::function<bool(std::string& folder)> OnPickFolder;
  // Milliseconds the progress bar waits per unit while it moves (and per unit of the final
  // fill); tests set them to 0.
  int ProgressStepMs = 10;
  int FinalStepMs = 1;

 protected:
  void Dispatch(TMessage& message) override;

 private:
  struct TBackupRun;

  void Build();
  void BuildTabs(TFormBuilder& b);
  void BuildDevicePages(TFormBuilder& b);
  void BuildBackupPages(TFormBuilder& b);
  void BuildRepairPages(TFormBuilder& b);
  void ShowPage(TPageTab* page);
  void LayoutRepairTitles();
  void ShowMessage(const std::string& text);
  // The main window's current devices.
  TAMoblieDevice* CurrentDevice() const;
  TARestoreModeDevice* CurrentRestoreDevice() const;
  bool HasAnyDevice() const;
  void ShowResultsPage(const std::string& path, bool from_device);
  void EnableTitleButtons(bool enabled);
  void UpdateNoBackupPanel();
  // Loads the default folder's backups once, when the frame has a parent.
  void EnsureBackupList();
  // Runs on the backup thread.
  static void DoBackup(const std::shared_ptr<TBackupRun>& run, TFrameHalfPageForm* frame);
  void FinishBackup();
  // Moves the backup bar toward target by `units` (0: straight to it) and shows its percent.
  void StepBar(int target, int units);

  std::unique_ptr<TLanguage> FLanguage;
  bool FNeedTrust = false;
  std::string FFixEcid;
  std::int32_t FFixProductId = 0;
  std::string FFixProductType;
  int FDesignWidth = 0;
  int FDesignHeight = 0;
  std::vector<TDesignText> FDesignTexts;
  bool FShownOnce = false;
  bool FBackupListLoaded = false;
  // The folder the list shows ("" the default one) and what it held when it was read.
  std::string FListFolder;
  std::string FListSignature;

  // The backup: FStopState 0 running, -1 while the stop question is open, 1 stopped.
  std::shared_ptr<TBackupRun> FBackup;
  int FStopState = 0;
  std::string FBackupUDID;
  std::string FBackupDeviceName;
  bool FClosing = false;
  // Where the bar is going: the backup's last progress, in bar units.
  int FBarTarget = 0;
  // A complete backup: the bar runs to its end on the timer, then FResultsDir is scanned.
  bool FFinalFill = false;
  std::string FResultsDir;

  // Message texts.
  std::string FAreYouSure, FStop, FCancel, FNoBackUp, FNoBackUpExist, FUnCheck, FDiscon, FAnalFail, FInsert;
  std::string FUnreadable, FUnreadableDes;
  std::string FWillEncryptUnknown, FContinue;
};
