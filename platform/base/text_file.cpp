/*
 * Turns the bytes of a text file into UTF-8 and back, cuts text into lines and reads files up to a
 * size limit. Bytes from ReadFileBounded can go to DecodeText, whose text suits SplitTextLines;
 * the encoding it reports can be handed to EncodeText to write the same mark again. The character
 * conversions themselves come from utf.h.
 */
#include "platform/base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/base/utf.h"

namespace {

// The span points at the caller's bytes and must not outlive them.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TDecodedText DecodeText(std::string_view bytes) {
  TDecodedText out;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out.encoding = TTextEncoding::kUtf8Bom;
    const std::string_view body = bytes.substr(3);
    // The mark has settled the encoding, so a damaged body is not tried as Windows-1252. The trip
    // through UTF-16 turns each invalid byte into U+FFFD.
    out.text = IsValidUtf8(body) ? std::string(body) : Utf16ToUtf8(Utf8ToUtf16(body));
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    out.encoding = TTextEncoding::kUtf16Le;
    out.text = Utf16LeBytesToUtf8(Bytes(bytes.substr(2)));
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    out.encoding = TTextEncoding::kUtf16Be;
    out.text = Utf16BeBytesToUtf8(Bytes(bytes.substr(2)));
  } else {
    // A lone byte E9 is not valid UTF-8 and so becomes "é" from Windows-1252.
    out.text = IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
  }
  return out;
}

std::string EncodeText(std::string_view text, TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::kPlain: return std::string(text);
    case TTextEncoding::kUtf8Bom: return "\xEF\xBB\xBF" + std::string(text);
    case TTextEncoding::kUtf16Le: return "\xFF\xFE" + Utf8ToUtf16LeBytes(text);
    case TTextEncoding::kUtf16Be: {
      std::string out = "\xFE\xFF";
      // Each unit goes out high byte first: U+20AC becomes 20 AC.
      for (const char16_t unit : Utf8ToUtf16(text)) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
      }
      return out;
    }
  }
  return std::string(text);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Unlike SplitString, this gives no lines at all for empty text.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

TFileReadResult ReadFileBounded(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the file type is checked
  // next.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? TFileReadResult::kMissing : TFileReadResult::kFailed;
  struct stat st {};
  // Checking the open descriptor, not the path, makes sure the file tested is the file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
    close(fd);
    return TFileReadResult::kFailed;
  }
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The file may grow after fstat, so the limit is tested again before each append.
    if (n < 0 || bytes.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      bytes.clear();
      return TFileReadResult::kFailed;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return TFileReadResult::kOk;
}
