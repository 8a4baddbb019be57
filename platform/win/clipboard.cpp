/*
 * Passes clipboard calls straight on to the window system's backend; no text is kept or cached at
 * this level.
 */
#include "platform/win/clipboard.h"

#include "platform/win/window_system.h"

void SetClipboardText(const std::string& text) { Sys().Backend().SetClipboardText(text); }

std::optional<std::string> GetClipboardText() { return Sys().Backend().ClipboardText(); }

void RequestClipboardText(std::function<void(std::optional<std::string>)> done) {
  Sys().Backend().RequestClipboardText(std::move(done));
}
