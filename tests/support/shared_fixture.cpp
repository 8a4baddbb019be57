/*
 * Keeps one written folder per fixture name, its version taken from the modification time of the
 * program that writes it. Under an exclusive file lock, a caller looks for the version's marker
 * and, finding none, clears older versions, writes the folder and adds the marker.
 */
#include "tests/support/shared_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "tests/support/test_support.h"

std::string SharedFixtureFolder(const std::string& name, const std::string& made_by,
                                const std::function<void(const std::string& folder)>& write) {
  namespace fs = std::filesystem;
  struct stat st {};
  EXPECT_EQ(stat(made_by.c_str(), &st), 0) << made_by;
  const std::string cache = TestBinDir() + "../fixture_cache/";
  const std::string version = name + "-" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  ForceDirectories(cache);
  // One writer at a time; the others wait for it (however long) and then find its folder.
  const int lock = open((cache + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(lock, 0);
  if (lock >= 0) flock(lock, LOCK_EX);
  const std::string done_marker = cache + version + ".done";
  // The marker is written last, so a folder left half written by a stopped run has none and is
  // written afresh.
  if (!FileExists(done_marker)) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache, error)) {
      const std::string entry_name = entry.path().filename().string();
      if (entry_name.starts_with(name + "-")) fs::remove_all(entry.path(), error);
    }
    ForceDirectories(cache + version);
    write(cache + version + "/");
    WriteStringToFile(done_marker, "");
  }
  // Closing drops the lock. The lock file itself stays, so that waiting and later callers all lock
  // the same file.
  if (lock >= 0) close(lock);
  return cache + version + "/";
}
