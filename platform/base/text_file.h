#pragma once
// Text files as the system's string lists read and write them: the byte-order mark decides the
// encoding; a file without one is taken as UTF-8 when its bytes are valid UTF-8, else as the
// Windows ANSI code page (Windows-1252), so old files and files written on this system both
// read right.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TTextEncoding {
  kPlain,    // no mark: UTF-8 or Windows-1252 on reading, UTF-8 on writing
  kUtf8Bom,  // EF BB BF
  kUtf16Le,  // FF FE
  kUtf16Be,  // FE FF
};

struct TDecodedText {
  std::string text;  // UTF-8, without the mark
  TTextEncoding encoding = TTextEncoding::kPlain;
};

TDecodedText DecodeText(std::string_view bytes);
// The text in that encoding, with its byte-order mark.
std::string EncodeText(std::string_view text, TTextEncoding encoding);

// Splits at CR LF, LF or CR; a line break at the very end does not start another line.
std::vector<std::string> SplitTextLines(std::string_view text);

enum class TFileReadResult {
  kOk,
  kMissing,  // no such file (or a component of the path is missing)
  kFailed,   // there, but not a readable regular file of at most the limit
};

// Reads a whole small file; `bytes` is cleared unless the result is kOk.
TFileReadResult ReadFileBounded(const std::string& path, std::size_t limit, std::string& bytes);

// Files that hold settings or texts (ini, language, registry files) are never larger.
constexpr std::size_t kMaxSettingsFileBytes = 16u << 20;
