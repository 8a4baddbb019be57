/*
 * Runs the start page: three mode tabs over a set of pages, where the page shown depends on
 * ITunesReady, on a pending trust request and on whether a device is there. Tab clicks and device
 * events pick the page, and several handlers read the selected tab back from button state 3.
 * Device events also record the identifiers that the repair button later hands to the main form.
 * The backup list loads only once the frame has a parent. A language change or a resize runs the
 * tab and title layout again.
 */
#include "ui/start_page.h"

#include <cmath>

#include "controls/form_translators.h"
#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_skin_hint.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "controls/skin_pictures.h"
#include "device/device_monitor.h"
#include "device/mobile_device.h"
#include "device/repair_config.h"
#include "foundation/file_helpers.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "foundation/usage_statistics.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "ui/key_stops.h"
#include "ui/main_form.h"
#include "ui/message_texts.h"
#include "ui/msg_box.h"
#include "ui/open_link.h"
#include "ui/start_page_layout.h"

namespace {

constexpr char kMessages[] = "Velmora_FrameHalfPageForm_M";

// Tab font colours.
constexpr TColor kTabNormal = static_cast<TColor>(12631999);
constexpr TColor kTabSelected = static_cast<TColor>(16756788);
constexpr TColor kTabDisabledNormal = static_cast<TColor>(6052441);
constexpr TColor kTabDisabledSelected = static_cast<TColor>(10711593);
}  // namespace

TFrameHalfPageForm::TFrameHalfPageForm(TComponent* owner)
    : TFrame(owner), FLanguage(std::make_unique<TLanguage>("Velmora")) {
  SetName("FrameHalfPageForm");
  Build();
  // Construction: the design size and tops, the backup list, the texts, the first page.
  FNeedTrust = false;
  // Size, tops and texts are recorded before the first layout and translation change them, because
  // FrameResize passes these design values on to ApplyResizeLayout.
  FDesignWidth = Width();
  FDesignHeight = Height();
  // The design top is kept in the control's Tag, so nothing else may store a value in the Tag of
  // these controls.
  for (TControl* c : DesignTopControls(*this)) c->SetTag(c->Top());
  FDesignTexts = DesignTexts(*this);
  LayoutTabs(*this);
  // Passive labels and pictures drag the borderless window.
  if (FormTovalinMain != nullptr) FormTovalinMain->MakeDraggable(this);
  LayoutBackupList(*this);
  // The list view needs a window for its rows: the list is loaded once the frame has a
  // parent (EnsureBackupList).
  SetLanguage("");
  FShownOnce = false;
  ShowPage(ptNoDev);
  // Attached last, so a resize during construction cannot start the layout before the design
  // values are there.
  OnResize = [this](TObject* s) { FrameResize(s); };
}

TFrameHalfPageForm::~TFrameHalfPageForm() {
  // Set before the cancel, so code that runs because of it already finds the frame closing.
  FClosing = true;
  CancelBackupForClose();
}

void TFrameHalfPageForm::Dispatch(TMessage& message) {
  TFrame::Dispatch(message);
  // The first showing picks the tab without changing the page; a later one (back from the
  // results) finds the backups made or copied meanwhile.
  if (message.Msg == CM_SHOWINGCHANGED) EnsureBackupList();
  // This test must stand before the next one, which sets FShownOnce. The other way round, the
  // first showing would also refresh the list it has just loaded.
  if (message.Msg == CM_SHOWINGCHANGED && Showing() && FShownOnce) RefreshBackupList();
  if (message.Msg == CM_SHOWINGCHANGED && Showing() && !FShownOnce) {
    // The backup tab is chosen only when ITunesReady is false and there are backups to show.
    SelectModeButton(ITunesReady || pnlNoBackup->Visible() ? btnFromDevicePage : btnFromBackupPage);
    FShownOnce = true;
  }
}

void TFrameHalfPageForm::EnsureBackupList() {
  if (FBackupListLoaded || Parent() == nullptr) return;
  // Set before the load, so a call that arrives while LoadBackupList is running returns at once.
  // Without a parent the flag stays false and a later call tries again.
  FBackupListLoaded = true;
  LoadBackupList("");
}

TPageTab* TFrameHalfPageForm::ActivePage() const { return PageNote->ActivePage(); }

void TFrameHalfPageForm::ShowPage(TPageTab* page) { PageNote->SetActivePage(page); }

TAMoblieDevice* TFrameHalfPageForm::CurrentDevice() const {
  return FormTovalinMain != nullptr ? FormTovalinMain->FCurDevice : nullptr;
}

TARestoreModeDevice* TFrameHalfPageForm::CurrentRestoreDevice() const {
  return FormTovalinMain != nullptr ? FormTovalinMain->FCurRestoreDevice : nullptr;
}

bool TFrameHalfPageForm::HasAnyDevice() const { return CurrentDevice() != nullptr || CurrentRestoreDevice() != nullptr; }

void TFrameHalfPageForm::ShowResultsPage(const std::string& path, bool from_device) {
  // A handler set here replaces the main form's results page; the two are not both called.
  if (OnShowResults) {
    OnShowResults(path, from_device);
  } else if (FormTovalinMain != nullptr) {
    FormTovalinMain->ShowResults(path, from_device);
  }
}

void TFrameHalfPageForm::EnableTitleButtons(bool enabled) {
  if (FormTovalinMain != nullptr) FormTovalinMain->EnableTitleButtons(enabled);
}

void TFrameHalfPageForm::ShowMessage(const std::string& text) { ShowMsgBox(text, "", 0, "", "", true); }

// ---- tabs ----------------------------------------------------------------------------------

void TFrameHalfPageForm::SetModeButtonLook(TSkImageButton* b, int look) {
  // Each tab owns four consecutive pictures, found through its Tag: normal, selected, disabled,
  // and disabled while selected. A tab with Tag 2 uses items 8 to 11. A new tab therefore needs
  // its own Tag and four pictures at that place.
  const int base = b->Tag() * 4;
  const auto icon = [&](int k) { return ImgNote_Tab_Ico->Items()->Items(base + k)->Picture(); };
  // The looks are 0 for a plain tab, 3 for the selected one and 2 for a disabled one. Another
  // value leaves the button as it is.
  switch (look) {
    case 0:
      if (!b->Enabled()) b->SetEnabled(true);
      b->Font()->SetColor(kTabNormal);
      b->SetButtonState(0);
      b->SetDnNormalIcon(icon(0));
      b->SetShowHint(true);
      break;
    case 3:
      if (!b->Enabled()) b->SetEnabled(true);
      b->Font()->SetColor(kTabSelected);
      b->SetButtonState(3);
      b->SetDnNormalIcon(icon(1));
      b->SetIconState(0);
      b->BringToFront();
      b->SetShowHint(true);
      break;
    case 2:
      b->SetShowHint(false);
      // The disabled look depends on whether the tab was selected, so it is chosen from the button
      // state before the button is disabled below.
      if (b->ButtonState() == 3) {
        b->SetDisabledFontColor(kTabDisabledSelected);
        b->SetImageDisabled(ImgNote_Tab_Dis->Items()->Items(1)->Picture());
        b->SetDnDisableIcon(icon(3));
      } else {
        b->SetDisabledFontColor(kTabDisabledNormal);
        b->SetImageDisabled(ImgNote_Tab_Dis->Items()->Items(0)->Picture());
        b->SetDnDisableIcon(icon(2));
      }
      b->SetEnabled(false);
      break;
    default:
      break;
  }
}

void TFrameHalfPageForm::SelectModeButton(TSkImageButton* b) {
  // Selecting either of the other tabs raises btnFromBackupPage first, and look 3 then raises the
  // selected tab above it. With btnFromDevicePage selected the stack from the top is
  // btnFromDevicePage, btnFromBackupPage, btnFixiOSPage. Raising them in the other order would
  // cover the selected tab.
  if (b == btnFromBackupPage) {
    SetModeButtonLook(btnFixiOSPage, 0);
    SetModeButtonLook(btnFromDevicePage, 0);
  } else {
    SetModeButtonLook(b == btnFromDevicePage ? btnFixiOSPage : btnFromDevicePage, 0);
    SetModeButtonLook(btnFromBackupPage, 0);
    btnFromBackupPage->BringToFront();
  }
  SetModeButtonLook(b, 3);
  // The tab on top covers its neighbours' sides: their marks follow what shows of them.
  OutlineTabFocusMarks(*this);
}

void TFrameHalfPageForm::EnableModeButtons(bool enabled) {
  if (enabled) {
    // The tab to select is worked out from the page now showing, not from the button states, since
    // the page may have changed while the tabs were disabled.
    TPageTab* page = ActivePage();
    if (page == ptNoDev || page == ptConnectDev || page == ptBackupDev) {
      SelectModeButton(btnFromDevicePage);
    } else if (page == ptBackupList) {
      SelectModeButton(btnFromBackupPage);
    } else {
      SelectModeButton(btnFixiOSPage);
    }
    return;
  }
  for (TSkImageButton* b : {btnFromDevicePage, btnFromBackupPage, btnFixiOSPage}) SetModeButtonLook(b, 2);
}

void TFrameHalfPageForm::btnFromDevicePageClick(TObject*) {
  // The first obstacle decides. A device still waiting for trust leads to ptNeedTrust even when
  // there is no current device yet, so that check must come before HasAnyDevice.
  if (!ITunesReady) {
    ShowPage(ptNoiTunes);
  } else if (FNeedTrust) {
    ShowPage(ptNeedTrust);
  } else if (!HasAnyDevice()) {
    ShowPage(ptNoDev);
  } else {
    ShowPage(ptConnectDev);
  }
  SelectModeButton(btnFromDevicePage);
  CountUsage(3);
  CountUsageEx(4);
}

void TFrameHalfPageForm::btnFromBackupPageClick(TObject*) {
  // The first call loads the list if that has not happened yet; the second brings a list loaded
  // earlier up to date.
  EnsureBackupList();
  RefreshBackupList();
  ShowPage(ptBackupList);
  // SetFocus fails on a control that cannot take the focus, so both conditions are asked first,
  // and only after the page has been shown.
  if (lvBackupList->Enabled() && lvBackupList->CanFocus()) lvBackupList->SetFocus();
  // Centres the label in its panel: 600 and 120 pixels wide give a left of 240. Done on each click
  // because the caption's width changes with the language.
  lblImportBackup->SetLeft((pnlNoBackup->Width() - lblImportBackup->Width()) / 2);
  SelectModeButton(btnFromBackupPage);
  CountUsage(5);
  CountUsageEx(6);
}

void TFrameHalfPageForm::btnFixiOSPageClick(TObject*) {
  // The same order of checks as for the device tab, but with this tab's own pages for a missing
  // and a present device.
  if (!ITunesReady) {
    ShowPage(ptNoiTunes);
  } else if (FNeedTrust) {
    ShowPage(ptNeedTrust);
  } else if (!HasAnyDevice()) {
    ShowPage(ptFixOSNoDev);
  } else {
    ShowPage(ptiOSFix);
  }
  SelectModeButton(btnFixiOSPage);
  CountUsage(7);
  CountUsageEx(8);
}

void TFrameHalfPageForm::btnFromDevicePageMouseEnter(TObject* sender) {
  auto* b = dynamic_cast<TSkImageButton*>(sender);
  // The selected tab and disabled tabs do not react to the mouse; a sender that is no
  // TSkImageButton is ignored.
  if (b != nullptr && b->ButtonState() != 3 && b->Enabled()) b->SetIconState(2);
}

void TFrameHalfPageForm::btnFromDevicePageMouseExit(TObject* sender) {
  auto* b = dynamic_cast<TSkImageButton*>(sender);
  if (b != nullptr && b->ButtonState() != 3 && b->Enabled()) b->SetIconState(0);
}

// ---- device events -------------------------------------------------------------------------

void TFrameHalfPageForm::ShowDevice(TAMoblieDevice* device) {
  if (device == nullptr) return;
  FNeedTrust = false;
  const TDeviceDetailInfo info = device->DetailInfo();
  // Texts the device gives are shown as they are, never read as markup or a path.
  const std::string shown = info.DeviceName + " (" + DeviceModelName(info.ProductType, info.DeviceClass) + ")";
  lblConnDevName->SetCaption(shown);
  lblFixOSDevName->SetCaption(shown);
  FFixEcid = info.UniqueChipID;
  // A device reported here is identified by its product type text, one in restore mode by a
  // number. The field that does not apply is reset, so btnFixOSNextClick cannot pass on a value
  // left from an earlier device.
  FFixProductId = 0;
  FFixProductType = info.ProductType;
  TPageTab* page = ActivePage();
  // Both device tabs use ptNeedTrust, so the selected tab tells which page comes next. Other
  // pages, such as the backup list, stay in place when a device arrives, so the user is not pulled
  // away from them.
  if (page == ptNeedTrust) {
    if (btnFixiOSPage->ButtonState() == 3) {
      ShowPage(ptiOSFix);
    } else if (btnFromDevicePage->ButtonState() == 3) {
      ShowPage(ptConnectDev);
    }
  } else if (page == ptNoDev) {
    ShowPage(ptConnectDev);
  } else if (page == ptFixOSNoDev) {
    ShowPage(ptiOSFix);
  }
}

void TFrameHalfPageForm::ShowRestoreDevice(TARestoreModeDevice* device) {
  if (device == nullptr) return;
  FNeedTrust = false;
  lblConnDevName->SetCaption("");
  const std::string model = ModelNameByProductID(device->ProductType);
  // An unknown model leaves the serial number alone as the caption; a known one gives the model
  // with the serial number in brackets.
  lblFixOSDevName->SetCaption(model.empty() ? device->SerialNumber : model + " (" + device->SerialNumber + ")");
  FFixEcid = device->ECID;
  FFixProductId = device->ProductType;
  // The counterpart of ShowDevice: here the number is set and the text emptied.
  FFixProductType.clear();
  if (ActivePage() == ptFixOSNoDev) ShowPage(ptiOSFix);
}

void TFrameHalfPageForm::ClearDevice() {
  FNeedTrust = false;
  lblConnDevName->SetCaption("");
  lblFixOSDevName->SetCaption("");
  // Only the two pages that show a connected device fall back to their counterpart without one. A
  // running backup on ptBackupDev keeps its page here.
  if (ActivePage() == ptConnectDev) {
    ShowPage(ptNoDev);
  } else if (ActivePage() == ptiOSFix) {
    ShowPage(ptFixOSNoDev);
  }
}

void TFrameHalfPageForm::ClearRestoreDevice() { ClearDevice(); }

void TFrameHalfPageForm::ShowNeedTrust() {
  // While this is set, clicks on the two device tabs return to ptNeedTrust. ShowDevice,
  // ShowRestoreDevice, ClearDevice and ClearNeedTrust reset it.
  FNeedTrust = true;
  ShowPage(ptNeedTrust);
}

void TFrameHalfPageForm::ClearNeedTrust() {
  FNeedTrust = false;
  // The selected tab decides which of the two pages without a device takes over.
  ShowPage(btnFixiOSPage->ButtonState() == 3 ? ptFixOSNoDev : ptNoDev);
}

void TFrameHalfPageForm::RefreshForITunes() {
  // Comes first, because the branches below ask pnlNoBackup whether there are backups.
  EnsureBackupList();
  if (ITunesReady) {
    if (btnFromDevicePage->ButtonState() == 3) {
      ShowPage(ptNoDev);
    } else if (btnFixiOSPage->ButtonState() == 3) {
      ShowPage(ptiOSFix);
    }
  } else if (pnlNoBackup->Visible()) {
    ShowPage(ptNoiTunes);
    SelectModeButton(btnFromDevicePage);
  } else {
    ShowPage(ptBackupList);
    SelectModeButton(btnFromBackupPage);
  }
}

void TFrameHalfPageForm::btnFixOSNextClick(TObject*) {
  // Until a device event has filled in the identifier there is nothing to repair, so the user gets
  // a message and no usage is counted.
  if (FFixEcid.empty()) {
    ShowMessage(FInsert);
    return;
  }
  if (FormTovalinMain != nullptr) FormTovalinMain->ShowRepairPage(FFixEcid, FFixProductId, FFixProductType);
  CountUsage(600);
  CountUsageEx(601);
}

void TFrameHalfPageForm::Image10DblClick(TObject* sender) {
  if (FormTovalinMain != nullptr) FormTovalinMain->ImgBGTopDblClick(sender);
}

void TFrameHalfPageForm::btnBackupDevPaintEnd(TObject* sender) {
  if (FormTovalinMain != nullptr) FormTovalinMain->PaintButtonCaption(sender);
}

void TFrameHalfPageForm::SkHtmLabel1LinkItems0Click(TObject*) { OpenLinkOrSay(kAppleWebSite); }

// Copied on each entry, so the hint matches the caption after a change of language.
void TFrameHalfPageForm::SkLabel6MouseEnter(TObject*) { SkLabel6->SetHint(SkLabel6->Caption()); }

void TFrameHalfPageForm::SkinHintCalcPosHint(TSkSkinHint* sender, TControl*, TSkSkinHintWindow*, int& pos_type, int&,
                                             int&, int&, int&, std::string&) {
  TPoint cursor{};
  GetCursorPos(&cursor);
  const TRect monitor = Screen().MonitorFromWindow(Handle()).BoundsRect();
  // The hint's greatest width is used, not its actual one. On a monitor whose right edge is 1920,
  // a cursor at 1800 with a MaxWidth of 300 reaches 2100 and gives 2; a cursor at 1600 reaches
  // 1900 and gives 1.
  pos_type = cursor.X + sender->MaxWidth() > monitor.Right ? 2 : 1;
}

// ---- language and layout -------------------------------------------------------------------

void TFrameHalfPageForm::SetLanguage(const std::string& name) {
  // An empty name, as the constructor passes it, takes the language from GetUILanguage.
  FLanguage->LoadLanguage(name.empty() ? GetUILanguage() : name);
  // The device names are the device's own, not texts of the language: they stay.
  const std::string connected_name = lblConnDevName->Caption();
  const std::string backup_name = lblBakDevName->Caption();
  const std::string repair_name = lblFixOSDevName->Caption();
  TranslateSkinnedForm(*FLanguage, this);
  lblConnDevName->SetCaption(connected_name);
  lblBakDevName->SetCaption(backup_name);
  lblFixOSDevName->SetCaption(repair_name);
  // This label shares the other one's text, so it is copied after the translation has set that
  // text.
  lblImportMore->SetCaption(lblImportBackup->Caption());
  // The big buttons draw their hints, which the language may have changed.
  for (TSkImageButton* button : {btnBackupDev, btnBackupStop, btnScanBackup, btnFixOSNext}) button->Invalidate();
  // A key the language file lacks falls back to the built-in default, so an incomplete translation
  // still has a text for each message.
  const auto text = [&](const char* key) { return FLanguage->ReadString(kMessages, key, MessageDefault(kMessages, key)); };
  FAreYouSure = text("M_AreYouSure");
  FStop = text("M_Stop");
  FCancel = text("M_Cancel");
  FNoBackUp = text("M_NoBackUp");
  FNoBackUpExist = text("M_NoBackUpExist");
  FUnCheck = text("M_UnCheck");
  FDiscon = text("M_Discon");
  FAnalFail = text("M_AnalFail");
  FInsert = text("M_Insert");
  FUnreadable = text("M_Unreadable");
  FUnreadableDes = text("M_UnreadableDes");
  FWillEncryptUnknown = text("M_WillEncrypt");
  FContinue = text("M_Continue");
  // The tabs fit their captions in this language.
  LayoutTabs(*this);
  // Has to follow the translation, since the titles' heights depend on their new captions.
  LayoutRepairTitles();
}

void TFrameHalfPageForm::LayoutRepairTitles() {
  const auto layout = [](TSkLabel* title, TSkLabel* below) {
    const int width = TextWidthOf(title->Font(), title->Caption());
    // A title gets room for two lines when its caption is wider than the label. With a label of
    // 300 pixels, a caption of 340 gives a height of 40 and puts the text below at Top + 43; a
    // caption of 280 gives 20 and Top + 23.
    title->SetHeight(width > title->Width() ? 40 : 20);
    below->SetTop(title->Top() + title->Height() + 3);
  };
  layout(lblFixOSTitle, SkLabel5);
  layout(SkLabel1, SkLabel4);
}

void TFrameHalfPageForm::FrameResize(TObject*) {
  if (PageNote == nullptr) return;
  LayoutTabs(*this);
  ApplyResizeLayout(*this, FDesignWidth, FDesignHeight, FDesignTexts);
  // The texts below the repair titles follow them where the layout put them.
  LayoutRepairTitles();
}

bool TFrameHalfPageForm::ShowsProgress() const { return PageNote != nullptr && PageNote->ActivePage() == ptBackupDev; }

void TFrameHalfPageForm::KeyStops(std::vector<TKeyStop>& stops) {
  AddKeyStops(stops, {btnFromDevicePage, btnFromBackupPage, btnFixiOSPage, btnBackupDev, btnBackupStop, lvBackupList,
                      btnScanBackup, lblImportBackup, btnFixOSNext});
  // The link sits inside a label and needs a stop of its own kind, so it is added separately,
  // after the buttons and the list.
  stops.push_back(LinkKeyStop(*SkHtmLabel1));
}
