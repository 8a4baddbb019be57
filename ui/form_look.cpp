/*
 * Dresses controls in the program's dark skin: pictures are looked up by name, fonts and colours
 * set directly. The functions keep no state and do not depend on each other's order. They draw on
 * the same few colours, so changing one constant here can alter combo borders, cell tips and hints
 * together.
 */
#include "ui/form_look.h"

#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_skin_hint.h"
#include "controls/skin_pictures.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/controls.h"

namespace {

// The skin's hint colours (the skinned hints' background picture is drawn in them).
constexpr TColor kHintColour = static_cast<TColor>(0x39312A);
// A TColor holds blue, green and red from the high byte down: this one is red 0x34, green 0x3C,
// blue 0x45.
constexpr TColor kHintFrameColour = static_cast<TColor>(0x453C34);
constexpr TColor kHintTextColour = static_cast<TColor>(0xF5F5F5);
constexpr TColor kHintTitleColour = static_cast<TColor>(16756788);

}  // namespace

// The face's name is appended to base, so the skin's entries must end in exactly these suffixes.
// Without disabled, the button's disabled picture is left as it was.
void LoadButtonFaces(TSkImageButton& button, const std::string& base, bool disabled) {
  LoadSkinPicture(*button.ImageNormal(), base + ".ImageNormal");
  LoadSkinPicture(*button.ImageOver(), base + ".ImageOver");
  LoadSkinPicture(*button.ImageDown(), base + ".ImageDown");
  if (disabled) LoadSkinPicture(*button.ImageDisabled(), base + ".ImageDisabled");
}

void SetTextFont(TControl& control, int px, TColor colour, bool bold) {
  control.Font()->SetName("Tahoma");
  // A negative height asks for the characters' own height without the leading, so px 14 is set as
  // -14.
  control.Font()->SetHeight(-px);
  control.Font()->SetColor(colour);
  // Without bold the style is left alone; a font that is already bold stays so.
  if (bold) control.Font()->SetStyle({fsBold});
}

void UseSkinListLook(TSkComboBox& combo) {
  combo.SetColor(kSkinListColour);
  combo.SetBorderColor(kHintFrameColour);
  combo.SetItemHotBgColor(kSkinChoiceColour);
  combo.SetItemHotColor(kSkinChoiceTextColour);
  combo.SetItemColor(kSkinEntryTextColour);
}

void UseSkinCellTips(TSkListView& view) {
  view.SetTipColor(kHintColour);
  view.SetTipFrameColor(kHintFrameColour);
  view.SetTipFontColor(kHintTextColour);
}

void UseSkinHintLook(TSkSkinHint& hint) {
  hint.Font()->SetName("Tahoma");
  hint.Font()->SetHeight(-12);
  hint.Font()->SetColor(kHintTextColour);
  hint.FontTitle()->SetName("Microsoft YaHei UI");
  hint.FontTitle()->SetHeight(-14);
  hint.FontTitle()->SetColor(kHintTitleColour);
  hint.SetHintColor(kHintColour);
  const std::string base = "FrameHalfPageForm/SkinHint.";
  TPicture picture;
  // A picture that does not load leaves the hint's present background in place.
  if (LoadSkinPicture(picture, base + "BackgroundImage")) hint.SetBackgroundImage(&picture);
  // Pairs each entry's name with the setter that takes its picture; a further arrow needs only a
  // line here.
  const struct {
    const char* name;
    void (TSkSkinHint::*set)(TPicture*);
  } arrows[] = {
      {"ArrowImageUp", &TSkSkinHint::SetArrowImageUp},
      {"ArrowImageDown", &TSkSkinHint::SetArrowImageDown},
      {"ArrowImageLeft", &TSkSkinHint::SetArrowImageLeft},
      {"ArrowImageRight", &TSkSkinHint::SetArrowImageRight},
  };
  for (const auto& arrow : arrows) {
    TPicture image;
    if (LoadSkinPicture(image, base + arrow.name)) (hint.*arrow.set)(&image);
  }
}
