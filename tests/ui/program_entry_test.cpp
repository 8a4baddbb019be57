// The program as a whole, in real processes: one instance, crash reports and the maintenance
// switch.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/gui/crash_report.h"
#include "platform/base/files.h"
#include "tests/support/test_support.h"
#include "tests/ui/program_process.h"

namespace {

using namespace std::chrono_literals;

// Generous: the programs run under the sanitizers on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;

TEST(ProgramEntryTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
  TProgramFolder folder;
  TProgramProcess first(folder, {});
  ASSERT_TRUE(first.Started());
  // Waiting for the first process's log line fixes the order of the two starts; without it both
  // could race, and either might become the running instance.
  ASSERT_TRUE(folder.WaitForLog("starting ...", 1, kStartTimeout)) << folder.Log();

  // The elevation switches are accepted and change nothing.
  TProgramProcess second(folder, {"/SkipUac", "-fixskipuac", "/miniStart"});
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(kExitTimeout), 0);
  // One request asks whether it lives, one asks for the window: both bring it to the front.
  EXPECT_TRUE(folder.WaitForLog("Bring to front", 2, kStartTimeout)) << folder.Log();
  // A zero timeout only polls, so an empty result means the process is still running. A process
  // that never started gives an empty result too, which the Started check above rules out.
  EXPECT_EQ(first.WaitForExit(0ms), std::nullopt);  // the first goes on
  const std::string log = folder.Log();
  // The first and last occurrence coincide only when the text appears once at most, and the
  // earlier wait has shown that it appears at least once.
  EXPECT_EQ(log.find("starting ..."), log.rfind("starting ..."));  // the second made no window
}

TEST(ProgramEntryTest, NamesLeftInTheRuntimeFolderDoNotStopTheStart) {
  TProgramFolder folder;
  // A lock file nobody holds and a plain file where the instance pipe goes.
  WriteTestFile(folder.RuntimeDir() + "tovalin/Tovalin_3962_main_uac_APP_Mutex_2014_V1_123.lock", "");
  WriteTestFile(folder.RuntimeDir() + "tovalin/Tovalin_3962_main_uac_APP_Mutex_2014_V1_123", "");
  // Setting the mode outright keeps it independent of the umask the tests run with, so the planted
  // names are the only thing unusual about the folder.
  chmod((folder.RuntimeDir() + "tovalin").c_str(), 0700);
  TProgramProcess first(folder, {});
  EXPECT_TRUE(folder.WaitForLog("starting ...", 1, kStartTimeout)) << folder.Log();
  EXPECT_EQ(first.WaitForExit(0ms), std::nullopt);
}

TEST(ProgramEntryTest, TestBugWritesAReportStartsTheSenderAndEndsNonZero) {
  TProgramFolder folder;
  // Run 0 passes /testbug and run 1 -TESTBUG, so both prefixes and both letter cases must lead to
  // the crash. Both runs share one folder, so the second finds the first one's report already
  // there.
  for (int run = 0; run < 2; ++run) {
    TProgramProcess crashing(folder, {run == 0 ? "/testbug" : "-TESTBUG"});
    ASSERT_TRUE(crashing.Started());
    EXPECT_EQ(crashing.WaitForExit(kExitTimeout), kCrashExitCode);
  }
  const std::string report_path = folder.CrashDir() + kBugReportFileName;
  ASSERT_TRUE(FileExists(report_path));
  const std::string report = ReadFileToString(report_path);
  EXPECT_NE(report.find("exception message : test bug report"), std::string::npos) << report;
  EXPECT_NE(report.find("Bugreport Tovalin PC 1.0 tovalin"), std::string::npos) << report;
  EXPECT_NE(report.find("call stack:"), std::string::npos) << report;
  // The second report follows the first behind a separator.
  EXPECT_NE(report.find("\n" + std::string(kReportSeparatorLength, '=') + "\n"), std::string::npos);
  // Different first and last positions prove at least two reports, so the second run appended
  // instead of overwriting.
  EXPECT_NE(report.rfind("exception message : test bug report"), report.find("exception message : test bug report"));
  struct stat st {};
  ASSERT_EQ(stat(folder.CrashDir().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: owner
  // only for the folder, and owner read and write for the file below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(report_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The sender only records what it was asked.
  const std::string record = folder.CrashDir() + "sender.txt";
  // The sender is a process of its own and may still be writing after the crashed program has
  // ended, so its record is polled for rather than read once.
  EXPECT_TRUE(folder.WaitForFileText(record, "\"/Subject\" \"Bugreport Tovalin PC 1.0 tovalin\"", kStartTimeout));
  // No window was made.
  EXPECT_EQ(folder.Log().find("starting ..."), std::string::npos);
}

TEST(ProgramEntryTest, TheReportDoesNotFollowALinkInTheCrashFolder) {
  TProgramFolder folder;
  ForceDirectories(folder.CrashDir());
  chmod(folder.CrashDir().c_str(), 0700);
  const std::string victim = folder.Dir() + "victim.txt";
  WriteStringToFile(victim, "keep");
  // This has to succeed before the program starts: with no link in place the victim would stay
  // untouched whatever the program did, and the test would prove nothing.
  ASSERT_EQ(symlink(victim.c_str(), (folder.CrashDir() + kBugReportFileName).c_str()), 0);
  TProgramProcess crashing(folder, {"/testbug"});
  EXPECT_EQ(crashing.WaitForExit(kExitTimeout), kCrashExitCode);
  // Comparing the whole content catches a report appended through the link as well as a truncated
  // file.
  EXPECT_EQ(ReadFileToString(victim), "keep");
  // The report went to the program's private temporary folder, which the sender is told about.
  EXPECT_TRUE(folder.WaitForFileText(folder.CrashDir() + "sender.txt", "\"/files\"", kStartTimeout));
  const std::string record = ReadFileToString(folder.CrashDir() + "sender.txt");
  EXPECT_NE(record.find(folder.TempDir()), std::string::npos) << record;
}

TEST(ProgramEntryTest, ClearUacRunsWithoutAWindowWhileAnInstanceRuns) {
  TProgramFolder folder;
  TProgramProcess first(folder, {});
  ASSERT_TRUE(folder.WaitForLog("starting ...", 1, kStartTimeout)) << folder.Log();
  TProgramProcess maintenance(folder, {"-CLEARUAC"});
  EXPECT_EQ(maintenance.WaitForExit(kExitTimeout), 0);
  const std::string log = folder.Log();
  EXPECT_NE(log.find("clearuac"), std::string::npos) << log;
  EXPECT_EQ(log.find("starting ..."), log.rfind("starting ..."));
  EXPECT_EQ(log.find("Bring to front"), std::string::npos);  // the instance was not asked
  EXPECT_EQ(first.WaitForExit(0ms), std::nullopt);
}

// The private temporary folders in the program folder's temporary folder.
std::set<std::string> PrivateFolders(const TProgramFolder& folder) {
  std::set<std::string> names;
  // The iterator throws if the directory does not exist; the TProgramFolder constructor creates
  // it, so a folder without any started program gives an empty set.
  for (const auto& entry : std::filesystem::directory_iterator(folder.TempDir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tovalin-")) names.insert(name);
  }
  return names;
}

// All three starts share one folder and therefore one log, which is why the awaited count of start
// lines rises from 1 to 2 to 3.
TEST(ProgramEntryTest, TheTemporaryFolderGoesOnSigtermAndAfterKill9AtTheNextStart) {
  TProgramFolder folder;
  {
    TProgramProcess terminated(folder, {});
    ASSERT_TRUE(folder.WaitForLog("starting ...", 1, kStartTimeout)) << folder.Log();
    const auto made = PrivateFolders(folder);
    ASSERT_EQ(made.size(), 1u);
    // The dash after the process id is part of the check: without it, id 432 would also accept a
    // folder made by process 4321.
    EXPECT_TRUE(made.begin()->starts_with("tovalin-" + std::to_string(terminated.Pid()) + "-")) << *made.begin();
    ASSERT_EQ(kill(terminated.Pid(), SIGTERM), 0);
    EXPECT_EQ(terminated.WaitForExit(kExitTimeout), 128 + SIGTERM);
    EXPECT_TRUE(PrivateFolders(folder).empty());
  }
  std::set<std::string> left;
  {
    TProgramProcess killed(folder, {});
    ASSERT_TRUE(folder.WaitForLog("starting ...", 2, kStartTimeout)) << folder.Log();
    left = PrivateFolders(folder);
    ASSERT_EQ(left.size(), 1u);
    // With a file inside, the leftover folder cannot be removed by a plain rmdir; the next start
    // has to delete its contents too.
    WriteStringToFile(folder.TempDir() + *left.begin() + "/tl_sms_123456789_42", "a copy of the messages");
    ASSERT_EQ(kill(killed.Pid(), SIGKILL), 0);
    // The status is 128 plus the signal number, so 137 here and 143 for SIGTERM above. SIGKILL
    // cannot be caught, so the program had no chance to clean up.
    EXPECT_EQ(killed.WaitForExit(kExitTimeout), 128 + SIGKILL);
    EXPECT_EQ(PrivateFolders(folder), left) << "kill -9 leaves it";
  }
  TProgramProcess next(folder, {});
  ASSERT_TRUE(folder.WaitForLog("starting ...", 3, kStartTimeout)) << folder.Log();
  const auto now = PrivateFolders(folder);
  // A surviving leftover would make this two. The next check is still needed, because a single
  // folder could also be the old one.
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(left.count(*now.begin()), 0u) << "the killed program's folder is gone";
  EXPECT_NE(folder.Log().find("Removed 1 temporary folders of ended processes"), std::string::npos) << folder.Log();
}

TEST(ProgramEntryTest, ClearUacAloneMakesNoInstance) {
  TProgramFolder folder;
  TProgramProcess maintenance(folder, {"/clearuac"});
  EXPECT_EQ(maintenance.WaitForExit(kExitTimeout), 0);
  // This is the lock name planted in the earlier test; the check means something only while the
  // program uses that name, so the two must change together.
  EXPECT_FALSE(PathExists(folder.RuntimeDir() + "tovalin/Tovalin_3962_main_uac_APP_Mutex_2014_V1_123.lock"));
  EXPECT_EQ(folder.Log().find("starting ..."), std::string::npos);
}

}  // namespace
