/*
 * Reads and writes the clipboard's text through one shared TClipboard object; a clipboard without
 * text reads as an empty string.
 */
#include "platform/vcl/clipbrd.h"

#include "platform/win/clipboard.h"

std::string TClipboard::AsText() const { return GetClipboardText().value_or(std::string()); }

void TClipboard::SetAsText(const std::string& text) { SetClipboardText(text); }

// Both text formats get the same answer; others are false.
bool TClipboard::HasFormat(UINT format) const {
  return (format == CF_TEXT || format == CF_UNICODETEXT) && GetClipboardText().has_value();
}

void TClipboard::Clear() { SetClipboardText(std::string()); }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
