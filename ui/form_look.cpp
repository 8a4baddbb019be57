#include "ui/form_look.h"

#include "controls/sk_image_button.h"
#include "controls/skin_pictures.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/controls.h"

namespace {

// The skin's hint colours (the skinned hints' background picture is drawn in them).
constexpr TColor kHintColour = static_cast<TColor>(0x39312A);
constexpr TColor kHintFrameColour = static_cast<TColor>(0x453C34);
constexpr TColor kHintTextColour = static_cast<TColor>(0xF5F5F5);

}  // namespace

void LoadButtonFaces(TSkImageButton& button, const std::string& base, bool disabled) {
  LoadSkinPicture(*button.ImageNormal(), base + ".ImageNormal");
  LoadSkinPicture(*button.ImageOver(), base + ".ImageOver");
  LoadSkinPicture(*button.ImageDown(), base + ".ImageDown");
  if (disabled) LoadSkinPicture(*button.ImageDisabled(), base + ".ImageDisabled");
}

void SetTextFont(TControl& control, int px, TColor colour, bool bold) {
  control.Font()->SetName("Tahoma");
  control.Font()->SetHeight(-px);
  control.Font()->SetColor(colour);
  if (bold) control.Font()->SetStyle({fsBold});
}

void UseSkinCellTips(TSkListView& view) {
  view.SetTipColor(kHintColour);
  view.SetTipFrameColor(kHintFrameColour);
  view.SetTipFontColor(kHintTextColour);
}
