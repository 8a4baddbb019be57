#pragma once
// TSkSkinMenu: a popup menu that keeps the class library's menu items but shows them in windows
// of its own (TSkMenuCtrl), painted with the colours, fonts, icon bar and glyphs set here. Popup
// opens the root window at a point of the screen; submenus open beside their items.
#include <functional>

#include "platform/vcl/graphic.h"
#include "platform/vcl/menus.h"

class TCustomForm;
class TSkMenuCtrl;

using TSkSkinMenuItemChange = std::function<void(TObject* sender, TMenuItem* item, bool is_hover)>;

class TSkSkinMenu : public TPopupMenu {
 public:
  explicit TSkSkinMenu(TComponent* owner);
  ~TSkSkinMenu() override;
  void BeforeDestruction() override;

  // Window translucency; with ParentAlphaBlend both are taken from the menu's form.
  bool AlphaBlend() const { return alpha_blend_; }
  void SetAlphaBlend(bool on) { alpha_blend_ = on; }
  BYTE AlphaBlendValue() const { return alpha_blend_value_; }
  void SetAlphaBlendValue(BYTE value) { alpha_blend_value_ = value; }
  bool ParentAlphaBlend() const { return parent_alpha_blend_; }
  void SetParentAlphaBlend(bool on) { parent_alpha_blend_ = on; }
  bool DropShadow() const { return drop_shadow_; }
  void SetDropShadow(bool on) { drop_shadow_ = on; }
  // Popup handles the program's messages until the menu has closed.
  bool ModalMenu() const { return modal_menu_; }
  void SetModalMenu(bool on) { modal_menu_ = on; }
  // The hot item drawn as a framed, rounded highlight (else a plain fill).
  bool LightBorder() const { return light_border_; }
  void SetLightBorder(bool on) { light_border_ = on; }
  int ItemPadding() const { return item_padding_; }
  void SetItemPadding(int padding) { item_padding_ = padding; }

  TColor ColorBackground() const { return color_background_; }
  void SetColorBackground(TColor color) { color_background_ = color; }
  // clNone draws no icon bar.
  TColor ColorIconBar() const { return color_icon_bar_; }
  void SetColorIconBar(TColor color) { color_icon_bar_ = color; }
  TColor ColorBorder() const { return color_border_; }
  void SetColorBorder(TColor color) { color_border_ = color; }
  TColor ColorHighLight() const { return color_high_light_; }
  void SetColorHighLight(TColor color) { color_high_light_ = color; }
  TColor ColorSeparator() const { return color_separator_; }
  void SetColorSeparator(TColor color) { color_separator_ = color; }
  // The line between icon bar and texts: clDefault means ColorSeparator, clBackground means
  // ColorBackground, clNone draws none.
  TColor ColorVertLine() const { return color_vert_line_; }
  void SetColorVertLine(TColor color) { color_vert_line_ = color; }
  // The colour ColorVertLine stands for (clNone for none).
  TColor VertLineColor() const;

  TFont* FontNormal() { return &font_normal_; }
  void SetFontNormal(TFont* font) { font_normal_.Assign(font); }
  TFont* FontHighLight() { return &font_high_light_; }
  void SetFontHighLight(TFont* font) { font_high_light_.Assign(font); }
  TFont* FontDisabled() { return &font_disabled_; }
  void SetFontDisabled(TFont* font) { font_disabled_.Assign(font); }

  // Glyphs of checked items, checked radio items and items with submenus; empty ones fall back
  // to the default glyphs (the skin's SkSkinMenu pictures).
  TPicture* PictureCheck() { return &picture_check_; }
  void SetPictureCheck(TPicture* picture) { picture_check_.Assign(picture); }
  TPicture* PictureRadio() { return &picture_radio_; }
  void SetPictureRadio(TPicture* picture) { picture_radio_.Assign(picture); }
  TPicture* PictureArrow() { return &picture_arrow_; }
  void SetPictureArrow(TPicture* picture) { picture_arrow_.Assign(picture); }
  // The glyph drawn: the picture, else the default one (null when there is neither).
  TGraphic* CheckGlyph();
  TGraphic* RadioGlyph();
  TGraphic* ArrowGlyph();

  int IconOffsetX() const { return icon_offset_x_; }
  void SetIconOffsetX(int offset) { icon_offset_x_ = offset; }
  int IconOffsetY() const { return icon_offset_y_; }
  void SetIconOffsetY(int offset) { icon_offset_y_ = offset; }

  // Shows the menu with its top-left corner at the screen point (the menu's Alignment is not
  // applied). Without a form to belong to, nothing shows. OnPopup runs first.
  void Popup(int x, int y) override;
  // Popup at the mouse pointer.
  void PopupAtCursor();
  // Fired for each menu window that closes with the menu (Sender: the menu).
  virtual void DoHide(TObject* sender);
  // The root window (made at the first popup), or null.
  TSkMenuCtrl* RootMenuCtrl() const { return root_; }
  // The form the menu belongs to (found at each popup), or null.
  TCustomForm* MenuForm() const { return form_; }

  TNotifyEvent OnHide;
  // For each visible item each time a menu window paints; is_hover is true for the item drawn
  // highlighted.
  TSkSkinMenuItemChange ItemChange;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TCustomForm* FindMenuForm();
  void SetForm(TCustomForm* form);

  bool alpha_blend_ = false;
  BYTE alpha_blend_value_ = 255;
  bool parent_alpha_blend_ = true;
  bool drop_shadow_ = true;
  bool modal_menu_ = false;
  bool light_border_ = true;
  int item_padding_ = 6;
  TColor color_background_ = 0xFFFFFF;
  TColor color_icon_bar_ = clInfoBk;
  TColor color_border_ = 0x808080;
  TColor color_high_light_ = 0xF0CAA6;
  TColor color_separator_ = 0xC0C0C0;
  TColor color_vert_line_ = clDefault;
  TFont font_normal_;
  TFont font_high_light_;
  TFont font_disabled_;
  TPicture picture_check_;
  TPicture picture_radio_;
  TPicture picture_arrow_;
  int icon_offset_x_ = 0;
  int icon_offset_y_ = 0;
  TCustomForm* form_ = nullptr;
  TSkMenuCtrl* root_ = nullptr;
};
