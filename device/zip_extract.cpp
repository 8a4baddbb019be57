/*
 * Takes one entry out of a zip archive with libzip, into a folder or into memory. The public
 * functions differ in where the archive comes from and where the bytes go; each picks its entry
 * through OpenEntry, which vets the name, declared size and packing, and streams it through
 * ReadEntry, which enforces the size limit on the real data. Extract puts a temporary file between
 * the archive and the target, so a failed read leaves an existing target as it was. The archive
 * handle has to outlive the entry opened from it, which the declaration order in each function
 * ensures.
 */
#include "device/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "platform/base/files.h"
#include "platform/base/random.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

struct TZipCloser {
  // Discarding closes the archive without writing anything back; it is only ever read here.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipCloser>;

struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string first, because the text belongs to the error object and goes away with
  // zip_error_fini.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A name that stays inside the destination folder: no leading "/", no "..", "." or empty
// part, no backslash or control character.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  }
  // A single trailing "/" marks a folder entry and is dropped before splitting, so that "photos/"
  // is not refused for an empty last part.
  const std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  for (const std::string& part : SplitString(path, "/")) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

void WriteAll(int fd, const char* bytes, std::size_t size, const std::string& what) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was accepted; a call
    // interrupted by a signal before writing anything is simply repeated.
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseLastOSError("Cannot write \"" + what + "\".");
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Puts the finished file at the target, replacing what is there: renamed when both lie on one
// disk, else copied beside the target first and renamed there.
void MoveIntoPlace(const std::string& source, const std::string& target) {
  if (rename(source.c_str(), target.c_str()) == 0) return;
  // EXDEV means source and target lie on different file systems, where rename cannot work. The
  // fallback holds the whole file in memory, which the entry size limit bounds.
  if (errno != EXDEV) RaiseLastOSError("Cannot write \"" + target + "\".");
  WriteFileAtomic(target, ReadFileToString(source));
}

// The first entry whose stored name equals one of the names without regard to case, opened
// for reading; no file (and the name, when one matched) for no match or a folder entry.
struct TOpenEntry {
  std::unique_ptr<zip_file_t, TZipFileCloser> file;
  std::string name;
};

TOpenEntry OpenEntry(zip_t* archive, const std::vector<std::string>& names, const std::string& password,
                     std::int64_t max_entry_bytes) {
  TOpenEntry entry;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  zip_int64_t selected = -1;
  // Archive order decides, not the order of names: asked for "b" and "a", an archive that stores
  // "a" first yields "a". The search ends at the first match even if that entry is then refused or
  // is a folder.
  for (zip_int64_t i = 0; i < count && selected < 0; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    for (const std::string& wanted : names) {
      if (SameText(name, wanted)) {
        selected = i;
        entry.name = name;
        break;
      }
    }
  }
  if (selected < 0) return entry;
  const std::string& entry_name = entry.name;
  if (!IsSafeEntryName(entry_name)) throw EZipError("The archive entry \"" + entry_name + "\" would leave its folder.");
  if (entry_name.back() == '/') return entry;  // a folder entry: no file to read

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(selected), 0, &stat) != 0)
    throw EZipError("The archive entry \"" + entry_name + "\" cannot be read.");
  // An early refusal based on the size the archive declares. That figure may be absent or untrue,
  // so ReadEntry counts the bytes again as they are unpacked.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(max_entry_bytes))
    throw EZipError("The archive entry \"" + entry_name + "\" is too large.");
  // A method the library cannot undo is refused before the entry is opened (opening it would
  // fail anyway, and leave memory behind in the library).
  if (((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) ||
      ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
       !zip_encryption_method_supported(stat.encryption_method, 0)))
    throw EZipError("The archive entry \"" + entry_name + "\" is packed in a way that cannot be read.");

  entry.file.reset(password.empty()
                       ? zip_fopen_index(archive, static_cast<zip_uint64_t>(selected), 0)
                       : zip_fopen_index_encrypted(archive, static_cast<zip_uint64_t>(selected), 0, password.c_str()));
  if (!entry.file) {
    // With no file handle to ask, the reason for the failure is held by the archive.
    const int code = zip_error_code_zip(zip_get_error(archive));
    if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD) throw EZipError("Wrong password for the archive entry \"" + entry_name + "\".");
    throw EZipError("The archive entry \"" + entry_name + "\" cannot be read: " + ZipErrorText(code));
  }
  return entry;
}

// Reads the opened entry to its end, handing each piece to the sink; raises for a wrong
// password, damaged data and an entry longer than the limit.
void ReadEntry(TOpenEntry& entry, std::int64_t max_entry_bytes, const std::function<void(const char*, std::size_t)>& sink) {
  std::int64_t total = 0;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const zip_int64_t n = zip_fread(entry.file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(entry.file.get()));
      // Traditional zip encryption checks a password against very little data, so a wrong one can
      // pass the opening and show up only here as a checksum mismatch. The two causes cannot be
      // told apart, hence the shared message.
      if (code == ZIP_ER_CRC || code == ZIP_ER_WRONGPASSWD)
        throw EZipError("Wrong password or damaged data in the archive entry \"" + entry.name + "\".");
      throw EZipError("The archive entry \"" + entry.name + "\" cannot be read: " + ZipErrorText(code));
    }
    // Reading has to go on until 0 is returned, since libzip compares the checksum at the end of
    // the data.
    if (n == 0) break;
    total += n;
    // Checked before the sink sees the piece, so no more than the limit is ever passed on; an
    // entry of exactly max_entry_bytes is accepted.
    if (total > max_entry_bytes) throw EZipError("The archive entry \"" + entry.name + "\" is too large.");
    sink(buffer.data(), static_cast<std::size_t>(n));
  }
}

int Extract(zip_t* archive, const std::string& destination_folder, const std::vector<std::string>& names,
            const std::string& password, std::int64_t max_entry_bytes) {
  TOpenEntry entry = OpenEntry(archive, names, password, max_entry_bytes);
  // Returns before the temporary file is made, so a search without a match leaves the disk
  // untouched.
  if (!entry.file) return 0;
  const std::string& entry_name = entry.name;

  const ScopedTempFile temp("tl_zip_");
  // Without O_CREAT the file must exist already; temp has made it.
  const int fd = open(temp.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) RaiseLastOSError("Cannot write \"" + temp.Path() + "\".");
  try {
    ReadEntry(entry, max_entry_bytes, [&](const char* bytes, std::size_t size) { WriteAll(fd, bytes, size, temp.Path()); });
  } catch (...) {
    // The descriptor is a plain int that no destructor closes, so it is closed by hand before the
    // exception travels on.
    close(fd);
    throw;
  }
  // close can report a write error that was delayed until now, so it has to succeed before the
  // file may replace the target.
  if (close(fd) != 0) RaiseLastOSError("Cannot write \"" + temp.Path() + "\".");

  const std::string target = JoinPath(destination_folder, entry_name);
  // Checks the joined path as well as the entry name, before any folder is created.
  if (!IsPathUnder(IncludeTrailingPathDelimiter(destination_folder), target))
    throw EZipError("The archive entry \"" + entry_name + "\" would leave its folder.");
  if (!ForceDirectories(ExtractFilePath(target))) throw EZipError("Cannot make the folder of \"" + target + "\".");
  MoveIntoPlace(temp.Path(), target);
  return 1;
}

}  // namespace

int ExtractFromZip(const std::string& destination_folder, const std::string& archive_path,
                   const std::vector<std::string>& names, const std::string& password, std::int64_t max_entry_bytes) {
  int error = 0;
  TZipArchive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) throw EZipError("Cannot open the archive \"" + archive_path + "\": " + ZipErrorText(error));
  return Extract(archive.get(), destination_folder, names, password, max_entry_bytes);
}

int ExtractFromZipBytes(const std::string& destination_folder, std::span<const std::uint8_t> bytes,
                        const std::vector<std::string>& names, const std::string& password,
                        std::int64_t max_entry_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It is not copied either, so bytes must stay valid
  // until the archive is closed at the end of this call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    throw EZipError("Cannot read the archive.");
  }
  TZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // The archive takes over the source only when opening succeeds; after a failure it still has
    // to be freed here.
    zip_source_free(source);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EZipError("Cannot open the archive: " + text);
  }
  zip_error_fini(&error);
  return Extract(archive.get(), destination_folder, names, password, max_entry_bytes);
}

bool ReadZipEntry(const std::string& archive_path, const std::vector<std::string>& names, const std::string& password,
                  std::string& bytes, std::int64_t max_entry_bytes) {
  bytes.clear();
  int error = 0;
  TZipArchive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) throw EZipError("Cannot open the archive \"" + archive_path + "\": " + ZipErrorText(error));
  TOpenEntry entry = OpenEntry(archive.get(), names, password, max_entry_bytes);
  if (!entry.file) return false;
  // Collected in a local string, so an exception halfway leaves the caller's bytes empty rather
  // than partly filled.
  std::string read;
  ReadEntry(entry, max_entry_bytes, [&](const char* piece, std::size_t size) { read.append(piece, size); });
  bytes = std::move(read);
  return true;
}
