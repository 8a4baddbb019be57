#pragma once
// The program's main window. It lives as long as the process and holds the three pages, the
// worker pools and the device lists. A second start of the program reaches it through the
// single-instance pipe, which has the message WM_BRING_TO_FRONT posted to it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/win_types.h"
#include "ui/device_busy.h"

class TImageNote;
class TPageNote;
class TPageTab;
class TSkImageButton;

class TLanguage;
class TAMoblieDevice;
class TARestoreModeDevice;
class TFrameHalfPageForm;
class TFrameHoardexShowForm;
class TFrameFixOS;
class TMobileDevice;
class TRestoreModeDevice;
class TQuickThreadPool;
class TPoolThread;
class TWorkDataObj;
class TSkMaskLayer;
class TSkSkinMenu;
class TSkSkinHint;
class TMenuItem;
class TImageList;
struct TDeviceEventTarget;

// Set while an iOS repair runs: closing is refused meanwhile.
extern std::atomic<bool> Repairing;
// Set while a backup, a firmware file dialog, a repair or a recovery to the device runs: device
// events wait meanwhile.
extern TDeviceBusyFlag DeviceBusy;
// Where the shown results come from: 1 a backup just made of the connected device, 2 a backup
// picked from the backup list, 3 set when a repair starts.
extern std::atomic<unsigned char> ScanSource;

// The device-change message: WParam says what happened (1 / 0 a normal-mode device arrived /
// left, 11 / 10 the same for a restore-mode device, -1 / -2 a device that is not paired yet),
// LParam carries the device object (for -1 and -2 a device number, unused).
constexpr UINT WM_DEVICE_CHANGE = 0x8000 + 0x101;
// The settings dialog chose another language; LParam points to its display name (read only when
// Main.ini holds no language).
constexpr UINT WM_LANGUAGE_CHANGED = 0x8000 + 0x103;

// The point size of a big page button's caption by its length: more than 10 characters 12, 9 or
// 10 characters 14, 7 or 8 characters 16, 6 or fewer 18.
int ButtonCaptionSize(const std::string& caption);

// Draws a skinned button's hint as its caption, after the button painted itself: white, centred
// in box (the button's client coordinates), cut at a word with an ellipsis, in the button's font
// at size points (0: the font's own size). Once a drawing failed (failed is then set), the
// button shows the hint as its plain caption instead.
void PaintHintCaption(TSkImageButton& button, const TRect& box, int size, std::atomic<bool>& failed);

// How much of the program a new main window starts: only the form (the language tool and the
// page tests), the form with its pools and device lists (device tests), or everything the
// program needs (the program itself).
enum class TMainFormStart { FormOnly, Devices, Program };

class TFormTovalinMain;
// The main window while it exists; the pages reach it through this.
extern TFormTovalinMain* FormTovalinMain;

// Holds the main window's veil up for as long as it lives (nothing without a window).
class TMaskScope {
 public:
  explicit TMaskScope(TFormTovalinMain* form);
  ~TMaskScope();
  TMaskScope(const TMaskScope&) = delete;
  TMaskScope& operator=(const TMaskScope&) = delete;

 private:
  TFormTovalinMain* form_;
};

class TFormTovalinMain : public TForm {
 public:
  explicit TFormTovalinMain(TComponent* owner);
  TFormTovalinMain(TComponent* owner, TMainFormStart start);
  ~TFormTovalinMain() override;

  // "Tovalin": the caption, and with the class name what the single-instance code looks for.
  static std::string GetAppTitle();

  void Dispatch(TMessage& message) override;

  // Components.
  TImage* Image1 = nullptr;
  TImageNote* ImgBGTop = nullptr;
  TImage* Image2 = nullptr;
  TSkImageButton* btnClose = nullptr;
  TSkImageButton* btnMin = nullptr;
  TSkImageButton* btnMax = nullptr;
  TSkImageButton* btnRestore = nullptr;
  TSkImageButton* btnSetting = nullptr;
  TPageNote* PageNoteFrame = nullptr;
  TPageTab* ptHomePage = nullptr;
  TPageTab* ptHoardexShow = nullptr;
  TPageTab* ptFixOS = nullptr;
  TSkImageButton* btnLike = nullptr;
  TSkImageButton* btnSendFeedback = nullptr;
  TSkSkinMenu* pmMain = nullptr;
  // The hint of every control that has none of its own.
  TSkSkinHint* CommonHint = nullptr;
  TSkMaskLayer* MaskLayer = nullptr;
  // Retries binding the device library every second while it is missing.
  TTimer* CheckiTunes = nullptr;
  // The entries of pmMain.
  TMenuItem* Setting1 = nullptr;
  TMenuItem* Whatsnew1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* SendFeedback1 = nullptr;
  TMenuItem* echnicalsupport1 = nullptr;
  TMenuItem* Checkforupdates1 = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* UserManual1 = nullptr;
  TMenuItem* QuenlowOnline1 = nullptr;
  TMenuItem* About1 = nullptr;
  TImageList* ImageList_Menu = nullptr;

  // Event handlers.
  void btnMinClick(TObject* sender);
  void btnMaxClick(TObject* sender);
  void btnRestoreClick(TObject* sender);
  void ImgBGTopMouseDown(TObject* sender);
  void ImgBGTopDblClick(TObject* sender);
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void CheckiTunesTimer(TObject* sender);
  // Maximise or restore, as a double click on the title does.
  void ToggleMaximize();
  // Switches the title buttons that must not be used while work runs.
  void EnableTitleButtons(bool enabled);
  // Lets the window be dragged by every passive label and picture that the frame owns.
  void MakeDraggable(TComponent* frame);
  // The options menu and the title buttons beside it.
  void btnSettingMouseDown(TObject* sender, TMouseButton button);
  void Setting1Click(TObject* sender);
  void Whatsnew1Click(TObject* sender);
  void SendFeedback1Click(TObject* sender);
  void btnSendFeedbackClick(TObject* sender);
  void echnicalsupport1Click(TObject* sender);
  void Checkforupdates1Click(TObject* sender);
  void UserManual1Click(TObject* sender);
  void QuenlowOnline1Click(TObject* sender);
  void About1Click(TObject* sender);
  void btnLikeClick(TObject* sender);
  void btnLikeMouseEnter(TObject* sender);
  void btnLikeMouseExit(TObject* sender);
  void btnSendFeedbackMouseDown(TObject* sender);
  void btnSendFeedbackMouseExit(TObject* sender);
  void btnSendFeedbackMouseMove(TObject* sender);
  void MaskLayerClick(TObject* sender);
  // Counted veil over the window while a dialog is open.
  void ShowMask();
  void HideMask();
  // Draws a big page button's hint as its caption (the pages forward their buttons' OnPaintEnd);
  // after a failure every big button paints its plain caption.
  void PaintButtonCaption(TObject* sender);
  // The settings dialog while it is open, else null.
  TForm* FSettingForm = nullptr;
  // Re-translates the window, its pages and an open recover-confirm dialog.
  void WMLanguageChanged(TMessage& message);

  // Closing (also for WM_CLOSE): refused while repairing; asks when work would be lost; then
  // gives up the single instance, hides the window and ends the message loop.
  void btnCloseClick(TObject* sender);

  // Loads the language (the interface language when empty), translates the form and reads the
  // texts of the close confirmation.
  void SetLanguage(const std::string& name);
  // A text of the window's message section ("Velmora_Main_M") in its language.
  std::string MainMessage(const std::string& key) const;
  // Where "What's New" and "Send Feedback" find the history and the feedback tool: the
  // program's folder.
  std::string ProgramFolder;
  // Whether closing asks first: always on the results page; on the start and repair pages only
  // while they show their progress (those pages answer it once they are built).
  bool AsksBeforeQuit() const;
  // Before the program ends: stops a backup (or a recovery to the device) that still runs and
  // waits, handling messages, until it has finished its own way (DeviceBusy cleared).
  void StopWorkForQuit();
  // Ends the program (the single instance given up, the form hidden, the message loop ended);
  // tests replace it.
  std::function<void()> OnQuit;

  // The pages and the switching between them.
  TFrameHalfPageForm* FHomePage = nullptr;
  TFrameHoardexShowForm* FShowPage = nullptr;
  TFrameFixOS* FFixOSPage = nullptr;
  void CreatePages();
  // Shows the results page and starts its scan of the backup folder Path.
  void ShowResults(const std::string& path, bool from_device);
  // Shows the repair page for the device with this ECID, product id and product type.
  void ShowRepairPage(const std::string& ecid, int product_id, const std::string& product_type);
  // Goes back to the start page.
  void BackHome();
  void SetTaskbarProgress(int percent);
  void ClearTaskbarProgress();
  void SetTaskbarTooltip();

  // Work for the two pools: general jobs (5 taskbar tooltip, 6 clean-up of work folders and
  // leftover backups, 8 device service check) and device jobs (3 / 4 a normal-mode device
  // arrived / left, 13 / 14 the same for a restore-mode device).
  void PostJob(int job, void* data);
  void PostDeviceJob(int job, void* data);
  void JobWorker(TQuickThreadPool* sender, TWorkDataObj* work, TPoolThread* thread);
  void DeviceJobWorker(TQuickThreadPool* sender, TWorkDataObj* work, TPoolThread* thread);

  // The device lists' events; they run on the device library's notification thread.
  void DeviceConnected(TObject* sender, TAMoblieDevice* device);
  void DeviceDisconnected(TObject* sender, TAMoblieDevice* device);
  void DeviceNotReady(TObject* sender, TAMoblieDevice* device);
  void NotReadyDeviceRemoved(TObject* sender, TAMoblieDevice* device);
  void RestoreDeviceConnected(TObject* sender, TARestoreModeDevice* device);
  void RestoreDeviceDisconnected(TObject* sender, TARestoreModeDevice* device);
  // The handler of WM_DEVICE_CHANGE on the main thread: picks the current device and tells the
  // start page or the repair page.
  void WMDeviceChange(TMessage& message);
  // The device of each kind that connected last, or null.
  TAMoblieDevice* LastDevice() const;
  TARestoreModeDevice* LastRestoreDevice() const;
  // The device lists (null before they are made).
  TMobileDevice* MobileDevice() const { return mobile_device_.get(); }
  TRestoreModeDevice* RestoreModeDevice() const { return restore_mode_device_.get(); }

  // The devices the start page shows (at most one of them is set).
  TAMoblieDevice* FCurDevice = nullptr;
  TARestoreModeDevice* FCurRestoreDevice = nullptr;

 private:
  void Build();
  // Fills pmMain and hooks it and the title buttons to their commands.
  void BuildMainMenu();
  void StartPools();
  void StartDeviceLists();
  // Binds the device library and subscribes to its notifications; true once both succeeded.
  bool SubscribeDevices();
  bool PrepareDeviceLibrary();
  // Stops the device lists first (no event reaches the window after that), then the pools.
  void StopDevicesAndPools();
  TMainFormStart start_ = TMainFormStart::FormOnly;
  std::unique_ptr<TQuickThreadPool> FJobPool;
  std::unique_ptr<TQuickThreadPool> FDevicePool;
  // Where the device pool posts; shared with its worker, which may outlive the window briefly.
  std::shared_ptr<TDeviceEventTarget> device_target_;
  std::unique_ptr<TMobileDevice> mobile_device_;
  std::unique_ptr<TRestoreModeDevice> restore_mode_device_;
  bool library_bound_ = false;
  int FSavedLeft = 0;
  int FSavedTop = 0;
  std::unique_ptr<TLanguage> language_;
  std::string quit_ask_;
  std::string quit_ok_;
  std::string quit_cancel_;
  std::string quit_refused_;
};
