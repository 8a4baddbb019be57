// main() of every test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/system_folders.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/child_launcher.h"

// Leaks that are not ours: fontconfig keeps its caches (reached through the per-thread font maps
// of pango) until the process ends; the SRT library that FFmpeg brings in (when the media
// thumbnail library loads it) keeps a block from its load until the process ends; the HEVC
// encoder x265 (libheif's, which writes the tests' HEIC pictures) keeps a block of every encoder
// it opened.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libsrt-gnutls.so\nleak:libx265.so\n";
}

int main(int argc, char** argv) {
  EndWithStarter();
  // A test program that was killed (a hung walk at ctest's limit, a stopped run) left its private
  // temporary folder, with a walk's program folder and backups in it: the next one removes it, as
  // the program does at its start.
  RemoveStalePrivateTempDirs();
  // What the code under test writes "beside the program" (its records of moved temporary and of
  // export folders, small settings files, logs) goes to a folder of this test program's own,
  // which goes with its private temporary folder: never into the build's folder of programs,
  // where a program started from there would read it. Programs a test starts find it too.
  const std::string written = PrivateTempDir() + "program/";
  ForceDirectories(written);
  setenv(kProgramWriteDirVariable, written.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
