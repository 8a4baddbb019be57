/*
 * Ties a popup menu's items to the window that shows them. Each Popup looks up the form the menu
 * belongs to, takes over that form's translucency when asked to, makes the root window if there is
 * none and hands it the screen point. The form and the root window are held as plain pointers, so
 * both are watched through free notifications and cleared when they go. The glyph getters prefer
 * the menu's own pictures and fall back to one shared set.
 */
#include "controls/sk_skin_menu.h"

#include "controls/png_image.h"
#include "controls/sk_menu_ctrl.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"

namespace {

// The default glyphs (16 x 16, black on transparent), loaded from the skin at their first use.
struct TDefaultGlyphs {
  TPicture check;
  TPicture radio;
  TPicture arrow;
  TDefaultGlyphs() {
    RegisterPngFormat();
    LoadSkinPicture(check, "SkSkinMenu/PictureCheck");
    LoadSkinPicture(radio, "SkSkinMenu/PictureRadio");
    LoadSkinPicture(arrow, "SkSkinMenu/PictureArrow");
  }
};

// Built on the first call and kept from then on; a picture that could not be loaded stays empty,
// and GlyphOf then passes it over.
const TDefaultGlyphs& DefaultGlyphs() {
  static const TDefaultGlyphs glyphs;
  return glyphs;
}

TGraphic* GlyphOf(TPicture& own, const TPicture& fallback) {
  if (own.Graphic() != nullptr && !own.Graphic()->Empty()) return own.Graphic();
  if (fallback.Graphic() != nullptr && !fallback.Graphic()->Empty()) return fallback.Graphic();
  return nullptr;
}

}  // namespace

TSkSkinMenu::TSkSkinMenu(TComponent* owner) : TPopupMenu(owner) {
  font_normal_.SetColor(clBlack);
  font_high_light_.SetColor(static_cast<TColor>(0xCC6600));
  font_disabled_.SetColor(static_cast<TColor>(0x808080));
}

TSkSkinMenu::~TSkSkinMenu() { TSkSkinMenu::BeforeDestruction(); }

void TSkSkinMenu::BeforeDestruction() {
  SetForm(nullptr);
  TPopupMenu::BeforeDestruction();
}

// With the initial colours clDefault resolves to the separator's 0xC0C0C0; clNone passes through
// unchanged.
TColor TSkSkinMenu::VertLineColor() const {
  if (color_vert_line_ == clDefault) return color_separator_;
  if (color_vert_line_ == clBackground) return color_background_;
  return color_vert_line_;
}

TGraphic* TSkSkinMenu::CheckGlyph() { return GlyphOf(picture_check_, DefaultGlyphs().check); }
TGraphic* TSkSkinMenu::RadioGlyph() { return GlyphOf(picture_radio_, DefaultGlyphs().radio); }
TGraphic* TSkSkinMenu::ArrowGlyph() { return GlyphOf(picture_arrow_, DefaultGlyphs().arrow); }

// The application as owner stands for its main form. A windowed control gives the form it sits on
// by parentage; failing that, the nearest form up the owner chain is taken, the owner itself
// included.
TCustomForm* TSkSkinMenu::FindMenuForm() {
  TComponent* owner = Owner();
  if (owner == &Application()) return Application().MainForm();
  if (auto* control = dynamic_cast<TWinControl*>(owner)) {
    if (TCustomForm* form = GetParentForm(control)) return form;
  }
  for (TComponent* c = owner; c != nullptr; c = c->Owner()) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  }
  return nullptr;
}

// An unchanged form returns early, so repeated popups on one form do not register again.
void TSkSkinMenu::SetForm(TCustomForm* form) {
  if (form == form_) return;
  if (form_ != nullptr) form_->RemoveFreeNotification(this);
  form_ = form;
  if (form_ != nullptr) form_->FreeNotification(this);
}

void TSkSkinMenu::Popup(int x, int y) {
  SetForm(FindMenuForm());
  if (form_ == nullptr) return;
  if (parent_alpha_blend_) {
    alpha_blend_ = form_->AlphaBlend();
    alpha_blend_value_ = form_->AlphaBlendValue();
  }
  if (root_ == nullptr) {
    root_ = MakeComponent<TSkMenuCtrl>(this, Items(), nullptr);
    root_->FreeNotification(this);
  }
  root_->SetPopupOwner(form_);
  TPopupMenu::Popup(x, y);  // records the point, OnPopup
  // Tested again because OnPopup has just run: a handler that frees the root window gets root_
  // cleared through Notification.
  if (root_ != nullptr) root_->PopupAt(x, y);
}

void TSkSkinMenu::PopupAtCursor() {
  TPoint p;
  GetCursorPos(&p);
  Popup(p.X, p.Y);
}

void TSkSkinMenu::DoHide(TObject* sender) {
  if (OnHide) OnHide(sender);
}

void TSkSkinMenu::Notification(TComponent* component, TOperation operation) {
  TPopupMenu::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == root_) root_ = nullptr;
  if (component == form_) form_ = nullptr;
}
