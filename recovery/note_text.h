#pragma once
// Note texts: the plain text of a note's HTML, and the lines of a carved body.
#include <string>
#include <string_view>
#include <vector>

// The text without markup, in this order: the characters 1 to 31 removed (the text cut at a
// character 0); every "<div>", then every "<table>", replaced by a carriage return; every "<"
// with a later ">" removed with everything up to that ">"; "&nbsp;" removed, "&lt;" and
// "&gt;" decoded; two carriage returns in a row made one; a leading carriage return (then a
// leading line feed) removed. A "<" without a later ">" stays.
std::string HtmlToPlainText(std::string_view text);

// The text without markup, its lines kept, for a device that takes notes as plain text: line
// breaks of the text ("\r\n", "\r", "\n") and of its markup ("<div>", "<p>", "<table>",
// "<tr>", "<br>"; the "<br>" that only fills an empty "<div>" counts once) become "\n"; other
// tags are removed; "&nbsp;" becomes a blank and "&lt;", "&gt;", "&amp;" are decoded; other
// control characters are removed (the text cut at a character 0); blanks and line breaks
// around the whole text are trimmed.
std::string HtmlToPlainLines(std::string_view text);

// Splits the text into lines at every character of code 10 or less (a carriage return stays
// inside its line); lines of more than 3 characters are added to the list, the last one only
// when the list does not hold it yet.
void SplitTextLines(std::string_view text, std::vector<std::string>& lines);
