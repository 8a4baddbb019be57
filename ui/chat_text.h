#pragma once
// What the chat pages (Messages, WhatsApp) show of a message's text of any size: its start, in a
// list row on one line and in a bubble on several, so that a text of megabytes, or of a line
// break for each character, costs the window what a short one does; the saved pages hold it whole.
#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a message's text a list row takes.
inline constexpr std::size_t kChatRowTextBytes = 4096;
// The most bytes of a message's text a bubble takes, and the most lines: about as many as those
// bytes of words fill across a bubble, so that a text of short lines stands in a bubble no taller
// than one of words (and well within the few hundred lines DrawText lays out where it measures:
// the line after them always shows).
inline constexpr std::size_t kChatBubbleTextBytes = 4096;
inline constexpr std::size_t kChatBubbleLines = 128;

// The first `bytes` of a text, cut before a character the cut would split.
std::string_view ChatTextStart(std::string_view text, std::size_t bytes);

// What a list row shows of a text: its first kChatRowTextBytes on one line (OneLineCellText), at
// most kChatRowTextBytes long.
std::string ChatRowText(std::string_view text);

// The start of a text that a bubble shows: at most kChatBubbleTextBytes bytes and kChatBubbleLines
// lines (a line break, LineBreakLength, ends each but the last), never a character cut in two.
std::string_view ChatBubbleTextStart(std::string_view text);
// What a bubble shows of a text: its start (ChatBubbleTextStart) as it is shown on several lines
// (RemoveControlCharsKeepingLines), without U+FFFC and without the blanks and line breaks at its
// ends; where that start is not the whole text, a line more says so: `saved_whole` with its "%s"
// the whole text's size ("… 52.0 MB, saved whole").
std::string ChatBubbleText(std::string_view text, const std::string& saved_whole);
