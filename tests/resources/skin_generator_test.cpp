// The skin generator writes the same bytes on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

// Every file under the folder by its path inside it, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), folder).string()] = ReadFileToString(entry.path().string());
  }
  return files;
}

}  // namespace

TEST(SkinGenerator, WritesTheSameBytesOnTwoRuns) {
  // The first run is the build's, which drew the pictures beside the test program from the same
  // manifest with the same generator (and took away any the manifest no longer names); the
  // second is this test's. (A run draws for half a minute on a busy machine under the
  // sanitizers: two in one test made it the slowest of its folder.)
  // The generator leaves fontconfig's caches to the end of the process.
  ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0");
  ScopedTempFolder second;
  const std::string generator = TestBinDir() + "skingen";
  ASSERT_EQ(RunProgram({generator, TOVALIN_SKIN_MANIFEST, second.Path()}), 0);
  auto a = FilesUnder(TestBinDir() + "Skin/");
  a.erase("manifest.txt");  // the build copies the manifest beside the pictures
  const auto b = FilesUnder(second.Path());
  ASSERT_GT(a.size(), 600u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    ASSERT_NE(it, b.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs between two runs";
  }
}
