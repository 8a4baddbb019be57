#pragma once
// One file taken out of a zip archive (also one protected by a password with the traditional
// PKWARE encryption).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/errors.h"

class EZipError : public Exception {
 public:
  using Exception::Exception;
};

// The largest entry extracted; a bigger one raises instead of filling the disk.
constexpr std::int64_t kMaxZipEntryBytes = 256LL << 20;

// Walks the archive's entries in directory order and extracts the first one whose stored name
// (folders included, as the archive stores it) equals one of the names without regard to case;
// only that one, however many names are given. The entry lands under the destination folder
// with its folders recreated, replacing a file of the same name; its bytes go to a file in the
// private temporary folder first and replace the target only once they are all there and
// check out. Answers the number of files extracted: 0 (no entry matched, or the match is a
// folder) or 1.
//
// Raises EZipError for an archive that is missing or damaged, a wrong or missing password, an
// entry larger than max_entry_bytes, an entry whose name would leave the folder (a ".." part,
// a leading "/") and a target that cannot be written. The password's bytes are its UTF-8 text.
int ExtractFromZip(const std::string& destination_folder, const std::string& archive_path,
                   const std::vector<std::string>& names, const std::string& password,
                   std::int64_t max_entry_bytes = kMaxZipEntryBytes);

// The same for an archive held in memory.
int ExtractFromZipBytes(const std::string& destination_folder, std::span<const std::uint8_t> archive,
                        const std::vector<std::string>& names, const std::string& password,
                        std::int64_t max_entry_bytes = kMaxZipEntryBytes);

// The first matching entry (chosen as ExtractFromZip chooses it) read into memory, so nothing
// of it touches the disk: true and bytes := its content; false (bytes empty) when no entry
// matched or the match is a folder. Raises EZipError as ExtractFromZip does.
bool ReadZipEntry(const std::string& archive_path, const std::vector<std::string>& names, const std::string& password,
                  std::string& bytes, std::int64_t max_entry_bytes = kMaxZipEntryBytes);
