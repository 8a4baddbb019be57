/*
 * Stateless helpers that scale progress, filter characters out of texts and compare version
 * numbers.
 */
#include "foundation/text_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/text.h"

std::int64_t ScaleProgress(ProgressTotal total, ProgressPart part, ProgressWhole whole) {
  if (whole.value <= 0) return 0;
  // Multiplying as doubles avoids 64-bit integer overflow; total 100, part 2, whole 3 gives 66.
  // Only the upper end is capped, so a negative part gives a negative result.
  const double scaled = static_cast<double>(total.value) * static_cast<double>(part.value) / static_cast<double>(whole.value);
  return std::min<std::int64_t>(total.value, static_cast<std::int64_t>(std::trunc(scaled)));
}

std::string StripChars(std::string_view text, std::string_view characters) {
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (characters.find(c) == std::string_view::npos) out += c;
  return out;
}

bool NormalizePhoneNumber(std::string& text) {
  text = Trim(text);
  if (text.empty()) return false;
  bool digit = false;
  // Walking backwards keeps the indexes still to visit valid after an erase. "(030) 12" becomes
  // "030 12". Trimming came first, so "( 030" keeps its inner blank as a leading one.
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != ' ' && c != '#' && c != '*' && c != '+' && c != '-') {
      text.erase(i, 1);
    }
  }
  return digit && !text.empty();
}

int CompareVersionParts(const std::string& a, const std::string& b, int count) {
  const auto parts = [](const std::string& text) {
    return text.empty() ? std::vector<std::string>() : SplitString(text, ".");
  };
  const std::vector<std::string> pa = parts(a), pb = parts(b);
  const int na = std::min<int>(count, static_cast<int>(pa.size()));
  const int nb = std::min<int>(count, static_cast<int>(pb.size()));
  // With count 3, "1.2" against "1.2.5" gives 0, so 0 does not prove equality; with count 2,
  // "1.10" beats "1.9" because 10 > 9.
  if (na != nb) return 0;
  for (int i = 0; i < na; ++i) {
    const std::int64_t x = StrToInt64Def(pa[i], 0), y = StrToInt64Def(pb[i], 0);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}
