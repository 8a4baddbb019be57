/*
 * Builds a borderless dialog in code, translates it and carries the choices in its controls to the
 * stored settings. Construction makes the controls with English captions and then loads the stored
 * language; each showing refills the language list and the check box from the current state. OK
 * switches the language first and saves second, because the name that is saved is read from the
 * loaded language. Cancel and Close end with the same modal result as OK but write nothing.
 */
#include "ui/settings_dialog.h"

#include "controls/form_translators.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "ui/form_look.h"
#include "ui/key_stops.h"
#include "ui/main_form.h"

namespace {

constexpr char kSkin[] = "frmSetting/";
constexpr WPARAM kDragMove = 0xF012;
constexpr TColor kTitleColour = static_cast<TColor>(0xF5F5F5);
constexpr TColor kHeadingColour = static_cast<TColor>(14474460);
constexpr TColor kTextColour = static_cast<TColor>(10263708);
constexpr char kEnglish[] = "English";

void LoadFaces(TSkImageButton& button, const std::string& name, bool disabled) {
  LoadButtonFaces(button, std::string(kSkin) + name, disabled);
}

}  // namespace

TfrmSetting::TfrmSetting(TComponent* owner) : TForm(owner), language_(std::make_unique<TLanguage>("Tovalin")) {
  SetName("frmSetting");
  Build();
  OnShow = [this](TObject* s) { FormShow(s); };
  // Runs last, because it translates the controls and measures the headings, which Build must have
  // made.
  FormCreate(this);
}

TfrmSetting::~TfrmSetting() = default;

void TfrmSetting::Build() {
  SetBorderStyle(bsNone);
  SetClientWidth(448);
  SetClientHeight(263);
  SetColor(clBlack);
  SetPosition(poMainFormCenter);
  SetDoubleBuffered(true);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-12);
  // Captures only `this`, because the controls keep it as their handler after Build has returned.
  // The helpers below capture locals by reference, so they may be used while building but must not
  // be stored in a control.
  const auto drag = [this](TObject* s, TMouseButton, TShiftState, int, int) { skbtn_HearMouseDown(s); };
  const auto heading = [&](TSkLabel& l, int left, int top, const char* caption) {
    l.SetBounds(left, top, 80, 18);
    l.SetAutoSize(true);
    l.SetCaption(caption);
    SetTextFont(l, 14, kHeadingColour);
    l.OnMouseDown = drag;
  };
  const auto line = [&](TImage& i, const char* name, int left, int top, int width) {
    i.SetBounds(left, top, width, 1);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + name);
  };
  TFormBuilder b(this);
  img_bg = b.Add<TImage>("img_bg", this, [&](TImage& i) {
    i.SetAlign(alClient);
    i.SetStretch(true);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "img_bg");
    i.OnMouseDown = drag;
  });
  skbtn_hear = b.Add<TSkImageButton>("skbtn_hear", this, [&](TSkImageButton& c) {
    c.SetBounds(0, 0, 448, 38);
    LoadSkinPicture(*c.ImageNormal(), std::string(kSkin) + "skbtn_hear.ImageNormal");
    c.OnMouseDown = drag;
  });
  skbtn_Logo = b.Add<TSkImageButton>("skbtn_Logo", this, [&](TSkImageButton& c) {
    c.SetBounds(15, 8, 20, 20);
    LoadSkinPicture(*c.ImageNormal(), std::string(kSkin) + "skbtn_Logo.ImageNormal");
    c.OnMouseDown = drag;
  });
  sklbl_Name = b.Add<TSkLabel>("sklbl_Name", this, [&](TSkLabel& l) {
    l.SetBounds(42, 11, 200, 18);
    l.SetCaption("Settings");
    SetTextFont(l, 14, kTitleColour);
    l.OnMouseDown = drag;
  });
  skbtn_Close = b.Add<TSkImageButton>("skbtn_Close", this, [&](TSkImageButton& c) {
    c.SetBounds(419, 8, 20, 20);
    LoadFaces(c, "skbtn_Close", false);
    c.SetHint("Close");
    c.SetShowHint(true);
    c.OnClick = [this](TObject* s) { skbtn_CloseClick(s); };
  });
  sklbl_Lan = b.Add<TSkLabel>("sklbl_Lan", this, [&](TSkLabel& l) { heading(l, 30, 65, "Language"); });
  // This line ends at 96 + 322 = 418 and the second one at 113 + 305 = 418, the common right edge
  // that LayOut preserves.
  img_line1 = b.Add<TImage>("img_line1", this, [&](TImage& i) { line(i, "img_line1", 96, 73, 322); });
  sklbl_CurLan = b.Add<TSkLabel>("sklbl_CurLan", this, [&](TSkLabel& l) {
    l.SetBounds(67, 98, 100, 18);
    l.SetAutoSize(true);
    l.SetCaption("Current Language");
    SetTextFont(l, 12, kTextColour);
    l.OnMouseDown = drag;
  });
  cbb_Lan = b.Add<TSkComboBox>("cbb_Lan", this, [&](TSkComboBox& c) {
    const std::string base = std::string(kSkin) + "cbb_Lan.";
    LoadSkinPicture(*c.Background(), base + "Background");
    LoadSkinPicture(*c.BackgroundHot(), base + "BackgroundHot");
    LoadSkinPicture(*c.BackgroundClick(), base + "BackgroundClick");
    LoadSkinPicture(*c.BackgroundDisable(), base + "BackgroundDisable");
    c.BackgroundOption()->SetMargins(6, 0, 30, 0);
    c.SetBounds(180, 91, 206, 30);
    c.SetComboboxHeight(30);
    c.SetDropDownCount(6);
    c.SetItemHeight(24);
    c.SetStyle(csDropDownList);
    SetTextFont(c, 12, kHeadingColour);
    UseSkinListLook(c);
  });
  sklbl_Notify = b.Add<TSkLabel>("sklbl_Notify", this, [&](TSkLabel& l) { heading(l, 30, 131, "Notifications"); });
  img_line2 = b.Add<TImage>("img_line2", this, [&](TImage& i) { line(i, "img_line2", 113, 139, 305); });
  skbtn_Notify = b.Add<TSkImageButton>("skbtn_Notify", this, [&](TSkImageButton& c) {
    c.SetBounds(67, 158, 350, 36);
    LoadSkinPicture(*c.CheckBoxNormalImage(), std::string(kSkin) + "skbtn_Notify.CheckBoxNormalImage");
    LoadSkinPicture(*c.CheckBoxCheckedImage(), std::string(kSkin) + "skbtn_Notify.CheckBoxCheckedImage");
    c.SetShowCheckBox(true);
    c.SetCheckBoxFullClick(true);
    c.SetButtonCaptionAlignment(taLeftJustify);
    // The caption begins beside the box.
    c.SetTextLeftMargin(24);
    c.SetWordWrap(true);
    c.SetCaption("Notify when clicking Back button in scan result window");
    SetTextFont(c, 12, kTextColour);
  });
  const auto button = [&](TSkImageButton& c, const char* name, int left, const char* caption) {
    c.SetBounds(left, 227, 90, 28);
    LoadFaces(c, name, true);
    c.ImageOption()->SetMargins(8, 8, -1000, -1000);
    c.SetCaption(caption);
    SetTextFont(c, 13, clWhite);
  };
  skbtn_OK = b.Add<TSkImageButton>("skbtn_OK", this, [&](TSkImageButton& c) {
    button(c, "skbtn_OK", 250, "OK");
    c.OnClick = [this](TObject* s) { skbtn_OKClick(s); };
  });
  skbtn_Cancel = b.Add<TSkImageButton>("skbtn_Cancel", this, [&](TSkImageButton& c) {
    button(c, "skbtn_Cancel", 349, "Cancel");
    c.OnClick = [this](TObject* s) { skbtn_CancelClick(s); };
  });
  b.Done();
  // Enter answers as OK and Escape as Cancel.
  skbtn_OK->SetDefault(true);
  skbtn_Cancel->SetCancel(true);
  UseKeyStops(*this, [this](std::vector<TKeyStop>& stops) {
    TKeyStop notify = KeyStop(skbtn_Notify);
    // Its box toggles as a click on it does.
    notify.toggle = [this] { skbtn_Notify->SetChecked(!skbtn_Notify->Checked()); };
    // The close button stands at the top of the dialog but comes last here, after the controls
    // that hold settings and the two answers.
    stops = {ComboKeyStop(*cbb_Lan), notify, KeyStop(skbtn_OK), KeyStop(skbtn_Cancel), KeyStop(skbtn_Close)};
  });
}

void TfrmSetting::FormCreate(TObject*) { ApplyLanguage(TIniTLSet::GetLanguage()); }

// Takes the widths the headings had before their texts changed and shifts the lines by the
// difference. The shift is relative to where a line stands now, so this must run once for each
// translation, with widths measured just before it. If "Language" grows from 60 to 75 pixels, its
// line moves from 96 to 111 and shrinks from 322 to 307, still ending at 418.
void TfrmSetting::LayOut(int lan_width, int notify_width) {
  // Computed afresh from the label, so unlike the lines it does not depend on the earlier widths.
  cbb_Lan->SetLeft(sklbl_CurLan->Left() + sklbl_CurLan->Width() + 15);
  // Each heading's line keeps its right end while the heading grows or shrinks.
  const auto follow = [](TImage& line, int growth) {
    line.SetLeft(line.Left() + growth);
    line.SetWidth(line.Width() - growth);
  };
  follow(*img_line1, sklbl_Lan->Width() - lan_width);
  follow(*img_line2, sklbl_Notify->Width() - notify_width);
}

void TfrmSetting::ApplyLanguage(const std::string& file_name) {
  // Measured before the translation replaces the captions; afterwards the old widths could not be
  // recovered and the lines would not follow.
  const int lan_width = sklbl_Lan->Width();
  const int notify_width = sklbl_Notify->Width();
  language_->LoadLanguage(file_name);
  TranslateSkinnedForm(*language_, this);
  LayOut(lan_width, notify_width);
}

void TfrmSetting::FormShow(TObject*) {
  // The dialog can be shown more than once, and without clearing, the names would pile up. Reading
  // them here and not in the constructor also picks up a language folder set in between.
  cbb_Lan->Items()->Clear();
  for (const std::string& name : language_->GetDisplayNames()) cbb_Lan->Items()->Add(name);
  ShowCurrent();
}

void TfrmSetting::ShowCurrent() {
  skbtn_Notify->SetChecked(TIniTLSet::GetBackNotify());
  std::string current = language_->GetDisplayName();
  // Without a display name the dialog counts as English, the language its captions were built in.
  // ChangeLanguage makes the same substitution, so both agree on what is current.
  if (current.empty()) current = kEnglish;
  for (int i = 0; i < cbb_Lan->Items()->Count(); ++i) {
    if (SameText(cbb_Lan->Items()->Strings(i), current)) {
      cbb_Lan->SetItemIndex(i);
      return;
    }
  }
  // Reached when no entry matches. Only an empty list gets English as its single entry; a filled
  // list without a match is left without a selection made here.
  if (cbb_Lan->Items()->Count() == 0) {
    cbb_Lan->Items()->Add(kEnglish);
    cbb_Lan->SetItemIndex(0);
  }
}

void TfrmSetting::ChangeLanguage(const std::string& display_name) {
  std::string current = language_->GetDisplayName();
  if (current.empty()) current = kEnglish;
  // Pressing OK with the language unchanged ends here, so the dialog is not translated again and
  // the main window gets no message.
  if (SameText(current, display_name)) return;
  // The same order as in ApplyLanguage: measure, load, translate, lay out.
  const int lan_width = sklbl_Lan->Width();
  const int notify_width = sklbl_Notify->Width();
  language_->LoadByDisplayName(display_name);
  TranslateSkinnedForm(*language_, this);
  LayOut(lan_width, notify_width);
  // Main.ini names the new language by the time the message is handled; no text travels with it.
  if (TCustomForm* main = Application().MainForm(); main != nullptr && main->HandleAllocated())
    PostMessage(main->Handle(), WM_LANGUAGE_CHANGED, 0, 0);
}

void TfrmSetting::SaveSettings() {
  std::string name = language_->GetLanguageName();
  // No language file loaded: the interface stays English, and says so.
  if (name.empty()) name = kEnglish;
  // A failed write is logged and goes no further, so OK still closes the dialog and the loaded
  // language stays in use. The language is written first: if that throws, the check box state is
  // not written either.
  try {
    TIniTLSet::SetLanguage(name);
    TIniTLSet::SetBackNotify(skbtn_Notify->Checked());
  } catch (const Exception& e) {
    WriteLog("Settings not saved: " + e.Message());
  }
}

void TfrmSetting::skbtn_OKClick(TObject*) {
  // The two calls cannot be swapped, since SaveSettings asks the loaded language for its name. The
  // message to the main window is posted, not sent, so it waits in the queue while SaveSettings
  // stores that name.
  ChangeLanguage(cbb_Lan->Text());
  SaveSettings();
  SetModalResult(kDialogClosed);
}

void TfrmSetting::skbtn_CancelClick(TObject*) {
  // Nothing has to be undone: the controls are only read on OK, and the next FormShow sets them
  // from the stored state again.
  SetModalResult(kDialogClosed);
}

void TfrmSetting::skbtn_CloseClick(TObject* sender) { skbtn_CancelClick(sender); }

void TfrmSetting::skbtn_HearMouseDown(TObject*) {
  // The pressed control may hold the mouse capture. It has to let go before the system can take
  // over the mouse and move the window.
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragMove, 0);
}
