#include "ui/main_form.h"

#include <unistd.h>

#include <chrono>

#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_mask_layer.h"
#include "controls/sk_skin_hint.h"
#include "controls/sk_skin_menu.h"
#include "controls/skin_pictures.h"
#include "controls/use_skin_hint.h"
#include "controls/form_translators.h"
#include "device/device_monitor.h"
#include "foundation/thread_pool.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/gui/single_instance.h"
#include "platform/base/command_line.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/start_page.h"
#include "ui/work_data.h"

std::atomic<bool> Repairing{false};
TDeviceBusyFlag DeviceBusy;
TFormTovalinMain* FormTovalinMain = nullptr;

namespace {

constexpr char kSkin[] = "FormTovalinMain/";
// How long quitting waits for running work to stop.
constexpr std::chrono::seconds kQuitStopLimit{60};
// Dragging a borderless window by its client area.
constexpr WPARAM kDragMove = 0xF012;

void LoadFaces(TSkImageButton& button, const std::string& name, bool disabled = false) {
  LoadButtonFaces(button, std::string(kSkin) + name, disabled);
}

}  // namespace

TFormTovalinMain::TFormTovalinMain(TComponent* owner) : TFormTovalinMain(owner, TMainFormStart::FormOnly) {}

TFormTovalinMain::TFormTovalinMain(TComponent* owner, TMainFormStart start)
    : TForm(owner), start_(start), language_(std::make_unique<TLanguage>("Velmora")) {
  SetName("FormTovalinMain");
  ProgramFolder = GetExecutableDir();
  SetBorderStyle(bsNone);
  SetClientWidth(900);
  SetClientHeight(615);
  Constraints()->SetMinWidth(900);
  Constraints()->SetMinHeight(600);
  SetColor(clBlack);
  SetPosition(poScreenCenter);
  SetScaled(false);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  SetDoubleBuffered(true);
  Build();
  FormTovalinMain = this;
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
}

TFormTovalinMain::~TFormTovalinMain() {
  if (FormTovalinMain == this) FormTovalinMain = nullptr;
  StopDevicesAndPools();
  ReleaseSingleInstance();
}

void TFormTovalinMain::Build() {
  TFormBuilder b(this);
  Image1 = b.Add<TImage>("Image1", this, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "Image1");
  });
  ImgBGTop = b.Add<TImageNote>("ImgBGTop", this, [&](TImageNote& n) {
    n.SetBounds(1, 1, 898, 89);
    n.SetAnchors({akLeft, akTop, akRight});
    n.SetStretch(true);
    for (const char* state : {"main", "repair", "detail"}) {
      TPictureItem* item = n.Items()->Add();
      item->SetName(state);
      LoadSkinPicture(*item->Picture(), std::string(kSkin) + "ImgBGTop." + state);
    }
    n.SetImageIndex(0);
    n.OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { ImgBGTopMouseDown(s); };
    n.OnDblClick = [this](TObject* s) { ImgBGTopDblClick(s); };
  });
  Image2 = b.Add<TImage>("Image2", this, [&](TImage& i) {
    i.SetBounds(2, 2, 108, 26);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "Image2");
    i.OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { ImgBGTopMouseDown(s); };
  });
  const auto title_button = [&](TSkImageButton& c, const char* name, int left, const char* hint) {
    c.SetBounds(left, 8, 20, 20);
    c.SetAnchors({akTop, akRight});
    LoadFaces(c, name, std::string(name) == "btnSetting");
    c.SetHint(hint);
    c.SetShowHint(true);
  };
  btnClose = b.Add<TSkImageButton>("btnClose", this, [&](TSkImageButton& c) {
    title_button(c, "btnClose", 872, "Close");
    c.OnClick = [this](TObject* s) { btnCloseClick(s); };
  });
  btnMin = b.Add<TSkImageButton>("btnMin", this, [&](TSkImageButton& c) {
    title_button(c, "btnMin", 829, "Minimize");
    c.OnClick = [this](TObject* s) { btnMinClick(s); };
  });
  btnMax = b.Add<TSkImageButton>("btnMax", this, [&](TSkImageButton& c) {
    title_button(c, "btnMax", 851, "Maximize");
    c.OnClick = [this](TObject* s) { btnMaxClick(s); };
  });
  btnRestore = b.Add<TSkImageButton>("btnRestore", this, [&](TSkImageButton& c) {
    title_button(c, "btnRestore", 851, "Restore");
    c.SetVisible(false);
    c.OnClick = [this](TObject* s) { btnRestoreClick(s); };
  });
  btnSetting = b.Add<TSkImageButton>("btnSetting", this, [&](TSkImageButton& c) {
    title_button(c, "btnSetting", 803, "Options");
  });
  const auto text_button = [&](TSkImageButton& c, const char* name, const char* caption,
                               std::initializer_list<const char*> icons) {
    c.SetBounds(740, 8, 57, 20);
    c.SetAnchors({akTop, akRight});
    LoadFaces(c, name, true);
    const std::string base = std::string(kSkin) + name + ".";
    for (const char* icon : icons) {
      TPicture* picture = std::string(icon) == "DnNormalIcon"  ? c.DnNormalIcon()
                          : std::string(icon) == "DnHoverIcon" ? c.DnHoverIcon()
                          : std::string(icon) == "DnDownIcon"  ? c.DnDownIcon()
                                                               : c.DnDisableIcon();
      LoadSkinPicture(*picture, base + icon);
    }
    c.SetIconVisible(true);
    c.SetIconAlign(taLeftJustify);
    c.SetIconOffset(4);
    c.SetTextLeftMargin(22);
    c.SetTextRightMargin(6);
    c.Font()->SetColor(clWhite);
    c.SetCaption(caption);
    // As high as the window's buttons beside it, whatever its text measures: its icon and text
    // stand on their middle line.
    c.Constraints()->SetMinHeight(20);
    c.Constraints()->SetMaxHeight(20);
    c.SetAutoSizeByText(true);
  };
  btnLike = b.Add<TSkImageButton>("btnLike", this, [&](TSkImageButton& c) {
    text_button(c, "btnLike", "Like", {"DnNormalIcon", "DnHoverIcon", "DnDisableIcon"});
  });
  btnSendFeedback = b.Add<TSkImageButton>("btnSendFeedback", this, [&](TSkImageButton& c) {
    text_button(c, "btnSendFeedback", "Feedback", {"DnNormalIcon", "DnDownIcon", "DnHoverIcon"});
    c.SetVisible(false);
  });
  pmMain = b.Add<TSkSkinMenu>("pmMain", this, [](TSkSkinMenu&) {});
  // The look of every hint without one of its own (the title bar's, the pages' and the dialogs'
  // controls): the skinned hint with room for one short line.
  CommonHint = b.Add<TSkSkinHint>("CommonHint", nullptr, [](TSkSkinHint& h) {
    h.SetMaxWidth(400);
    h.SetTextX(10);
    h.SetTextY(7);
    UseSkinHintLook(h);
    // The corners are rounded by 8 pixels.
    TBackgroundOption* borders = h.BackgroundOption();
    borders->SetBorderWidthTop(9);
    borders->SetBorderWidthBottom(9);
    borders->SetBorderWidthLeft(9);
    borders->SetBorderWidthRight(9);
  });
  SetCommonSkinHint(CommonHint);
  MaskLayer = b.Add<TSkMaskLayer>("MaskLayer", this, [&](TSkMaskLayer& m) {
    LoadSkinPicture(*m.Image(), std::string(kSkin) + "MaskLayer");
  });
  CheckiTunes = b.Add<TTimer>("CheckiTunes", this, [&](TTimer& t) {
    t.SetEnabled(false);
    t.SetInterval(1000);
    t.SetOnTimer([this](TObject* sender) { CheckiTunesTimer(sender); });
  });
  PageNoteFrame = b.Add<TPageNote>("PageNoteFrame", this, [&](TPageNote& p) {
    p.SetBounds(1, 29, 898, 589);
    p.SetAnchors({akLeft, akTop, akRight, akBottom});
  });
  const auto page = [&](TPageTab& t) {
    t.SetColor(clBlack);
    t.SetAlign(alClient);
    PageNoteFrame->AddPage(&t);
  };
  ptHomePage = b.Add<TPageTab>("ptHomePage", PageNoteFrame, page);
  ptHoardexShow = b.Add<TPageTab>("ptHoardexShow", PageNoteFrame, page);
  ptFixOS = b.Add<TPageTab>("ptFixOS", PageNoteFrame, page);
  b.Done();
  // A note read with its form only stores its index; the form stores the picture with it.
  ImgBGTop->Picture()->Assign(ImgBGTop->Items()->Items(0)->Picture());
  PageNoteFrame->SetActivePage(ptHomePage);
  BuildMainMenu();
  // The shown page first (the hidden ones give no usable stops), then the title bar's buttons as
  // they stand from left to right ("Like" left of the options button, as its caption's width puts
  // it).
  UseKeyStops(*this, [this](std::vector<TKeyStop>& stops) {
    if (FHomePage != nullptr) FHomePage->KeyStops(stops);
    if (FShowPage != nullptr) FShowPage->KeyStops(stops);
    if (FFixOSPage != nullptr) FFixOSPage->KeyStops(stops);
    const std::size_t title_bar = stops.size();
    TKeyStop menu = KeyStop(btnSetting);
    menu.press = [this] {
      const TPoint below = btnSetting->ClientToScreen({0, btnSetting->Height()});
      pmMain->Popup(below.X, below.Y);
    };
    stops.push_back(menu);
    AddKeyStops(stops, {btnLike, btnSendFeedback});
    // A click on the window's own buttons leaves the keyboard where it was.
    for (TControl* button : std::initializer_list<TControl*>{btnMin, btnMax, btnRestore, btnClose}) {
      TKeyStop stop = KeyStop(button);
      stop.keys_only = true;
      stops.push_back(stop);
    }
    SortKeyStopsByPlace(stops, title_bar);
  });
}

void TFormTovalinMain::btnMinClick(TObject*) { SetWindowState(wsMinimized); }

// The window is never put into the maximised state: it takes the work area of its monitor and
// keeps its place to come back to.
void TFormTovalinMain::btnMaxClick(TObject*) {
  FSavedLeft = Left();
  FSavedTop = Top();
  const TRect area = Screen().MonitorFromWindow(Handle()).WorkareaRect();
  SetBounds(area.Left, area.Top, area.Width(), area.Height());
  btnMax->SetVisible(false);
  btnRestore->SetVisible(true);
}

void TFormTovalinMain::btnRestoreClick(TObject*) {
  SetBounds(FSavedLeft, FSavedTop, 900, 615);
  btnMax->SetVisible(true);
  btnRestore->SetVisible(false);
}

void TFormTovalinMain::ImgBGTopMouseDown(TObject*) {
  if (btnRestore->Visible()) return;
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragMove, 0);
}

void TFormTovalinMain::ImgBGTopDblClick(TObject* sender) {
  if (!btnRestore->Visible()) {
    if (btnMax->Enabled()) btnMaxClick(sender);
  } else if (btnRestore->Enabled()) {
    btnRestoreClick(sender);
  }
}

void TFormTovalinMain::ToggleMaximize() { ImgBGTopDblClick(ImgBGTop); }

void TFormTovalinMain::EnableTitleButtons(bool enabled) {
  btnLike->SetEnabled(enabled);
  btnSetting->SetEnabled(enabled);
}

void TFormTovalinMain::MakeDraggable(TComponent* frame) {
  if (frame == nullptr) return;
  for (int i = 0; i < frame->ComponentCount(); ++i) {
    auto* control = dynamic_cast<TControl*>(frame->Components(i));
    if (control == nullptr) continue;
    const bool passive = control->ClassName() == "TSkLabel" || dynamic_cast<TImage*>(control) != nullptr;
    if (!passive || control->OnMouseDown || control->OnClick) continue;
    control->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) { ImgBGTopMouseDown(s); };
  }
}

std::string TFormTovalinMain::GetAppTitle() { return "Tovalin"; }

void TFormTovalinMain::FormDestroy(TObject*) { ReleaseSingleInstance(); }

void TFormTovalinMain::SetLanguage(const std::string& name) {
  language_->LoadLanguage(name.empty() ? GetUILanguage() : name);
  TranslateSkinnedForm(*language_, this);
  const std::string section = "Velmora_Main_M";
  const auto text = [&](const char* key) {
    return language_->ReadString(section, key, MessageDefault(section, key));
  };
  quit_ask_ = text("M_AryYouSure");
  quit_ok_ = text("M_Quit");
  quit_cancel_ = text("M_Cancel");
  quit_refused_ = text("M_Notquit");
  // The translated caption changes the button's width.
  btnLike->SetLeft(btnSetting->Left() - btnLike->Width() - 6);
}

std::string TFormTovalinMain::MainMessage(const std::string& key) const {
  const std::string section = "Velmora_Main_M";
  return language_->ReadString(section, key, MessageDefault(section, key));
}

bool TFormTovalinMain::AsksBeforeQuit() const {
  const TPageTab* page = PageNoteFrame->ActivePage();
  if (page == ptHoardexShow) return true;
  if (page == ptHomePage) return FHomePage != nullptr && FHomePage->ShowsProgress();
  if (page == ptFixOS) return FFixOSPage != nullptr && FFixOSPage->ShowsProgress();
  return false;
}

void TFormTovalinMain::btnCloseClick(TObject*) {
  if (Repairing) {
    ShowMsgBox(quit_refused_, "", 0, "", "", true);
    return;
  }
  if (AsksBeforeQuit() && ShowMsgBox(quit_ask_, "", MsgBoxShowCancel, quit_ok_, quit_cancel_, true) == mrCancel) return;
  // What ended while the question was open (a recovery's result) is not shown any more: the
  // program ends.
  DropWaitingNotices();
  StopWorkForQuit();
  if (OnQuit) {
    OnQuit();
    return;
  }
  ReleaseSingleInstance();
  Hide();
  if (start_ == TMainFormStart::Program) {
    // The clean-up runs here and now; with a backup still running it leaves the backups alone.
    TWorkData cleanup;
    cleanup.Job = 6;
    JobWorker(nullptr, &cleanup, nullptr);
    // The process ends here, as the window's close has always ended it: the work is stopped,
    // the earlier backup is back and nothing is left to save. Tearing down every page, pool and
    // list would only keep the user waiting (seconds on a busy machine). The private temporary
    // folder goes first: it holds copies of personal data.
    WriteLog("Quitting.");
    RemovePrivateTempDirInSignal();
    _exit(0);
  }
  Application().Terminate();
}

void TFormTovalinMain::StopWorkForQuit() {
  // A backup of the start page ends its tool and puts the older backup back before it returns.
  if (FHomePage != nullptr) FHomePage->CancelBackupForClose();
  // A scan or a recovery of the results page stops at its next record and asks nothing more.
  if (FShowPage != nullptr) FShowPage->PrepareQuit();
  if (!DeviceBusy) return;
  // A backup (or a recovery to the device) still runs: stop it and let it finish its own way,
  // so the backup tool ends and the older backup gets its folder back before the program goes.
  WriteLog("Stopping the running work before quitting.");
  if (ScanAbortFlag == 0) ScanAbortFlag = 1;
  const auto deadline = std::chrono::steady_clock::now() + kQuitStopLimit;
  // The wait handles the window's messages: the work has its progress shown and its lists
  // counted on the window's thread and waits for that, so it could not get to its end otherwise.
  while (DeviceBusy && std::chrono::steady_clock::now() < deadline) {
    Application().ProcessMessages();
    DeviceBusy.WaitClearFor(std::chrono::milliseconds(20));
  }
  if (DeviceBusy) WriteLog("The running work did not stop in time.");
}

void TFormTovalinMain::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_BRING_TO_FRONT:
      ForceForeground(Handle());
      return;
    case WM_CLOSE:
      btnCloseClick(this);
      return;
    case WM_DEVICE_CHANGE:
      WMDeviceChange(message);
      return;
    case WM_LANGUAGE_CHANGED:
      WMLanguageChanged(message);
      return;
    default:
      TForm::Dispatch(message);
  }
}
