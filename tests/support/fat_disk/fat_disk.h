#pragma once
// A disk that refuses what a FAT or exFAT stick refuses, for the tests of saving: names FAT does
// not take (fat_names.h), renames with flags and hard or symbolic links; and, given a text,
// every new name holding it fails with EIO (a write that fails for good).
//
// Where the machine lets a test mount a file system in user space (/dev/fuse, and root or
// fusermount3), it is the fatdisk file system (fat_disk_fs.cpp) over a folder of the normal
// disk, mounted in a mount namespace of the test thread's own (which the programs it starts
// share, and which goes with the test program). Elsewhere it is a plain folder, and the same
// refusals are injected by the walks' preloaded library (tests/e2e/enospc) into the programs a
// test starts with InjectionEnvironment(), and into the test itself by RunTestUnderInjection().
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TChildProcess;

class TFatDisk {
 public:
  // `folder`: an empty folder that exists; the disk is made below it. Where this test program
  // is itself the copy that RunTestUnderInjection started, the disk is the folder that copy was
  // given, with the refusals in force.
  explicit TFatDisk(const std::string& folder, std::string fail = {});
  ~TFatDisk();
  TFatDisk(const TFatDisk&) = delete;
  TFatDisk& operator=(const TFatDisk&) = delete;

  // The disk's folder, with a trailing "/".
  const std::string& Path() const { return path_; }
  // The file system is mounted there.
  bool Mounted() const { return mounted_; }
  // The refusals hold for this test program: mounted, or injected into it.
  bool InForce() const { return mounted_ || injected_; }
  // Why it is not mounted ("" when it is).
  const std::string& Why() const { return why_; }
  // The variables a program started by the test needs to meet the disk where it is not mounted
  // (the preloaded library and what it reads); none where it is.
  std::vector<std::pair<std::string, std::string>> InjectionEnvironment() const;
  // Runs the current test again in a copy of this test program with the injection in force,
  // and answers that copy's exit status (0: passed). For a test whose disk is not mounted.
  int RunTestUnderInjection() const;

 private:
  std::string path_;
  std::string fail_;
  bool mounted_ = false;
  bool injected_ = false;
  std::string why_;
  std::unique_ptr<TChildProcess> server_;
};
