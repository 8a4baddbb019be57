/*
 * Builds an upper-case key for comparing file names, one character at a time; ASCII is mapped by
 * hand, the rest through a fixed locale.
 */
#include "platform/base/folded_name.h"

#include <locale.h>
#include <wctype.h>

#include "platform/base/utf.h"
#include "platform/base/utf8_walk.h"

namespace {

// Case mapping as Unicode gives it, whatever locale the process runs in.
locale_t UnicodeLocale() {
  // Made once and kept for the life of the process; it may be null if neither locale can be made.
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr) ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

}  // namespace

std::string FoldedFileName(std::string_view name) {
  const locale_t locale = UnicodeLocale();
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const TUtf8Char ch = Utf8CharAt(name, at);
    // A genuine U+FFFD takes three bytes in UTF-8, so a length of 1 marks a byte that could not be
    // decoded.
    if (ch.code == 0xFFFD && ch.length == 1 && static_cast<unsigned char>(name[at]) >= 0x80) {
      out += name[at];  // an invalid byte: itself
    } else if (ch.code < 0x80) {
      const char c = static_cast<char>(ch.code);
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    } else {
      // Without a locale the character keeps its case.
      const wint_t upper = locale != static_cast<locale_t>(nullptr) ? towupper_l(static_cast<wint_t>(ch.code), locale)
                                                                   : static_cast<wint_t>(ch.code);
      AppendUtf8(out, static_cast<char32_t>(upper));
    }
    at += ch.length;
  }
  return out;
}
