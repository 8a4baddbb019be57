// The product's PNG code is our own: no program or shared library of the product may link
// libpng (only this test program does, as the oracle).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace {

bool IsElf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The dynamic section as readelf -d prints it.
std::string DynamicSection(const std::filesystem::path& path) {
  const std::string command = "readelf -d '" + path.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace

TEST(NoLibpng, ProductBinariesDoNotLinkLibpng) {
  // Our own test program does link it: the check must be able to see it.
  const std::filesystem::path self = std::filesystem::path(TestBinDir()) / "test_controls";
  ASSERT_NE(DynamicSection(self).find("libpng"), std::string::npos) << "readelf -d must show the oracle";

  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TestBinDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.rfind("test_", 0) == 0 || name.rfind("libtest_", 0) == 0 || name.rfind("bench_", 0) == 0 ||
        name.rfind("fuzz_", 0) == 0 || name.find('\'') != std::string::npos || !IsElf(entry.path())) {
      continue;
    }
    ++checked;
    EXPECT_EQ(DynamicSection(entry.path()).find("libpng"), std::string::npos) << entry.path() << " links libpng";
  }
  if (checked == 0) GTEST_SKIP() << "no product binary built beside the tests";
}
