#pragma once
// One row of the message attachment table, as the scan resolves it through the manifest.
#include <cstdint>
#include <string>

struct TAttachment {
  std::int64_t RowId = 0;
  std::string PathFragment;  // guid + "/" + transfer name
  std::string BackupFile;    // the file inside the backup folder; empty until resolved
};
