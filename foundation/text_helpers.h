#pragma once
// Small shared routines over numbers and texts.
#include <cstdint>
#include <string>
#include <string_view>

// ScaleProgress's three numbers carry their meaning in their type, so that no caller can pass
// them in the wrong order: ScaleProgress(ProgressTotal{100}, ProgressPart{done}, ProgressWhole{count}).
struct ProgressTotal {
  explicit constexpr ProgressTotal(std::int64_t v) : value(v) {}
  std::int64_t value;
};
struct ProgressPart {
  explicit constexpr ProgressPart(std::int64_t v) : value(v) {}
  std::int64_t value;
};
struct ProgressWhole {
  explicit constexpr ProgressWhole(std::int64_t v) : value(v) {}
  std::int64_t value;
};

// min(total, trunc(total × part ÷ whole)); 0 for a whole of 0 or less.
std::int64_t ScaleProgress(ProgressTotal total, ProgressPart part, ProgressWhole whole);

// The text without every character of the set, cut at its first character 0.
std::string StripChars(std::string_view text, std::string_view characters);

// Trims the text, then deletes every character but digits, blank, "#", "*", "+" and "-".
// True when a digit remains.
bool NormalizePhoneNumber(std::string& text);

// Compares the first `count` dot-separated parts of two versions as decimal integers (0 for a
// part that is no number): 1 when a is higher, -1 when b is, 0 when equal or when the two texts
// do not have the same number of parts up to count.
int CompareVersionParts(const std::string& a, const std::string& b, int count);
