#pragma once
// The clipboard's text (UTF-8), through the backend: the desktop's clipboard under GTK, a
// process-wide one when headless. Main thread.
#include <optional>
#include <string>

void SetClipboardText(const std::string& text);
// Nothing when the clipboard holds no text.
std::optional<std::string> GetClipboardText();
