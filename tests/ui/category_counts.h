#pragma once
// What each category's reader finds in a backup, read apart from the pages: the records and the
// deleted ones among them, as the results page should count them.
#include <string>

class TManifestFile;

struct TCategoryCount {
  int count = 0;
  int deleted = 0;
};

// Reads the category's records of the backup folder (ending with "/") on the caller's thread;
// the category jobs reach the main thread for their events, which must therefore be free.
TCategoryCount CountCategory(int category, const std::string& backup_dir, const TManifestFile& manifest);
