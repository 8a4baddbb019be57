#pragma once
// Text is UTF-8 std::string inside the system; these convert at the edges where a format
// wants UTF-16 (log file, language files, the thumbnail library's exports) or where old
// files arrive in the Windows ANSI code page (taken as Windows-1252).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 little-endian / big-endian bytes (no byte-order mark) to UTF-8; an odd last byte is dropped.
std::string Utf16LeBytesToUtf8(std::span<const std::uint8_t> bytes);
std::string Utf16BeBytesToUtf8(std::span<const std::uint8_t> bytes);
// UTF-8 to UTF-16 little-endian bytes (no byte-order mark).
std::string Utf8ToUtf16LeBytes(std::string_view text);

bool IsValidUtf8(std::string_view text);
// The text with every byte of an invalid sequence replaced by `stand_in` (an ASCII character), so
// byte offsets into it stay those of the original; valid text comes back unchanged.
std::string WithInvalidUtf8Replaced(std::string_view text, char stand_in = '?');
// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 bytes to UTF-8 (through iconv; bytes the code page leaves undefined map to U+FFFD).
std::string Windows1252ToUtf8(std::string_view text);

// Case mapping of ASCII letters only (what the system's comparisons of names and keys need).
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
