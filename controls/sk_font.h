#pragma once
// TSkFont: a control font that follows a base font and stores only what differs from it. When
// the base font changes, each property that was not customised here follows it.
#include <functional>

#include "platform/vcl/graphics.h"

// Lets the owner overrule a stored test (PropIndex 0 Charset, 1 Color, 2 Height, 3 Name, 4 Style).
using TSkFontStoredEvent = std::function<void(TObject* sender, int prop_index, bool& stored)>;

class TSkFont : public TFont {
 public:
  TSkFont() = default;

  // Makes the font the base font and takes a snapshot of its values.
  void SetBaseFont(TFont* font);
  TFont* BaseFont() const { return base_font_; }
  // TFont's Assign; from the base font itself the snapshot is taken again.
  void Assign(TPersistent* source) override;
  // The base font changed (null: the base font): properties still equal to the snapshot take
  // the new values; the snapshot follows.
  virtual void BaseFontChanged(TFont* font);

  virtual bool StoresCharset();
  virtual bool StoresColor();
  virtual bool StoresHeight();
  virtual bool StoresName();
  virtual bool StoresStyle();

  TSkFontStoredEvent OnStoredQuery;

 private:
  void TakeSnapshot(TFont* font);
  bool Ask(int index, bool stored);

  TFontCharset base_charset_ = DEFAULT_CHARSET;
  TColor base_color_ = clWindowText;
  int base_height_ = 0;
  std::string base_name_;
  TFontStyles base_style_;
  TFont* base_font_ = nullptr;
};
