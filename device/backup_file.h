#pragma once
// Opening a file of a backup: outside data, opened once as a checked file (no link followed,
// no FIFO, device, socket or folder, at most the cap of its kind). A refusal is logged with its
// reason; the caller then treats the file as missing.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/checked_file.h"

TCheckedFile OpenBackupFile(const std::string& path, std::uint64_t max_bytes);

// True when the file is there as a regular file of at most `max_bytes`; a refusal is logged.
bool IsBackupFilePresent(const std::string& path, std::uint64_t max_bytes = kMaxMediaFileBytes);

// True when nothing is at the path (a file the manifest names that the backup's folder lacks);
// a link, a FIFO or a folder there is something, and so is a path that cannot be looked at.
bool IsBackupFileMissing(std::string_view path);
