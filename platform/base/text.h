#pragma once
// Small text routines used all over the system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string Trim(std::string_view text);   // blanks and control characters at both ends
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Splits at every separator; "a..b" split at "." gives "a", "", "b"; "" gives one empty part.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator);
bool StartsText(std::string_view prefix, std::string_view text);  // without regard to ASCII case
bool EndsText(std::string_view suffix, std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);
// Whole decimal numbers with an optional sign; the default for anything else (or overflow).
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);
int StrToIntDef(std::string_view text, int fallback);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
