/*
 * Walks UTF-8 one decoded character at a time, to cut a text short or to swap what must not be
 * shaped. The constructor first looks for a character that needs changing; without one the object
 * stays a plain view, otherwise it builds a new text along with a map back to the original's
 * bytes.
 */
#include "platform/gfx/drawable_text.h"

#include "platform/base/utf.h"
#include "platform/base/utf8_walk.h"

namespace {

constexpr char32_t kStandIn = 0xFFFD;

bool IsBlankControl(char32_t code) { return (code >= 0x09 && code <= 0x0D) || code == 0x85; }

}  // namespace

std::string_view LeadingCharacters(std::string_view text, std::size_t characters) {
  if (characters >= text.size()) return text;  // no character is shorter than a byte
  std::size_t at = 0;
  for (std::size_t n = 0; n < characters && at < text.size(); ++n) at += Utf8CharAt(text, at).length;
  return text.substr(0, at);
}

char32_t DrawableCharacter(char32_t code) {
  if (IsBlankControl(code)) return U' ';
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return kStandIn;
  return code;
}

TDrawableText::TDrawableText(std::string_view text) : original_(text) {
  std::size_t at = 0;
  for (; at < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, at);
    // A broken byte decodes as U+FFFD with length 1; a real U+FFFD takes three bytes.
    const bool broken = c.code == kStandIn && c.length == 1;
    if (broken || DrawableCharacter(c.code) != c.code) break;
    at += c.length;
  }
  if (at == text.size()) return;
  changed_ = true;
  text_.reserve(text.size() + 8);
  source_.reserve(text.size() + 8);
  text_.append(text.substr(0, at));
  for (std::size_t i = 0; i < at; ++i) source_.push_back(i);
  while (at < text.size()) {
    const TUtf8Char c = Utf8CharAt(text, at);
    const std::size_t before = text_.size();
    AppendUtf8(text_, DrawableCharacter(c.code));
    // One entry per byte written: "a", NUL, "b" gives five bytes and the map 0, 1, 1, 1, 2, with 3
    // added after the loop.
    source_.insert(source_.end(), text_.size() - before, at);
    at += c.length;
  }
  source_.push_back(text.size());
}
