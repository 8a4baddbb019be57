#include "controls/html_markup.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/base/utf.h"

namespace {

struct TNamedColor {
  std::string_view name;
  TColor color;
};

// The plain colours are looked for first; the system colours only when none of those matched
// with a colour other than black (so "clblack" ends as black either way).
constexpr std::array<TNamedColor, 16> kPlainColors{{
    {"clred", clRed},     {"clblack", clBlack},   {"clblue", clBlue},   {"clgreen", clGreen},
    {"claqua", clAqua},   {"clyellow", clYellow}, {"clfuchsia", clFuchsia}, {"clwhite", clWhite},
    {"cllime", clLime},   {"clsilver", clSilver}, {"clgray", clGray},   {"clolive", clOlive},
    {"clnavy", clNavy},   {"clpurple", clPurple}, {"clteal", clTeal},   {"clmaroon", clMaroon},
}};

constexpr std::array<TNamedColor, 24> kSystemColors{{
    {"clbackground", clBackground},
    {"clactivecaption", clActiveCaption},
    {"clinactivecaption", clInactiveCaption},
    {"clmenu", clMenu},
    {"clwindow", clWindow},
    {"clwindowframe", clWindowFrame},
    {"clmenutext", clMenuText},
    {"clwindowtext", clWindowText},
    {"clcaptiontext", clCaptionText},
    {"clactiveborder", clActiveBorder},
    {"clinactiveborder", clInactiveBorder},
    {"clappworkspace", clAppWorkSpace},
    {"clhighlight", clHighlight},
    {"clhighlighttext", clHighlightText},
    {"clbtnface", clBtnFace},
    {"clbtnshadow", clBtnShadow},
    {"clgraytext", clGrayText},
    {"clbtntext", clBtnText},
    {"clinactivecaptiontext", clInactiveCaptionText},
    {"clbtnhighlight", clBtnHighlight},
    {"cl3ddkshadow", cl3DDkShadow},
    {"cl3dlight", cl3DLight},
    {"clinfotext", clInfoText},
    {"clinfobk", clInfoBk},
}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The named references and what they become; each begins with "&" and ends with ";".
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kEntities{{
    {"&amp;", "&&"},
    {"&quot;", "\""},
    {"&sect;", "\u00A7"},
    {"&permil;", "\u2030"},
    {"&reg;", "\u00AE"},
    {"&copy;", "\u00A9"},
    {"&para;", "\u00B6"},
    {"&trade;", "\u2122"},
    {"&euro;", "\u20AC"},
}};

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view pattern) {
  return text.size() - at >= pattern.size() && SameText(text.substr(at, pattern.size()), pattern);
}

}  // namespace

TColor HtmlColorByName(std::string_view name) {
  TColor color = 0;
  for (const TNamedColor& c : kPlainColors) {
    if (c.name == name) color = c.color;
  }
  if (color != 0) return color;
  for (const TNamedColor& c : kSystemColors) {
    if (c.name == name) color = c.color;
  }
  return color;
}

int HexPairValue(std::string_view pair) {
  if (pair.size() < 2) return 0;
  auto digit = [](char c) {
    const int code = static_cast<unsigned char>(c);
    return code < 'A' ? code - '0' : code - 'A' + 10;
  };
  return digit(pair[0]) * 16 + digit(pair[1]);
}

TColor HtmlHexColor(std::string_view value) {
  auto pair = [&](std::size_t at) { return at < value.size() ? value.substr(at, 2) : std::string_view(); };
  return HexPairValue(pair(1)) + HexPairValue(pair(3)) * 256 + HexPairValue(pair(5)) * 65536;
}

TColor HtmlColorValue(std::string_view value) {
  if (!value.empty() && value[0] == '#') return HtmlHexColor(value);
  return HtmlColorByName(AsciiLower(value));
}

int LooseStrToInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t number = 0;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    number = std::min(number * 10 + (text[at] - '0'), limit);
  }
  return static_cast<int>(negative ? -number : number);
}

std::string ReplaceHtmlEntities(std::string_view text) {
  // No two references overlap (each holds one "&", at its start), so replacing them from left
  // to right gives what replacing them in any order until none is left gives; the second "&" of
  // an "&amp;" is looked at again, as it may begin a reference with the text after it.
  std::string work(text);
  std::string out;
  out.reserve(work.size());
  std::size_t i = 0;
  while (i < work.size()) {
    if (work[i] != '&') {
      out += work[i++];
      continue;
    }
    bool replaced = false;
    for (const auto& [pattern, replacement] : kEntities) {
      if (!StartsWithNoCase(work, i, pattern)) continue;
      if (pattern == "&amp;") {
        out += '&';
        i += pattern.size() - 1;
        work[i] = '&';  // the second ampersand, in place of the ";"
      } else {
        out += replacement;
        i += pattern.size();
      }
      replaced = true;
      break;
    }
    if (!replaced) out += work[i++];
  }
  return out;
}

std::string UnwrapHashTags(std::string_view text) {
  // Each "<#" loses its "<" and the first ">" after it that no earlier "<#" took: counting the
  // open ones and dropping ">" while any is open does the same in one pass. Dropping a ">"
  // between a "<" and a "#" makes a new "<#", which is counted as well.
  std::string out;
  out.reserve(text.size());
  int open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hash_next = i + 1 < text.size() && text[i + 1] == '#';
    if (c == '<' && hash_next) {
      ++open;
      continue;
    }
    if (c == '>' && open > 0) {
      --open;
      if (hash_next && !out.empty() && out.back() == '<') {
        out.pop_back();
        ++open;
      }
      continue;
    }
    out += c;
  }
  return out;
}

std::string LineBreaksToBr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += "<BR>";
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&&<>"; break;
      default: out += c; break;
    }
  }
  return out;
}
