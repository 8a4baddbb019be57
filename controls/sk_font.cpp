/*
 * Keeps a font in step with a base font through a snapshot of the base's last known values. A
 * property that still equals the snapshot counts as not customised and moves along when the base
 * changes; the stored tests compare with the live base font instead.
 */
#include "controls/sk_font.h"

void TSkFont::TakeSnapshot(TFont* font) {
  base_charset_ = font->Charset();
  base_color_ = font->Color();
  base_height_ = font->Height();
  base_name_ = font->Name();
  base_style_ = font->Style();
}

void TSkFont::SetBaseFont(TFont* font) {
  base_font_ = font;
  if (font != nullptr) TakeSnapshot(font);
}

void TSkFont::Assign(TPersistent* source) {
  TFont::Assign(source);
  if (source != nullptr && source == base_font_) TakeSnapshot(base_font_);
}

void TSkFont::BaseFontChanged(TFont* font) {
  if (font == nullptr) font = base_font_;
  if (font == nullptr) return;
  // The own value is tested against the old snapshot before that is overwritten. With a base going
  // from height -11 to -13, an own -11 becomes -13 and an own -16 stays; the snapshot becomes -13
  // in both cases.
  if (font->Charset() != base_charset_) {
    if (Charset() == base_charset_) SetCharset(font->Charset());
    base_charset_ = font->Charset();
  }
  if (font->Color() != base_color_) {
    if (Color() == base_color_) SetColor(font->Color());
    base_color_ = font->Color();
  }
  if (font->Height() != base_height_) {
    if (Height() == base_height_) SetHeight(font->Height());
    base_height_ = font->Height();
  }
  if (font->Name() != base_name_) {
    if (Name() == base_name_) SetName(font->Name());
    base_name_ = font->Name();
  }
  if (font->Style() != base_style_) {
    if (Style() == base_style_) SetStyle(font->Style());
    base_style_ = font->Style();
  }
}

bool TSkFont::Ask(int index, bool stored) {
  if (OnStoredQuery) OnStoredQuery(this, index, stored);
  return stored;
}

bool TSkFont::StoresCharset() { return Ask(0, base_font_ == nullptr || Charset() != base_font_->Charset()); }
bool TSkFont::StoresColor() { return Ask(1, base_font_ == nullptr || Color() != base_font_->Color()); }
bool TSkFont::StoresHeight() { return Ask(2, base_font_ == nullptr || Height() != base_font_->Height()); }
bool TSkFont::StoresName() { return Ask(3, base_font_ == nullptr || Name() != base_font_->Name()); }
bool TSkFont::StoresStyle() {
  // Without a base font, a non-empty style is what counts as customised.
  return Ask(4, base_font_ == nullptr ? !Style().Empty() : Style() != base_font_->Style());
}
