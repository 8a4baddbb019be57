#pragma once
// Paths and files. Paths are POSIX ("/"); folder paths that the system hands around carry a
// trailing "/" where the Windows original carried a trailing backslash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/checked_file.h"

// The running program's own file (/proc/self/exe), and its folder with a trailing "/".
std::string GetExecutablePath();
std::string GetExecutableDir();

// Writes every byte to an open descriptor, again after interruptions: 0 or the errno value.
int WriteAllToDescriptor(int fd, const void* data, std::size_t size);
// Reads up to size bytes at offset, again after interruptions, until they are all there or the
// file ends: 0 or the errno value; done tells how many bytes came.
int ReadAllFromDescriptorAt(int fd, void* data, std::size_t size, std::uint64_t offset, std::size_t& done);
// Writes every byte at offset, again after interruptions: 0 or the errno value (EIO when the
// file takes no byte).
int WriteAllToDescriptorAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

bool FileExists(const std::string& path);       // a regular file (links followed)
bool DirectoryExists(const std::string& path);  // a folder (links followed)
bool PathExists(const std::string& path);       // anything, links not followed
// Creates the folder and its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
std::optional<std::int64_t> FileSizeOf(const std::string& path);

std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFilePath(std::string_view path);  // folder with trailing "/", "" when none
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);   // ".log", with the dot; "" when none
std::string ChangeFileExt(std::string_view path, std::string_view extension);
// Joins a folder and a relative name with exactly one "/".
std::string JoinPath(std::string_view folder, std::string_view name);
bool IsAbsolutePath(std::string_view path);

// Whole-file reads and writes; raise EOSError on failure.
std::string ReadFileToString(const std::string& path);
void WriteStringToFile(const std::string& path, std::string_view content);
// Writes through a temporary file in the same folder and renames it over the target, so a
// reader sees the old content or the new, never a part.
void WriteFileAtomic(const std::string& path, std::string_view content);

// Writes a new file: created with O_EXCL (never over an existing file; a link at the name is
// not followed), `mode` (0644, or 0600 for files of the private temporary folder) less the
// umask. 0 when written, else the errno value (EEXIST when the name is taken); a file left half
// written is removed.
int WriteNewFile(const std::string& path, std::span<const std::uint8_t> content, unsigned mode = 0644);
// The same with the content of another file, a file of outside data: it is opened as
// TCheckedFile does (no link followed, regular files only, at most `max_bytes`) and copied from
// that descriptor. The errno value of a source that is refused, cannot be opened or read is
// answered as well (ENOENT for a missing one, ELOOP for a link ...).
int CopyToNewFile(const std::string& source, const std::string& path, std::uint64_t max_bytes = kMaxMediaFileBytes);

// A base name that is safe to create under a folder: separators, "", "." and ".." refused
// (nullopt), control characters refused. Names from outside data go through here.
std::optional<std::string> SafeBaseName(std::string_view name);
// The longest name CleanBaseName gives, in bytes: room is left for a "_<number>" that makes a
// taken name free, within the 255 bytes a file name may have.
inline constexpr std::size_t kMaxCleanNameBytes = 200;

// The base name a file made from outside data is saved under (an attachment, a photo, a
// video): the part after the last "/" or "\", invalid UTF-8 replaced by U+FFFD, characters that
// are invisible or break or reorder the name dropped: control characters (U+0000 to U+001F,
// U+007F to U+009F), the line and paragraph separators U+2028 and U+2029, format characters
// (Unicode category Cf: zero-width characters such as U+200B, U+200D and U+FEFF, and the
// bidirectional controls U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069, which would
// show "gpj.exe" as "exe.jpg") and the tag characters U+E0000 to U+E007F; then cut to at most
// kMaxCleanNameBytes bytes keeping an extension of up to 16 bytes, without splitting a
// character. `fallback` when nothing usable is left ("", "." or "..").
// A recovered file's name goes through PortableFileName at the end.
std::string CleanBaseName(std::string_view name, std::string_view fallback);

// The name as every file system a user may save to takes it: FAT and exFAT sticks and NTFS
// disks as Windows writes them, and Linux's own. The characters they refuse (" * / : < > ? \ |
// and control characters) become "_"; the name is cut to kMaxCleanNameBytes (keeping an
// extension of up to 16 bytes, never inside a character); trailing dots and spaces go; a name
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and their
// superscript forms, CONIN$, CONOUT$; in any case, with any extension) gets "_" after that word;
// a name the program's own partial files have gets "_" before it (a later start would remove
// it). `fallback` when nothing is left. The same name comes out whatever the target: a name
// that one disk takes and another refuses is never saved in two ways, and a folder copied on
// keeps its names.
std::string PortableFileName(std::string_view name, std::string_view fallback);

// True when `path`, resolved lexically, lies strictly under `folder`.
bool IsPathUnder(std::string_view folder, std::string_view path);
