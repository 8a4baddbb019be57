// The mask layer over small forms: the main window's veil (the cover picture over a blurred
// snapshot), grey, sharpened and a plain snapshot. Each veil goes up once its form has painted;
// a click on a veil with a cover picture takes it down, a click on the form's button puts it up.
#include <string>

#include "controls/sk_mask_layer.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/std_ctrls.h"
#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kPane = static_cast<TColor>(0x181512);  // 0x00BBGGRR
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);
const TColor kBlocks[] = {static_cast<TColor>(0xC26917), static_cast<TColor>(0x7ABE3D),
                          static_cast<TColor>(0x3784FD), static_cast<TColor>(0xB4C02B)};

// A small form with something to veil: a title, coloured blocks and lines of text.
TForm* DemoForm(TGalleryLayout& layout) {
  const int s = layout.Scale();
  auto* form = MakeComponent<TForm>(layout.Owner());
  form->SetBorderStyle(bsNone);
  form->SetColor(kPane);
  form->SetBounds(0, 0, 200 * s, 130 * s);
  auto* title = MakeComponent<TLabel>(form);
  title->SetParent(form);
  title->SetTransparent(true);
  title->Font()->SetName("Tahoma");
  title->Font()->SetHeight(-14 * s);
  title->Font()->SetStyle({fsBold});
  title->Font()->SetColor(kText);
  title->SetCaption("Messages: 1,284 found");
  title->SetBounds(10 * s, 8 * s, 180 * s, 20 * s);
  for (int i = 0; i < 4; ++i) {
    auto* block = MakeComponent<TPanel>(form);
    block->SetParent(form);
    block->SetBevelOuter(bvNone);
    block->SetParentBackground(false);
    block->SetColor(kBlocks[i]);
    block->SetBounds((10 + 46 * i) * s, 36 * s, 40 * s, 40 * s);
  }
  auto* text = MakeComponent<TLabel>(form);
  text->SetParent(form);
  text->SetTransparent(true);
  text->Font()->SetName("Tahoma");
  text->Font()->SetHeight(-11 * s);
  text->Font()->SetColor(kText);
  text->SetCaption("Deleted records are shown in orange.");
  text->SetBounds(10 * s, 84 * s, 186 * s, 16 * s);
  return form;
}

void VeiledForm(TGalleryLayout& layout, TSkMaskMode mode, TSkMaskFilter filter, bool cover,
                const std::string& caption, bool veil = true) {
  TForm* form = DemoForm(layout);
  auto* layer = MakeComponent<TSkMaskLayer>(form);
  layer->SetBackColor(static_cast<TColor>(1513239));
  layer->SetMaskMode(mode);
  layer->SetMaskFilter(filter);
  if (cover) {
    LoadSkinPicture(*layer->Image(), "FormTovalinMain/MaskLayer", layout.Scale());
    layer->SetHideOnClick(true);
  }
  auto* again = MakeComponent<TButton>(form);
  again->SetParent(form);
  again->SetCaption("Veil");
  again->SetBounds(130 * layout.Scale(), 102 * layout.Scale(), 60 * layout.Scale(), 22 * layout.Scale());
  again->OnClick = [layer](TObject*) { layer->Show(); };
  layout.Item(form, {caption});
  form->Show();
  if (!veil) return;
  // Up once the form has painted what the snapshot takes.
  auto* timer = MakeComponent<TTimer>(form);
  timer->SetInterval(300);
  timer->SetOnTimer([layer, timer](TObject*) {
    timer->SetEnabled(false);
    layer->Show();
  });
}

}  // namespace

void BuildMaskLayerSection(TGalleryLayout& layout) {
  layout.Note("Each small form is veiled a moment after it shows; the first one is veiled as the main window is.");
  VeiledForm(layout, mmImage, mfBlur, true, "veil over a blurred snapshot");
  VeiledForm(layout, mmGray, mfNone, false, "grey");
  VeiledForm(layout, mmGray, mfBlur, false, "grey, blurred");
  VeiledForm(layout, mmNone, mfSharpen, false, "sharpened");
  VeiledForm(layout, mmImage, mfBlur, true, "not veiled yet: its button veils it", false);
  layout.Break();
}
