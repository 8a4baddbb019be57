// main() of every test program.
#include <gtest/gtest.h>

#include "platform/base/temp_folder.h"
#include "tests/support/child_launcher.h"

// Leaks that are not ours: fontconfig keeps its caches (reached through the per-thread font maps
// of pango) until the process ends; the SRT library that FFmpeg brings in (when the media
// thumbnail library loads it) keeps a block from its load until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libsrt-gnutls.so\n"; }

int main(int argc, char** argv) {
  EndWithStarter();
  // A test program that was killed (a hung walk at ctest's limit, a stopped run) left its private
  // temporary folder, with a walk's program folder and backups in it: the next one removes it, as
  // the program does at its start.
  RemoveStalePrivateTempDirs();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
