#pragma once
// The repair page: reinstalls the system of a stuck device from a firmware file the user picks,
// through the outside restore program, with staged progress.
//
// The restore wrapper beside the program does the work and reports over the repair pipe; the
// page's pipe server queues its messages and a 100 ms timer shows them on the main thread. The
// server accepts only the wrapper the page started (same user, its process id), and only while
// it runs. While a repair runs, Repairing (closing refused) and DeviceBusy (device events wait)
// are set, and a monitor keeps iTunes closed.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "foundation/language.h"
#include "platform/tools/restorewrapper/repair_message.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "ui/repair_page_config.h"

class TAMoblieDevice;
class TARestoreModeDevice;
class TChildProcess;
class TMonitorThread;
class TPageNote;
class TPageTab;
class TSkImageButton;
class TSkLabel;
class TSkProgressBar;

class TFrameFixOS : public TFrame {
 public:
  explicit TFrameFixOS(TComponent* owner);
  // Stops the pipe server; a wrapper still running is ended and the worker waited for.
  ~TFrameFixOS() override;

  // Enters the repair of the device with this ECID, product id and product type.
  void EnterRepair(const std::string& ecid, int product_id, const std::string& product_type);
  // Whether the page shows the firmware step for this device.
  bool IsRepairTarget(TAMoblieDevice* device) const;
  bool IsRestoreRepairTarget(TARestoreModeDevice* device) const;
  // Whether the page shows work in progress (a repair), so that closing asks first.
  bool ShowsProgress() const;
  // Loads the language (the interface language when empty) and its texts.
  void SetLanguage(const std::string& name);
  // The places Tab stops at on the page, in order.
  void KeyStops(std::vector<TKeyStop>& stops);
  // The page's own language (its files and folder).
  TLanguage& Language() { return FLanguage; }

  // Components.
  TPageNote* PageNote = nullptr;
  TPageTab* ptDownloadIPSW = nullptr;
  TSkLabel* SkLabel1 = nullptr;
  TSkLabel* lblStep1 = nullptr;
  TSkLabel* lblDownloadURL = nullptr;
  TSkLabel* lblStep2 = nullptr;
  TSkImageButton* SkImageButton1 = nullptr;
  TEdit* edtIPSWFile = nullptr;
  TSkImageButton* btnSelectIPSW = nullptr;
  TSkLabel* lblStep3 = nullptr;
  TSkImageButton* btnFixOSNext = nullptr;
  TSkImageButton* btnBackHome = nullptr;
  TPageTab* ptRepair = nullptr;
  TSkLabel* lblRepairStatus = nullptr;
  TSkLabel* SkLabel7 = nullptr;
  TSkProgressBar* PB = nullptr;
  TSkImageButton* btnStopFix = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TTimer* TimerMsg = nullptr;

  // Event handlers.
  void btnSelectIPSWClick(TObject* sender);
  void btnFixOSNextClick(TObject* sender);
  // The big buttons' captions are drawn by the main window.
  void btnFixOSNextPaintEnd(TObject* sender);
  void btnBackHomeClick(TObject* sender);
  void btnStopFixClick(TObject* sender);
  void lblDownloadURLClick(TObject* sender);
  void lblDownloadURLMouseEnter(TObject* sender);
  void lblDownloadURLMouseLeave(TObject* sender);
  void TimerMsgTimer(TObject* sender);
  void FrameResize(TObject* sender);

  // The pipe's request handler: queues the message (runs on the pipe server's thread).
  void RepairPipeHandler(std::span<const std::uint8_t> request);

  // What the page works with; tests put their own in.
  // Shows a message or question (ShowMsgBox without a title, close answering Cancel).
  std::function<int(const std::string& text, int flags, const std::string& ok, const std::string& cancel)> ShowMessage;
  // The repair configuration and the firmware check.
  std::unique_ptr<TRepairPageConfig> Config;
  // The restore wrapper (beside the program) and the work folder of a repair (GetFixOSDir).
  std::string RestoreToolPath;
  std::function<std::string()> WorkFolder;
  // The bar's pause per unit while it moves.
  int AnimationStepMs = 10;

  // The state of a repair, for the main window and tests.
  int RepairState() const { return FRepairState; }
  bool ToolEnded() const { return FToolEnded; }
  const std::string& LastStatus() const { return FLastStatus; }
  const std::string& Ecid() const { return FEcid; }
  const std::string& DownloadURL() const { return FDownloadURL; }

 private:
  void Build();
  void LayoutLink();
  std::string Msg(const char* key) const;
  void AnimateProgress(int target, bool full);
  void HandleMessage(const TMsgRecord& message, bool& leave);
  void RepairThread();
  bool RunRestoreTool(const std::string& work_folder);
  void EndRunningTools();
  void StartMonitor();
  void StopMonitor();
  void GoHome();

  TLanguage FLanguage;
  std::string FEcid;
  int FProductId = 0;
  std::string FProductType;
  std::string FDownloadURL;
  std::string FModelName;
  std::string FFirmware;

  std::mutex FMessagesLock;
  std::deque<TMsgRecord> FMessages;

  std::atomic<int> FRepairState{-1};
  std::atomic<bool> FToolEnded{false};
  bool FStopped = false;
  std::string FLastStatus;
  bool FPipeStarted = false;

  std::thread repair_thread_;
  std::mutex child_lock_;
  std::unique_ptr<TChildProcess> child_;  // the running wrapper
  bool closing_ = false;                  // the page goes: start no wrapper

  std::mutex monitor_lock_;
  std::unique_ptr<TMonitorThread> monitor_;  // while a repair runs
};
