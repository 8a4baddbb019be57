/*
 * Works on strings byte by byte: trimming, splitting and joining, searching, number conversion,
 * XML escaping and lists of "name=value" lines. The functions share no state, and the ones that
 * return text build a new string. Comparisons without regard to case rest on SameText and
 * AsciiLower from utf.h, so only ASCII letters fold. The list functions build on one another:
 * reading or setting a value first finds its line through IndexOfListName, which takes each line's
 * name from ListLineName.
 */
#include "platform/base/text.h"

#include <charconv>
#include <limits>
#include <utility>

#include "platform/base/utf.h"

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed, and trimming would
// eat the ends of UTF-8 letters.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

namespace {
// Where the text is left once trimmed: [first, end).
std::pair<size_t, size_t> TrimmedBounds(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsTrimmed(text[first])) ++first;
  // The second loop stops at first, so text of blanks alone gives an empty range, not a negative
  // length.
  size_t end = text.size();
  while (end > first && IsTrimmed(text[end - 1])) --end;
  return {first, end};
}
}  // namespace

std::string Trim(std::string_view text) {
  const auto [first, end] = TrimmedBounds(text);
  return std::string(text.substr(first, end - first));
}

void TrimInPlace(std::string& text) {
  const auto [first, end] = TrimmedBounds(text);
  // The tail goes first because erasing the front would shift end. With "  ab " the bounds are 2
  // and 4: erase(4) leaves "  ab", then erase(0, 2) leaves "ab".
  text.erase(end);
  text.erase(0, first);
}

// The caller must pass at < text.size(); the byte there is read without a check.
std::size_t LineBreakLength(std::string_view text, std::size_t at) {
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (text[at] == '\n') return 1;
  // Both wide breaks begin with this byte; most characters are none of them.
  if (text[at] != '\xE2') return 0;
  // compare cuts its range at the end of the text, so a sequence broken off after one or two bytes
  // is unequal and gives 0.
  if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0) return 3;
  return 0;
}

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator would be found at start each time without moving it on, and the loop would
  // not end.
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // start may equal text.size() here, which substr allows: "a." split at "." ends with an
      // empty part.
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Testing the index, not whether out is empty, keeps leading empty parts: "" and "a" joined
    // with "," give ",a".
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

bool StartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
  // The size test must come first, or the subtraction would wrap around for a suffix longer than
  // the text.
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsText(std::string_view text, std::string_view part) {
  return AsciiLower(text).find(AsciiLower(part)) != std::string::npos;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) {
  std::string_view digits = text;
  // from_chars accepts a minus sign but no plus sign, so the plus is taken off here.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return fallback;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow and missing digits show in ec; "12x" parses as 12 but stops before the end, so it
  // gives the fallback too.
  if (ec != std::errc() || end != digits.data() + digits.size()) return fallback;
  return value;
}

int StrToIntDef(std::string_view text, int fallback) {
  const std::int64_t value = StrToInt64Def(text, std::int64_t{fallback});
  // "3000000000" fits 64 bits but not int, so it ends here. A fallback handed back by the 64-bit
  // parse always passes this test.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search goes on behind the match in the source, so inserted text is not searched again
    // and replacing "a" by "aa" ends.
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string IntToHex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Digits come out lowest first, hence the insertion at the front; the loop runs at least once so
  // that 0 gives "0". For 0x1F and 4 digits it builds "F", "1F", then pads to "001F".
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
  return out;
}

std::string ListLineName(std::string_view line) {
  // Only the first "=" divides the line: "a=b=c" has the name "a" and the value "b=c".
  const std::size_t at = line.find('=');
  return std::string(at == std::string_view::npos ? line : line.substr(0, at));
}

std::string ListLineValue(std::string_view line) {
  const std::size_t at = line.find('=');
  return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
}

int IndexOfListName(const std::vector<std::string>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (SameText(ListLineName(lines[i]), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string GetListValue(const std::vector<std::string>& lines, std::string_view name) {
  const int index = IndexOfListName(lines, name);
  return index < 0 ? std::string() : ListLineValue(lines[static_cast<std::size_t>(index)]);
}

void SetListValue(std::vector<std::string>& lines, std::string_view name, std::string_view value) {
  // The new line is a copy made before the list changes, so name and value may point into one of
  // its lines. A name must not contain "=", because no line's name could then match it.
  std::string line = std::string(name) + "=" + std::string(value);
  const int index = IndexOfListName(lines, name);
  if (index < 0) {
    lines.push_back(std::move(line));
  } else {
    lines[static_cast<std::size_t>(index)] = std::move(line);
  }
}
