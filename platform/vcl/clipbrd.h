#pragma once
// The clipboard (text only): the desktop's clipboard with the GTK backend, a process-wide one
// when headless.
#include <string>

#include "platform/gfx/gdi_types.h"
#include "platform/vcl/classes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

class TClipboard : public TPersistent {
 public:
  std::string AsText() const;
  void SetAsText(const std::string& text);
  bool HasFormat(UINT format) const;
  void Clear();
};

TClipboard& Clipboard();
