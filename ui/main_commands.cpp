// The main window's options menu and title-button commands, the veil shown while a dialog is
// open, the language-change message and the captions of the pages' big buttons.
#include <atomic>

#include "controls/caption_fit.h"
#include "controls/sk_image_button.h"
#include "controls/sk_mask_layer.h"
#include "controls/sk_skin_menu.h"
#include "controls/skin_pictures.h"
#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/updater.h"
#include "foundation/web_links.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/menus.h"
#include "platform/win/message_loop.h"
#include "ui/about_box.h"
#include "ui/main_form.h"
#include "ui/open_link.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/settings_dialog.h"
#include "ui/start_page.h"

namespace {

// Once a caption could not be drawn, every big button paints its plain caption.
std::atomic<bool> CaptionPaintFailed{false};

// TColor keeps red in the low byte: 1249550 is 0x13110E, so red 14, green 17 and blue 19.
constexpr TColor kMenuBack = static_cast<TColor>(1249550);
constexpr TColor kMenuBorder = static_cast<TColor>(2302495);
constexpr TColor kMenuHighLight = static_cast<TColor>(2958623);
constexpr TColor kMenuText = static_cast<TColor>(10263708);
constexpr TColor kMenuTextHighLight = static_cast<TColor>(15263976);
constexpr TColor kVeilBack = static_cast<TColor>(1513239);

// The maker's page on a social network; a stand-in address.
constexpr char kLikePage[] = "https://social.quenlow.example/tovalin";
constexpr char kHistoryFile[] = "History.txt";
// The feedback tool beside the program.
constexpr char kFeedbackTool[] = "Quibrant";

void SetMenuFont(TFont& font, TColor colour) {
  // A negative height asks for characters 12 pixels high, not counting the font's internal
  // leading.
  font.SetName("Tahoma");
  font.SetHeight(-12);
  font.SetColor(colour);
}

}  // namespace

// Gives the font size for a big button's caption, smaller as the text grows: up to 6 characters
// give 18, 7 or 8 give 16, 9 or 10 give 14, and more give 12. "Recover" has 7 and gets 16. The
// length is in UTF-16 units, so a character outside the basic plane counts as two.
int ButtonCaptionSize(const std::string& caption) {
  // Counted as the text's characters, so a translated caption gets the size its length asks for.
  const size_t length = Utf8ToUtf16(caption).size();
  if (length > 10) return 12;
  if (length >= 9) return 14;
  if (length >= 7) return 16;
  return 18;
}

// Fills the options menu and wires the title bar's buttons and the veil. Build calls it after the
// form builder is done, because pmMain, the buttons and MaskLayer must exist by then.
void TFormTovalinMain::BuildMainMenu() {
  ImageList_Menu = MakeComponent<TImageList>(this);
  ImageList_Menu->SetName("ImageList_Menu");
  ImageList_Menu->SetSize(14, 14);
  ImageList_Menu->SetColorDepth(cd32Bit);
  // The strip gets the menu's background colour, the same one set for the menu's body and icon bar
  // below, so these have to change together.
  AddSkinStrip(*ImageList_Menu, "FormTovalinMain/ImageList_Menu", kMenuBack);
  pmMain->SetImages(ImageList_Menu);
  pmMain->SetDropShadow(false);
  pmMain->SetLightBorder(false);
  pmMain->SetColorBackground(kMenuBack);
  pmMain->SetColorIconBar(kMenuBack);
  pmMain->SetColorBorder(kMenuBorder);
  pmMain->SetColorHighLight(kMenuHighLight);
  pmMain->SetColorSeparator(kMenuBorder);
  SetMenuFont(*pmMain->FontNormal(), kMenuText);
  SetMenuFont(*pmMain->FontHighLight(), kMenuTextHighLight);
  SetMenuFont(*pmMain->FontDisabled(), clGray);
  // Makes one entry owned by the form and appends it, so the order of the calls below is the order
  // in the menu. An icon of -1 means no picture, and a null handler leaves the entry without a
  // click, as the separators need.
  const auto item = [&](const char* name, const char* caption, int icon, void (TFormTovalinMain::*handler)(TObject*)) {
    auto* entry = MakeComponent<TMenuItem>(this);
    // Language files address components by name, so a renamed entry would no longer match the keys
    // written for its old name.
    entry->SetName(name);
    entry->SetCaption(caption);
    entry->SetImageIndex(icon);
    if (handler != nullptr) entry->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    pmMain->Items()->Add(entry);
    return entry;
  };
  Setting1 = item("Setting1", "Settings ...", 0, &TFormTovalinMain::Setting1Click);
  Whatsnew1 = item("Whatsnew1", "What's New", -1, &TFormTovalinMain::Whatsnew1Click);
  N1 = item("N1", "-", -1, nullptr);
  SendFeedback1 = item("SendFeedback1", "Send Feedback", 1, &TFormTovalinMain::SendFeedback1Click);
  echnicalsupport1 = item("echnicalsupport1", "Technical Support", 3, &TFormTovalinMain::echnicalsupport1Click);
  Checkforupdates1 = item("Checkforupdates1", "Check for Updates", 2, &TFormTovalinMain::Checkforupdates1Click);
  N2 = item("N2", "-", -1, nullptr);
  UserManual1 = item("UserManual1", "User Manual", -1, &TFormTovalinMain::UserManual1Click);
  QuenlowOnline1 = item("QuenlowOnline1", "Quenlow Online", -1, &TFormTovalinMain::QuenlowOnline1Click);
  About1 = item("About1", "About", -1, &TFormTovalinMain::About1Click);

  // A right click opens the button's menu; a left click is turned into one.
  btnSetting->SetPopupMenu(pmMain);
  btnSetting->OnMouseDown = [this](TObject* s, TMouseButton button, TShiftState, int, int) {
    btnSettingMouseDown(s, button);
  };
  btnLike->OnClick = [this](TObject* s) { btnLikeClick(s); };
  btnLike->IconOnClick = [this](TObject* s) { btnLikeClick(s); };
  btnLike->OnMouseEnter = [this](TObject* s) { btnLikeMouseEnter(s); };
  btnLike->OnMouseLeave = [this](TObject* s) { btnLikeMouseExit(s); };
  btnSendFeedback->OnClick = [this](TObject* s) { btnSendFeedbackClick(s); };
  btnSendFeedback->OnMouseDown = [this](TObject* s, TMouseButton, TShiftState, int, int) {
    btnSendFeedbackMouseDown(s);
  };
  btnSendFeedback->OnMouseMove = [this](TObject* s, TShiftState, int, int) { btnSendFeedbackMouseMove(s); };
  btnSendFeedback->OnMouseLeave = [this](TObject* s) { btnSendFeedbackMouseExit(s); };

  MaskLayer->SetBackColor(kVeilBack);
  MaskLayer->SetMaskMode(mmImage);
  MaskLayer->SetMaskFilter(mfBlur);
  MaskLayer->OnClick = [this](TObject* s) { MaskLayerClick(s); };
}

// Only the left button is handled, since the popup menu set on the button already answers the
// right one; the keyboard takes a third way, through the press callback of the button's key stop.
void TFormTovalinMain::btnSettingMouseDown(TObject*, TMouseButton button) {
  if (button != mbLeft) return;
  pmMain->PopupAtCursor();
}

// FSettingForm points at the dialog only while it is open. It is cleared on the normal path and on
// an exception alike, before the dialog is freed, so it never dangles.
void TFormTovalinMain::Setting1Click(TObject*) {
  FSettingForm = nullptr;
  TComponentPtr<TfrmSetting> dialog = MakeOwned<TfrmSetting>();
  FSettingForm = dialog.get();
  {
    // The veil lives in an inner block, so it is lifted before the dialog is freed. It also stays
    // up while the home page takes its language again, and it is lifted when ShowModal throws.
    const TMaskScope veil(this);
    try {
      dialog->ShowModal();
    } catch (...) {
      FSettingForm = nullptr;
      throw;
    }
    FSettingForm = nullptr;
    if (FHomePage != nullptr) FHomePage->SetLanguage("");
  }
}

void TFormTovalinMain::Whatsnew1Click(TObject*) {
  const std::string history = JoinPath(ProgramFolder, kHistoryFile);
  if (!FileExists(history)) {
    WriteLog("What's New: \"" + history + "\" is not there");
    return;
  }
  WriteLog("What's New: \"" + history + "\"");
  OpenLinkOrSay(history);
}

void TFormTovalinMain::SendFeedback1Click(TObject* sender) { btnSendFeedbackClick(sender); }

void TFormTovalinMain::btnSendFeedbackClick(TObject*) {
  const std::string tool = JoinPath(ProgramFolder, kFeedbackTool);
  // The quotes keep a language name with spaces in one argument; English gives /Lan "English".
  const std::string parameters = "/Lan \"" + GetUILanguage() + "\"";
  if (!FileExists(tool)) {
    WriteLog("Send Feedback: \"" + tool + "\" is not there");
    return;
  }
  WriteLog("Send Feedback: " + tool + " " + parameters);
  // The feedback tool takes the user to the product's support page; when it fails, the page's
  // address is shown instead.
  OpenUrlOrFile(tool, parameters, "", false, SayWhenNotOpened(WebLinkUrl("techsupport")));
}

void TFormTovalinMain::echnicalsupport1Click(TObject*) { OpenWebLinkOrSay("techsupport"); }

void TFormTovalinMain::Checkforupdates1Click(TObject*) {
  RunUpdater(true);
  // The updater checks nothing and sends nothing: the product's page offers the current version.
  OpenWebLinkOrSay("index");
}

void TFormTovalinMain::UserManual1Click(TObject*) { OpenWebLinkOrSay("usermanual"); }
void TFormTovalinMain::QuenlowOnline1Click(TObject*) { OpenWebLinkOrSay("index"); }

void TFormTovalinMain::About1Click(TObject*) {
  TComponentPtr<TfrmAbout> dialog = MakeOwned<TfrmAbout>();
  // Declared after the dialog, so a dialog that fails to build never raises the veil, and the veil
  // goes before the dialog does.
  const TMaskScope veil(this);
  dialog->ShowModal();
}

void TFormTovalinMain::btnLikeClick(TObject*) { OpenLinkOrSay(kLikePage); }
void TFormTovalinMain::btnLikeMouseEnter(TObject*) { btnLike->SetIconState(TSkImageButton::IconHover); }
void TFormTovalinMain::btnLikeMouseExit(TObject*) { btnLike->SetIconState(TSkImageButton::IconNormal); }
void TFormTovalinMain::btnSendFeedbackMouseDown(TObject*) { btnSendFeedback->SetIconState(TSkImageButton::IconDown); }
void TFormTovalinMain::btnSendFeedbackMouseExit(TObject*) { btnSendFeedback->SetIconState(TSkImageButton::IconNormal); }
void TFormTovalinMain::btnSendFeedbackMouseMove(TObject*) { btnSendFeedback->SetIconState(TSkImageButton::IconHover); }

// Keeps the veil up for the life of a block, exceptions included. A null form makes the scope do
// nothing. The pointer is not owned, so the form must outlive the scope. No count is kept here:
// with nested scopes, the inner one's end already calls HideMask.
TMaskScope::TMaskScope(TFormTovalinMain* form) : form_(form) {
  if (form_ != nullptr) form_->ShowMask();
}

TMaskScope::~TMaskScope() {
  if (form_ != nullptr) form_->HideMask();
}

void TFormTovalinMain::MaskLayerClick(TObject*) { HideMask(); }
void TFormTovalinMain::ShowMask() { MaskLayer->Show(); }
void TFormTovalinMain::HideMask() { MaskLayer->Hide(); }

// Passes a language change on: first the window's own texts, then the pages that exist, then an
// open recovery confirmation. The page pointers can be null, so each is checked.
void TFormTovalinMain::WMLanguageChanged(TMessage&) {
  // Main.ini always names a language (English by default) and is written before this runs, so
  // no text travels with the message: nothing can be read after its sender has gone.
  const std::string name = GetUILanguage();
  SetLanguage(name);
  if (FShowPage != nullptr) FShowPage->ApplyLanguage(name);
  if (FHomePage != nullptr) FHomePage->SetLanguage(name);
  if (FFixOSPage != nullptr) FFixOSPage->SetLanguage(name);
  TCustomForm* confirm = Screen().FindForm("TFormRecoverConfirm");
  // Reading Handle would create a window that is not there yet, hence the check before it. The
  // message is posted, not sent, so the dialog handles it from the queue after this method has
  // returned.
  if (confirm != nullptr && confirm->HandleAllocated()) PostMessage(confirm->Handle(), WM_LANGUAGE_CHANGED, 0, 0);
}

void TFormTovalinMain::PaintButtonCaption(TObject* sender) {
  auto* button = dynamic_cast<TSkImageButton*>(sender);
  if (button == nullptr) return;
  // Leaves 10 pixels free on both sides: a button 150 wide gives a box from 10 to 140, so 130
  // pixels for the text.
  const TRect box = Rect(10, 0, button->Width() - 10, button->Height());
  // The text to draw is kept in the button's hint, so its size is worked out from the hint, not
  // from the caption.
  PaintHintCaption(*button, box, ButtonCaptionSize(button->Hint()), CaptionPaintFailed);
}

// Draws the hint as the button's caption inside the box. A size of 0 or less keeps the button's
// own font size. Once drawing has failed, the caller's flag stays set, and every button painted
// with that flag shows its hint as an ordinary caption from then on.
void PaintHintCaption(TSkImageButton& button, const TRect& box, int size, std::atomic<bool>& failed) {
  if (failed) {
    button.SetCaption(button.Hint());
    return;
  }
  try {
    TCanvas* canvas = button.Canvas();
    // The canvas gets a copy of the button's font, so the size, the colour and the fitting below
    // change the drawing and not the button's own font.
    canvas->Font()->Assign(button.Font());
    if (size > 0) canvas->Font()->SetSize(size);
    // Enabled or not, the text is white.
    canvas->Font()->SetColor(clWhite);
    // A clear brush keeps the button's picture visible behind the letters.
    canvas->Brush()->SetStyle(bsClear);
    TRect area = box;
    std::string text = button.Hint();
    // A longer translation is drawn a little smaller rather than cut.
    FitFontToWidth(canvas, text, area.Width());
    // The ellipsis covers a text that is still too wide after fitting, and tfNoPrefix draws an
    // ampersand as it is instead of underlining the next letter.
    canvas->TextRect(area, text, TTextFormat{tfCenter, tfVerticalCenter, tfSingleLine, tfWordEllipsis, tfNoPrefix});
  } catch (...) {
    WriteLog("Paint scan failed [0x00000000]" + CurrentExceptionMessage());
    // Set before the repaint is asked for, so the next paint takes the plain way above; otherwise
    // a lasting failure would throw and be logged at every paint.
    failed = true;
    button.SetCaption(button.Hint());
    button.Invalidate();
  }
}
