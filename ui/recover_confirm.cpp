/*
 * Asks where recovered records should go and answers through the modal result. The constructor
 * builds the controls in code, then FormCreate fills in the default folder, the device list and
 * the texts. to_computer_ holds the current choice, and UpdateControls derives from it which
 * controls are enabled. udids_ runs parallel to the items of cbxDevice, so both are replaced
 * together in SetDeviceItems. A timer rereads the devices and rebuilds the list when it differs,
 * and btnOKClick turns the choice into a result after checking that the device is still listed.
 */
#include "ui/recover_confirm.h"

#include <algorithm>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "device/device_monitor.h"
#include "device/mobile_device.h"
#include "device/repair_config.h"
#include "foundation/flags.h"
#include "foundation/gui/folder_pickers.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/results_page_parts.h"

namespace {

constexpr char kSkin[] = "FormRecoverConfirm/";
constexpr UINT kLanguageChanged = WM_APP + 0x103;
constexpr WPARAM kDragFromTitle = 0xF011;
constexpr int kDesktopFolder = 7;
constexpr TColor kTextColour = static_cast<TColor>(0xF5F5F5);


void LoadFaces(TSkImageButton& button, const std::string& name) {
  LoadButtonFaces(button, std::string(kSkin) + name);
}

}  // namespace

TFormRecoverConfirm::TFormRecoverConfirm(TComponent* owner, TMobileDevice* devices)
    : TForm(owner), devices_(devices), language_(std::make_unique<TLanguage>("Velmora")) {
  SetName("FormRecoverConfirm");
  Build();
  FormCreate(this);
}

TFormRecoverConfirm::~TFormRecoverConfirm() = default;

void TFormRecoverConfirm::Build() {
  SetBorderStyle(bsNone);
  SetClientWidth(600);
  SetClientHeight(235);
  SetColor(static_cast<TColor>(2696222));
  SetPosition(poMainFormCenter);
  SetDoubleBuffered(true);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-13);
  const auto drag = [this](TObject* s, TMouseButton, TShiftState, int, int) { Image1MouseDown(s); };
  TFormBuilder b(this);
  Image1 = b.Add<TImage>("Image1", this, [&](TImage& i) {
    i.SetBounds(2, 2, 596, 231);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "Image1");
    i.OnMouseDown = drag;
  });
  SkLabel1 = b.Add<TSkLabel>("SkLabel1", this, [&](TSkLabel& l) {
    l.SetBounds(42, 30, 400, 20);
    l.SetCaption("Please select the recovery destination: ");
    SetTextFont(l, 15, kTextColour);
    l.OnClick = [this](TObject* s) { chkToLocalClick(s); };
    l.OnMouseDown = drag;
  });
  const auto radio = [&](TImageNote& n, int top, int index) {
    n.SetBounds(42, top, 16, 16);
    // The order of the names fixes the image indexes used by the click handlers: 0 is unchecked
    // and 1 is checked. Both radios load the chkToLocal pictures.
    for (const char* state : {"unchecked", "checked"}) {
      TPictureItem* item = n.Items()->Add();
      item->SetName(state);
      LoadSkinPicture(*item->Picture(), std::string(kSkin) + "chkToLocal." + state);
    }
    n.SetImageIndex(index);
  };
  chkToLocal = b.Add<TImageNote>("chkToLocal", this, [&](TImageNote& n) {
    radio(n, 73, 1);
    n.OnClick = [this](TObject* s) { chkToLocalClick(s); };
  });
  lblToLocal = b.Add<TSkLabel>("lblToLocal", this, [&](TSkLabel& l) {
    l.SetBounds(64, 73, 100, 18);
    l.SetCaption("Recover to PC");
    l.SetAutoSize(true);
    SetTextFont(l, 13, kTextColour);
    l.OnClick = [this](TObject* s) { chkToLocalClick(s); };
  });
  SkImageButton1 = b.Add<TSkImageButton>("SkImageButton1", this, [&](TSkImageButton& c) {
    c.SetBounds(213, 68, 275, 24);
    LoadSkinPicture(*c.ImageNormal(), std::string(kSkin) + "SkImageButton1.ImageNormal");
    LoadSkinPicture(*c.ImageOver(), std::string(kSkin) + "SkImageButton1.ImageOver");
    c.ImageOption()->SetMargins(5, 5, -1000, -1000);
  });
  edtPath = b.Add<TEdit>("edtPath", this, [&](TEdit& e) {
    e.SetBounds(228, 71, 270, 20);
    e.SetBorderStyle(bsNone);
    e.SetColor(static_cast<TColor>(2170136));
    SetTextFont(e, 13, static_cast<TColor>(16119285));
    e.OnChange = [this](TObject* s) { edtPathChange(s); };
    e.OnMouseEnter = [this](TObject* s) { edtPathMouseEnter(s); };
  });
  btnSelect = b.Add<TSkImageButton>("btnSelect", this, [&](TSkImageButton& c) {
    c.SetBounds(490, 67, 73, 24);
    LoadFaces(c, "btnSelect");
    c.ImageOption()->SetMargins(6, 6, -1000, -1000);
    c.SetCaption("Edit ...");
    SetTextFont(c, 12, kTextColour);
    c.OnClick = [this](TObject* s) { btnSelectClick(s); };
  });
  chkToDevice = b.Add<TImageNote>("chkToDevice", this, [&](TImageNote& n) {
    radio(n, 119, 0);
    n.OnClick = [this](TObject* s) { chkToDeviceClick(s); };
  });
  lblToDevice = b.Add<TSkLabel>("lblToDevice", this, [&](TSkLabel& l) {
    l.SetBounds(64, 119, 130, 18);
    l.SetCaption("Recover to iOS device");
    l.SetAutoSize(true);
    SetTextFont(l, 13, kTextColour);
    l.OnClick = [this](TObject* s) { chkToDeviceClick(s); };
  });
  cbxDevice = b.Add<TSkComboBox>("cbxDevice", this, [&](TSkComboBox& c) {
    const std::string base = std::string(kSkin) + "cbxDevice.";
    LoadSkinPicture(*c.Background(), base + "Background");
    LoadSkinPicture(*c.BackgroundHot(), base + "BackgroundHot");
    LoadSkinPicture(*c.BackgroundClick(), base + "BackgroundClick");
    LoadSkinPicture(*c.BackgroundDisable(), base + "BackgroundDisable");
    c.BackgroundOption()->SetMargins(6, 0, 30, 0);
    SetTextFont(c, 13, kTextColour);
    UseSkinListLook(c);
    c.SetItemHeight(28);
    c.SetComboboxHeight(34);
    c.SetBounds(199, 106, 188, 34);
    // The list shares the handler of the path edit, which works out the OK button for either
    // destination.
    c.OnChange = [this](TObject* s) { edtPathChange(s); };
  });
  lblToDevDesc = b.Add<TSkLabel>("lblToDevDesc", this, [&](TSkLabel& l) {
    l.SetAutoSize(false);
    l.SetBounds(42, 154, 392, 45);
    l.SetWordWrap(true);
    SetTextFont(l, 12, static_cast<TColor>(11711154));
    l.SetVisible(false);
  });
  btnOK = b.Add<TSkImageButton>("btnOK", this, [&](TSkImageButton& c) {
    c.SetBounds(438, 184, 148, 38);
    LoadFaces(c, "btnOK");
    c.ImageOption()->SetMargins(8, 8, -1000, -1000);
    c.SetCaption("OK");
    SetTextFont(c, 17, clWhite);
    c.OnClick = [this](TObject* s) { btnOKClick(s); };
  });
  btnClose = b.Add<TSkImageButton>("btnClose", this, [&](TSkImageButton& c) {
    c.SetBounds(572, 5, 20, 20);
    LoadSkinPicture(*c.ImageNormal(), std::string(kSkin) + "btnClose.ImageNormal");
    LoadSkinPicture(*c.ImageOver(), std::string(kSkin) + "btnClose.ImageOver");
    LoadSkinPicture(*c.ImageDown(), std::string(kSkin) + "btnClose.ImageDown");
    c.SetHint("Close");
    c.SetShowHint(true);
    c.OnClick = [this](TObject* s) { btnCloseClick(s); };
  });
  TimerCheckDev = b.Add<TTimer>("TimerCheckDev", nullptr, [&](TTimer& t) {
    t.SetInterval(1000);
    t.SetOnTimer([this](TObject* s) { TimerCheckDevTimer(s); });
    t.SetEnabled(true);
  });
  const auto line = [&](TImage& i, int left, int top, int width, int height) {
    i.SetBounds(left, top, width, height);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "Image3");
  };
  Image3 = b.Add<TImage>("Image3", this, [&](TImage& i) { line(i, 0, 0, 600, 2); });
  Image4 = b.Add<TImage>("Image4", this, [&](TImage& i) { line(i, 0, 233, 600, 2); });
  Image7 = b.Add<TImage>("Image7", this, [&](TImage& i) { line(i, 0, 0, 2, 235); });
  Image8 = b.Add<TImage>("Image8", this, [&](TImage& i) { line(i, 598, 0, 2, 235); });
  b.Done();
  btnOK->SetDefault(true);
  btnClose->SetCancel(true);
  UseKeyStops(*this, [this](std::vector<TKeyStop>& stops) {
    stops = {CheckKeyStop(*chkToLocal), KeyStop(edtPath), KeyStop(btnSelect), CheckKeyStop(*chkToDevice),
             ComboKeyStop(*cbxDevice), KeyStop(btnOK), KeyStop(btnClose)};
  });
  // A radio's mark holds its circle and its caption.
  chkToLocal->SetFocusCaption(lblToLocal);
  chkToDevice->SetFocusCaption(lblToDevice);
  // Notes built with the form keep only their index until it is set again.
  chkToLocal->SetImageIndex(chkToLocal->ImageIndex());
  chkToDevice->SetImageIndex(chkToDevice->ImageIndex());
}

void TFormRecoverConfirm::FormCreate(TObject*) {
  std::string desktop;
  GetSpecialFolderPath(kDesktopFolder, desktop);
  edtPath->SetText(IncludeTrailingPathDelimiter(desktop) + "Tovalin");
  btnRefreshDevListClick(this);
  UpdateControls();
  ApplyTexts("");
}

// An empty name stands for the current interface language. The steps depend on their order: the
// texts are loaded, the controls translated, and then the row positions are computed, because the
// labels size themselves to their translated captions.
void TFormRecoverConfirm::ApplyTexts(const std::string& language_name) {
  language_->LoadLanguage(language_name.empty() ? GetUILanguage() : language_name);
  TranslateSkinnedForm(*language_, this);
  const auto text = [&](const char* section, const char* key) {
    return language_->ReadString(section, key, MessageDefault(section, key));
  };
  DisconnectText = text("Velmora_FormRecoverConfirm_M", "M_Discon");
  DeviceHintText = text("Velmora_FormRecoverConfirm", "lblToDevDesc.Caption");
  NoDeviceText = text("Velmora_FormRecoverConfirm_M", "M_NoDes");
  cbxDevice->SetLeft(lblToDevice->Left() + lblToDevice->Width() + 10);
  // The device list reaches as far right as the Edit button, so that a device's name and model
  // show whole.
  cbxDevice->SetWidth(std::max(188, btnSelect->Left() + btnSelect->Width() - cbxDevice->Left()));
  // The frame picture takes the edit's place; the edit sits inside it, clear of its border.
  const int frame_left = lblToLocal->Left() + lblToLocal->Width() + 10;
  SkImageButton1->SetBounds(frame_left, SkImageButton1->Top(), btnSelect->Left() - 10 - frame_left,
                            SkImageButton1->Height());
  edtPath->SetLeft(frame_left + 8);
  edtPath->SetWidth(SkImageButton1->Width() - 16);
  UpdateControls();
}

// Derives the state of the controls from to_computer_ and the current contents, so it has to run
// after either changes. OK needs a non-empty path for the computer or a non-empty list text for a
// device.
void TFormRecoverConfirm::UpdateControls() {
  edtPath->SetEnabled(to_computer_);
  btnSelect->SetEnabled(to_computer_);
  cbxDevice->SetEnabled(!to_computer_);
  btnOK->SetEnabled(to_computer_ ? !edtPath->Text().empty() : !cbxDevice->Text().empty());
  lblToDevDesc->SetCaption(cbxDevice->Items()->Count() == 0 ? NoDeviceText : DeviceHintText);
  lblToDevDesc->SetVisible(!to_computer_);
}

// Takes one copy of the details so that the name and the model come from the same reading. The
// device must not be null; ReadDevices skips null ones before calling.
std::string TFormRecoverConfirm::DeviceEntryText(TAMoblieDevice* device) {
  const TDeviceDetailInfo info = device->DetailInfo();
  // The device is named as the start page names it: its name and its model.
  return info.DeviceName + " (" + DeviceModelName(info.ProductType, info.DeviceClass) + ")";
}

// Appends to both vectors in step, so entry i and UDID i describe the same device; the callers
// pass empty vectors. Null devices are skipped, so these positions can differ from the monitor's:
// with a null at 1, the device at 2 becomes entry 1.
void TFormRecoverConfirm::ReadDevices(std::vector<std::string>& entries, std::vector<std::string>& udids) const {
  if (devices_ == nullptr) return;
  for (int i = 0; i < devices_->GetCount(); ++i) {
    TAMoblieDevice* device = devices_->GetDevice(i);
    if (device == nullptr) continue;
    entries.push_back(DeviceEntryText(device));
    udids.push_back(device->DetailInfo().UniqueDeviceID);
  }
}

void TFormRecoverConfirm::SetDeviceItems(const std::vector<std::string>& entries, std::vector<std::string> udids) {
  cbxDevice->Items()->Clear();
  for (const std::string& entry : entries) cbxDevice->Items()->Add(entry);
  udids_ = std::move(udids);
}

// Goes through the UDID rather than passing the index to the monitor, whose positions may have
// moved since the list was filled. An index of -1, meaning no selection, does nothing.
void TFormRecoverConfirm::SetFlagFromEntry(int index) {
  if (devices_ == nullptr || index < 0 || index >= static_cast<int>(udids_.size())) return;
  const int at = devices_->IndexOfUDID(udids_[index]);
  if (TAMoblieDevice* device = devices_->GetDevice(at)) SetIOSVersionFlag(device->DetailInfo().ProductVersion);
}

// The two notes are separate controls, so the other one has to be unchecked by hand. to_computer_
// changes first because UpdateControls reads it.
void TFormRecoverConfirm::chkToLocalClick(TObject*) {
  to_computer_ = true;
  chkToLocal->SetImageIndex(1);
  chkToDevice->SetImageIndex(0);
  UpdateControls();
}

void TFormRecoverConfirm::chkToDeviceClick(TObject*) {
  to_computer_ = false;
  chkToLocal->SetImageIndex(0);
  chkToDevice->SetImageIndex(1);
  UpdateControls();
  if (!udids_.empty()) SetFlagFromEntry(0);
}

void TFormRecoverConfirm::edtPathChange(TObject*) {
  btnOK->SetEnabled(to_computer_ ? !edtPath->Text().empty() : !cbxDevice->Text().empty());
  SetFlagFromEntry(cbxDevice->ItemIndex());
}

void TFormRecoverConfirm::edtPathMouseEnter(TObject*) { edtPath->SetHint(edtPath->Text()); }

void TFormRecoverConfirm::Image1MouseDown(TObject*) {
  // The press has given the mouse capture to this window; it is released so that the system's move
  // loop can take over the mouse.
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragFromTitle, 0);
}

// Compares texts as well as UDIDs, so a renamed device also rebuilds the list. When nothing
// changed it returns early, which leaves the list and its selection alone.
void TFormRecoverConfirm::TimerCheckDevTimer(TObject*) {
  std::vector<std::string> entries, udids;
  ReadDevices(entries, udids);
  std::vector<std::string> shown;
  for (int i = 0; i < cbxDevice->Items()->Count(); ++i) shown.push_back(cbxDevice->Items()->Strings(i));
  if (shown == entries && udids == udids_) return;
  // The same device stays chosen: it is found again by its UDID.
  const int index = cbxDevice->ItemIndex();
  // The old UDID and the old text are read before SetDeviceItems, which overwrites udids_ and
  // clears the list.
  const std::string udid = index >= 0 && index < static_cast<int>(udids_.size()) ? udids_[index] : "";
  const bool was_empty = cbxDevice->Text().empty();
  SetDeviceItems(entries, udids);
  int select = -1;
  for (int i = 0; i < static_cast<int>(udids_.size()); ++i) {
    if (!udid.empty() && udids_[i] == udid) select = i;
  }
  // If B is chosen in A, B and A leaves, B is found at 0 and stays chosen. If B leaves, select
  // stays -1, so the dialog does not switch to another device unasked. The first device is taken
  // just when nothing was chosen before, as when the first one is plugged in.
  if (select < 0 && was_empty && !entries.empty()) select = 0;
  cbxDevice->SetItemIndex(select);
  UpdateControls();
}

// Fills the list for FormCreate and chooses its first device, or none when there are none. It does
// not update the other controls, so UpdateControls has to follow.
void TFormRecoverConfirm::btnRefreshDevListClick(TObject*) {
  std::vector<std::string> entries, udids;
  ReadDevices(entries, udids);
  SetDeviceItems(entries, udids);
  cbxDevice->SetItemIndex(entries.empty() ? -1 : 0);
}

void TFormRecoverConfirm::btnOKClick(TObject*) {
  // The list can lag behind the devices between timer ticks, so the UDID is looked up again at the
  // moment of the press. If it is gone, the message names the device and the dialog stays open,
  // since no modal result is set.
  if (!to_computer_) {
    const int index = cbxDevice->ItemIndex();
    const bool known = index >= 0 && index < static_cast<int>(udids_.size());
    // The device is the one with the entry's UDID, wherever the monitor lists it now.
    if (known && devices_ != nullptr && devices_->IndexOfUDID(udids_[index]) >= 0) {
      chosen_udid_ = udids_[index];
      SetModalResult(kRecoverToDevice);
      return;
    }
    ShowMsgBox(ReplaceFirst(DisconnectText, "%s", cbxDevice->Text()), "", 0, "", "", true);
    return;
  }
  const std::string folder = IncludeTrailingPathDelimiter(edtPath->Text());
  // Stops as soon as the folder exists, so a folder that is already there is left as it is and at
  // most six attempts are made.
  for (int attempt = 0; attempt < 6 && !DirectoryExists(folder); ++attempt) ForceDirectories(folder);
  SetModalResult(kRecoverToComputer);
}

void TFormRecoverConfirm::btnCloseClick(TObject*) { SetModalResult(kRecoverClosed); }

void TFormRecoverConfirm::btnSelectClick(TObject*) {
  std::string chosen;
  ChooseFolder("", this, edtPath->Text(), chosen);
  // An empty result, as when no folder was chosen, keeps the path already in the edit.
  if (!chosen.empty()) edtPath->SetText(chosen);
}

void TFormRecoverConfirm::Dispatch(TMessage& message) {
  // The language message is answered here and not passed on; ApplyTexts then asks for the
  // interface language afresh.
  if (message.Msg == kLanguageChanged) {
    ApplyTexts("");
    return;
  }
  TForm::Dispatch(message);
}
