/*
 * Provides a test with a disk folder served by the fatdisk program, or a way to run the test
 * without a mount. The constructor takes a folder named in the environment, or starts the server
 * and waits for its mount, and records in why_ what prevented one. Without a mount,
 * RunTestUnderInjection starts the current test again in a child whose environment leads the
 * constructor to the first path. The destructor unmounts and ends the server if one is still held.
 */
#include "tests/support/fat_disk/fat_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/child_process.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kFolderVariable[] = "TOVALIN_TEST_FAT_FOLDER";
constexpr char kFailVariable[] = "TOVALIN_TEST_FAT_FAIL";
constexpr char kShim[] = "libtovalin_enospc_shim.so";

// The root of a mount has another device number than the folder above it. A failed stat counts as
// not mounted.
bool OnOwnDevice(const std::string& folder) {
  struct stat self {};
  struct stat parent {};
  const std::string path = ExcludeTrailingPathDelimiter(folder);
  return stat(path.c_str(), &self) == 0 && stat((path + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

}  // namespace

TFatDisk::TFatDisk(const std::string& folder, std::string fail) : fail_(std::move(fail)) {
  // Checked before anything else, so a test started again by RunTestUnderInjection uses the given
  // folder and starts no server. An empty variable counts as unset.
  if (const char* injected = std::getenv(kFolderVariable); injected != nullptr && *injected != '\0') {
    path_ = IncludeTrailingPathDelimiter(injected);
    injected_ = true;
    why_ = "injected";
    return;
  }
  const std::string base = IncludeTrailingPathDelimiter(folder);
  const std::string backing = base + "backing";
  path_ = base + "disk/";
  ForceDirectories(backing);
  ForceDirectories(path_);
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = "/dev/fuse cannot be used here (" + SysErrorMessage(errno) + ")";
    return;
  }
  // A mount namespace of the test thread's own, where the machine lets a test make one: the
  // mount goes with the test program however it ends. (Elsewhere the mount is made for all.)
  if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  // Started after the namespace change, so the server inherits this thread's namespace and its
  // mount is visible here.
  std::vector<std::string> argv = {TestBinDir() + "fatdisk", backing, ExcludeTrailingPathDelimiter(path_)};
  if (!fail_.empty()) argv.insert(argv.end(), {"--fail", fail_});
  const std::string output = base + "fatdisk.log";
  const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  server_ = StartTestChild(argv, TChildHandles{-1, log});
  // The child has its own copy of the log's descriptor, so this one is no longer needed.
  if (log >= 0) close(log);
  if (!server_) {
    why_ = "fatdisk could not be started";
    return;
  }
  // Mounted once the folder lies on a device of its own; a server that ends first failed.
  const auto give_up = std::chrono::steady_clock::now() + kHungAfter;
  // The result stays in mounted_, so leaving by the break means false. The folder is tested before
  // the server and the clock, so a mount that is already there wins over a passed deadline.
  while (!(mounted_ = OnOwnDevice(path_))) {
    if (!server_->Running() || std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!mounted_) {
    // The log holds what the server wrote, which gives the reason its own words.
    why_ = "fatdisk could not mount its file system: " + ReadFileToString(output);
    if (server_->Running()) server_->Kill();
    server_->Wait(kHungAfterMs);
    // With no server held, the destructor returns at once and does not try to unmount.
    server_.reset();
  }
}

TFatDisk::~TFatDisk() {
  if (!server_) return;
  // Unmounted, the server's loop ends.
  umount2(ExcludeTrailingPathDelimiter(path_).c_str(), MNT_DETACH);
  // A server still there after the limit is killed, then waited for again so that it is reaped.
  if (!server_->Wait(kHungAfterMs)) {
    server_->Kill();
    server_->Wait(kHungAfterMs);
  }
}

std::vector<std::pair<std::string, std::string>> TFatDisk::InjectionEnvironment() const {
  // A mounted disk needs no shim, so there is nothing to set.
  if (mounted_) return {};
  std::vector<std::pair<std::string, std::string>> variables = {{"LD_PRELOAD", TestBinDir() + kShim},
                                                                {kFolderVariable, ExcludeTrailingPathDelimiter(path_)}};
  if (!fail_.empty()) variables.emplace_back(kFailVariable, fail_);
  return variables;
}

int TFatDisk::RunTestUnderInjection() const {
  // Must be called from a running test: outside one gtest gives null here, and the names are read
  // below.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  // The changes last as long as this vector, so it has to outlive the child's start, which takes
  // the environment as it is then.
  for (const auto& [name, value] : InjectionEnvironment()) scoped.push_back(std::make_unique<ScopedEnv>(name, value));
  char self[4096];
  // readlink adds no terminator; the byte held back leaves room for the one written below.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  // The filter names just this test, as in "Suite.Name", so the child runs it alone and its exit
  // status is the answer.
  return RunTestChild({self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
}
