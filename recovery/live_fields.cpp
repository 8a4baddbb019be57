/*
 * Turns one column of a live row into an integer, a real or a text, choosing the conversion by the
 * storage class the row reports. Text goes through strict parsers that take the whole trimmed
 * string or nothing, and a value that yields no number becomes the caller's default. Nothing is
 * kept between calls.
 */
#include "recovery/live_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// A text that is one whole number (blanks around it allowed).
bool ParseInteger(const std::string& text, std::int64_t& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(trimmed.c_str(), &end, 10);
  // strtoll reports overflow through errno and leaves end at the first character it did not take,
  // so "12a" fails and value stays untouched.
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  value = parsed;
  return true;
}

bool ParseReal(const std::string& text, double& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(trimmed.c_str(), &end);
  // strtod accepts "inf" and "nan" without an error, hence the isfinite test.
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::int64_t Truncate(double value, std::int64_t default_value) {
  // Casting a double outside the 64-bit range is undefined, so the bound sits just below 2^63
  // (about 9.223e18). The cast drops the fraction: -2.7 gives -2.
  return std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<std::int64_t>(value) : default_value;
}

}  // namespace

std::int64_t LiveInteger(const TLiveRow& table, int index, std::int64_t default_value) {
  switch (table.FieldType(index)) {
    case TSQLiteFieldType::Integer: return table.FieldAsInteger(index);
    case TSQLiteFieldType::Float: return Truncate(table.FieldAsDouble(index), default_value);
    case TSQLiteFieldType::Text: {
      const std::string text = table.FieldAsString(index);
      std::int64_t value = 0;
      // Integers are tried first because a double has only 53 bits of precision; "1.5e3" fails
      // here and gives 1500 through the real.
      if (ParseInteger(text, value)) return value;
      double real = 0;
      return ParseReal(text, real) ? Truncate(real, default_value) : default_value;
    }
    case TSQLiteFieldType::Blob:
    case TSQLiteFieldType::Null: break;
  }
  return default_value;
}

double LiveReal(const TLiveRow& table, int index, double default_value) {
  switch (table.FieldType(index)) {
    case TSQLiteFieldType::Integer: return static_cast<double>(table.FieldAsInteger(index));
    case TSQLiteFieldType::Float: return table.FieldAsDouble(index);
    case TSQLiteFieldType::Text: {
      double value = 0;
      return ParseReal(table.FieldAsString(index), value) ? value : default_value;
    }
    case TSQLiteFieldType::Blob:
    case TSQLiteFieldType::Null: break;
  }
  return default_value;
}

std::string LiveText(const TLiveRow& table, int index) {
  std::string text = table.FieldAsString(index);
  if (!IsValidUtf8(text)) text = Utf16ToUtf8(Utf8ToUtf16(text));
  return text;
}

std::string LiveTrimmedText(const TLiveRow& row, int index) {
  std::string text = LiveText(row, index);
  TrimInPlace(text);
  return text;
}

std::uint32_t LiveUnknownBits(const TLiveRow& row, std::initializer_list<std::pair<int, std::uint32_t>> columns) {
  std::uint32_t bits = 0;
  // Columns may share a bit, which is then set when at least one of them is unknown.
  for (const auto& [index, bit] : columns)
    if (!row.FieldKnown(index)) bits |= bit;
  return bits;
}
