/*
 * Turns loosely stored database values into clean text, numbers, dates and lengths. The routines
 * keep no state between calls, apart from a constant set of characters, and report unusable input
 * through a fallback or a false result.
 */
#include "recovery/source_helpers.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "foundation/text_helpers.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"

std::string StripControlCharacters(std::string_view text) {
  // Built once, on the first call. Character 0 is not in the set, since the loop starts at 1.
  static const std::string kControlCharacters = [] {
    std::string characters;
    for (char c = 1; c < 32; ++c) characters += c;
    return characters + '\x7F';
  }();
  return StripChars(text, kControlCharacters);
}

double StrToFloatDef(std::string_view text, double fallback) {
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fallback;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "12.5" gives 12.5, but "12.5x" gives the fallback,
  // as does a number too large for a double.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return fallback;
  return value;
}

bool WholeSecondsToDateTime(double seconds, std::int64_t offset_seconds, TDateTime& value) {
  // Set first, so that every early return leaves 0 behind.
  value = 0;
  constexpr double kLimit = 100000.0 * 366 * 86400;
  const std::optional<std::int64_t> whole = WholeDateSeconds(seconds);
  // The limit applies to the seconds before the offset is added, about 3.16e12 either way. The
  // addition is checked separately because the offset itself has no limit.
  if (!whole || std::fabs(seconds) > kLimit) return false;
  std::int64_t unix_seconds = 0;
  if (__builtin_add_overflow(*whole, offset_seconds, &unix_seconds)) return false;
  value = UnixToDateTime(unix_seconds);
  return true;
}

std::int64_t IntegerField(const TSQLiteTable& table, int index, std::int64_t fallback) {
  if (table.FieldType(index) == TSQLiteFieldType::Integer) return table.FieldAsInteger(index);
  return StrToInt64Def(Trim(table.FieldAsString(index)), fallback);
}

std::size_t TextLength(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes have the form 10xxxxxx and are not counted. The two bytes C3 A9 count 1,
    // and the four bytes F0 9F 98 80 count 2, one here and one below.
    if ((byte & 0xC0) != 0x80) ++length;  // a character begins here
    if (byte >= 0xF0) ++length;           // beyond the first plane: two UTF-16 units
  }
  return length;
}
