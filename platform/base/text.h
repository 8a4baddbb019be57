#pragma once
// Small text routines used all over the system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string Trim(std::string_view text);   // blanks and control characters at both ends
void TrimInPlace(std::string& text);       // the same on the string itself, without a copy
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
// Text for an XML element body: "&", "<" and ">" as entities.
std::string XmlEscape(std::string_view text);
// The length of the line break at byte `at` of the text: CR LF 2, CR or LF 1, U+2028 (line
// separator) or U+2029 (paragraph separator) 3; 0 when none starts there.
std::size_t LineBreakLength(std::string_view text, std::size_t at);
// Upper-case hexadecimal digits of the value, padded with zeros to at least `digits`.
std::string IntToHex(std::uint64_t value, int digits);

// Lists of "name=value" lines (what the class library's string lists hold as values). Names
// compare without regard to ASCII case; a line without "=" is a name with an empty value.
std::string ListLineName(std::string_view line);
std::string ListLineValue(std::string_view line);
// The index of the first line with that name, or -1.
int IndexOfListName(const std::vector<std::string>& lines, std::string_view name);
// The value of the first line with that name, "" when there is none.
std::string GetListValue(const std::vector<std::string>& lines, std::string_view name);
// Replaces the first line with that name, or appends "name=value". An empty value is kept as
// "name=" (the line is not removed).
void SetListValue(std::vector<std::string>& lines, std::string_view name, std::string_view value);
