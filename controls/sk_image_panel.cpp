/*
 * Paints a stack of pictures behind the child controls of a container. An item setter stores a
 * differing value and calls Changed, the collection's Update answers by invalidating the panel,
 * and the next Paint draws the whole stack afresh from the items' fields. A change inside a
 * picture takes the same path through its OnChange.
 */
#include "controls/sk_image_panel.h"

#include "controls/png_image.h"
#include "controls/skin_graphic.h"
#include "platform/vcl/forms.h"

namespace {

// Pictures narrower than this are also stretched into a strip at the right end.
constexpr int kNarrowPicture = 6;

}  // namespace

// In a collection of another class panel_ stays null and the item keeps size 0 by 0. The start
// size is written straight to the fields, so it reports no change of its own.
TImageItem::TImageItem(TCollection* collection)
    : TCollectionItem(collection), name_("Image_" + std::to_string(Index())) {
  auto* images = dynamic_cast<TImageCollection*>(collection);
  panel_ = images != nullptr ? images->Panel() : nullptr;
  if (panel_ != nullptr) {
    width_ = panel_->Width();
    height_ = panel_->Height();
  }
  picture_.OnChange = [this](TObject*) { Changed(false); };
}

// The early return spares a repaint when a setter repeats the current value. False tells the
// collection that one item changed, not the list itself.
template <class T>
void TImageItem::Store(T& field, T value) {
  if (field == value) return;
  field = value;
  Changed(false);
}

void TImageItem::SetTop(int top) { Store(top_, top); }
void TImageItem::SetLeft(int left) { Store(left_, left); }
void TImageItem::SetWidth(int width) { Store(width_, width); }
void TImageItem::SetHeight(int height) { Store(height_, height); }
void TImageItem::SetStretch(bool on) { Store(stretch_, on); }
void TImageItem::SetAlign(TAlign align) { Store(align_, align); }
void TImageItem::SetVisible(bool on) { Store(visible_, on); }

// Aligned items ignore left_ and top_, and a strip uses only its thickness: with alRight and
// width_ 20 on a 105 x 105 panel the result is {85, 0, 105, 105}.
TRect TImageItem::ItemRect(int panel_width, int panel_height) const {
  switch (align_) {
    case alTop: return {0, 0, panel_width, height_};
    case alBottom: return {0, panel_height - height_, panel_width, panel_height};
    case alLeft: return {0, 0, width_, panel_height};
    case alRight: return {panel_width - width_, 0, panel_width, panel_height};
    case alClient: return {0, 0, panel_width, panel_height};
    default: return {left_, top_, left_ + width_, top_ + height_};
  }
}

void TImageItem::AssignTo(TPersistent* dest) {
  if (auto* item = dynamic_cast<TImageItem*>(dest)) {
    item->picture_.Assign(&picture_);
    return;
  }
  TCollectionItem::AssignTo(dest);
}

TImageCollection::TImageCollection(TSkImagePanel* owner)
    : TOwnedCollection(owner, ItemClass<TImageItem>()), panel_(owner) {}

void TImageCollection::Update(TCollectionItem*) {
  if (panel_ != nullptr) panel_->Invalidate();
}

TSkImagePanel::TSkImagePanel(TComponent* owner) : TCustomControl(owner), items_(this) {
  RegisterPngFormat();
  // Paint fills the whole client area first, which is what lets the panel count as opaque.
  control_style_ += TControlStyle{csAcceptsControls, csOpaque};
  SetColor(clWindow);
  SetBounds(Left(), Top(), 105, 105);
}

TSkImagePanel::~TSkImagePanel() = default;

void TSkImagePanel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(ClientRect());
  for (int i = 0; i < items_.Count(); ++i) PaintItem(canvas, *items_.Items(i));
}

void TSkImagePanel::PaintItem(TCanvas* canvas, TImageItem& item) {
  TGraphic* graphic = item.Picture()->Graphic();
  if (!HasSkinGraphic(*item.Picture()) || !item.Visible()) return;
  const TRect rect = item.ItemRect(Width(), Height());
  if (!item.Stretch()) {
    canvas->Draw(rect.Left, rect.Top, graphic);
    return;
  }
  // With 96 pixels per inch, a picture 4 wide in a rectangle from 0 to 300 goes into the strip 204
  // to 300, then over the full rectangle. In one 80 wide the strip would start at -16, so it is
  // skipped.
  if (graphic->Width() < kNarrowPicture && graphic->Width() < rect.Width()) {
    // A thin picture also fills a strip one inch wide at the right end first.
    const TRect strip{rect.Right - Screen().PixelsPerInch(), rect.Top, rect.Right, rect.Bottom};
    if (strip.Left >= rect.Left) canvas->StretchDraw(strip, graphic);
  }
  canvas->StretchDraw(rect, graphic);
}
