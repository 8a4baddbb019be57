/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and folds the case of ASCII letters.
 * Reading UTF-8 goes through DecodeUtf8, which the validity check shares, and code points are
 * written as UTF-8 by AppendUtf8. The three UTF-16 readers share one template and differ only in
 * how they fetch a unit. Malformed UTF-8 or UTF-16 raises no error but becomes U+FFFD, so callers
 * who must know about bad UTF-8 ask IsValidUtf8 first.
 */
#include "platform/base/utf.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/base/utf8_walk.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; invalid input yields U+FFFD, clears *valid
// when given, and consumes one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i, bool* valid = nullptr) {
  const TUtf8Char c = Utf8CharAt(text, i);
  // A real U+FFFD in the text is three bytes; the stand-in for an invalid byte is one.
  if (c.code == kReplacement && c.length == 1 && valid) *valid = false;
  // The loops below end only because each step moves on by at least one byte.
  i += c.length;
  return c.code;
}


// unit_at(i) must give unit i with its byte order already resolved, so the surrogate handling is
// the same for each source.
template <typename Next>
std::string Utf16ToUtf8Impl(size_t count, Next unit_at) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t u = unit_at(i);
    // The bound keeps a high surrogate at the very end from reading past the input; it is then
    // treated as a lone half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char32_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner has no valid UTF-8 form. Only that unit is replaced; the one
    // after it is looked at on its own.
    if (u >= 0xD800 && u <= 0xDFFF) u = kReplacement;
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

// Nothing is checked here: the caller must pass a code point up to 0x10FFFF that is no surrogate.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit, and four bytes give two.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return Utf16ToUtf8Impl(text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); });
}

std::string Utf16LeBytesToUtf8(std::span<const std::uint8_t> bytes) {
  // The division drops an odd last byte, so 2 * i + 1 stays inside the span.
  return Utf16ToUtf8Impl(bytes.size() / 2, [&](size_t i) {
    return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
}

std::string Utf16BeBytesToUtf8(std::span<const std::uint8_t> bytes) {
  return Utf16ToUtf8Impl(bytes.size() / 2, [&](size_t i) {
    return static_cast<char32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  });
}

std::string Utf8ToUtf16LeBytes(std::string_view text) {
  // No byte-order mark is added; EncodeText puts it in front.
  const std::u16string wide = Utf8ToUtf16(text);
  std::string out;
  out.reserve(wide.size() * 2);
  for (const char16_t unit : wide) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  bool valid = true;
  // Stops at the first invalid byte. Empty text is valid, and so is a genuine U+FFFD.
  for (size_t i = 0; i < text.size() && valid;) DecodeUtf8(text, i, &valid);
  return valid;
}

std::string WithInvalidUtf8Replaced(std::string_view text, char stand_in) {
  std::string out(text);
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    bool valid = true;
    DecodeUtf8(text, i, &valid);
    if (!valid) out[start] = stand_in;
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: Latin-1 is Windows-1252 but for 0x80..0x9F.
    for (const char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
  }
  out.reserve(text.size() * 2);
  size_t i = 0;
  char buffer[1024];
  // Each round converts as much as the buffer holds; E2BIG only means that it is full, and the
  // next round goes on at i.
  while (i < text.size()) {
    char* in = const_cast<char*>(text.data() + i);
    size_t in_left = text.size() - i;
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // iconv lowers in_left by what it consumed, so after an invalid byte i points exactly at that
    // byte.
    i = text.size() - in_left;
    if (rc == static_cast<size_t>(-1) && errno == EILSEQ) {
      AppendUtf8(out, kReplacement);  // 0x81, 0x8D, 0x8F, 0x90, 0x9D are undefined
      ++i;
    } else if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // With any other error a retry might make no progress, so the text converted so far is
      // returned.
      break;
    }
  }
  iconv_close(cd);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters are 0x80 or above and never fall in A to Z, so UTF-8 text stays
  // intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding ASCII case never changes the length, so texts of different sizes cannot match. Other
  // letters must agree byte for byte: "É" and "é" differ.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
