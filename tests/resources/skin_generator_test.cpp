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
  // The generator leaves fontconfig's caches to the end of the process.
  ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0");
  ScopedTempFolder first, second;
  const std::string generator = TestBinDir() + "skingen";
  ASSERT_EQ(RunProgram({generator, TOVALIN_SKIN_MANIFEST, first.Path()}), 0);
  ASSERT_EQ(RunProgram({generator, TOVALIN_SKIN_MANIFEST, second.Path()}), 0);
  const auto a = FilesUnder(first.Path());
  const auto b = FilesUnder(second.Path());
  ASSERT_GT(a.size(), 600u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    ASSERT_NE(it, b.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs between two runs";
  }
}
