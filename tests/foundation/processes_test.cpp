/*
 * Tests the search for running processes by name and by path, and running a program to its end,
 * with real child processes. The search test starts renamed copies of /bin/sleep and waits until
 * each runs under its new path before it looks for them. A search gives a process id, or 0 when
 * nothing matches, and takes a fresh process list unless the caller hands one in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/processes.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/child_launcher.h"

namespace {

// Copies of /bin/sleep named iTunes.exe, running until the object goes.
class SleepingCopies {
 public:
  explicit SleepingCopies(const std::string& program, int count) {
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    for (int i = 0; i < count; ++i) {
      // The 60 seconds bound the life of a copy even if the destructor never runs. A child that
      // fails to start is entered as -1, for which WaitForExecutable finds no link and gives
      // false.
      children_.push_back(StartTestChild({program, "60"}));
      pids_.push_back(children_.back() ? children_.back()->Pid() : -1);
    }
  }
  ~SleepingCopies() {
    for (const auto& child : children_) {
      if (child && child->Kill()) child->Wait(-1);
    }
  }
  const std::vector<pid_t>& Pids() const { return pids_; }

 private:
  std::vector<std::unique_ptr<TChildProcess>> children_;
  std::vector<pid_t> pids_;
};

// Waits until the process runs its new program (exec done), with a generous bound.
bool WaitForExecutable(pid_t pid, const std::string& path) {
  // 500 tries with 10 ms between them give about 5 seconds. Before exec the link still names the
  // old program, and an unreadable link gives an empty path through ec instead of throwing; both
  // lead to another try.
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string() == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(Processes, FoundByNameWithoutRegardToCaseAndByPath) {
  const ScopedTempFolder dir;
  const std::string program = dir.Path() + "iTunes.exe";
  const SleepingCopies copies(program, 2);
  for (const pid_t pid : copies.Pids()) ASSERT_TRUE(WaitForExecutable(pid, program));
  // Of two matches the search by path must give the lower id; the search by name may give either.
  const std::uint32_t first = static_cast<std::uint32_t>(std::min(copies.Pids()[0], copies.Pids()[1]));

  const std::uint32_t by_name = FindProcessByName("ITUNES.EXE");
  EXPECT_TRUE(by_name == static_cast<std::uint32_t>(copies.Pids()[0]) ||
              by_name == static_cast<std::uint32_t>(copies.Pids()[1]));
  EXPECT_EQ(GetProcessIdByExeName("itunes.exe"), by_name);
  EXPECT_EQ(FindProcessByPath(program), first);
  EXPECT_EQ(FindProcessByPath(dir.Path() + "./iTunes.exe"), first);  // the same file
  EXPECT_EQ(FindProcessByPath(dir.Path() + "ITUNES.EXE"), 0u);     // another file here
  TArrPIDs pids = FindProcessesByPath(program);
  EXPECT_EQ(pids.size(), 2u);
  const std::uint32_t excluded[] = {first};
  FindProcessesByPath(program, excluded, pids);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_NE(pids[0], first);

  // A given list is searched instead of a fresh one.
  const TProcessList list = {{7, "/opt/x/Other.exe"}, {9, program}};
  EXPECT_EQ(FindProcessByName("other.EXE", &list), 7u);
  EXPECT_EQ(FindProcessByPath(program, &list), 9u);
  EXPECT_EQ(FindProcessByName("NoSuchProgram.exe"), 0u);
}

TEST(Processes, ListHasThisProcess) {
  TProcessList list;
  ASSERT_TRUE(ListProcesses(list));
  EXPECT_EQ(FindProcessByPath(GetExecutablePath(), &list) != 0, true);
}

TEST(Processes, RunAndWait) {
  const ScopedTempFolder dir;
  EXPECT_FALSE(RunAndWait({dir.Path() + "missing-program", "x"}));
  EXPECT_FALSE(RunAndWait({}));
  // Waits for the end, runs in the program's folder, gets its arguments unchanged.
  const std::string out = dir.Path() + "out.txt";
  // The argument after the script becomes $0, so out is $1 and the quoted text $2. The sleep
  // delays the writing, so a call that returned early would leave the read below without its text.
  ASSERT_TRUE(RunAndWait({"/bin/sh", "-c", "sleep 0.2; pwd > \"$1\"; printf '%s' \"$2\" >> \"$1\"", "sh", out,
                          "a \"quoted\" arg; $(no shell)"},
                         0));
  EXPECT_EQ(ReadFileToString(out), ExcludeTrailingPathDelimiter(GetExecutableDir()) + "\na \"quoted\" arg; $(no shell)");
}
