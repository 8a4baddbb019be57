// The private temporary folder goes on every way a process ends: removed from a signal handler
// (SIGTERM, a crash) and, after kill -9, by the next start, which tells the folders of ended
// processes from those of running ones.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/moved_temp_folders.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "tests/support/child_launcher.h"
#include "tests/support/test_support.h"

namespace {

// The entries of a folder, by name.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `body` in a child process whose temporary folder lies in `temp_base`; the child writes
// its private folder's path to the parent and then runs `then`. The child's pid and the path.
struct TChild {
  pid_t pid = -1;
  std::string folder;
};

// Forks a child that makes its private folder, runs `prepare`, tells the folder and then runs
// `then`: what must hold before the parent acts on the child goes in `prepare`.
TChild StartChild(const std::string& temp_base, const std::function<void(const std::string&)>& then,
                  const std::function<void()>& prepare = {}) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const ScopedEnv temp("TMPDIR", ExcludeTrailingPathDelimiter(temp_base));
  const pid_t pid = ForkTiedToTest();
  if (pid == 0) {
    close(pipe_fds[0]);
    const std::string folder = PrivateTempDir();
    // Something of each kind a scan leaves there: a copy, a folder of slots, a nested file.
    WriteStringToFile(folder + "tl_sms_0123", "copy of a database");
    ForceDirectories(folder + "Thumb-abc/deeper");
    WriteStringToFile(folder + "Thumb-abc/1", "slot");
    WriteStringToFile(folder + "Thumb-abc/deeper/2", "slot");
    symlink("/etc/passwd", (folder + "link").c_str());
    if (prepare) prepare();
    const std::string line = folder + "\n";
    if (write(pipe_fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    then(folder);
    _exit(0);
  }
  close(pipe_fds[1]);
  TChild child;
  child.pid = pid;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') child.folder += c;
  close(pipe_fds[0]);
  return child;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

}  // namespace

TEST(TempFolder, TheFolderIsNamedForItsProcessAndHasNoLinkInItsPath) {
  const std::string dir = PrivateTempDir();
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(dir));
  EXPECT_TRUE(name.starts_with("tovalin-" + std::to_string(getpid()) + "-")) << name;
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(dir.c_str(), resolved), nullptr);
  EXPECT_EQ(IncludeTrailingPathDelimiter(resolved), dir);
  struct stat st {};
  ASSERT_EQ(lstat(ExcludeTrailingPathDelimiter(dir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TempFolder, RemovedInASignalHandlerKeepingOnlyWhatIsAskedFor) {
  const ScopedTempFolder base("base-");
  // A crash with its report in the folder: everything but the report goes.
  const TChild kept = StartChild(base.Path(), [](const std::string& folder) {
    WriteStringToFile(folder + "bugreport.txt", "report");
    RemovePrivateTempDirInSignal("bugreport.txt");
  });
  EXPECT_TRUE(WIFEXITED(WaitForChild(kept.pid)));
  EXPECT_EQ(Entries(kept.folder), std::set<std::string>{"bugreport.txt"});
  EXPECT_TRUE(FileExists("/etc/passwd")) << "a link in the folder is removed, never followed";

  const TChild gone = StartChild(base.Path(), [](const std::string&) { RemovePrivateTempDirInSignal(); });
  EXPECT_TRUE(WIFEXITED(WaitForChild(gone.pid)));
  EXPECT_FALSE(PathExists(gone.folder));
  // A forked child never removes the folder of the process it was forked from.
  const std::string own = PrivateTempDir();
  const pid_t pid = ForkTiedToTest();
  if (pid == 0) {
    RemovePrivateTempDirInSignal();
    _exit(0);
  }
  WaitForChild(pid);
  EXPECT_TRUE(DirectoryExists(own));
}

TEST(TempFolder, AFolderMovedElsewhereGoesWithTheEarlierOneInASignalHandler) {
  const ScopedTempFolder base("base-");
  const ScopedTempFolder chosen("chosen-");
  // The folder moves to a place the user chose; the earlier one still holds a file in use.
  const TChild child = StartChild(base.Path(), [&base, &chosen](const std::string& earlier) {
    const std::string moved = MovePrivateTempDir(chosen.Path(), base.Path() + "TempFolders.txt");
    if (moved.rfind(chosen.Path(), 0) != 0 || PrivateTempDir() != moved || !DirectoryExists(earlier)) _exit(3);
    WriteStringToFile(moved + "tl_wa_0123", "copy of a database");
    RemovePrivateTempDirInSignal();
    _exit(0);
  });
  const int status = WaitForChild(child.pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(PathExists(child.folder)) << "the earlier folder stayed";
  EXPECT_TRUE(Entries(chosen.Path()).empty()) << "the moved folder stayed";
  // A place where no folder can be made keeps the folder in use.
  const std::string in_use = PrivateTempDir();
  EXPECT_THROW(MovePrivateTempDir(base.Path() + "no such folder/", base.Path() + "TempFolders.txt"), EOSError);
  EXPECT_EQ(PrivateTempDir(), in_use);
  // Its file system's room is known.
  EXPECT_TRUE(PrivateTempFreeBytes().has_value());
}

TEST(TempFolder, SigtermRemovesTheFolderAndStillEndsTheProcess) {
  const ScopedTempFolder base("base-");
  const TChild child = StartChild(
      base.Path(), [](const std::string&) {
        for (;;) pause();
      },
      [] { RemovePrivateTempDirOnTermination(); });
  ASSERT_TRUE(DirectoryExists(child.folder));
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  const int status = WaitForChild(child.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(PathExists(child.folder));
}

TEST(TempFolder, TheNextStartRemovesTheFoldersOfKilledProcessesOnly) {
  const ScopedTempFolder base("base-");
  const TChild killed = StartChild(base.Path(), [](const std::string&) {
    for (;;) pause();
  });
  const TChild running = StartChild(base.Path(), [](const std::string&) {
    for (;;) pause();
  });
  ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
  WaitForChild(killed.pid);
  ASSERT_TRUE(DirectoryExists(killed.folder)) << "kill -9 leaves it";

  // Names that look alike but are no folder of an ended process of this user.
  const std::string running_name = ExtractFileName(ExcludeTrailingPathDelimiter(running.folder));
  const std::string pid_text = std::to_string(running.pid);
  const std::string reused = base.Path() + "tovalin-" + pid_text + "-1-zzzzzz";  // that pid, another start
  ForceDirectories(reused + "/inner");
  ASSERT_EQ(symlink(killed.folder.c_str(), (base.Path() + "tovalin-1-1-linked").c_str()), 0);
  WriteStringToFile(base.Path() + "tovalin-2-2-plain1", "a file");
  ForceDirectories(base.Path() + "tovalin-abcdef");  // no process id in it
  ForceDirectories(base.Path() + "other-folder");

  int removed = 0;
  {
    const ScopedEnv temp("TMPDIR", ExcludeTrailingPathDelimiter(base.Path()));
    removed = RemoveStalePrivateTempDirs();
  }
  EXPECT_EQ(removed, 2);
  EXPECT_FALSE(PathExists(killed.folder));
  EXPECT_FALSE(PathExists(reused));
  EXPECT_TRUE(DirectoryExists(running.folder));
  EXPECT_TRUE(FileExists(running.folder + "tl_sms_0123"));
  EXPECT_EQ(Entries(base.Path()), (std::set<std::string>{running_name, "tovalin-1-1-linked", "tovalin-2-2-plain1",
                                                          "tovalin-abcdef", "other-folder"}));
  kill(running.pid, SIGKILL);
  WaitForChild(running.pid);
}

// A folder moved to a place the user chose is marked and noted before anything is written in
// it, and the next start removes it once its process was killed (what else a record may name is
// tested with the sweep itself).
TEST(TempFolder, AMovedFolderOfAKilledProcessGoesAtTheNextStart) {
  const ScopedTempFolder base("base-");
  const ScopedTempFolder chosen("chosen-");
  const std::string record = base.Path() + "TempFolders.txt";
  // Moves, then tells the moved folder (the path of the record's last line) once a copy lies in it.
  const auto move_and_fill = [&] {
    const std::string moved = MovePrivateTempDir(chosen.Path(), record);
    WriteStringToFile(moved + "tl_sms_0123", "copy of a database");
  };
  const auto last_noted = [&] {
    const std::vector<std::string> lines = SplitTextLines(ReadFileToString(record));
    if (lines.empty()) return std::string();
    const std::size_t path = lines.back().find(" /");
    return path == std::string::npos ? std::string() : lines.back().substr(path + 1);
  };
  const TChild killed = StartChild(base.Path(), [](const std::string&) { for (;;) pause(); }, move_and_fill);
  const std::string killed_moved = last_noted();
  const TChild running = StartChild(base.Path(), [](const std::string&) { for (;;) pause(); }, move_and_fill);
  const std::string running_moved = last_noted();
  ASSERT_NE(killed_moved, running_moved);
  ASSERT_TRUE(FileExists(killed_moved + "/tl_sms_0123"));
  ASSERT_TRUE(FileExists(killed_moved + "/" + kMovedFolderTokenName)) << "marked as the program's";
  ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
  WaitForChild(killed.pid);
  ASSERT_TRUE(DirectoryExists(killed_moved)) << "kill -9 leaves it";

  const TMovedSweepGuard guard;
  EXPECT_EQ(SweepMovedTempFolders(record, guard).removed, 1);
  EXPECT_FALSE(PathExists(killed_moved));
  EXPECT_TRUE(FileExists(running_moved + "/tl_sms_0123")) << "its process runs";
  EXPECT_EQ(SplitTextLines(ReadFileToString(record)).size(), 1u);

  // Once that process ends, the start after it removes its folder as well.
  ASSERT_EQ(kill(running.pid, SIGKILL), 0);
  WaitForChild(running.pid);
  EXPECT_EQ(SweepMovedTempFolders(record, guard).removed, 1);
  EXPECT_FALSE(PathExists(running_moved));
  EXPECT_TRUE(SplitTextLines(ReadFileToString(record)).empty());
  EXPECT_TRUE(Entries(chosen.Path()).empty());

  // A record that cannot be written keeps the folder in use and leaves nothing in the place chosen.
  const std::string in_use = PrivateTempDir();
  EXPECT_THROW(MovePrivateTempDir(chosen.Path(), base.Path() + "no such folder/TempFolders.txt"), EOSError);
  EXPECT_EQ(PrivateTempDir(), in_use);
  EXPECT_TRUE(Entries(chosen.Path()).empty());
}
