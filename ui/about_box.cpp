/*
 * Builds the about box in code as a borderless window of 529 by 302 whose look comes from skin
 * pictures. The constructor makes the controls in Build, then calls FormCreate for the version and
 * the texts; FormShow goes over the texts again at each showing. With no title bar, a mouse press
 * on the background or a text drags the window, and the close button ends the dialog through its
 * modal result.
 */
#include "ui/about_box.h"

#include "controls/form_translators.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "foundation/version_info.h"
#include "platform/base/files.h"
#include "platform/vcl/form_builder.h"
#include "platform/win/input.h"
#include "ui/key_stops.h"
#include "ui/settings_dialog.h"

namespace {

constexpr char kSkin[] = "frmAbout/";
// Sent with WM_SYSCOMMAND to move the window as if it were held by a title bar.
constexpr WPARAM kDragMove = 0xF012;
constexpr TColor kNameColour = static_cast<TColor>(14474460);
constexpr TColor kVersionColour = static_cast<TColor>(10064264);
constexpr TColor kTextColour = static_cast<TColor>(10263708);
// The panel of the names: the right part of the background picture, from its dividing line to
// the window's right edge; what it holds keeps this much room from both.
constexpr int kPanelLeft = 274;
// The same 529 as the client width and the background's width in Build; they have to change
// together.
constexpr int kPanelRight = 529;
constexpr int kPanelPadding = 14;
// 274 + 14 = 288. The 274 is also the default split of the AboutBack recipe, where the dividing
// line is drawn.
constexpr int kPanelTextLeft = kPanelLeft + kPanelPadding;
// 529 - 14 - 288 = 227, so the text ends at 515.
constexpr int kPanelTextWidth = kPanelRight - kPanelPadding - kPanelTextLeft;

// A negative height asks for the size of the characters themselves, without the leading a positive
// cell height includes.
void SetTextFont(TControl& control, int px, TColor colour) {
  control.Font()->SetName("Tahoma");
  control.Font()->SetHeight(-px);
  control.Font()->SetColor(colour);
}

}  // namespace

// FormCreate is called directly and comes last, because it uses the timer and the labels that
// Build makes.
TfrmAbout::TfrmAbout(TComponent* owner) : TForm(owner) {
  SetName("frmAbout");
  Build();
  OnShow = [this](TObject* s) { FormShow(s); };
  FormCreate(this);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::Build() {
  SetBorderStyle(bsNone);
  SetClientWidth(529);
  SetClientHeight(302);
  SetColor(clBlack);
  SetPosition(poMainFormCenter);
  SetDoubleBuffered(true);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  // Captures only `this`, so the copies kept in the controls' handlers stay valid after Build
  // returns. The texts need it as well as the image, since they lie over it.
  const auto drag = [this](TObject* s, TMouseButton, TShiftState, int, int) { skbtn_HeaderMouseDown(s); };
  // Sets up a wrapping label with fixed bounds; a longer translation wraps inside them and does
  // not widen the label.
  const auto text = [&](TLabel& l, int left, int top, int width, int height, const char* caption, int px) {
    l.SetBounds(left, top, width, height);
    l.SetAutoSize(false);
    l.SetWordWrap(true);
    l.SetTransparent(true);
    l.SetCaption(caption);
    SetTextFont(l, px, kTextColour);
    l.OnMouseDown = drag;
  };
  TFormBuilder b(this);
  // Added first, so that the controls after it are painted over the background.
  img_Bg = b.Add<TImage>("img_Bg", this, [&](TImage& i) {
    i.SetBounds(0, 0, 529, 302);
    LoadSkinPicture(*i.Picture(), std::string(kSkin) + "img_Bg");
    i.OnMouseDown = drag;
  });
  skbtn_Close = b.Add<TSkImageButton>("skbtn_Close", this, [&](TSkImageButton& c) {
    c.SetBounds(494, 8, 27, 25);
    const std::string base = std::string(kSkin) + "skbtn_Close";
    LoadSkinPicture(*c.ImageNormal(), base + ".ImageNormal");
    LoadSkinPicture(*c.ImageOver(), base + ".ImageOver");
    LoadSkinPicture(*c.ImageDown(), base + ".ImageDown");
    c.SetHint("Close");
    c.SetShowHint(true);
    c.OnClick = [this](TObject* s) { skbtn_CloseClick(s); };
  });
  // Centres a line in the left half: from 5 to 5 + 266 = 271, just short of the dividing line at
  // 274.
  const auto centred = [&](TSkLabel& l, int top, int height, const char* caption, int px, TColor colour) {
    l.SetBounds(5, top, 266, height);
    l.SetAutoSize(false);
    l.SetAlignment(taCenter);
    l.SetCaption(caption);
    SetTextFont(l, px, colour);
    l.OnMouseDown = drag;
  };
  sklbl_Name = b.Add<TSkLabel>("sklbl_Name", this, [&](TSkLabel& l) { centred(l, 179, 26, "Tovalin", 20, kNameColour); });
  sklbl_Version =
      b.Add<TSkLabel>("sklbl_Version", this, [&](TSkLabel& l) { centred(l, 209, 16, "V 1.0", 12, kVersionColour); });
  Label1 = b.Add<TLabel>("Label1", this, [&](TLabel& l) {
    text(l, 24, 228, 228, 28, "This program is protected by copyright law and international treaties.", 11);
    l.SetAlignment(taCenter);
  });
  lbl_Allright = b.Add<TLabel>("lbl_Allright", this, [&](TLabel& l) {
    text(l, 8, 260, 264, 34, "Copyright (C) Quenlow. All rights reserved.", 11);
    l.SetAlignment(taCenter);
  });
  lbl_Thanks = b.Add<TLabel>("lbl_Thanks", this, [&](TLabel& l) {
    text(l, kPanelTextLeft, 40, kPanelTextWidth, 34,
         "Special thanks to the following people for their great contributions:", 12);
  });
  lbl_Namelist = b.Add<TLabel>("lbl_Namelist", this, [&](TLabel& l) {
    text(l, kPanelTextLeft, 79, kPanelTextWidth, 218, "The translators and testers of Tovalin.", 11);
  });
  // Stays off while the form is being built; FormCreate and FormShow switch it on.
  tmr1 = b.Add<TTimer>("tmr1", nullptr, [&](TTimer& t) {
    t.SetEnabled(false);
    t.SetInterval(1000);
    t.SetOnTimer([this](TObject* s) { tmr1Timer(s); });
  });
  b.Done();
  // Enter and Escape both press the close button.
  skbtn_Close->SetDefault(true);
  skbtn_Close->SetCancel(true);
  // The close button is the only key stop.
  UseKeyStops(*this, [this](std::vector<TKeyStop>& stops) { stops = {KeyStop(skbtn_Close)}; });
}

// Reads the version once and keeps it in version_, since FormShow needs it again after its own
// translation.
void TfrmAbout::FormCreate(TObject*) {
  tmr1->SetEnabled(true);
  version_ = GetFileVersionText(GetExecutablePath(), 3);
  TLanguage language("Velmora");
  language.LoadLanguage(GetUILanguage());
  TranslateSkinnedForm(language, this);
  // The language files hold the form's placeholder version; the program's own comes last.
  sklbl_Version->SetCaption(version_);
}

void TfrmAbout::FormShow(TObject*) {
  {
    TLanguage english("Tovalin");
    english.LoadLanguage("English");
    TranslateSkinnedForm(english, this);
  }
  // Translating may have written over the caption, so the version is put back here too.
  sklbl_Version->SetCaption(version_);
  tmr1->SetEnabled(true);
  lbl_Allright->SetTop(Label1->Top() + Label1->Height() + 3);
}

// The window's corners are drawn by the background picture; the timer keeps it painted.
void TfrmAbout::tmr1Timer(TObject*) { Invalidate(); }

// Setting a modal result ends the modal loop; the caller of ShowModal gets kDialogClosed.
void TfrmAbout::skbtn_CloseClick(TObject*) { SetModalResult(kDialogClosed); }

// The press gave the mouse capture to this window; it has to be released first, or the system's
// move would not get the mouse.
void TfrmAbout::skbtn_HeaderMouseDown(TObject*) {
  ReleaseCapture();
  Perform(WM_SYSCOMMAND, kDragMove, 0);
}
