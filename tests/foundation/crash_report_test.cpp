#include "foundation/gui/crash_report.h"
#include "foundation/crash_watch.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/thread.h"
#include "platform/vcl/forms.h"
#include "tests/support/child_launcher.h"
#include "tests/support/test_support.h"

// The C library's own allocator, beneath the one a sanitizer puts in front of it.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* block);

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
  const pid_t pid = ForkTiedToTest();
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

// An exception whose text faults, or never comes, while it is reported.
class TFaultyText final : public std::exception {
 public:
  const char* what() const noexcept override {
    raise(SIGSEGV);
    return "after the fault";
  }
};
class TEndlessText final : public std::exception {
 public:
  const char* what() const noexcept override {
    for (;;) pause();
  }
};
// One whose text takes longer than a report may stall, working all the while (a slow report on
// a busy machine).
class TSlowText final : public std::exception {
 public:
  const char* what() const noexcept override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExceptionHandlerGraceMs + 1500);
    while (std::chrono::steady_clock::now() < until) {
    }
    return "worked past the grace";
  }
};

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
// not, also when its report never ends (the watcher ends the process); only a report that had
// to be written there stays for the sender.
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
      {"a reported exception whose text never comes",
       [&] {
         Configure(false, sender);
         make_copy();
         bool handled = false;
         HandleCrashReport(std::make_exception_ptr(TEndlessText()), handled);
       },
       128 + SIGKILL},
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

// Has a thread load a library whose initialisation never ends, and returns once it has begun:
// the loader's lock stays held for ever.
bool HoldTheLoaderLock() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  setenv("TOVALIN_TEST_INIT_FD", std::to_string(fds[1]).c_str(), 1);
  const std::string library = TestBinDir() + "libtest_blocking_init.so";
  std::thread([library] { dlopen(library.c_str(), RTLD_NOW); }).detach();
  char byte = 0;
  return read(fds[0], &byte, 1) == 1;
}

// Crashes where a handler that allocated, took a lock or started a process would hang for
// ever: inside the allocator with its arena locked (the sender's fork would wait for that lock),
// while another thread holds the loader's lock for ever (naming the call stack's frames waits
// for it: the watcher ends the process after its grace), with a FIFO where the report file
// should be; and exceptions nothing caught, which go through the watcher as signals do: while
// another thread keeps the allocator busy, while the loader's lock is held for ever, and with a
// text that faults (a crash inside the report) or never comes; one that only takes long while
// it works is not cut short. Each ends the process with its
// report, and the sender is told each time.
TEST_F(CrashReportTest, CrashesWhileLocksAreHeldEndWithTheirReport) {
  const std::string sender = TestBinDir() + "Vestrok";
  const std::string senders = CrashDir() + "sender.txt";
  const auto sender_lines = [&] {
    const std::string text = FileExists(senders) ? ReadFileToString(senders) : std::string();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  struct TCase {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> crash;
    int exit_code;
    const char* reported;
  };
  const TCase cases[] = {
      {"a double free found with the allocator's arena locked", [] {},
       [&] {
         Configure(false, sender);
         std::thread([] {}).join();  // with a second thread the allocator locks its arenas
         void* volatile block = __libc_malloc(5000);
         void* volatile after = __libc_malloc(5000);  // keeps the block from the top of the heap
         __libc_free(block);
         __libc_free(block);  // aborts inside free, the arena's lock held
         __libc_free(after);
       },
       kCrashExitCode, "signal SIGABRT"},
      {"a fault while another thread holds the loader's lock", [] {},
       [&] {
         Configure(false, sender);
         if (HoldTheLoaderLock()) raise(SIGSEGV);
       },
       128 + SIGKILL, "signal SIGSEGV"},
      {"an exception nothing caught in a worker while another thread keeps the allocator busy", [] {},
       [&] {
         Configure(false, sender);
         std::thread([] {
           for (;;) {
             void* volatile block = __libc_malloc(64);
             __libc_free(block);
             char* volatile chars = new char[64];
             delete[] chars;
           }
         }).detach();
         std::thread([] { throw std::runtime_error("a worker failed while the allocator was busy"); }).join();
       },
       kCrashExitCode, "exception message : a worker failed while the allocator was busy"},
      {"an exception nothing caught in a worker while another thread holds the loader's lock", [] {},
       [&] {
         Configure(false, sender);
         int go[2];
         if (pipe(go) != 0) return;
         // The worker is there before the loader's lock is taken; it throws once told.
         std::thread worker([fd = go[0]] {
           char byte = 0;
           if (read(fd, &byte, 1) == 1) throw std::runtime_error("a worker failed while the loader was held");
         });
         if (!HoldTheLoaderLock() || write(go[1], "g", 1) != 1) return;
         worker.join();
       },
       128 + SIGKILL, "exception message : a worker failed while the loader was held"},
      {"an exception whose text faults while it is reported", [] {},
       [&] {
         Configure(false, sender);
         std::thread([] { throw TFaultyText(); }).join();
       },
       kCrashExitCode, "date/time"},
      {"an exception whose text takes long while it works", [] {},
       [&] {
         Configure(false, sender);
         std::thread([] { throw TSlowText(); }).join();
       },
       kCrashExitCode, "exception message : worked past the grace"},
      {"an exception whose text never comes", [] {},
       [&] {
         Configure(false, sender);
         std::thread([] { throw TEndlessText(); }).join();
       },
       128 + SIGKILL, "date/time"},
      {"a FIFO in the report's place",
       [&] {
         ForceDirectories(CrashDir());
         std::remove((CrashDir() + kBugReportFileName).c_str());
         ASSERT_EQ(mkfifo((CrashDir() + kBugReportFileName).c_str(), 0600), 0);
       },
       [&] {
         Configure(false, sender);
         raise(SIGSEGV);
       },
       kCrashExitCode, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const int told = sender_lines();
    const std::size_t reported_before = c.reported != nullptr ? Report().size() : 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunInChild(c.crash), c.exit_code);
    std::cout << c.name << ": the process ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
    if (c.reported != nullptr) EXPECT_NE(Report().find(c.reported, reported_before), std::string::npos) << Report();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (sender_lines() == told && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sender_lines(), told + 1) << "waited a minute for the sender";
  }
  // The report that found a FIFO in its place went to the temporary folder, named to the sender.
  const std::string told = ReadFileToString(senders);
  const std::size_t files = told.find("\"/files\" \"");
  ASSERT_NE(files, std::string::npos) << told;
  const std::string line = told.substr(files, told.find('\n', files) - files);
  EXPECT_NE(line.find(kBugReportFileName + std::string("\"")), std::string::npos) << told;
  EXPECT_EQ(line.find(CrashDir()), std::string::npos) << told;  // not the crash folder's
}

}  // namespace
