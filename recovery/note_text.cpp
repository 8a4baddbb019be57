/*
 * Turns stored note bodies into text fit for display, through functions that share no state.
 * NoteStoreShownText serves notes whose objects stand in the text as U+FFFC, pairing each such
 * character with the next entry of the object list under a byte budget. The two HTML converters
 * serve tagged bodies: HtmlToPlainText applies fixed replacements in sequence, HtmlToPlainLines
 * walks the text once and understands tags with attributes. WithoutOverwrittenTail trims the
 * damaged end of recovered text, and SplitTextLines breaks a text into its longer lines.
 */
#include "recovery/note_text.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/base/utf8_walk.h"
#include "recovery/carved_marks.h"
#include "recovery/source_helpers.h"

namespace {

// Removes every "<" that has a later ">" together with everything up to that ">", in one pass:
// removing a tag joins text that holds no "<" with the rest, so the next tag to remove is the
// next "<" of the rest.
std::string RemoveTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find('<', position);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    // With no ">" after this "<", no later "<" can have one either, so the rest is kept as it is:
    // "a<b>c<d" gives "ac<d".
    if (close == std::string_view::npos) break;
    out.append(text.substr(position, open - position));
    position = close + 1;
  }
  out.append(text.substr(std::min(position, text.size())));
  return out;
}

constexpr char32_t kObjectCharacter = 0xFFFC;

bool IsLineBreak(char32_t code) { return code == '\n' || code == '\r' || code == 0x2028 || code == 0x2029; }

// What is shown of an object's own text: one line, its line breaks and tabs made blanks, other
// control characters and object characters removed, trimmed. It stops at `limit` bytes of whole
// characters, before the first one that would pass it (`cut` then says so).
std::string OneLineObjectText(std::string_view text, std::size_t limit, bool& cut) {
  std::string out;
  cut = false;
  for (std::size_t at = 0; at < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, at);
    const std::string_view bytes = text.substr(at, c.length);
    at += c.length;
    std::string_view shown;
    if (IsLineBreak(c.code) || c.code == '\t') {
      if (!out.empty()) shown = " ";  // leading blanks are trimmed
    } else if (c.code >= 0x20 && c.code != 0x7F && c.code != kObjectCharacter) {
      shown = bytes;
    }
    // With a limit of 5, "Hello" followed by blanks fits and is not cut, while "Hello you" stops
    // after "Hello" and sets `cut`.
    if (out.size() + shown.size() > limit) {
      // Blanks that only end what fits are trimmed anyway.
      if (Trim(text.substr(at - c.length)).empty()) break;
      cut = true;
      break;
    }
    out.append(shown);
  }
  return cut ? out : Trim(out);
}

// Only an object's own text is held to `limit`; the fixed words may be longer, so the caller must
// check the size. An empty result comes with `cut` set when not even the first character fits.
std::string ObjectText(const TNoteObject* object, const TNoteObjectWords& words, std::size_t limit, bool& cut) {
  cut = false;
  if (object == nullptr) return words.Attachment;
  switch (object->Kind) {
    case TNoteObjectKind::Text: {
      std::string text = OneLineObjectText(object->Text, limit, cut);
      return text.empty() && !cut ? words.Attachment : text;
    }
    case TNoteObjectKind::Table: return words.Table;
    case TNoteObjectKind::Drawing: return words.Drawing;
    case TNoteObjectKind::Attachment: break;
  }
  return words.Attachment;
}

}  // namespace

TNoteObjectKind NoteObjectKindOf(std::string_view type_uti) {
  if (StartsText("com.apple.notes.inlinetextattachment", type_uti)) return TNoteObjectKind::Text;
  if (SameText(type_uti, "com.apple.notes.table")) return TNoteObjectKind::Table;
  if (ContainsText(type_uti, "drawing") || ContainsText(type_uti, "sketch") || SameText(type_uti, "com.apple.paper"))
    return TNoteObjectKind::Drawing;
  return TNoteObjectKind::Attachment;
}

std::string NoteStoreShownText(std::string_view text, std::span<const TNoteObject> objects,
                               const TNoteObjectWords& words, std::size_t budget) {
  std::string out;
  out.reserve(std::min(text.size(), budget));
  std::size_t next_object = 0;
  bool cut = false;
  for (std::size_t at = 0; at < text.size() && !cut;) {
    const TUtf8Char c = Utf8CharAt(text, at);
    const std::string_view bytes = text.substr(at, c.length);
    at += c.length;
    // Cannot wrap below zero: each append below is first checked against `room`.
    const std::size_t room = budget - out.size();
    if (IsLineBreak(c.code)) {
      if (c.code == '\r' && at < text.size() && text[at] == '\n') ++at;  // CR LF is one break
      cut = room == 0;
      if (!cut) out += '\n';
    } else if (c.code == kObjectCharacter) {
      const std::string shown =
          ObjectText(next_object < objects.size() ? &objects[next_object] : nullptr, words, room, cut);
      // Advances even past the end of the list, where a surplus U+FFFC is shown as the general
      // attachment word.
      ++next_object;
      cut = cut || shown.size() > room;
      // Text that was shortened to fit is still added; a fixed word that is too long is left out
      // whole.
      if (!cut || shown.size() <= room) out += shown;
    } else if (c.code == '\t' || (c.code >= 0x20 && c.code != 0x7F)) {
      cut = bytes.size() > room;
      if (!cut) out.append(bytes);
    }
  }
  const std::size_t first = out.find_first_not_of(" \t\n");
  if (first == std::string::npos && !cut) return {};
  std::string shown = first == std::string::npos ? std::string()
                                                 : out.substr(first, out.find_last_not_of(" \t\n") - first + 1);
  if (cut) {
    // The mark and the notice come on top of the budget: with a budget of 4, "Hello" gives "Hell",
    // the mark, a line break and words.Cut.
    shown += kFragmentMark;
    shown += '\n';
    shown += words.Cut;
  }
  return shown;
}

namespace {

// Whether no text holds the character (broken bytes decode as U+FFFD).
bool IsBrokenCharacter(char32_t code) {
  if (code == '\t' || code == '\n' || code == '\r') return false;
  // The last test finds the final two code points of every plane, such as U+1FFFF, which are
  // noncharacters.
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xFFFD || (code >= 0xFDD0 && code <= 0xFDEF) ||
         (code & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string WithoutOverwrittenTail(std::string_view text) {
  const bool marked = text.ends_with(kFragmentMark);
  // The mark comes off first, or it would count as the last good character and protect the broken
  // ones before it.
  if (marked) text.remove_suffix(kFragmentMark.size());
  std::size_t whole = 0;  // the end of the last character a text holds
  for (std::size_t at = 0; at < text.size();) {
    const TUtf8Char c = Utf8CharAt(text, at);
    at += c.length;
    if (!IsBrokenCharacter(c.code)) whole = at;
  }
  std::string_view kept = text;
  if (whole < text.size() || marked) {
    kept = text.substr(0, whole);
    // A tag cut in half at the end goes too: "Hello<di" becomes "Hello". Text that was neither
    // marked nor shortened keeps a lone "<".
    const std::size_t open = kept.rfind('<');
    if (open != std::string_view::npos && kept.find('>', open) == std::string_view::npos) kept = kept.substr(0, open);
  }
  std::string result(kept);
  if (marked) result += kFragmentMark;
  return result;
}

std::string HtmlToPlainText(std::string_view text) {
  std::string plain = StripControlCharacters(text);
  plain = ReplaceAll(plain, "<div>", "\r");
  plain = ReplaceAll(plain, "<table>", "\r");
  // Runs after the line-making tags became "\r", which it would otherwise delete, and before the
  // entities are decoded, so that "&lt;b&gt;" survives as "<b>".
  plain = RemoveTags(plain);
  plain = ReplaceAll(plain, "&nbsp;", "");
  plain = ReplaceAll(plain, "&lt;", "<");
  plain = ReplaceAll(plain, "&gt;", ">");
  plain = ReplaceAll(plain, "\r\r", "\r");
  if (!plain.empty() && plain.front() == '\r') plain.erase(0, 1);
  if (!plain.empty() && plain.front() == '\n') plain.erase(0, 1);
  return plain;
}

std::string HtmlToPlainLines(std::string_view text) {
  std::string plain(text.substr(0, std::min(text.find('\0'), text.size())));
  plain = ReplaceAll(plain, "\r\n", "\n");
  plain = ReplaceAll(plain, "\r", "\n");
  // Tags are matched without regard to case and with their attributes (at the "<" of a tag
  // name that the next character ends).
  std::string lower = plain;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const auto is_tag = [&](std::size_t at, std::string_view name) {
    if (lower.compare(at, name.size(), name) != 0) return false;
    const std::size_t after = at + name.size();
    // The next character must end the name, so "<p" does not match "<pre>".
    return after < lower.size() && (lower[after] == '>' || lower[after] == ' ' || lower[after] == '/');
  };
  std::string out;
  out.reserve(plain.size());
  for (std::size_t at = 0; at < plain.size();) {
    const char c = plain[at];
    if (c == '<') {
      const std::size_t close = plain.find('>', at + 1);
      if (close != std::string::npos) {
        const bool line = is_tag(at, "<div") || is_tag(at, "<p") || is_tag(at, "<table") || is_tag(at, "<tr");
        // "<div><br></div>", an empty line, is one line break, not two.
        const bool filler = is_tag(at, "<br") && lower.compare(close + 1, 6, "</div>") == 0;
        // "<div>a</div><div><br></div><div>b</div>" gives "a\n\nb": each later div adds a break,
        // the filler none, and the first div none because `out` is still empty.
        if ((line || (is_tag(at, "<br") && !filler)) && !out.empty()) out += '\n';
        at = close + 1;
        continue;
      }
    }
    if (c == '&') {
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"&nbsp;", ' '}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
      bool decoded = false;
      // Decoding moves past the entity, so "&amp;lt;" yields "&lt;" and is not decoded a second
      // time.
      for (const auto& [entity, character] : kEntities)
        if (lower.compare(at, entity.size(), entity) == 0) {
          out += character;
          at += entity.size();
          decoded = true;
          break;
        }
      if (decoded) continue;
    }
    // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed.
    if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 32) {
      if (c != '\x7F') out += c;
    }
    ++at;
  }
  const std::size_t first = out.find_first_not_of(" \n");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \n") - first + 1);
}

// Appends to `lines` without clearing it. Any byte up to 10 ends a line, tab and NUL included, and
// pieces whose TextLength is 3 or less are dropped: "ab\nHello\tWorld" adds "Hello" and "World".
void SplitTextLines(std::string_view text, std::vector<std::string>& lines) {
  std::string line;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 10) {
      line += c;
      continue;
    }
    if (TextLength(line) > 3) lines.push_back(line);
    line.clear();
  }
  // Only the last piece, which no break ended, is checked against the lines already listed.
  if (TextLength(line) > 3 && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}
