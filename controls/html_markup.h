#pragma once
// Text pieces of the markup that HTML labels show: colour values, loose numbers, the rewriting a
// text goes through before it is laid out, and the escaping of outside text (device names, file
// names, anything a user typed) that is put into such markup.
//
// Markup is UTF-8. Every routine here works on the bytes it is given and never reads past them;
// the markup characters are all ASCII, so multi-byte characters pass through untouched.
#include <string>
#include <string_view>

#include "platform/vcl/graphics.h"

// A lower-case name of one of the class library's colour constants ("clred", "clbtnface") as
// its colour; 0 (black) for any other name.
TColor HtmlColorByName(std::string_view name);
// Two hexadecimal digits as a number: a character below "A" counts as a decimal digit, any other
// as one of A to F (upper case). A pair shorter than two characters is 0.
int HexPairValue(std::string_view pair);
// "#RRGGBB" (characters 2-3 red, 4-5 green, 6-7 blue) as a colour; missing digits count as 0.
TColor HtmlHexColor(std::string_view value);
// A colour value of a tag: "#RRGGBB", or a colour name in any letter case.
TColor HtmlColorValue(std::string_view value);

// The integer at the start of the text (after leading blanks, with an optional sign); what
// follows it is ignored. 0 when there is none; held to the range of int.
int LooseStrToInt(std::string_view text);

// The named character references the renderer knows, each replaced (in any letter case) until
// none is left: "&amp;" becomes "&&" (one ampersand where "&" marks accelerators), "&quot;" a
// double quote, and "&sect;", "&permil;", "&reg;", "&copy;", "&para;", "&trade;" and "&euro;"
// their characters. An "&amp;" whose "&&" forms another reference with the text after it is
// replaced again ("&amp;amp;" becomes "&&&").
std::string ReplaceHtmlEntities(std::string_view text);
// Every "<#" loses its "<" and the first ">" after it, so that such a tag shows as text with its
// "#" ("<#FF0000>" shows "#FF0000").
std::string UnwrapHashTags(std::string_view text);
// Every CR, and every CR LF pair, becomes "<BR>"; a lone LF stays.
std::string LineBreaksToBr(std::string_view text);

// Outside text made safe to put between the tags of a label's markup: it shows as it is, opens
// no tag and forms no character reference. "<" and ">" become "&lt;" and "&gt;", and "&" becomes
// "&&" followed by an empty tag "<>", which shows one ampersand and keeps what follows from
// joining it. The result never holds " & ", so it never switches accelerator marks off for the
// markup around it; the markup around it should not hold " & " either (an ampersand between
// blanks shows every "&&" of the text as two ampersands).
std::string HtmlEscape(std::string_view text);
