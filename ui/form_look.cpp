#include "ui/form_look.h"

#include "controls/sk_image_button.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/controls.h"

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
