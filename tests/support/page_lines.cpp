/*
 * Scans the page text once from the chosen start tag, gathering characters into the current line
 * and handing it over at each line end. Tags only move the depth counters or end a line, and the
 * scan stops at the end tag that matches the start. Only one line is held at a time; the vector
 * form is a collector on top of the callback form.
 */
#include "tests/support/page_lines.h"

#include <cstring>
#include <utility>

std::size_t ReadShownLines(std::string_view html, std::string_view start_tag, int n,
                           const std::function<void(const std::string& line)>& take) {
  std::size_t at = html.find(start_tag);
  // Each round looks for the next start tag past the one found: n = 2 searches twice more, n = 0
  // keeps the first.
  for (; n > 0 && at != std::string_view::npos; --n) at = html.find(start_tag, at + start_tag.size());
  if (at == std::string_view::npos) return 0;
  std::size_t lines = 0;
  std::string line;
  const auto end_line = [&] {
    take(line);
    line.clear();
    ++lines;
  };
  int depth = 0;        // of the elements open inside the one read
  int kept_depth = -1;  // inside an element that keeps its white-space: its depth
  static constexpr std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  for (at += start_tag.size(); at < html.size();) {
    const char c = html[at];
    if (c == '<') {
      const std::size_t end = html.find('>', at);
      if (end == std::string_view::npos) break;
      const std::string_view tag = html.substr(at, end + 1 - at);
      at = end + 1;
      if (tag.starts_with("</")) {
        if (depth == 0) break;
        // Only the outermost keeping element sets and clears this: set at depth 1, it survives a
        // nested one opening and closing at depth 2.
        if (kept_depth == depth) kept_depth = -1;
        --depth;
      } else if (tag.starts_with("<br")) {
        end_line();
      } else if (!tag.ends_with("/>")) {
        // An element without an end tag must be written with "/>", or the depth would never come
        // back to 0 at the right end tag.
        ++depth;
        if (tag.find("white-space:pre") != std::string_view::npos && kept_depth < 0) kept_depth = depth;
      }
      continue;
    }
    if (c == '&') {
      bool read = false;
      for (const auto& [entity, character] : kEntities) {
        if (html.compare(at, std::strlen(entity), entity) == 0) {
          line += character;
          at += std::strlen(entity);
          read = true;
          break;
        }
      }
      // An unlisted entity stays as written, from its ampersand on. Decoded characters are not
      // read again, so "&amp;lt;" gives "&lt;".
      if (!read) line += html[at++];
      continue;
    }
    // A browser reads CR LF and CR as a line feed.
    const bool feed = c == '\n' || c == '\r';
    if (c == '\r' && at + 1 < html.size() && html[at + 1] == '\n') ++at;
    if (feed && kept_depth >= 0) {
      end_line();
    } else {
      line += feed ? ' ' : c;
    }
    ++at;
  }
  // The text after the last break is a line too: "a<br/>b" gives two, and an empty element gives
  // one empty line.
  end_line();
  return lines;
}

std::vector<std::string> ShownLines(const std::string& html, const std::string& start_tag, int n) {
  std::vector<std::string> lines;
  ReadShownLines(html, start_tag, n, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}
