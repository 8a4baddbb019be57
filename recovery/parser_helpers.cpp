/*
 * Turns raw record values into text for display: time stamps become local date-times, texts become
 * filtered copies, random bytes become GUIDs. The text filters work byte by byte on UTF-8 and
 * leave their input untouched. A date that cannot be formatted gives an empty string, whereas a
 * failure to get random bytes throws.
 */
#include "recovery/parser_helpers.h"

#include <sys/random.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/base/datetime.h"
#include "platform/base/text.h"

std::string FormatAppleTime(std::string_view format, bool is_unix_time, double seconds) {
  const std::optional<std::int64_t> whole = WholeDateSeconds(seconds);
  if (!whole) return {};
  const std::int64_t unix_seconds = is_unix_time ? *whole : AppleToUnixSeconds(*whole);
  try {
    // The bias is in minutes and is subtracted, as a fraction of a day: -60 adds 60/1440, one
    // hour.
    const TDateTime value = UnixToDateTime(unix_seconds) - TimeZoneBaseBiasMinutes() / 1440.0;
    return FormatDateTime(format, value);
  } catch (const std::exception&) {
    return {};
  }
}

std::string FormatRecordDate(std::string_view format, bool is_unix_time, double seconds, bool unknown) {
  if (unknown || seconds == 0) return {};
  return FormatAppleTime(format, is_unix_time, seconds);
}

std::string RemoveObjectReplacementChar(std::string_view text) {
  static constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Near the end substr returns fewer than three bytes, which never match, so a cut placeholder
    // is kept.
    if (text.substr(i, kObjectReplacement.size()) == kObjectReplacement) {
      i += kObjectReplacement.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

bool HasTextBesideObjectReplacement(std::string_view text) {
  static constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";
  for (std::size_t i = 0; i < text.size(); i += kObjectReplacement.size()) {
    // The loop advances only past whole placeholders, so the first other byte settles it; an empty
    // text gives false.
    if (text.substr(i, kObjectReplacement.size()) != kObjectReplacement) return true;
  }
  return false;
}

std::string RemoveControlChars(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned value matters: as negative chars, UTF-8 bytes from 0x80 up would fail the test
    // and be lost.
    if (u > 10 && u != 13) result += c;
  }
  return result;
}

std::string RemoveControlCharsKeepingLines(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Breaks are tested first, since the filter below would drop their bytes 10 and 13.
    if (const std::size_t length = LineBreakLength(text, at); length > 0) {
      result += '\n';
      at += length;
      continue;
    }
    const auto u = static_cast<unsigned char>(text[at++]);
    if (u > 10 && u != 13) result += static_cast<char>(u);
  }
  return result;
}

std::string RemoveNulChars(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text)
    if (c != '\0') result += c;
  return result;
}

std::string NewGuidString(bool strip) {
  std::uint8_t bytes[16];
  // A short read counts as failure too, so no GUID contains unfilled bytes.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) throw EGuidError();
  // Only the high nibble changes: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result = strip ? "" : "{";
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give digit groups of 8-4-4-4-12.
    if (!strip && (i == 4 || i == 6 || i == 8 || i == 10)) result += '-';
    result += kHex[bytes[i] >> 4];
    result += kHex[bytes[i] & 15];
  }
  if (!strip) result += '}';
  return result;
}
