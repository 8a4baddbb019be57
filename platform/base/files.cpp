/*
 * Path text helpers, whole-file reads and writes, and the cleaning of names that come from
 * outside. The path helpers work on the text alone, while the existence checks ask the disk and
 * answer false on any error. The string-based reads and writes throw EOSError; the descriptor and
 * new-file functions return 0 or an errno value instead, so their callers must check the result. A
 * name from outside passes through CleanBaseName, which drops invisible characters and then hands
 * over to PortableFileName for the rules of the target disks.
 */
#include "platform/base/files.h"
#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/partial_file.h"
#include "platform/base/utf.h"

namespace fs = std::filesystem;

// Gives "" when the link cannot be read, and GetExecutableDir then gives "" as well.
std::string GetExecutablePath() {
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string GetExecutableDir() { return ExtractFilePath(GetExecutablePath()); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is gone still counts as existing.
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(ExcludeTrailingPathDelimiter(path), ec);
  // The answer comes from the disk and not from ec, so a folder that was already there, or that
  // another process made meanwhile, counts as success.
  return DirectoryExists(path);
}

std::optional<std::int64_t> FileSizeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  // An empty path becomes "/", the root; JoinPath therefore handles an empty folder before it
  // calls this.
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// The last remaining character is kept, so "/a//" gives "/a" and "///" gives "/", not "".
std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string ExtractFilePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Only the last dot of the file name counts: "a.tar.gz" gives ".gz", and ".profile" is all
// extension. Dots in folder names play no part.
std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  std::string out(path);
  // A dot before the last slash belongs to a folder: "/a.b/c" with ".log" gives "/a.b/c.log", not
  // "/a.log". Without an extension to replace, the new one is simply appended.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) out.resize(dot);
  out += extension;
  return out;
}

// Slashes at the start of the name are dropped, so an absolute name still lands below the folder:
// "/a" and "//b" give "/a/b". With an empty folder the name is returned as it is, its leading
// slashes included.
std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return IncludeTrailingPathDelimiter(folder) + std::string(name);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string ReadFileToString(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseLastOSError("Cannot open file \"" + path + "\".");
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is kept before close, which may overwrite it.
      const int code = errno;
      close(fd);
      throw EOSError("Cannot read file \"" + path + "\". " + SysErrorMessage(code), code);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

namespace {
void WriteAll(int fd, std::string_view content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError("Cannot write file \"" + path + "\".");
    }
    // write may take fewer bytes than asked; the loop goes on from the first byte not yet written.
    done += static_cast<size_t>(n);
  }
}
}  // namespace

void WriteStringToFile(const std::string& path, std::string_view content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseLastOSError("Cannot create file \"" + path + "\".");
  try {
    WriteAll(fd, content, path);
  } catch (...) {
    close(fd);
    throw;
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // write. The descriptor is not closed again after a failure.
  if (close(fd) != 0) RaiseLastOSError("Cannot write file \"" + path + "\".");
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
  WriteFileAtomicWith(path, [&](int fd) { WriteAll(fd, content, path); });
}

// The callback fills a partial file in the target's own folder, and Publish puts it in place only
// after the callback has returned. A callback must therefore report failure by throwing; an error
// it swallows would let incomplete content replace the target.
void WriteFileAtomicWith(const std::string& path, const std::function<void(int fd)>& write) {
  TPartialFile file(ExtractFilePath(path), 0644);
  if (!file.Ok()) {
    throw EOSError("Cannot create file \"" + path + "\". " + SysErrorMessage(file.ErrorCode()), file.ErrorCode());
  }
  write(file.Descriptor());  // the partial file goes when this raises
  if (const int code = file.Publish(path, TPublishMode::kReplace); code != 0) {
    throw EOSError("Cannot replace file \"" + path + "\". " + SysErrorMessage(code), code);
  }
}

int WriteAllToDescriptor(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A result of 0 does not mean that size bytes came: reading 100 bytes at offset 50 of a 120-byte
// file returns 0 with done at 70. Callers must compare done with size. On an error, done still
// counts the bytes read before it.
int ReadAllFromDescriptorAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::size_t& done) {
  auto* bytes = static_cast<char*>(data);
  done = 0;
  while (done < size) {
    // pread takes its own offset and leaves the descriptor's position alone, so the loop adds done
    // itself.
    const ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // the file ends here
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAllToDescriptorAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that takes no byte would repeat forever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

int OpenNewFile(const std::string& path, unsigned mode) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Closes a new file; on an earlier error (or a failed close) the file is removed. The first error.
int FinishNewFile(int fd, const std::string& path, int error) {
  // An error from writing wins over one from close, since it came first. The descriptor is closed
  // in either case, before the file is unlinked.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(path.c_str());
  return error;
}

}  // namespace

int WriteNewFile(const std::string& path, std::span<const std::uint8_t> content, unsigned mode) {
  const int fd = OpenNewFile(path, mode);
  // This must return before FinishNewFile: on EEXIST the file at the path is someone else's, and
  // FinishNewFile would remove it.
  if (fd < 0) return errno;
  return FinishNewFile(fd, path, WriteAllToDescriptor(fd, content.data(), content.size()));
}

int CopyToNewFile(const std::string& source, const std::string& path, std::uint64_t max_bytes) {
  return TCheckedFile(source, max_bytes).CopyToNewFile(path, 0644);
}

std::optional<std::string> SafeBaseName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (const char c : name) {
    // The cast matters where char is signed: bytes of a UTF-8 character would be negative there
    // and be refused as control characters.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  return std::string(name);
}

namespace {

// Characters a saved name never keeps: they are invisible or move what follows.
//  - control characters: U+0000 to U+001F, U+007F to U+009F;
//  - line and paragraph separators (U+2028, U+2029), which break a name in two;
//  - format characters (Unicode category Cf): zero-width ones (U+200B to U+200D, U+2060,
//    U+FEFF), the bidirectional controls (which would show "gpj.exe" as "exe.jpg"), invisible
//    operators and the like;
//  - the tag characters U+E0000 to U+E007F.
bool IsUnwantedInName(char32_t c) {
  struct TRange {
    char32_t first, last;
  };
  // The ranges must stay in ascending order without overlap, because the search below stops at the
  // first range that begins after the character.
  static constexpr TRange kUnwanted[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
  };
  for (const TRange& range : kUnwanted) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

// The text without the characters IsUnwantedInName names (a pair of surrogates is one).
std::u16string WithoutUnwantedInName(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins the two halves into one code point: D834 DD73 gives 0x10000 + (0x34 << 10) + 0x173 =
      // 0x1D173, which is in the table above. Looked up singly, neither half would match. A
      // surrogate without its partner is looked up as it stands and kept.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    if (!IsUnwantedInName(c)) out.append(text.substr(i, units));
    i += units - 1;
  }
  return out;
}

// The text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Moves back while the first byte to be cut off is a continuation byte (10xxxxxx). "aé" is 61 C3
  // A9; cut to 2 bytes, the end falls on A9, moves to C3 and stops, leaving "a".
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// The invisible characters go before PortableFileName runs, so its length and device checks see
// the final text: "CON" with a zero-width space inside becomes plain "CON" there and comes out as
// "CON_".
std::string CleanBaseName(std::string_view name, std::string_view fallback) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return PortableFileName(Utf16ToUtf8(WithoutUnwantedInName(Utf8ToUtf16(name))), fallback);
}

namespace {

// The word before a name's first dot, without the spaces after it, is one Windows keeps for a
// device.
bool IsReservedDeviceWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view reserved : kWords)
    if (SameText(word, reserved)) return true;
  if (word.size() < 4) return false;
  const std::string_view stem = word.substr(0, 3);
  if (!SameText(stem, "COM") && !SameText(stem, "LPT")) return false;
  // Everything after the three letters is compared, so "COM1" is reserved while "COM10" is not.
  // The superscripts are two bytes each in UTF-8, hence the comparison as text.
  const std::string_view digit = word.substr(3);
  // 1 to 9, and the superscripts 1, 2 and 3 (U+00B9, U+00B2, U+00B3).
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

}  // namespace

// The steps depend on their order. Cutting can leave a dot or space at the end, so trimming
// follows it; the device check needs the trimmed name, since "CON." becomes "CON" only then.
std::string PortableFileName(std::string_view name, std::string_view fallback) {
  constexpr std::size_t kMaxExtensionBytes = 16;
  std::string base;
  base.reserve(name.size());
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass, so UTF-8 characters stay whole.
    const bool refused = c < 0x20 || c == 0x7F || std::string_view("\"*/:<>?\\|").find(ch) != std::string_view::npos;
    base += refused ? '_' : ch;
  }
  if (base.size() > kMaxCleanNameBytes) {
    std::string ext = ExtractFileExt(base);
    // An extension this long is treated as ordinary text and cut with the rest. A shorter one is
    // put back: a 300-byte name ending in ".jpeg" keeps its first 195 bytes plus those 5.
    if (ext.size() > kMaxExtensionBytes) ext.clear();
    base = std::string(CutUtf8(base, kMaxCleanNameBytes - ext.size())) + ext;
  }
  while (!base.empty() && (base.back() == '.' || base.back() == ' ')) base.pop_back();
  // The fallback goes out without any of these checks, so the caller must pass one that is already
  // portable.
  if (base.empty()) return std::string(fallback);
  // find gives npos when there is no dot; min turns that into the length, making the whole name
  // the word.
  const std::size_t dot = std::min(base.find('.'), base.size());
  std::size_t word_end = dot;
  while (word_end > 0 && base[word_end - 1] == ' ') --word_end;
  // The "_" goes right after the word, before any spaces: "con .txt" has its dot at 4 and its word
  // end at 3, and becomes "con_ .txt".
  if (IsReservedDeviceWord(std::string_view(base).substr(0, word_end))) base.insert(word_end, "_");
  if (IsPartialFileName(base)) base.insert(0, "_");
  return base;
}

// Compares path components, not characters: "/a/bc" relative to "/a/b" is "../bc" and so is not
// under it, though the text begins alike. Links on the disk are not resolved.
bool IsPathUnder(std::string_view folder, std::string_view path) {
  const fs::path base = fs::path(std::string(folder)).lexically_normal();
  const fs::path target = fs::path(std::string(path)).lexically_normal();
  const fs::path relative = target.lexically_relative(base);
  // Empty means that no relative path exists, as between an absolute and a relative one; "." means
  // the folder itself. The test also ensures that begin() below has a component to give.
  if (relative.empty() || relative == ".") return false;
  const std::string first = relative.begin()->string();
  return first != ".." && !relative.is_absolute();
}
