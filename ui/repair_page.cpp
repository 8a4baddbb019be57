/*
 * Runs a device repair on a frame with two pages, one to pick the firmware and one to show
 * progress. EnterRepair stores the device and opens the message pipe, so it must come before
 * btnFixOSNextClick, which checks the firmware and starts RepairThread. That worker runs the
 * restore wrapper, whose messages reach RepairPipeHandler and are queued in FMessages.
 * TimerMsgTimer takes them out and updates the controls; FToolEnded and FRepairState tell it when
 * to stop. child_ is shared under child_lock_, so the destructor and the stop button can kill the
 * wrapper while the worker waits.
 */
#include "ui/repair_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "controls/form_translators.h"
#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "controls/skin_pictures.h"
#include "device/itunes_environment.h"
#include "device/mobile_device.h"
#include "device/repair_config.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/named_pipe.h"
#include "foundation/usage_statistics.h"
#include "foundation/work_folders.h"
#include "platform/base/child_process.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/form_builder.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/main_form.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/open_link.h"
#include "ui/repair_monitor.h"
#include "ui/repair_progress.h"

namespace {

constexpr char kSkin[] = "FrameFixOS/";
constexpr char kMessages[] = "Velmora_IOSFix_M";
constexpr char kRestoreToolName[] = "RestoreWrapper";
constexpr char kITunesProgram[] = "iTunes.exe";
constexpr TColor kFrameColour = static_cast<TColor>(2696222);
constexpr TColor kEditColour = static_cast<TColor>(2170136);
// TColor keeps blue in the high byte: 13930533 is 0xD49025, a blue with red 0x25, and the hot
// colour 16756788 is 0xFFB034, a brighter blue.
constexpr TColor kLinkColour = static_cast<TColor>(13930533);
constexpr TColor kLinkHotColour = static_cast<TColor>(16756788);
constexpr TColor kTextColour = static_cast<TColor>(0xF5F5F5);
constexpr TColor kNoteColour = static_cast<TColor>(0xA09A94);
constexpr int kBarMax = 1000;
// How often the monitor looks for iTunes while a repair runs.
constexpr int kMonitorPeriodMs = 500;

// Before a repair starts and after it ends, nobody may talk to the repair pipe (no process has
// the id -1); while it runs, only the wrapper the page started.
TPeerRule NoClient() { return TPeerRule{getuid(), -1}; }

void LoadFaces(TSkImageButton& button, const std::string& name) {
  LoadButtonFaces(button, std::string(kSkin) + name);
}

// Automatic sizing is switched off first so that the given width and height hold. A negative font
// height is the height of the characters in pixels, without the line's inner spacing.
void TextLabel(TSkLabel& label, int left, int top, int width, int height, TColor colour, int font_height) {
  label.SetAutoSize(false);
  label.SetBounds(left, top, width, height);
  label.SetTransparent(true);
  label.Font()->SetColor(colour);
  label.Font()->SetHeight(font_height);
}

// The first step's text with the model's name in place of its "%s" (a plain replacement: the
// text comes from a language file); "iOS device" while the model is not known.
std::string FormatStep1(const std::string& text, const std::string& model_name) {
  std::string out = text;
  if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, model_name.empty() ? "iOS device" : model_name);
  return out;
}

}  // namespace

TFrameFixOS::TFrameFixOS(TComponent* owner) : TFrame(owner), FLanguage("Velmora") {
  SetName("FrameFixOS");
  SetBounds(0, 0, 900, 570);
  SetColor(kFrameColour);
  SetDoubleBuffered(true);
  Build();
  // Set after Build, because FrameResize moves labels that do not exist before it.
  OnResize = [this](TObject* sender) { FrameResize(sender); };
  ShowMessage = [](const std::string& text, int flags, const std::string& ok, const std::string& cancel) {
    return ShowMsgBox(text, "", flags, ok, cancel, true);
  };
  Config = MakeRepairPageConfig();
  RestoreToolPath = GetExecutableDir() + kRestoreToolName;
  WorkFolder = [] { return GetFixOSDir(); };
  if (FormTovalinMain) FormTovalinMain->MakeDraggable(this);
  SetLanguage("");
}

TFrameFixOS::~TFrameFixOS() {
  // The pipe stops first, so that no message is handed to a page that is going away.
  if (FPipeStarted) StopPipeServer(kRepairPipeName);
  {
    std::lock_guard guard(child_lock_);
    // closing_ is set under the lock the worker holds while it starts the wrapper. Either the
    // wrapper is already in child_ and is killed here, or the worker sees closing_ and starts
    // none; without this the join below could wait for a whole repair.
    closing_ = true;
    if (child_) child_->Kill();
  }
  if (repair_thread_.joinable()) repair_thread_.join();
  StopMonitor();
}

void TFrameFixOS::Build() {
  TFormBuilder b(this);
  PageNote = b.Add<TPageNote>("PageNote", this, [](TPageNote& p) { p.SetAlign(alClient); });
  const auto page = [&](TPageTab& t) {
    t.SetColor(kFrameColour);
    t.SetAlign(alClient);
    PageNote->AddPage(&t);
  };
  ptDownloadIPSW = b.Add<TPageTab>("ptDownloadIPSW", PageNote, page);
  ptRepair = b.Add<TPageTab>("ptRepair", PageNote, page);

  SkLabel1 = b.Add<TSkLabel>("SkLabel1", ptDownloadIPSW, [](TSkLabel& l) {
    TextLabel(l, 60, 40, 780, 50, kTextColour, -18);
    l.SetWordWrap(true);
    // Non-breaking spaces keep the sentence's words together when it wraps.
    l.SetCaption(
        "Download\u00A0Apple's\u00A0iOS\u00A0Firmware\u00A0and\u00A0install\u00A0it\u00A0to\u00A0get\u00A0your\u00A0iOS\u00A0device"
        "\u00A0back\u00A0to\u00A0normal. ");
  });
  lblStep1 = b.Add<TSkLabel>("lblStep1", ptDownloadIPSW, [](TSkLabel& l) {
    TextLabel(l, 60, 120, 430, 20, kTextColour, -13);
    // TextLabel switched this off; here the label must fit its text, because LayoutLink puts the
    // link right after it.
    l.SetAutoSize(true);
    l.SetCaption("Step 1: Download iOS firmware for your iOS device from Apple.");
  });
  lblDownloadURL = b.Add<TSkLabel>("lblDownloadURL", ptDownloadIPSW, [this](TSkLabel& l) {
    TextLabel(l, 500, 120, 300, 20, kLinkColour, -13);
    l.Font()->SetStyle({fsUnderline});
    l.SetEllipsisPosition(epEndEllipsis);
    l.SetCursor(crHandPoint);
    l.SetShowHint(true);
    l.SetCaption("Click to start download");
    l.OnClick = [this](TObject* s) { lblDownloadURLClick(s); };
    l.OnMouseEnter = [this](TObject* s) { lblDownloadURLMouseEnter(s); };
    l.OnMouseLeave = [this](TObject* s) { lblDownloadURLMouseLeave(s); };
  });
  lblStep2 = b.Add<TSkLabel>("lblStep2", ptDownloadIPSW, [](TSkLabel& l) {
    TextLabel(l, 60, 180, 780, 20, kTextColour, -13);
    l.SetCaption("Step 2: Import the downloaded iOS firmware.");
  });
  SkImageButton1 = b.Add<TSkImageButton>("SkImageButton1", ptDownloadIPSW, [](TSkImageButton& c) {
    c.SetBounds(60, 214, 420, 28);
    LoadSkinPicture(*c.ImageNormal(), std::string(kSkin) + "SkImageButton1.ImageNormal");
    LoadSkinPicture(*c.ImageOver(), std::string(kSkin) + "SkImageButton1.ImageOver");
    c.ImageOption()->SetMargins(5, 5, 5, 5);
  });
  edtIPSWFile = b.Add<TEdit>("edtIPSWFile", ptDownloadIPSW, [](TEdit& e) {
    e.SetBounds(66, 219, 408, 18);
    e.SetBorderStyle(bsNone);
    e.SetColor(kEditColour);
    e.Font()->SetColor(kTextColour);
  });
  btnSelectIPSW = b.Add<TSkImageButton>("btnSelectIPSW", ptDownloadIPSW, [this](TSkImageButton& c) {
    c.SetBounds(492, 212, 95, 33);
    LoadFaces(c, "btnSelectIPSW");
    c.Font()->SetColor(kTextColour);
    c.SetCaption("Browse ...");
    c.OnClick = [this](TObject* s) { btnSelectIPSWClick(s); };
  });
  lblStep3 = b.Add<TSkLabel>("lblStep3", ptDownloadIPSW, [](TSkLabel& l) {
    TextLabel(l, 60, 280, 780, 20, kTextColour, -13);
    l.SetCaption("Step 3: Click REPAIR to reinstall your iOS device");
  });
  btnFixOSNext = b.Add<TSkImageButton>("btnFixOSNext", ptDownloadIPSW, [this](TSkImageButton& c) {
    c.SetBounds(348, 350, 205, 50);
    LoadFaces(c, "btnFixOSNext");
    c.Font()->SetColor(clWhite);
    c.Font()->SetHeight(-16);
    // Its hint is its text, drawn by the main window.
    c.SetHint("REPAIR");
    c.SetCaption("");
    c.OnClick = [this](TObject* s) { btnFixOSNextClick(s); };
    c.OnPaintEnd = [this](TObject* s) { btnFixOSNextPaintEnd(s); };
  });
  btnBackHome = b.Add<TSkImageButton>("btnBackHome", ptDownloadIPSW, [this](TSkImageButton& c) {
    c.SetBounds(60, 480, 95, 33);
    LoadFaces(c, "btnBackHome");
    c.Font()->SetColor(kTextColour);
    c.SetCaption("Back");
    c.OnClick = [this](TObject* s) { btnBackHomeClick(s); };
  });

  lblRepairStatus = b.Add<TSkLabel>("lblRepairStatus", ptRepair, [](TSkLabel& l) {
    TextLabel(l, 150, 200, 600, 26, kTextColour, -18);
    l.SetAlignment(taCenter);
    l.SetEllipsisPosition(epWordEllipsis);
    l.SetCaption("Repairing your iOS system ...");
  });
  SkLabel7 = b.Add<TSkLabel>("SkLabel7", ptRepair, [](TSkLabel& l) {
    TextLabel(l, 150, 240, 600, 36, kNoteColour, -12);
    l.SetAlignment(taCenter);
    l.SetWordWrap(true);
    l.SetCaption("Please keep your device connected. iOS device will restart after repairing finished.");
  });
  PB = b.Add<TSkProgressBar>("PB", ptRepair, [](TSkProgressBar& p) {
    p.SetBounds(150, 300, 600, 9);
    LoadSkinPicture(*p.ImgBackground(), std::string(kSkin) + "PB.ImgBackground");
    LoadSkinPicture(*p.ImgBar(), std::string(kSkin) + "PB.ImgBar");
    // Nine-slice: the ends keep their size, the middle stretches.
    p.ImgBackgroundOption()->SetMargins(4, 3, -1000, -1000);
    p.ImgBarOption()->SetMargins(4, 3, -1000, -1000);
    p.SetMax(kBarMax);
    p.SetPosition(1);
  });
  // A running repair cannot be stopped from the page: the button stays hidden.
  btnStopFix = b.Add<TSkImageButton>("btnStopFix", ptRepair, [this](TSkImageButton& c) {
    c.SetBounds(348, 350, 0, 50);
    c.SetVisible(false);
    c.SetHint("STOP");
    c.SetCaption("");
    c.OnClick = [this](TObject* s) { btnStopFixClick(s); };
    c.OnPaintEnd = [this](TObject* s) { btnFixOSNextPaintEnd(s); };
  });
  OpenDialog = b.Add<TOpenDialog>("OpenDialog", nullptr, [](TOpenDialog& d) {
    d.SetDefaultExt(".IPSW");
    d.SetFilter("iPod/iPhone/iPad firmware(*.ipsw)|*.IPSW");
  });
  TimerMsg = b.Add<TTimer>("TimerMsg", nullptr, [this](TTimer& t) {
    t.SetEnabled(false);
    t.SetInterval(100);
    t.SetOnTimer([this](TObject* s) { TimerMsgTimer(s); });
  });
  b.Done();
  PageNote->SetActivePage(ptDownloadIPSW);
}

std::string TFrameFixOS::Msg(const char* key) const {
  return const_cast<TLanguage&>(FLanguage).ReadString(kMessages, key, MessageDefault(kMessages, key));
}

void TFrameFixOS::SetLanguage(const std::string& name) {
  FLanguage.LoadLanguage(name);
  TranslateSkinnedForm(FLanguage, this);
  // The translation may have replaced the caption, so the model's name is filled in again once
  // EnterRepair has supplied a device.
  if (!FModelName.empty() || !FEcid.empty()) lblStep1->SetCaption(FormatStep1(Msg("M_Step1"), FModelName));
  LayoutLink();
  // The big buttons draw their hints, which the language may have changed.
  btnFixOSNext->Invalidate();
  btnStopFix->Invalidate();
}

void TFrameFixOS::btnFixOSNextPaintEnd(TObject* sender) {
  if (FormTovalinMain) FormTovalinMain->PaintButtonCaption(sender);
}

// With the label at 60 and 430 wide, the link starts at 500, and in a frame 900 wide it gets 900 -
// 500 - 10 = 390. A frame too narrow gives 0 rather than a negative width.
void TFrameFixOS::LayoutLink() {
  lblDownloadURL->SetLeft(lblStep1->Left() + lblStep1->Width() + 10);
  lblDownloadURL->SetWidth(std::max(0, Width() - lblDownloadURL->Left() - 10));
}

void TFrameFixOS::FrameResize(TObject*) { LayoutLink(); }

void TFrameFixOS::EnterRepair(const std::string& ecid, int product_id, const std::string& product_type) {
  WriteLog("FixOS ecid:" + ecid + " ProductID:" + std::to_string(product_id) + " ProductType:" + product_type);
  // The pipe is created once and kept for later repairs; if that fails, the flag stays false and
  // the next entry tries again.
  if (!FPipeStarted) {
    TPipeServerOptions options;
    options.peer = NoClient();
    FPipeStarted = CreatePipeServer(
        kRepairPipeName, nullptr,
        [](const std::string&, std::span<const std::uint8_t> request, std::span<std::uint8_t>, int& reply_size,
           void* page) {
          // The callback captures nothing and gets the page through the context pointer, which is
          // why the destructor has to stop the pipe.
          static_cast<TFrameFixOS*>(page)->RepairPipeHandler(request);
          reply_size = 0;
        },
        this, options);
  }
  FEcid = ecid;
  FProductId = product_id;
  FProductType = product_type;
  btnFixOSNext->SetEnabled(true);
  edtIPSWFile->Clear();
  Config->LoadModelInfo(FProductType, FProductId, FDownloadURL, FModelName);
  // Without a known download address the link still has somewhere to go.
  if (FDownloadURL.empty()) FDownloadURL = kAppleWebSite;
  lblDownloadURL->SetHint(FDownloadURL);
  lblStep1->SetCaption(FormatStep1(Msg("M_Step1"), FModelName));
  LayoutLink();
  Application().ProcessMessages();
  PageNote->SetActivePage(ptDownloadIPSW);
}

// The page test makes this false once a repair runs, because the progress page is then active, so
// a device that reconnects in mid-repair is not taken for a new target.
bool TFrameFixOS::IsRepairTarget(TAMoblieDevice* device) const {
  return device != nullptr && PageNote->ActivePage() == ptDownloadIPSW && device->DetailInfo().UniqueChipID == FEcid;
}

bool TFrameFixOS::IsRestoreRepairTarget(TARestoreModeDevice* device) const {
  return device != nullptr && PageNote->ActivePage() == ptDownloadIPSW && device->ECID == FEcid;
}

bool TFrameFixOS::ShowsProgress() const { return PageNote->ActivePage() == ptRepair; }

void TFrameFixOS::lblDownloadURLClick(TObject*) {
  OpenLinkOrSay(FDownloadURL);
  CountUsage(604);
  CountUsageEx(605);
}

void TFrameFixOS::lblDownloadURLMouseEnter(TObject*) { lblDownloadURL->Font()->SetColor(kLinkHotColour); }
void TFrameFixOS::lblDownloadURLMouseLeave(TObject*) { lblDownloadURL->Font()->SetColor(kLinkColour); }

void TFrameFixOS::btnSelectIPSWClick(TObject*) {
  // Marks the device busy while the file dialog is open. The flag is cleared on the exception path
  // too, or it would stay set.
  DeviceBusy = true;
  try {
    if (OpenDialog->Execute()) edtIPSWFile->SetText(OpenDialog->FileName());
  } catch (...) {
    DeviceBusy = false;
    throw;
  }
  DeviceBusy = false;
  CountUsage(606);
  CountUsageEx(607);
}

void TFrameFixOS::btnFixOSNextClick(TObject*) {
  CountUsage(610);
  // The restore gets the file's full path: a typed name that begins with "-" must never read as
  // one of its options.
  std::string firmware = edtIPSWFile->Text();
  if (!firmware.empty() && !IsAbsolutePath(firmware)) {
    std::error_code error;
    firmware = std::filesystem::absolute(firmware, error).string();
    // A path that cannot be made absolute is treated like a missing file.
    if (error) firmware.clear();
  }
  if (firmware.empty() || !FileExists(firmware)) {
    ShowMessage(Msg("M_SelFirm"), 0, "", "");
    return;
  }
  WriteLog("Check IPSW file " + firmware + " ...");
  ScanSource = 3;
  try {
    // Taking the focus can fail, and that must not stop the repair.
    SetFocus();
  } catch (...) {
  }
  std::string product_version;
  std::string refusal_key;
  if (!Config->CheckFirmware(firmware, product_version, refusal_key)) {
    if (!refusal_key.empty()) ShowMessage(Msg(refusal_key.c_str()), 0, "", "");
    return;
  }
  if (ShowMessage(Msg("M_CloseiTunes"), MsgBoxShowCancel, Msg("M_Close"), Msg("M_Cancel")) != mrOk) return;
  std::string itunes;
  GetiTunesDir(itunes);
  if (!itunes.empty()) EndProcessesByPath(itunes + kITunesProgram);

  // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
  // even though its work is done.
  if (repair_thread_.joinable()) repair_thread_.join();  // the last repair's worker has ended
  // Has to be true before the monitor starts, because the monitor's loop ends as soon as it reads
  // false.
  Repairing = true;
  StartMonitor();
  if (FormTovalinMain) FormTovalinMain->EnableTitleButtons(false);
  WriteLog("Start fix device " + FEcid + " " + FModelName + " ...");
  DeviceBusy = true;

  {
    std::lock_guard guard(FMessagesLock);
    FMessages.clear();
  }
  FLastStatus.clear();
  FStopped = false;
  // -1 means no message yet, 0 that the repair has started, 1 that its end was reported and 2 that
  // the tool ended without such a report. All of this state is reset before the timer and the
  // worker start, so nothing from the last repair is read.
  FRepairState = -1;
  FToolEnded = false;
  FFirmware = firmware;
  TimerMsg->SetEnabled(true);
  btnStopFix->SetEnabled(true);
  lblRepairStatus->SetCaption(Msg("M_Repairing"));
  PB->SetPosition(kBarMax * 5 / 100);
  if (FormTovalinMain) FormTovalinMain->SetTaskbarProgress(5);
  repair_thread_ = std::thread([this] { RepairThread(); });
  PageNote->SetActivePage(ptRepair);
  CountUsage(608);
  CountUsageEx(609);
}

// Runs on the worker thread and leaves the controls alone. An exception from WorkFolder is caught,
// since one leaving a thread function would end the program; the folder name is then empty, the
// tool is not run, and the closing steps still happen.
void TFrameFixOS::RepairThread() {
  std::string work_folder;
  try {
    work_folder = WorkFolder();
  } catch (...) {
    WriteLog("FixOS: no work folder: " + CurrentExceptionMessage());
  }
  EndRunningTools();
  WriteLog("idevicerestore start " + FProductType + " by " + ExtractFileName(FFirmware) + " ...");
  if (!work_folder.empty()) RunRestoreTool(work_folder);
  WriteLog("idevicerestore end.");
  // The main window is the main thread's.
  QueueOnMainThread([] {
    // Captures nothing from the page, so it can run after the page is gone.
    if (FormTovalinMain) FormTovalinMain->EnableTitleButtons(true);
  });
  FToolEnded = true;
  if (!work_folder.empty()) {
    // The work folder was made for this repair, and goes with it.
    DeleteFolder(work_folder);
    RemoveEmptyWorkFolders(work_folder);
  }
  StopMonitor();
  // Cleared last, after the work folder and the monitor have been dealt with.
  Repairing = false;
}

bool TFrameFixOS::RunRestoreTool(const std::string& work_folder) {
  // The wrapper waits for the end of its standard input before it reports: by then the pipe
  // accepts it, and nobody else.
  int go[2];
  // O_CLOEXEC keeps the write end from being inherited by the wrapper. If the wrapper held it, its
  // own input would never end.
  if (pipe2(go, O_CLOEXEC) != 0) return false;
  TChildHandles handles;
  handles.input = go[0];
  TChildProcess* child = nullptr;
  {
    std::lock_guard guard(child_lock_);
    if (!closing_) {
      child_ = TChildProcess::Start({RestoreToolPath, "-i", FEcid, "-C", work_folder, FFirmware}, GetExecutableDir(),
                                    handles);
      child = child_.get();
    }
  }
  close(go[0]);
  if (child == nullptr) {
    close(go[1]);
    WriteLog("FixOS: cannot start " + RestoreToolPath);
    return false;
  }
  SetPipeServerPeer(kRepairPipeName, TPeerRule{getuid(), child->Pid()});
  close(go[1]);
  // Waits without child_lock_, so that the destructor or the stop button can take it and kill the
  // wrapper. The plain pointer stays valid because child_ is reset below, by this same thread.
  const std::optional<int> status = child->Wait(-1);
  SetPipeServerPeer(kRepairPipeName, NoClient());
  WriteLog("FixOS: the restore wrapper ended with " + std::to_string(status.value_or(-1)));
  std::lock_guard guard(child_lock_);
  child_.reset();
  return true;
}

void TFrameFixOS::EndRunningTools() { EndProcessesByPath(RestoreToolPath); }

void TFrameFixOS::StartMonitor() {
  std::string itunes;
  GetiTunesDir(itunes);
  // The monitor keeps a reference to Repairing, so it must not outlive the page; the destructor
  // stops it.
  auto monitor = std::make_unique<TMonitorThread>(itunes.empty() ? std::string() : itunes + kITunesProgram, Repairing,
                                                  kMonitorPeriodMs);
  std::lock_guard guard(monitor_lock_);
  monitor_ = std::move(monitor);
}

void TFrameFixOS::StopMonitor() {
  // Taken out under the lock but destroyed after it is released, because the monitor's destructor
  // waits for its thread. A second call finds nothing and returns, so the worker and the
  // destructor can both call this.
  std::unique_ptr<TMonitorThread> monitor;
  {
    std::lock_guard guard(monitor_lock_);
    monitor = std::move(monitor_);
  }
}

// Just parses and queues; the controls are left to the timer. A record that does not parse is
// logged by size and dropped.
void TFrameFixOS::RepairPipeHandler(std::span<const std::uint8_t> request) {
  const std::optional<TMsgRecord> message = ParseRepairMessage(request);
  if (!message) {
    WriteLog("FixOS: refused a repair message of " + std::to_string(request.size()) + " bytes");
    return;
  }
  std::lock_guard guard(FMessagesLock);
  FMessages.push_back(*message);
  WriteLog("Recevice msg Type=" + std::to_string(message->Type) + " Flag=" + std::to_string(message->Flag) +
           " Value=" + std::to_string(message->Value) + " text=" + message->Text);
}

void TFrameFixOS::TimerMsgTimer(TObject*) {
  // Handling a message can pump the message loop or open a message box, so the timer is off
  // meanwhile; otherwise a tick could enter this method a second time.
  TimerMsg->SetEnabled(false);
  for (;;) {
    std::optional<TMsgRecord> message;
    {
      // The lock covers the removal of one message, not its handling, so the pipe handler can go
      // on queueing during an animation.
      std::lock_guard guard(FMessagesLock);
      if (!FMessages.empty()) {
        message = std::move(FMessages.front());
        FMessages.pop_front();
      }
    }
    if (!message) {
      if (FToolEnded) FRepairState = 2;
      break;
    }
    if (FRepairState == 1) continue;
    bool leave = false;
    HandleMessage(*message, leave);
    if (leave) break;
  }
  bool queue_empty = false;
  {
    std::lock_guard guard(FMessagesLock);
    queue_empty = FMessages.empty();
  }
  // A repair the user stopped also ends without a report, and FStopped keeps that from being shown
  // as an unexpected end.
  if (FRepairState == 2 && queue_empty && !FStopped) {
    ShowMessage(Msg("M_ReUnex"), 0, "", "");
    GoHome();
    DeviceBusy = false;
  }
  if (FRepairState == 1 || FRepairState == 2) {
    if (FormTovalinMain) FormTovalinMain->ClearTaskbarProgress();
  } else {
    // Armed again while the state is -1 or 0; after 1 or 2 there is nothing left to wait for.
    TimerMsg->SetEnabled(true);
  }
}

void TFrameFixOS::HandleMessage(const TMsgRecord& message, bool& leave) {
  switch (message.Type) {
    case kRepairStarted:
      FRepairState = 0;
      break;
    case kRepairFinished:
      FRepairState = 1;
      if (message.Flag == 0) {
        AnimateProgress(kBarMax, true);
        ShowMessage(Msg("M_ReSuc"), 0, "", "");
      } else {
        // A failure shows the last remembered status line; without one it shows the general text
        // with the number appended, so Flag 7 puts 7 at its end.
        ShowMessage(!FLastStatus.empty() ? FLastStatus : Msg("M_FixErr") + std::to_string(message.Flag), 0, "", "");
      }
      GoHome();
      DeviceBusy = false;
      leave = true;
      break;
    case kRepairProgress:
      AnimateProgress(RepairProgressTarget(kBarMax, message.Flag, message.Value), false);
      break;
    case kRepairStatus:
      if (message.Text.empty()) break;
      if (message.Flag == 1) {
        lblRepairStatus->SetCaption(message.Text);
        // Flag 1 text is remembered for the failure message; other status text goes through
        // RepairStatusLine and is just shown.
        FLastStatus = lblRepairStatus->Caption();
      } else {
        lblRepairStatus->SetCaption(RepairStatusLine(message.Text));
      }
      Application().ProcessMessages();
      break;
    default:
      break;
  }
}

// Moves one position at a time from the current one, so an end at or below it changes nothing and
// the bar never runs backwards. From 50 to an end of 250 that is 200 steps. The taskbar takes
// whole percent: position 257 gives 100 * 257 / 1000 = 25.
void TFrameFixOS::AnimateProgress(int target, bool full) {
  const int end = RepairAnimationEnd(kBarMax, target, full);
  for (int position = PB->Position() + 1; position <= end; ++position) {
    PB->SetPosition(position);
    if (FormTovalinMain) FormTovalinMain->SetTaskbarProgress(std::min(100, 100 * position / kBarMax));
    // Keeps the window responding, since the animation runs in, and sleeps on, the main thread.
    Application().ProcessMessages();
    if (AnimationStepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AnimationStepMs));
  }
}

void TFrameFixOS::GoHome() {
  if (FormTovalinMain) FormTovalinMain->BackHome();
}

void TFrameFixOS::btnBackHomeClick(TObject*) {
  GoHome();
  DeviceBusy = false;
  CountUsage(602);
  CountUsageEx(603);
}

void TFrameFixOS::btnStopFixClick(TObject* sender) {
  if (FormTovalinMain) FormTovalinMain->EnableTitleButtons(true);
  if (ShowMessage(Msg("M_AreYouSure"), MsgBoxShowCancel, "", "") == mrCancel) return;
  // Set before the kill, so that the timer already knows of the stop when it sees that the tool
  // ended.
  FStopped = true;
  {
    // The worker resets child_ under the same lock, so the wrapper cannot vanish between the test
    // and the kill.
    std::lock_guard guard(child_lock_);
    if (child_) child_->Kill();
  }
  EndRunningTools();
  if (FormTovalinMain) FormTovalinMain->ClearTaskbarProgress();
  btnBackHomeClick(sender);
}

void TFrameFixOS::KeyStops(std::vector<TKeyStop>& stops) {
  AddKeyStops(stops, {lblDownloadURL, edtIPSWFile, btnSelectIPSW, btnFixOSNext, btnBackHome, btnStopFix});
}
