// Painting of a skinned menu window: frame, icon bar, the line beside it, the hot item's
// highlight, and each item's text, separator, icon, check glyph and submenu arrow.
#include "controls/gray_bitmap.h"
#include "controls/sk_menu_ctrl.h"
#include "controls/sk_skin_menu.h"
#include "platform/vcl/img_list.h"
#include "platform/win/screen.h"

void TSkMenuCtrl::Paint() {
  TCanvas* canvas = Canvas();
  TCustomImageList* images = menu_->Images();
  const int icon_width = images != nullptr ? images->Width() : 16;
  const int icon_height = images != nullptr ? images->Height() : 16;
  // PaintItem computes the same x0 and the two must agree. With padding 3 and icons 16 wide it is
  // 22: the icon bar fills x 1..24, the vertical line is at 25 and the text starts at 2 + 22 + 8 =
  // 32.
  const int x0 = 2 * menu_->ItemPadding() + icon_width;
  const int width = Width();
  const int height = Height();

  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(menu_->ColorBackground());
  canvas->Pen()->SetColor(menu_->ColorBorder());
  // Fills the whole window, border included. WM_ERASEBKGND erases nothing, so this must cover what
  // was painted before.
  canvas->Rectangle(0, 0, width, height);
  if (menu_->ColorIconBar() != clNone) {
    canvas->Pen()->SetColor(menu_->ColorIconBar());
    canvas->Brush()->SetColor(menu_->ColorIconBar());
    canvas->Rectangle(1, 1, x0 + 3, height - 1);
  }
  if (const TColor line = menu_->VertLineColor(); line != clNone) {
    canvas->Pen()->SetColor(line);
    canvas->MoveTo(x0 + 3, 2);
    canvas->LineTo(x0 + 3, height - 2);
  }

  const bool active = ActiveMenuCtrl() == this;
  // While the mouse is in the submenu, this window is not the active one and hot_index_ equals
  // sub_menu_index_, so the opening item stays highlighted. Once the submenu has closed, this
  // window is active again and an outside mouse removes the highlight.
  if (hot_index_ >= 0 && (!mouse_outside_ || hot_index_ == sub_menu_index_) && !(active && mouse_outside_)) {
    TRect r = GetItemRect(hot_index_);
    if (menu_->LightBorder()) {
      canvas->Pen()->SetColor(menu_->ColorHighLight());
      canvas->Brush()->SetColor(menu_->ColorBackground());
      canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 2, 2);
      // Shrinks the fill so that the rounded outline stays visible around it, with background
      // between.
      InflateRect(r, -2, -2);
    }
    canvas->Brush()->SetColor(menu_->ColorHighLight());
    canvas->FillRect(r);
  }

  // Both bounds are needed: items may have been added or removed since Layout sized the
  // rectangles.
  for (int i = 0; i < items_->Count() && i < static_cast<int>(item_rects_.size()); ++i) {
    if (items_->Items(i)->Visible()) PaintItem(canvas, i, icon_width, icon_height);
  }
}

void TSkMenuCtrl::PaintItem(TCanvas* canvas, int index, int icon_width, int icon_height) {
  TMenuItem* item = items_->Items(index);
  const TRect r = item_rects_[index];
  const int padding = menu_->ItemPadding();
  const int x0 = 2 * padding + icon_width;

  const bool hover = (index == hot_index_ && !mouse_outside_) || index == sub_menu_index_;
  canvas->SetFont(hover ? menu_->FontHighLight() : menu_->FontNormal());
  // Called before the item's state, caption and image are read, so changes the handler makes to
  // them show in this paint. The disabled font and the bold style are set afterwards and win.
  if (menu_->ItemChange) menu_->ItemChange(menu_, item, hover);
  if (!item->Enabled()) canvas->SetFont(menu_->FontDisabled());
  canvas->Font()->SetStyle(item->Default() ? TFontStyles{fsBold} : TFontStyles{});

  if (item->IsLine()) {
    canvas->Pen()->SetColor(menu_->ColorSeparator());
    // The middle of the three pixel row: for a separator at 24..27 the line is at y 25.
    canvas->MoveTo(menu_->ColorVertLine() == clNone ? 2 : x0 + 5, r.Top + 1);
    canvas->LineTo(Width() - 2, r.Top + 1);
    return;
  }
  TRect text_rect{r.Left + x0 + 8, r.Top, r.Right - padding, r.Bottom};
  std::string caption = item->Caption();
  // A clear brush keeps the text from painting a box over the highlight; solid is restored for the
  // drawing that follows.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextRect(text_rect, caption, {tfLeft, tfSingleLine, tfVerticalCenter});
  canvas->Brush()->SetStyle(bsSolid);

  TCustomImageList* images = menu_->Images();
  if (images != nullptr && images->Count() > 0 && item->ImageIndex() != -1) {
    DrawIcon(canvas, item, r.Left + padding + menu_->IconOffsetX(), r.Top + padding + menu_->IconOffsetY(),
             icon_width, icon_height);
  }
  // The check glyph takes the icon's place, so a checked item with an image index does not get
  // one. A glyph 10 wide in a 16 wide icon column is moved in by 3 to centre it.
  if (item->Checked() && item->ImageIndex() == -1) {
    if (TGraphic* glyph = item->RadioItem() ? menu_->RadioGlyph() : menu_->CheckGlyph()) {
      DrawGlyph(canvas, glyph, r.Left + (icon_width - glyph->Width()) / 2 + menu_->IconOffsetX() + padding,
                r.Top + (icon_height - glyph->Height()) / 2 + menu_->IconOffsetY() + padding, item->Enabled());
    }
  }
  if (item->Count() > 0) {
    if (TGraphic* arrow = menu_->ArrowGlyph()) {
      DrawGlyph(canvas, arrow, r.Right - arrow->Width() - 2, r.Top + (icon_height - arrow->Height()) / 2 + padding,
                item->Enabled());
    }
  }
}

void TSkMenuCtrl::DrawIcon(TCanvas* canvas, TMenuItem* item, int x, int y, int icon_width, int icon_height) {
  TCustomImageList* images = menu_->Images();
  if (item->Enabled()) {
    images->Draw(canvas, x, y, item->ImageIndex());
    return;
  }
  // A grey copy on the icon bar's colour.
  TBitmap grey;
  grey.SetPixelFormat(images->ColorDepth() == cd32Bit ? pf32bit : pf24bit);
  grey.SetScale(ScreenDeviceScale());
  grey.SetSize(icon_width, icon_height);
  // The copy is opaque where the icon is not, so it starts from the colour Paint leaves there: the
  // background when there is no icon bar.
  grey.Canvas()->Brush()->SetColor(menu_->ColorIconBar() == clNone ? menu_->ColorBackground() : menu_->ColorIconBar());
  grey.Canvas()->FillRect({0, 0, icon_width, icon_height});
  images->Draw(grey.Canvas(), 0, 0, item->ImageIndex());
  GrayBitmap(grey);
  if (grey.PixelFormat() == pf32bit) grey.SetAlphaFormat(afDefined);
  canvas->Draw(x, y, &grey);
}

void TSkMenuCtrl::DrawGlyph(TCanvas* canvas, TGraphic* glyph, int x, int y, bool enabled) {
  if (enabled) {
    canvas->Draw(x, y, glyph);
    return;
  }
  TBitmap grey;
  // Greys a copy, because the menu's glyph is shared by its items and would stay grey for the
  // enabled ones.
  grey.Assign(glyph);
  GrayBitmap(grey);
  canvas->Draw(x, y, &grey);
}
