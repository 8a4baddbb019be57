// The product's PNG code is our own: no program or shared library of the product may link
// libpng (only this test program does, as the oracle).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The dynamic section as readelf -d prints it (started directly, without a shell).
std::string DynamicSection(const std::filesystem::path& path) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string file = path.string();
  char* argv[] = {const_cast<char*>("readelf"), const_cast<char*>("-d"), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "readelf", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  if (spawned == 0) waitpid(pid, nullptr, 0);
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
        name.rfind("fuzz_", 0) == 0 || !IsElf(entry.path())) {
      continue;
    }
    ++checked;
    EXPECT_EQ(DynamicSection(entry.path()).find("libpng"), std::string::npos) << entry.path() << " links libpng";
  }
  if (checked == 0) GTEST_SKIP() << "no product binary built beside the tests";
}
