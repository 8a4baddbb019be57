#include "recovery/note_text.h"

#include <algorithm>

#include "platform/base/text.h"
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
    if (close == std::string_view::npos) break;
    out.append(text.substr(position, open - position));
    position = close + 1;
  }
  out.append(text.substr(std::min(position, text.size())));
  return out;
}

}  // namespace

std::string HtmlToPlainText(std::string_view text) {
  std::string plain = StripControlCharacters(text);
  plain = ReplaceAll(plain, "<div>", "\r");
  plain = ReplaceAll(plain, "<table>", "\r");
  plain = RemoveTags(plain);
  plain = ReplaceAll(plain, "&nbsp;", "");
  plain = ReplaceAll(plain, "&lt;", "<");
  plain = ReplaceAll(plain, "&gt;", ">");
  plain = ReplaceAll(plain, "\r\r", "\r");
  if (!plain.empty() && plain.front() == '\r') plain.erase(0, 1);
  if (!plain.empty() && plain.front() == '\n') plain.erase(0, 1);
  return plain;
}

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
  if (TextLength(line) > 3 && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}
