/*
 * Cuts message texts to a bounded start before any cleaning, so the cost of showing them does not
 * grow with their size.
 */
#include "ui/chat_text.h"

#include "listview/list_view_helpers.h"
#include "platform/base/text.h"
#include "recovery/parser_helpers.h"
#include "recovery/unread_reason.h"

std::string_view ChatTextStart(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back over UTF-8 continuation bytes: "aé" has 3 bytes, and a cut at 2 falls inside the
  // "é" and moves to 1.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string ChatRowText(std::string_view text) {
  // The lines joined by their separator may run past the start taken: the row holds no more.
  return std::string(ChatTextStart(OneLineCellText(ChatTextStart(text, kChatRowTextBytes)), kChatRowTextBytes));
}

std::string_view ChatBubbleTextStart(std::string_view text) {
  const std::string_view start = ChatTextStart(text, kChatBubbleTextBytes);
  std::size_t lines = 1;
  for (std::size_t at = 0; at < start.size();) {
    const std::size_t length = LineBreakLength(start, at);
    if (length == 0) {
      ++at;
      continue;
    }
    if (++lines > kChatBubbleLines) return start.substr(0, at);
    at += length;
  }
  return start;
}

std::string ChatBubbleText(std::string_view text, const std::string& saved_whole) {
  const std::string_view start = ChatBubbleTextStart(text);
  std::string shown = RemoveObjectReplacementChar(RemoveControlCharsKeepingLines(start));
  TrimInPlace(shown);
  // Compares the uncleaned start, as `shown` may be shorter merely because characters were
  // removed.
  if (start.size() < text.size()) shown += "\r" + ReplaceAll(saved_whole, "%s", SizeText(text.size()));
  return shown;
}
