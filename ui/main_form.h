#pragma once
// The program's main window. It lives as long as the process; its pages arrive later. A second
// start of the program reaches it through the single-instance pipe, which has the message
// WM_BRING_TO_FRONT posted to it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"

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

// Set while an iOS repair runs: closing is refused meanwhile.
extern std::atomic<bool> Repairing;
// Set while a backup, a firmware file dialog, a repair or a recovery to the device runs: device
// events wait meanwhile.
extern std::atomic<bool> DeviceBusy;
// Where the shown results come from: 1 a backup just made of the connected device, 2 a backup
// picked from the backup list, 3 set when a repair starts.
extern std::atomic<unsigned char> ScanSource;

class TFormTovalinMain;
// The main window while it exists; the pages reach it through this.
extern TFormTovalinMain* FormTovalinMain;

class TFormTovalinMain : public TForm {
 public:
  explicit TFormTovalinMain(TComponent* owner);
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

  // Event handlers.
  void btnMinClick(TObject* sender);
  void btnMaxClick(TObject* sender);
  void btnRestoreClick(TObject* sender);
  void ImgBGTopMouseDown(TObject* sender);
  void ImgBGTopDblClick(TObject* sender);
  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  // Closing (also for WM_CLOSE): refused while repairing; asks when work would be lost; then
  // gives up the single instance, hides the window and ends the message loop.
  void btnCloseClick(TObject* sender);

  // Loads the language (the interface language when empty), translates the form and reads the
  // texts of the close confirmation.
  void SetLanguage(const std::string& name);
  // Whether closing asks first: always on the results page; on the start and repair pages only
  // while they show their progress (those pages answer it once they are built).
  bool AsksBeforeQuit() const;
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

  // The devices the start page shows (at most one of them is set).
  TAMoblieDevice* FCurDevice = nullptr;
  TARestoreModeDevice* FCurRestoreDevice = nullptr;

 private:
  void Build();
  std::unique_ptr<TLanguage> language_;
  std::string quit_ask_;
  std::string quit_ok_;
  std::string quit_cancel_;
  std::string quit_refused_;
};
