#include "foundation/crash_report.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/thread.h"
#include "platform/vcl/forms.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// The crash folder and the private temporary folder of the test, for the process and its
// children.
class CrashReportTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearCrashReportConfig(); }
  std::string CrashDir() const { return state_.Path() + "Tovalin/CrashReports/"; }
  std::string Report() const {
    const std::string path = CrashDir() + kBugReportFileName;
    return FileExists(path) ? ReadFileToString(path) : std::string();
  }
  // Configures as the program does, with the sender from the build.
  static void Configure(bool quiet, const std::string& sender) {
    ConfigureCrashReport("support@quenlow.example", "Tovalin PC", "1.0", quiet, "Tovalin", "", "libvelquist.so",
                         sender, "");
  }

  ScopedTempFolder state_;
  ScopedEnv env_{"XDG_STATE_HOME", state_.Path()};
};

// Runs the body in a forked child and answers how it ended (the exit code, 128 + a signal), or
// nullopt when it did not end within a minute.
std::optional<int> RunInChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  if (pid < 0) return std::nullopt;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd entry{pidfd, POLLIN, 0};
  const bool ended = pidfd < 0 || poll(&entry, 1, 60000) > 0;
  if (pidfd >= 0) close(pidfd);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitForText(const std::string& path, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    if (FileExists(path) && ReadFileToString(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(CrashReportTest, SubjectLineAndSenderArguments) {
  Configure(true, "");
  const std::string program = ExtractFileName(GetExecutablePath());
  EXPECT_EQ(CrashReportSubjectLine(), "Bugreport Tovalin PC 1.0 " + program);
  EXPECT_EQ(CrashReportSenderPath(), GetExecutableDir() + "Vestrok");
  const std::vector<std::string> head{"/AntRun", "/Addr", "support@quenlow.example", "/Subject",
                                      "Bugreport Tovalin PC 1.0 " + program, "/app", program,
                                      "/GetInfo", GetExecutableDir() + "libvelquist.so"};
  struct TCase {
    std::string screenshot;
    bool in_temp;
    std::string files;  // "" when there is no /files
  };
  const std::vector<TCase> cases = {
      {"/s/shot.png", false, "/s/shot.png"},
      {"/s/shot.png", true, "/s/shot.png|/t/bugreport.txt"},
      {"", true, "/t/bugreport.txt"},
      {"", false, ""},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> expected = head;
    if (!c.files.empty()) expected.insert(expected.end(), {"/files", c.files});
    expected.insert(expected.end(), {"/AppNAme", "Tovalin"});
    EXPECT_EQ(CrashReportSenderArguments(c.screenshot, "/t/bugreport.txt", c.in_temp), expected) << c.files;
  }
  Configure(true, "/opt/sender");
  EXPECT_EQ(CrashReportSenderPath(), "/opt/sender");
}

TEST_F(CrashReportTest, AnEmptyVersionIsTheProgramFileVersion) {
  std::string version = "untouched";
  GetFileVersionString(GetExecutablePath(), version);
  EXPECT_EQ(version, "1.0.0.1");
  const ScopedTempFile plain;
  std::string kept = "untouched";
  GetFileVersionString(plain.Path(), kept);
  EXPECT_EQ(kept, "untouched");
  ConfigureCrashReport("a@b", "Tovalin PC", "", true, "", "", "", "", "");
  EXPECT_EQ(CrashReportSubjectLine(), "Bugreport Tovalin PC 1.0.0.1 " + ExtractFileName(GetExecutablePath()));
}

TEST_F(CrashReportTest, WithoutTheSenderNothingIsWritten) {
  Configure(true, state_.Path() + "no-such-sender");
  bool handled = false;
  HandleCrashReport(std::make_exception_ptr(std::runtime_error("boom")), handled);
  EXPECT_FALSE(handled);
  EXPECT_FALSE(PathExists(CrashDir() + kBugReportFileName));
}

TEST_F(CrashReportTest, WithoutAConfigurationNothingIsReported) {
  ClearCrashReportConfig();
  bool handled = false;
  HandleCrashReport(std::make_exception_ptr(std::runtime_error("boom")), handled);
  EXPECT_FALSE(handled);
}

struct TSignalCase {
  int signal_number;
  const char* name;
};

// A signal, an exception that leaves a thread and std::terminate each end the process with the
// crash code after the report and the sender's record are written.
TEST_F(CrashReportTest, CrashesAreReportedAndEndTheProcessNonZero) {
  const std::string sender = TestBinDir() + "Vestrok";
  ASSERT_TRUE(FileExists(sender));
  const std::vector<TSignalCase> signals = {
      {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};
  for (const TSignalCase& c : signals) {
    EXPECT_EQ(RunInChild([&] {
                Configure(false, sender);
                raise(c.signal_number);
              }),
              kCrashExitCode)
        << c.name;
    EXPECT_NE(Report().find(std::string("exception class   : signal ") + c.name), std::string::npos) << Report();
  }
  class TFailing final : public TThread {
   public:
    TFailing() : TThread(true) {}
    void Execute() override { throw std::runtime_error("thread body failed"); }
  };
  EXPECT_EQ(RunInChild([&] {
              Configure(false, sender);
              TFailing thread;
              thread.Start();
              thread.WaitFor();
            }),
            kCrashExitCode);
  EXPECT_NE(Report().find("exception message : thread body failed"), std::string::npos) << Report();
  EXPECT_EQ(RunInChild([&] {
              Configure(false, sender);
              std::thread([] { throw std::logic_error("nobody caught this"); }).join();
            }),
            kCrashExitCode);
  EXPECT_NE(Report().find("exception class   : std::logic_error"), std::string::npos) << Report();
  // Seven reports, six separators, and the sender heard of every one.
  const std::string report = Report();
  int separators = 0;
  for (std::size_t at = report.find(std::string(kReportSeparatorLength, '=')); at != std::string::npos;
       at = report.find(std::string(kReportSeparatorLength, '='), at + kReportSeparatorLength))
    ++separators;
  EXPECT_EQ(separators, 6);
  EXPECT_TRUE(WaitForText(CrashDir() + "sender.txt", "\"/Subject\""));
}

// An exception on the main thread with a window shown: the window's picture lies beside the
// report and the sender is told of it.
TEST_F(CrashReportTest, TheMainWindowIsPicturedBesideTheReport) {
  EXPECT_EQ(RunInChild([&] {
              Configure(false, TestBinDir() + "Vestrok");
              TForm* form = Application().CreateForm<TForm>();
              form->SetBounds(0, 0, 120, 80);
              form->Show();
              bool handled = false;
              HandleCrashReport(std::make_exception_ptr(std::runtime_error("with a window")), handled);
            }),
            kCrashExitCode);
  const std::string screenshot = CrashDir() + kScreenshotFileName;
  EXPECT_TRUE(FileExists(screenshot));
  EXPECT_TRUE(WaitForText(CrashDir() + "sender.txt", "\"/files\" \"" + screenshot + "\""));
}

TEST_F(CrashReportTest, WithoutTheSenderASignalTakesItsDefaultCourse) {
  EXPECT_EQ(RunInChild([&] {
              Configure(false, state_.Path() + "no-such-sender");
              raise(SIGFPE);
            }),
            128 + SIGFPE);
  EXPECT_FALSE(PathExists(CrashDir() + kBugReportFileName));
}

// A crash takes the copies of personal data in the private temporary folder along, reported or
// not; only a report that had to be written there stays for the sender.
TEST_F(CrashReportTest, ACrashRemovesThePrivateTemporaryFolder) {
  const std::string sender = TestBinDir() + "Vestrok";
  const std::string note = state_.Path() + "temp-folder.txt";
  // Makes the child's own folder with a copy in it, and tells the parent where it is.
  const auto make_copy = [&] {
    const std::string folder = PrivateTempDir();
    WriteStringToFile(folder + "tl_sms_123456789_1", "a copy of the messages");
    ForceDirectories(folder + "Thumb-x");
    WriteStringToFile(folder + "Thumb-x/1", "a thumbnail");
    WriteStringToFile(note, folder);
  };
  struct TCase {
    const char* name;
    std::function<void()> crash;
    int exit_code;
  };
  const TCase cases[] = {
      {"a reported signal", [&] { Configure(false, sender); make_copy(); raise(SIGSEGV); }, kCrashExitCode},
      {"a reported exception",
       [&] {
         Configure(false, sender);
         make_copy();
         bool handled = false;
         HandleCrashReport(std::make_exception_ptr(std::runtime_error("failed")), handled);
       },
       kCrashExitCode},
      {"a signal without a sender",
       [&] { Configure(false, state_.Path() + "no-such-sender"); make_copy(); raise(SIGFPE); }, 128 + SIGFPE},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RunInChild(c.crash), c.exit_code) << c.name;
    const std::string folder = ReadFileToString(note);
    ASSERT_FALSE(folder.empty()) << c.name;
    EXPECT_FALSE(PathExists(folder + "tl_sms_123456789_1")) << c.name;
    EXPECT_FALSE(PathExists(folder + "Thumb-x")) << c.name;
    EXPECT_TRUE(!PathExists(folder) || std::filesystem::is_empty(folder)) << c.name;
  }
}

}  // namespace
