/*
 * Builds the whole gallery in the form's constructor: a scroll box fills the window, and a layout
 * places the wanted sections in it in the table's order.
 */
#include "tools/gallery/gallery_form.h"

#include <algorithm>

#include "tools/gallery/gallery_sections.h"

namespace {

constexpr TColor kPageColour = static_cast<TColor>(0x29241E);  // the pages' colour, 0x00BBGGRR

}  // namespace

TGalleryForm::TGalleryForm(TComponent* owner, const TGalleryOptions& options) : TForm(owner) {
  SetName("FormGallery");
  SetCaption("Tovalin skin gallery");
  SetPosition(poDesigned);
  SetColor(kPageColour);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  SetBounds(0, 0, options.width, options.height);

  content_ = MakeComponent<TScrollBox>(this);
  content_->SetBorderStyle(bsNone);
  content_->SetColor(kPageColour);
  content_->VertScrollBar()->SetIncrement(48);
  content_->SetAlign(alClient);
  content_->SetParent(this);

  // The layout ends with this constructor; the controls stay with `content_`.
  TGalleryLayout layout(content_, options.width - 20, options.scale);
  layout.SetFilter(options.section);
  for (const TGallerySection& section : GallerySections()) {
    // A nested builder runs whatever the filter says and writes its own headings.
    if (section.nested || layout.Wants(section.name)) {
      if (!section.nested) layout.Section(section.name);
      section.build(layout);
    }
  }
  // Closes the last row, so the height includes the gap below it.
  layout.Break();
  content_height_ = layout.Height();
  if (options.fit_content) SetClientHeight(std::max(content_height_, 100));
}
