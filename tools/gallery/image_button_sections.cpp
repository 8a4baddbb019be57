// The image button with the skins of its forms in each state (dialog buttons, the start page's
// tabs, title buttons, icon buttons, the check-box button, captions that do not fit), the
// three-slice button, the image panel and fold panels that open and fold with a click.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "controls/png_image.h"
#include "controls/sk_fold_panel.h"
#include "controls/sk_image_button.h"
#include "controls/sk_image_button_ex.h"
#include "controls/sk_image_panel.h"
#include "controls/sk_label.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/ext_ctrls.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kWhite = static_cast<TColor>(0xF9F8F9);      // the dialogs' button captions
// The decimal values are ordinary TColor numbers: 12631999 is 0xC0BFBF, a light grey; 16756788 is
// 0xFFB034, a light blue because blue is the high byte; 6052441 is 0x5C5A59, a dark grey.
constexpr TColor kTabText = static_cast<TColor>(12631999);     // the start page's tab captions
constexpr TColor kTabSelected = static_cast<TColor>(16756788);
constexpr TColor kTabDisabled = static_cast<TColor>(6052441);
constexpr TColor kGrey = static_cast<TColor>(0xA5A7A8);
constexpr TColor kPane = static_cast<TColor>(0x181512);

enum class TShown { Normal, Hover, Down, Disabled, Selected };

// The words go into the captions under the items. Normal has no case of its own and comes out of
// the default branch.
const char* ShownName(TShown shown) {
  switch (shown) {
    case TShown::Hover: return "hover";
    case TShown::Down: return "down";
    case TShown::Disabled: return "disabled";
    case TShown::Selected: return "selected";
    default: return "normal";
  }
}

// A button held in one state: the mouse no longer changes it.
template <class TButtonClass>
class TFrozen : public TButtonClass {
 public:
  // The button starts unfrozen and behaves like its base class until ShowState is called.
  explicit TFrozen(TComponent* owner) : TButtonClass(owner) {}
  // Brings the button into the state by the same ways a user or form would, then freezes it. The
  // order matters: Perform reaches the control through Dispatch, which drops CM_MOUSEENTER once
  // frozen_ is set. A second call could therefore no longer bring about the hover, so call this
  // once for a button.
  void ShowState(TShown shown) {
    if (shown == TShown::Disabled) this->SetEnabled(false);
    // Down needs the mouse-enter as well, since the down face is shown only while the button is
    // hovered.
    if (shown == TShown::Hover || shown == TShown::Down) this->Perform(CM_MOUSEENTER, 0, 0);
    if (shown == TShown::Down) this->SetButtonState(1);
    // Only TSkImageButton is given the selected state. For TFrozenButtonEx this branch is not
    // compiled in, and asking for Selected just freezes the button as it stands.
    if constexpr (std::is_same_v<TButtonClass, TSkImageButton>) {
      if (shown == TShown::Selected) this->SetButtonState(TSkImageButton::StateSelected);
    }
    // This has to stay the last step, after the messages above have gone through.
    frozen_ = true;
  }
  // Drops the mouse messages that would change the face or start a click. Other messages, painting
  // among them, still reach the base class, so a frozen button draws itself and can still be moved
  // and sized by the layout.
  void Dispatch(TMessage& m) override {
    if (frozen_) {
      switch (m.Msg) {
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: return;
        default: break;
      }
    }
    TButtonClass::Dispatch(m);
  }

 private:
  // False at first, so that the messages sent during construction and by ShowState itself get
  // through.
  bool frozen_ = false;
};
using TFrozenButton = TFrozen<TSkImageButton>;
using TFrozenButtonEx = TFrozen<TSkImageButtonEx>;

// Takes the size in unscaled pixels: 15 at scale 2 becomes a height of -30, the minus sign asking
// for character height. The style is replaced as a whole, so bold set earlier does not survive a
// call with bold false.
void SetFont(TControl* control, int px, bool bold, TColor color, int scale) {
  control->Font()->SetName("Tahoma");
  control->Font()->SetHeight(-px * scale);
  control->Font()->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
  control->Font()->SetColor(color);
}

// The face pictures a form gives a button ("<form>/<name>.ImageNormal" and the other states).
void LoadFaces(TSkImageButton* button, const std::string& skin, int scale) {
  // The results of the loads are not looked at, so a state without a picture in the skin does not
  // keep the following ones from being loaded. LoadTriples, in contrast, tests the result because
  // it has to cut the picture up.
  LoadSkinPicture(*button->ImageNormal(), skin + ".ImageNormal", scale);
  LoadSkinPicture(*button->ImageOver(), skin + ".ImageOver", scale);
  LoadSkinPicture(*button->ImageDown(), skin + ".ImageDown", scale);
  LoadSkinPicture(*button->ImageDisabled(), skin + ".ImageDisabled", scale);
  LoadSkinPicture(*button->ImageSelected(), skin + ".ImageSelected", scale);
}

template <class T = TFrozenButton>
T* NewButton(TGalleryLayout& layout, const std::string& skin, int width, int height, int margin) {
  // All measures come in unscaled and are multiplied here, so callers pass the numbers of the
  // form: 109 x 37 at scale 2 becomes 218 x 74. The type defaults to the frozen button; the live
  // buttons ask for TSkImageButton instead.
  const int s = layout.Scale();
  auto* button = MakeComponent<T>(layout.Owner());
  // An empty skin name gives a button without faces, as the link and the check-box buttons need
  // it.
  if (!skin.empty()) LoadFaces(button, skin, s);
  // The order is left, top, right, bottom. The value -1000 is no distance: it makes right and
  // bottom follow left and top, so a margin of 8 gives 8,8,8,8.
  button->ImageOption()->SetMargins(margin * s, margin * s, -1000, -1000);
  button->SetBounds(0, 0, width * s, height * s);
  return button;
}

void AddDialogButtons(TGalleryLayout& layout) {
  layout.Note("Dialog buttons: FormMsgBox/btnOK and btnCancel, 109 x 37, margins 8, bold 15 px captions.");
  for (const char* name : {"btnOK", "btnCancel"}) {
    for (TShown shown : {TShown::Normal, TShown::Hover, TShown::Down, TShown::Disabled}) {
      TFrozenButton* button = NewButton(layout, std::string("FormMsgBox/") + name, 109, 37, 8);
      SetFont(button, 15, true, kWhite, layout.Scale());
      // The colour for disabled text is a property of its own; the Font colour set above does not
      // apply in that state.
      button->SetDisabledFontColor(static_cast<TColor>(0x8C8782));
      button->SetCaption(std::string(name) == "btnOK" ? "OK" : "Cancel");
      // Called when the button is fully set up. From here on the mouse has no effect on it.
      button->ShowState(shown);
      layout.Item(button, {std::string(name) + " " + ShownName(shown)});
    }
  }
  layout.Break();
}

void AddTabs(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("Start page tabs: FrameHalfPageForm/btnFromDevicePage, 330 x 54, margins 80,0,80,0, icon at the "
              "left (ImgNote_Tab_Ico), word wrap; the page marks its current tab selected.");
  const std::string icons = "FrameHalfPageForm/ImgNote_Tab_Ico.";
  for (TShown shown : {TShown::Normal, TShown::Hover, TShown::Down, TShown::Selected, TShown::Disabled}) {
    TFrozenButton* tab = NewButton(layout, "FrameHalfPageForm/btnFromDevicePage", 330, 54, 0);
    // Replaces the margins from NewButton, which uses one number for both left and top and so
    // cannot give 80 and 0. With 80 kept at each end, the middle 330 - 80 - 80 = 170 px take up
    // the stretching; with 0 above and below, no strip is kept there.
    tab->ImageOption()->SetMargins(80 * s, 0, 80 * s, 0);
    SetFont(tab, 13, false, kTabText, s);
    tab->SetFontSelectedColor(kTabSelected);
    tab->SetFontHoverColor(static_cast<TColor>(0xF5F5F5));
    tab->SetDisabledFontColor(kTabDisabled);
    tab->SetWordWrap(true);
    tab->SetButtonCaptionAlignment(taLeftJustify);
    tab->SetIconAlign(taLeftJustify);
    tab->SetIconOffset(56 * s);
    tab->SetTextOffset(14 * s);
    tab->SetTextRightMargin(30 * s);
    // The selected tab gets its own icon through DnNormalIcon, chosen here by hand; the button's
    // state alone would not exchange the picture.
    const char* icon = shown == TShown::Selected ? "dev_sel" : "dev_nor";
    LoadSkinPicture(*tab->DnNormalIcon(), icons + icon, s);
    // The disabled tab keeps dev_nor as its normal icon and gets a disabled one besides it. Its
    // disabled face replaces the one that LoadFaces tried to load. The icon variable is changed
    // too, because the item's caption below prints the name of the picture shown.
    if (shown == TShown::Disabled) {
      icon = "dev_nor_dis";
      LoadSkinPicture(*tab->DnDisableIcon(), icons + icon, s);
      LoadSkinPicture(*tab->ImageDisabled(), "FrameHalfPageForm/ImgNote_Tab_Dis.nor", s);
    }
    tab->SetCaption("Accidentally Deleted or Lost Data");
    tab->ShowState(shown);
    layout.Item(tab, {std::string("Tab ") + ShownName(shown), std::string("icon ") + icon});
  }
  layout.Break();
}

void AddTitleButtons(TGalleryLayout& layout) {
  layout.Note("Title buttons: FormTovalinMain/btnClose, btnMin, btnMax, btnSetting, 20 x 20, the picture stretched.");
  for (const char* name : {"btnClose", "btnMin", "btnMax", "btnSetting"}) {
    // The list is built for each button so that the disabled state can be added for btnSetting
    // alone; the other three are shown in three states.
    std::vector<TShown> states = {TShown::Normal, TShown::Hover, TShown::Down};
    if (std::string(name) == "btnSetting") states.push_back(TShown::Disabled);
    for (TShown shown : states) {
      // A margin of 0 keeps no fixed border, so the whole picture is scaled to the 20 x 20 button.
      TFrozenButton* button = NewButton(layout, std::string("FormTovalinMain/") + name, 20, 20, 0);
      button->ShowState(shown);
      layout.Item(button, {std::string(name) + " " + ShownName(shown)});
    }
  }
  layout.Break();
}

void AddIconButtons(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("Icon buttons: btnLike sized by its text with its icon at the left (the main window sets the hover "
              "icon); btnSendFeedback has no disabled icon: disabled, it shows a grey copy of its icon; "
              "FormMsgBox/btnRegHelp is a link without a face.");
  // One row per button shown. The icon has a state apart from the face: in the rows below 0 goes
  // with normal and disabled, 1 with down and 2 with hover. The detail text names the icon
  // expected to be seen, so it has to be changed together with icon_state.
  struct TIconCase {
    const char* skin;
    const char* caption;
    TShown shown;
    int icon_state;
    const char* detail;
  };
  const TIconCase cases[] = {
      {"FormTovalinMain/btnLike", "Like", TShown::Normal, 0, "DnNormalIcon"},
      {"FormTovalinMain/btnLike", "Like", TShown::Hover, 2, "DnHoverIcon"},
      {"FormTovalinMain/btnLike", "Like", TShown::Disabled, 0, "DnDisableIcon"},
      {"FormTovalinMain/btnSendFeedback", "Feedback", TShown::Normal, 0, "DnNormalIcon"},
      {"FormTovalinMain/btnSendFeedback", "Feedback", TShown::Down, 1, "DnDownIcon"},
      {"FormTovalinMain/btnSendFeedback", "Feedback", TShown::Disabled, 0, "grey copy of DnNormalIcon"},
      {"FormMsgBox/btnRegHelp", "Help", TShown::Normal, 0, "DnNormalIcon"},
      {"FormMsgBox/btnRegHelp", "Help", TShown::Hover, 2, "DnHoverIcon"},
  };
  for (const TIconCase& c : cases) {
    // The link is told apart by its skin name. NewButton gets an empty name for it and loads no
    // faces, while its icons are still loaded from c.skin below.
    const bool link = std::string(c.skin) == "FormMsgBox/btnRegHelp";
    TFrozenButton* button = NewButton(layout, link ? "" : c.skin, 48, 20, 10);
    SetFont(button, link ? 13 : 12, false, link ? kWhite : kGrey, s);
    button->SetDisabledFontColor(static_cast<TColor>(0x5A524A));
    for (const char* icon : {"DnNormalIcon", "DnHoverIcon", "DnDownIcon", "DnDisableIcon"}) {
      // Picks the property that has the same name as the skin entry; a name added to the loop
      // needs its own branch here, since whatever is left over ends in DnDisableIcon.
      TPicture* target = std::string(icon) == "DnNormalIcon"   ? button->DnNormalIcon()
                         : std::string(icon) == "DnHoverIcon"  ? button->DnHoverIcon()
                         : std::string(icon) == "DnDownIcon"   ? button->DnDownIcon()
                                                               : button->DnDisableIcon();
      // A missing entry is passed over. For btnSendFeedback this leaves DnDisableIcon empty, which
      // is what makes the button draw a grey copy of its normal icon when disabled.
      LoadSkinPicture(*target, std::string(c.skin) + "." + icon, s);
    }
    button->SetButtonCaptionAlignment(taLeftJustify);
    button->SetIconAlign(taLeftJustify);
    button->SetIconOffset(8 * s);
    button->SetTextOffset(6 * s);
    button->SetTextRightMargin(10 * s);
    // The link gets a fixed area of 89 x 23 instead of the 48 x 20 it was made with. For the
    // others 48 is only a starting width, since the button then follows its caption, icon and
    // margins.
    if (link) {
      button->SetBounds(0, 0, 89 * s, 23 * s);
    } else {
      button->SetAutoSizeByText(true);
    }
    button->SetCaption(c.caption);
    // The hover or down face set by ShowState does not bring its icon along, so the icon state is
    // set separately.
    button->SetIconState(c.icon_state);
    button->ShowState(c.shown);
    layout.Item(button, {std::string(c.caption) + " " + ShownName(c.shown), c.detail});
  }
  layout.Break();
}

void AddCheckBoxButtons(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("Check-box button: frmSetting/skbtn_Notify, 350 x 36, left-aligned, word-wrapped, with its check box "
              "pictures; a click anywhere toggles it (CheckBoxFullClick).");
  // Each row joins a check state with an enabled flag; the caption only describes the result and
  // is not shown on the button.
  const struct {
    TCheckBoxState state;
    bool enabled;
    const char* caption;
  } cases[] = {{cbUnchecked, true, "unchecked"},
               {cbChecked, true, "checked"},
               {cbGrayed, true, "grayed (no grayed picture: normal)"},
               {cbChecked, false, "checked, disabled"}};
  for (const auto& c : cases) {
    TFrozenButton* button = NewButton(layout, "", 350, 36, 0);
    SetFont(button, 13, false, static_cast<TColor>(0xDCDCDC), s);
    button->SetDisabledFontColor(static_cast<TColor>(0x6A625A));
    // Only the unchecked and the checked picture are loaded. The grayed row therefore falls back
    // to the normal picture, as its caption says.
    LoadSkinPicture(*button->CheckBoxNormalImage(), "frmSetting/skbtn_Notify.CheckBoxNormalImage", s);
    LoadSkinPicture(*button->CheckBoxCheckedImage(), "frmSetting/skbtn_Notify.CheckBoxCheckedImage", s);
    button->SetShowCheckBox(true);
    button->SetCheckBoxOffset(0);
    button->SetButtonCaptionAlignment(taLeftJustify);
    // The box stands at offset 0, so the text starts 26 px in to leave room for it.
    button->SetTextOffset(26 * s);
    button->SetWordWrap(true);
    button->SetCaption("Notify when clicking Back button in scan result window");
    button->SetCheckState(c.state);
    button->ShowState(c.enabled ? TShown::Normal : TShown::Disabled);
    layout.Item(button, {std::string("skbtn_Notify ") + c.caption});
  }
  layout.Break();
}

void AddCaptions(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("Captions on FrameHoardexShowForm/btnStop (142 x 37, margins 8): cut when they do not fit, whole lines "
              "by height, aligned left and right with TextOffset 12, margins 8.");
  const char* long_text = "Stop scanning and keep what was found so far";
  // Here text is what the button shows and caption is the line printed under it. The height is
  // unscaled, since NewButton multiplies it.
  struct TCaptionCase {
    const char* text;
    TAlignment alignment;
    bool wrap;
    bool by_height;
    int height;
    const char* caption;
  };
  // The last two rows use the same long text, wrapped: at 37 px it has to be cut to whole lines,
  // while 52 px are enough for all of it. A change to the text, font or width can upset this pair.
  const TCaptionCase cases[] = {
      {"Stop", taCenter, false, false, 37, "centred"},
      {"Stop", taLeftJustify, false, false, 37, "left, TextOffset 12"},
      {"Stop", taRightJustify, false, false, 37, "right, TextOffset 12"},
      {long_text, taCenter, false, false, 37, "one line, cut"},
      {long_text, taLeftJustify, true, true, 37, "wrapped, EllipsisByHeight"},
      {long_text, taLeftJustify, true, false, 52, "wrapped, fits in 52 px"},
  };
  for (const TCaptionCase& c : cases) {
    TFrozenButton* button = NewButton(layout, "FrameHoardexShowForm/btnStop", 142, c.height, 8);
    SetFont(button, 12, false, kWhite, s);
    button->SetButtonCaptionAlignment(c.alignment);
    button->SetTextOffset(12 * s);
    button->SetTextLeftMargin(8 * s);
    // Left-aligned text keeps 12 px free on the right, the same as its TextOffset; the other
    // alignments keep 8 px, the same as the left margin.
    button->SetTextRightMargin(c.alignment == taLeftJustify ? 12 * s : 8 * s);
    button->SetWordWrap(c.wrap);
    button->SetEllipsisByHeight(c.by_height);
    button->SetCaption(c.text);
    button->ShowState(TShown::Normal);
    // FoundTextEllipsis tells whether the text was cut, and it is asked while the item's caption
    // is being put together. The font, margins, wrapping and text all have to be set before this
    // line for the answer to fit the button.
    layout.Item(button, {c.caption, std::string("FoundTextEllipsis ") + (button->FoundTextEllipsis() ? "yes" : "no")});
  }
  layout.Break();
}

void AddLiveButtons(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("Live: try them with the mouse (hover, press, drag off while held, the check box, the icon).");
  // The plain class is used here instead of the frozen one, so that mouse messages reach the
  // button and it changes its state by itself.
  auto* ok = NewButton<TSkImageButton>(layout, "FormMsgBox/btnOK", 109, 37, 8);
  SetFont(ok, 15, true, kWhite, s);
  ok->SetCaption("OK");
  layout.Item(ok, {"btnOK"});
  auto* tab = NewButton<TSkImageButton>(layout, "FrameHalfPageForm/btnFromBackupPage", 330, 54, 0);
  tab->ImageOption()->SetMargins(80 * s, 0, 80 * s, 0);
  SetFont(tab, 13, false, kTabText, s);
  tab->SetFontHoverColor(static_cast<TColor>(0xF5F5F5));
  tab->SetButtonCaptionAlignment(taLeftJustify);
  tab->SetIconAlign(taLeftJustify);
  tab->SetIconOffset(56 * s);
  tab->SetTextOffset(14 * s);
  LoadSkinPicture(*tab->DnNormalIcon(), "FrameHalfPageForm/ImgNote_Tab_Ico.bak_nor", s);
  tab->SetCaption("iOS Device Lost");
  layout.Item(tab, {"btnFromBackupPage"});
  auto* like = NewButton<TSkImageButton>(layout, "FormTovalinMain/btnLike", 48, 20, 10);
  SetFont(like, 12, false, kGrey, s);
  LoadSkinPicture(*like->DnNormalIcon(), "FormTovalinMain/btnLike.DnNormalIcon", s);
  // Only these two icons are loaded because the handlers below switch between just these two
  // states.
  LoadSkinPicture(*like->DnHoverIcon(), "FormTovalinMain/btnLike.DnHoverIcon", s);
  like->SetButtonCaptionAlignment(taLeftJustify);
  like->SetIconAlign(taLeftJustify);
  like->SetIconOffset(8 * s);
  like->SetTextOffset(6 * s);
  like->SetTextRightMargin(10 * s);
  like->SetAutoSizeByText(true);
  like->SetCaption("Like");
  // The face follows the mouse by itself but the icon does not, so the two handlers switch it, as
  // the main window does. They capture the bare pointer to the button they belong to, which is
  // valid whenever the button itself calls them.
  like->OnMouseEnter = [like](TObject*) { like->SetIconState(TSkImageButton::IconHover); };
  like->OnMouseExit = [like](TObject*) { like->SetIconState(TSkImageButton::IconNormal); };
  layout.Item(like, {"btnLike"});
  auto* notify = NewButton<TSkImageButton>(layout, "", 350, 36, 0);
  SetFont(notify, 13, false, static_cast<TColor>(0xDCDCDC), s);
  LoadSkinPicture(*notify->CheckBoxNormalImage(), "frmSetting/skbtn_Notify.CheckBoxNormalImage", s);
  LoadSkinPicture(*notify->CheckBoxCheckedImage(), "frmSetting/skbtn_Notify.CheckBoxCheckedImage", s);
  // With no handler needed, a click on the button toggles the box; the pictures loaded above show
  // the two states.
  notify->SetShowCheckBox(true);
  notify->SetCheckBoxOffset(0);
  notify->SetButtonCaptionAlignment(taLeftJustify);
  notify->SetTextOffset(26 * s);
  notify->SetWordWrap(true);
  notify->SetCaption("Notify when clicking Back button in scan result window");
  layout.Item(notify, {"skbtn_Notify"});
  layout.Break();
}

// A piece of a skin picture as a picture of its own (32-bit with alpha).
void CutPiece(TPicture& piece, TPicture& whole, int x, int width) {
  // Leaves piece as it was when whole holds no PNG picture or the width is zero or less, so
  // callers need not test first.
  auto* png = dynamic_cast<TPngImage*>(whole.Graphic());
  if (png == nullptr || width <= 0) return;
  auto bitmap = std::make_unique<TBitmap>();
  // Format and alpha kind are set before the size, so that the pixels are laid out as 32-bit with
  // alpha from the start.
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetAlphaFormat(afDefined);
  bitmap->SetSize(width, png->Height());
  // Target and source have the same size, so the columns from x to x + width - 1 are copied over
  // the full height without scaling. The 255 is full opacity: only the picture's own alpha counts.
  png->DrawRegion(bitmap->Canvas()->Handle(), 0, 0, width, png->Height(), x, 0, width, png->Height(), 255);
  // The bitmap is handed over to piece. The source picture is unchanged and can be cut again.
  piece.SetGraphic(std::move(bitmap));
}

// The three pieces of each state, cut from the dialog button's pictures: 10 px caps and a 2 px
// middle.
void LoadTriples(TSkImageButtonEx* button, int scale) {
  // The state is the last part of the skin entry's name and has to match it exactly; the pointers
  // are the button's own pictures, which are filled in place.
  struct TTriple {
    const char* state;
    TPicture* left;
    TPicture* middle;
    TPicture* right;
  };
  const TTriple triples[] = {
      {"ImageNormal", button->ImageNormalLeft(), button->ImageNormalMiddle(), button->ImageNormalRight()},
      {"ImageOver", button->ImageOverLeft(), button->ImageOverMiddle(), button->ImageOverRight()},
      {"ImageDown", button->ImageDownLeft(), button->ImageDownMiddle(), button->ImageDownRight()},
      {"ImageDisabled", button->ImageDisabledLeft(), button->ImageDisabledMiddle(), button->ImageDisabledRight()},
  };
  const int cap = 10 * scale;
  for (const TTriple& t : triples) {
    // A fresh picture for each state, so that nothing of the state before can be cut when a load
    // fails.
    TPicture whole;
    // A state without a picture is skipped, and its three pieces stay empty.
    if (!LoadSkinPicture(whole, std::string("FormMsgBox/btnOK.") + t.state, scale)) continue;
    CutPiece(*t.left, whole, 0, cap);
    // The middle is taken around the centre, where a stretched strip shows nothing of the rounded
    // ends. A picture 40 px wide at scale 1 gives columns 0 to 9, 19 and 20, and 30 to 39. It has
    // to be at least 20 * scale wide, or the two caps overlap.
    CutPiece(*t.middle, whole, whole.Width() / 2 - scale, 2 * scale);
    CutPiece(*t.right, whole, whole.Width() - cap, cap);
  }
}

}  // namespace

void BuildImageButtonSection(TGalleryLayout& layout) {
  layout.Note("TSkImageButton: the face by state (down only while hovered), the caption, the icon and the check box.");
  AddDialogButtons(layout);
  AddTabs(layout);
  AddTitleButtons(layout);
  AddIconButtons(layout);
  AddCheckBoxButtons(layout);
  AddCaptions(layout);
  AddLiveButtons(layout);
}

void BuildImageButtonExSection(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("TSkImageButtonEx: left cap, stretched middle and right cap per state, cut here from FormMsgBox/btnOK; "
              "check box from FormMsgBox/chkDonotShow, icon from FormMsgBox/btnRegHelp.");
  // One row per button. Hover, down and disabled are tried without check box or icon, and expand
  // is tried with a normal button so that the down triple cannot come from the mouse.
  struct TExCase {
    TShown shown;
    bool check_box;
    bool checked;
    bool icon;
    bool expand;
    TAlignment alignment;
    const char* caption;
  };
  const TExCase cases[] = {
      {TShown::Normal, false, false, false, false, taCenter, "normal"},
      {TShown::Hover, false, false, false, false, taCenter, "hover"},
      {TShown::Down, false, false, false, false, taCenter, "down"},
      {TShown::Disabled, false, false, false, false, taCenter, "disabled"},
      {TShown::Normal, false, false, false, true, taCenter, "Expand: the down triple"},
      {TShown::Normal, true, false, true, false, taLeftJustify, "check box and icon"},
      {TShown::Normal, true, true, true, false, taLeftJustify, "checked"},
  };
  for (const TExCase& c : cases) {
    auto* button = MakeComponent<TFrozenButtonEx>(layout.Owner());
    // This class takes three pictures for each state instead of one face with margins, so the
    // button is built here and not through NewButton.
    LoadTriples(button, s);
    SetFont(button, 13, true, kWhite, s);
    button->SetDisabledFontColor(static_cast<TColor>(0x8C8782));
    button->SetBounds(0, 0, 180 * s, 37 * s);
    button->SetButtonCaptionALignment(c.alignment);
    // Leaves 34 px for the check box and the icon before left-aligned text. It is set for the
    // centred rows as well, which have neither.
    button->SetTextOffset(34 * s);
    if (c.check_box) {
      LoadSkinPicture(*button->CheckBoxNormalImage(), "FormMsgBox/chkDonotShow.unchecked", s);
      LoadSkinPicture(*button->CheckBoxCheckedImage(), "FormMsgBox/chkDonotShow.checked", s);
      button->SetShowCheckBox(true);
      // Set after the pictures and the box are in place; rows without a check box do not get here
      // and keep the default.
      button->SetChecked(c.checked);
    }
    if (c.icon) {
      LoadSkinPicture(*button->DnNormalIcon(), "FormMsgBox/btnRegHelp.DnNormalIcon", s);
      LoadSkinPicture(*button->DnHoverIcon(), "FormMsgBox/btnRegHelp.DnHoverIcon", s);
    }
    // Expand keeps the down triple on show without a press or a hover.
    button->SetExpand(c.expand);
    button->SetCaption(c.check_box ? "Remember" : "Continue");
    button->ShowState(c.shown);
    layout.Item(button, {c.caption});
  }
  // The same set-up without freezing and without an icon, so that hover, press and the check box
  // can be tried with the mouse.
  auto* live = MakeComponent<TSkImageButtonEx>(layout.Owner());
  LoadTriples(live, s);
  SetFont(live, 13, true, kWhite, s);
  live->SetBounds(0, 0, 180 * s, 37 * s);
  LoadSkinPicture(*live->CheckBoxNormalImage(), "FormMsgBox/chkDonotShow.unchecked", s);
  LoadSkinPicture(*live->CheckBoxCheckedImage(), "FormMsgBox/chkDonotShow.checked", s);
  live->SetShowCheckBox(true);
  live->SetButtonCaptionALignment(taLeftJustify);
  live->SetTextOffset(34 * s);
  live->SetCaption("Try me");
  layout.Item(live, {"live"});
  layout.Break();
}

namespace {

// A fold panel with a list group row as its header (chevrons from the list's group skin).
TSkFoldPanel* NewFoldPanel(TComponent* owner, const std::string& caption, int scale) {
  const int s = scale;
  const std::string group = "FrameHoardexShowForm/lv.AllSkinGroup.";
  auto* panel = MakeComponent<TSkFoldPanel>(owner);
  // The panel is made at its full height of 105. Folded it is 30, the same as its header, so that
  // nothing of the 75 px body can be seen; keep ButtonHeight and MinHeight equal for this.
  panel->SetBounds(8 * s, 0, 320 * s, 105 * s);
  panel->SetMaxHeight(105 * s);
  panel->SetButtonHeight(30 * s);
  panel->SetMinHeight(30 * s);
  // The header is an image button inside the panel, so it takes its margins and font through
  // Button(), while its pictures are set through the panel.
  panel->Button()->ImageOption()->SetMargins(4 * s, 4 * s, -1000, -1000);
  LoadSkinPicture(*panel->ButtonImageNormal(), group + "GroupPic_Bg", s);
  LoadSkinPicture(*panel->ButtonImageOver(), group + "GroupPic_BgHover", s);
  LoadSkinPicture(*panel->ButtonImageDown(), group + "GroupPic_BgSelect", s);
  // Up and down chevrons each have a normal and a hover picture; the panel picks the pair by
  // whether it is open or folded.
  LoadSkinPicture(*panel->IconUpNormal(), group + "GroupUpImage", s);
  LoadSkinPicture(*panel->IconUpHover(), group + "GroupUpHoverImage", s);
  LoadSkinPicture(*panel->IconDnNormal(), group + "GroupDownImage", s);
  LoadSkinPicture(*panel->IconDnHover(), group + "GroupDownHoverImage", s);
  SetFont(panel->Button(), 12, true, static_cast<TColor>(0xDCDCDC), s);
  panel->SetButtonCaptionALignment(taLeftJustify);
  panel->SetTextOffset(12 * s);
  panel->SetButtonCaption(caption);
  // The body: the recovery panel's background stretched, a badge at its size, and a line of text.
  TImageItem* back = panel->Items()->Add();
  LoadSkinPicture(*back->Picture(), "FrameHoardexShowForm/Image13", s);
  back->SetAlign(alClient);
  back->SetStretch(true);
  TImageItem* badge = panel->Items()->Add();
  LoadSkinPicture(*badge->Picture(), "FrameHoardexShowForm/Image9", s);
  badge->SetLeft(12 * s);
  // Positions count from the top of the panel, header included: 42 lies 12 px below the 30 px
  // header. The badge has neither Align nor Stretch and so keeps the size of its picture.
  badge->SetTop(42 * s);
  auto* text = MakeComponent<TSkLabel>(owner);
  SetFont(text, 12, false, static_cast<TColor>(0xDCDCDC), s);
  text->SetCaption("1,204 records found");
  text->SetBounds(72 * s, 58 * s, 200 * s, 16 * s);
  // The text is a child control and not an item. Being at 58, below the folded height of 30, it is
  // clipped away by the panel when that folds.
  text->SetParent(panel);
  return panel;
}

// Two fold panels and a control below them in a class-library panel. Once the windows exist
// the first panel is opened by its header, so that the control below has moved out of its way.
class TFoldDemo : public TPanel {
 public:
  // Everything is placed for the folded state. At scale 1 the first panel is at 8, the second at 8
  // + 30 + 6 = 44 and the control below at 44 + 30 + 6 = 80, which makes the whole 80 + 26 + 8 =
  // 114 high. The width of 336 is 320 with 8 on each side.
  TFoldDemo(TComponent* owner, int scale) : TPanel(owner) {
    const int s = scale;
    SetBevelOuter(bvNone);
    SetCaption("");
    SetParentBackground(false);
    SetColor(kPane);
    first_ = NewFoldPanel(owner, "Photos", s);
    first_->SetTop(8 * s);
    first_->SetParent(this);
    // NewFoldPanel returns an open panel of 105; bringing it to the minimum height is what makes
    // it start folded.
    first_->SetHeight(30 * s);
    auto* second = NewFoldPanel(owner, "Messages", s);
    // Reckoned with the folded height of the first panel. Once that opens, the controls below have
    // to be moved down by its growth.
    second->SetTop(first_->Top() + 30 * s + 6 * s);
    second->SetParent(this);
    second->SetHeight(30 * s);
    auto* below = MakeComponent<TPanel>(owner);
    below->SetBevelOuter(bvNone);
    below->SetParentBackground(false);
    below->SetColor(static_cast<TColor>(0x39312A));
    below->Font()->SetColor(kGrey);
    below->SetCaption("A control below the fold panels");
    below->SetBounds(8 * s, second->Top() + 30 * s + 6 * s, 320 * s, 26 * s);
    below->SetParent(this);
    SetBounds(0, 0, 336 * s, below->Top() + below->Height() + 8 * s);
  }
  // How much the opened panel adds to the height.
  int Growth() const { return first_->MaxHeight() - first_->MinHeight(); }
  // The first panel is opened here and not in the constructor because the windows do not exist
  // before. A window can be destroyed and made again during the life of a control, and a second
  // header click would fold the panel, so this must happen only once.
  void CreateHandle() override {
    // Has to be worked out before the base call, after which the handle exists.
    const bool first_time = !HandleAllocated() && !opened_;
    TPanel::CreateHandle();
    if (!first_time) return;
    opened_ = true;
    first_->HeaderClick();
    // Runs the timer's step directly, so the fold moves on without waiting for a timer message.
    first_->TimerTick();
  }

 private:
  TSkFoldPanel* first_ = nullptr;
  // Stays true when the window is made again, unlike the handle test, which would pass a second
  // time.
  bool opened_ = false;
};

}  // namespace

void BuildFoldPanelSection(TGalleryLayout& layout) {
  const int s = layout.Scale();
  layout.Note("TSkImagePanel: a stretched background item (alClient), a strip (alTop), a badge at its size and a "
              "hidden item.");
  // The four items show one way of placing each: filling the panel, along its top, at a fixed
  // point, and not shown at all.
  auto* panel = MakeComponent<TSkImagePanel>(layout.Owner());
  panel->SetBounds(0, 0, 240 * s, 120 * s);
  TImageItem* back = panel->Items()->Add();
  LoadSkinPicture(*back->Picture(), "FrameHoardexShowForm/Image13", s);
  back->SetAlign(alClient);
  back->SetStretch(true);
  TImageItem* strip = panel->Items()->Add();
  LoadSkinPicture(*strip->Picture(), "FrameHoardexShowForm/Image1", s);
  strip->SetAlign(alTop);
  // The strip takes its width from alTop, so only the height is given; Stretch then fits the
  // picture to that area.
  strip->SetHeight(24 * s);
  strip->SetStretch(true);
  TImageItem* badge = panel->Items()->Add();
  LoadSkinPicture(*badge->Picture(), "FormMsgBox/ImageNote_Icon.Picture_1_OK", s);
  badge->SetLeft(20 * s);
  badge->SetTop(48 * s);
  TImageItem* hidden = panel->Items()->Add();
  LoadSkinPicture(*hidden->Picture(), "FrameHoardexShowForm/Image8", s);
  hidden->SetLeft(120 * s);
  hidden->SetTop(48 * s);
  // The item has a picture and a place beside the badge, so if it were drawn it would be seen at
  // 120,48.
  hidden->SetVisible(false);
  layout.Item(panel, {"Items: alClient, alTop, at 20,48", "(a fourth item is hidden)"});

  auto* demo = MakeComponent<TFoldDemo>(layout.Owner(), s);
  // The height for the folded state, 114 at scale 1. With room for two open panels the layout is
  // given 114 + 2 * 75 = 264.
  const int folded = demo->Height();
  // Room for both panels open; the demo opens the first once its windows exist.
  demo->SetHeight(folded + 2 * demo->Growth());
  layout.Item(demo, {"TSkFoldPanel: \"Photos\" opened by its header, \"Messages\" folded;",
                     "click a header: the control below moves, the panel grows and shrinks"});
  // Must come after Item: the place on the page is already reserved with the larger height, and
  // the panel now goes back to the size that fits its folded content. It grows from there when a
  // panel opens.
  demo->SetHeight(folded);
  layout.Break();
}
