#pragma once
// The clipboard's text (UTF-8), through the backend: the desktop's clipboard under GTK, a
// process-wide one when headless. Main thread. Nothing here waits for another program.
#include <functional>
#include <optional>
#include <string>

void SetClipboardText(const std::string& text);
// What is known of the clipboard's text now (the desktop's copy is refreshed whenever the
// clipboard changes hands); nothing when it holds no text.
std::optional<std::string> GetClipboardText();
// Asks the clipboard's owner for its text; `done` runs on the main thread, at once when the
// text is at hand, else from the message loop when it arrives.
void RequestClipboardText(std::function<void(std::optional<std::string>)> done);
