/*
 * Trims a cut-off UTF-8 text to whole characters, marks it as a fragment, and tests whether carved
 * time stamps are plausible. The functions share no state; KnownText in the carved record trims
 * first and marks afterwards, so the mark doesn't follow half a character.
 */
#include "recovery/carved_marks.h"

#include <cmath>
#include <ctime>

#include "platform/base/datetime.h"

namespace {

constexpr double kYearSeconds = 366.0 * 86400.0;
constexpr double kCalendarSpan = 1892160000.0;  // sixty years

}  // namespace

std::size_t CompleteUtf8Length(std::span<const std::uint8_t> bytes) {
  // Back over the continuation bytes at the end to the lead byte of the last sequence.
  std::size_t lead = bytes.size();
  int continuations = 0;
  while (lead > 0 && continuations < 4 && (bytes[lead - 1] & 0xC0) == 0x80) {
    --lead;
    ++continuations;
  }
  // Empty input, or up to four continuation bytes with no lead before them, keeps its full length.
  if (lead == 0) return bytes.size();
  const std::uint8_t first = bytes[lead - 1];
  const int length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || length == 1) return bytes.size();
  // For 61 E2 80, lead is 2 and one continuation was counted; E2 needs three bytes, so 1 is
  // returned.
  return continuations + 1 < length ? lead - 1 : bytes.size();
}

std::string MarkFragment(std::string text) {
  // Not idempotent: a second call adds a second mark, and WithoutFragmentMark removes just one.
  text.append(kFragmentMark);
  return text;
}

bool IsFragmentText(std::string_view text) { return text.ends_with(kFragmentMark); }

std::string_view WithoutFragmentMark(std::string_view text) {
  if (IsFragmentText(text)) text.remove_suffix(kFragmentMark.size());
  return text;
}

bool IsPlausibleRecordTime(double apple_seconds, double now_apple_seconds) {
  if (!std::isfinite(apple_seconds)) return false;
  if (now_apple_seconds == 0) now_apple_seconds = static_cast<double>(std::time(nullptr) - kAppleEpochUnixSeconds);
  return apple_seconds >= kEarliestRecordTime && apple_seconds <= now_apple_seconds + kYearSeconds;
}

bool IsPlausibleCalendarTime(double apple_seconds) {
  return std::isfinite(apple_seconds) && apple_seconds != 0 && apple_seconds > -kCalendarSpan &&
         apple_seconds < kCalendarSpan;
}
