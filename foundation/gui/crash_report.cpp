#include "foundation/gui/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/crash_watch.h"
#include "foundation/version_info.h"
#include "platform/base/exception_text.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/base/thread.h"
#include "platform/os/runtime_dir.h"
#include "platform/vcl/forms.h"
#include "platform/win/paint.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxStackFrames = 64;

struct TCrashConfig {
  bool set = false;
  std::string address;
  std::string subject_line;
  std::string information_library;
  std::string sender_path;  // as configured
  std::string language;
  std::string tool_version;
  std::string application_name;
  bool quiet = false;
};

// A prepared argument vector for execve.
struct TArgv {
  std::vector<std::string> items;
  std::vector<char*> pointers;
  void Set(std::vector<std::string> values) {
    items = std::move(values);
    pointers.clear();
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
  }
};

// Everything a signal handler needs, made while configuring. The handler only reads it while
// `armed` is set; configuring clears `armed` while it changes the rest.
struct TCrashState {
  std::mutex lock;  // configuring
  TCrashConfig config;
  std::atomic<bool> armed{false};
  std::atomic<pid_t> reporting_thread{0};  // the thread whose crash is being reported
  bool hooked = false;
  int folder_fd = -1;  // the crash folder
  int temp_fd = -1;    // the private temporary folder, where the report goes when the crash folder fails
  std::string folder;
  std::string temp_folder;
  std::string sender;
  std::string header;      // program, version, subject lines
  std::string screenshot;  // where the main window's picture goes, "" without a crash folder
  TArgv argv_in_folder;
  TArgv argv_in_temp;
  TArgv argv_in_folder_with_screenshot;
  TArgv argv_in_temp_with_screenshot;
  TCrashWatch watch;  // starts the sender after a crash, and ends a handler that hangs
};

TCrashState& State() {
  static TCrashState* state = new TCrashState;  // used by signal handlers until the very end
  return *state;
}

// --- async-signal-safe writing ---------------------------------------------------------------

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

void WriteNumber(int fd, long long value, int min_digits = 1) {
  char buffer[24];
  int pos = sizeof buffer;
  const bool negative = value < 0;
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
  do {
    buffer[--pos] = static_cast<char>('0' + rest % 10);
    rest /= 10;
    --min_digits;
  } while ((rest != 0 || min_digits > 0) && pos > 1);
  if (negative) buffer[--pos] = '-';
  WriteAll(fd, buffer + pos, sizeof buffer - pos);
}

// "yyyy-mm-dd hh:nn:ss UTC", from arithmetic only.
void WriteUtcTime(int fd) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long long seconds = now.tv_sec;
  long long days = seconds / 86400;
  long long in_day = seconds % 86400;
  // Civil date from days since 1970-01-01.
  days += 719468;
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  WriteNumber(fd, year, 4);
  WriteText(fd, "-");
  WriteNumber(fd, month, 2);
  WriteText(fd, "-");
  WriteNumber(fd, day, 2);
  WriteText(fd, " ");
  WriteNumber(fd, in_day / 3600, 2);
  WriteText(fd, ":");
  WriteNumber(fd, in_day / 60 % 60, 2);
  WriteText(fd, ":");
  WriteNumber(fd, in_day % 60, 2);
  WriteText(fd, " UTC");
}

// Opens the report file in the folder: a new one with O_EXCL, or the existing one (a regular
// file of ours with one name) for appending; whatever else has taken the name (a FIFO that
// would block the writer for ever) is left alone. -1 on failure.
int OpenReportAt(int folder_fd) {
  if (folder_fd < 0) return -1;
  int fd = openat(folder_fd, kBugReportFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = openat(folder_fd, kBugReportFileName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

// The report file: the crash folder's, else (in_temp set) the temporary folder's; -1 when
// neither opens.
int OpenReport(bool& in_temp) {
  TCrashState& state = State();
  in_temp = false;
  const int fd = OpenReportAt(state.folder_fd);
  if (fd >= 0) return fd;
  in_temp = true;
  return OpenReportAt(state.temp_fd);
}

// When and which process and thread, behind a separator when the file holds reports already.
void WriteReportStart(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    char separator[kReportSeparatorLength + 2];
    separator[0] = '\n';
    std::memset(separator + 1, '=', kReportSeparatorLength);
    separator[kReportSeparatorLength + 1] = '\n';
    WriteAll(fd, separator, sizeof separator);
  }
  WriteText(fd, "date/time         : ");
  WriteUtcTime(fd);
  WriteText(fd, "\n");
  WriteText(fd, State().header.c_str());
  WriteText(fd, "process id        : ");
  WriteNumber(fd, getpid());
  WriteText(fd, "\nthread id         : ");
  WriteNumber(fd, gettid());
  WriteText(fd, "\n");
}

// What failed.
void WriteReportCause(int fd, const char* kind, const char* what, const char* message) {
  WriteText(fd, kind);
  WriteText(fd, what);
  WriteText(fd, "\nexception message : ");
  WriteText(fd, message);
  WriteText(fd, "\n");
}

// The call stack, last: the names of its frames come from the loader, which takes its lock
// (in a handler the watcher ends the process should another thread hold that lock for ever).
void WriteCallStack(int fd) {
  WriteText(fd, "\ncall stack:\n");
  void* frames[kMaxStackFrames];
  const int count = backtrace(frames, kMaxStackFrames);
  backtrace_symbols_fd(frames, count, fd);
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "fatal signal";
  }
}

void DefaultSignal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Makes the calling thread the one whose crash is reported. A crash of another thread meanwhile
// waits for the end (the reporting thread, or else the watcher, ends the process); a crash
// inside the report itself ends the process with what the report holds so far.
void ClaimReport() {
  TCrashState& state = State();
  const pid_t self = gettid();
  pid_t reporting = 0;
  if (state.reporting_thread.compare_exchange_strong(reporting, self)) return;
  if (reporting == self) {
    RemovePrivateTempDirInSignal(kBugReportFileName);
    state.watch.Done();
    _exit(kCrashExitCode);
  }
  for (;;) pause();
}

TCrashWatchStart WatchStart(bool in_temp) {
  return State().config.quiet ? TCrashWatchStart::kQuiet
         : in_temp            ? TCrashWatchStart::kReportInTemp
                              : TCrashWatchStart::kReportInFolder;
}

// Nothing here allocates, locks or starts a process: the report goes out with write(2) into a
// file opened relative to a folder opened beforehand, and the watcher, forked when crash
// reporting was set up, starts the sender. A crash inside the allocator, with its lock held,
// ends as any other.
void CrashSignalHandler(int signal_number, siginfo_t*, void*) {
  TCrashState& state = State();
  if (state.armed && !state.sender.empty() && access(state.sender.c_str(), X_OK) == 0) {
    ClaimReport();
    bool in_temp = false;
    const int fd = OpenReport(in_temp);
    state.watch.Begin(WatchStart(in_temp), TCrashKind::kSignal);
    if (fd >= 0) {
      WriteReportStart(fd);
      WriteReportCause(fd, "exception class   : signal ", SignalName(signal_number), SignalName(signal_number));
    }
    // The copies of personal data go; a report written there stays for the sender.
    RemovePrivateTempDirInSignal(in_temp && fd >= 0 ? kBugReportFileName : nullptr);
    if (fd >= 0) {
      WriteCallStack(fd);
      close(fd);
    }
    state.watch.Done();
    _exit(kCrashExitCode);
  }
  // No report: the signal takes its default course, the copies of personal data gone first.
  RemovePrivateTempDirInSignal();
  DefaultSignal(signal_number);
  raise(signal_number);
}

// --- the rest runs in ordinary context -------------------------------------------------------

void DescribeException(const std::exception_ptr& error, std::string& type, std::string& message) {
  message = ExceptionMessage(error);
  type = "unknown";
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (...) {
    if (const std::type_info* info = abi::__cxa_current_exception_type()) {
      int status = 0;
      std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info->name(), nullptr, nullptr, &status), std::free);
      type = status == 0 && name ? name.get() : info->name();
    }
  }
}

// The main window's picture, saved into the crash folder (written under a scratch name there,
// as the private temporary folder is gone by now); false when there is none.
bool SaveScreenshot() {
  try {
    if (!IsMainThread()) return false;  // the windows belong to the main thread
    const TCrashState& state = State();
    TCustomForm* form = Application().MainForm();
    if (form == nullptr || !form->HandleAllocated() || state.screenshot.empty()) return false;
    const std::string scratch = state.folder + "." + kScreenshotFileName + ".partial";
    if (!SaveWindowToPng(form->Handle(), scratch)) return false;
    return std::rename(scratch.c_str(), state.screenshot.c_str()) == 0;
  } catch (...) {
    return false;
  }
}

void TerminateHandler() {
  bool handled = false;
  HandleCrashReport(std::current_exception(), handled);
  // Not reported: abort as the library would, without a second report for SIGABRT, the
  // copies of personal data gone first.
  RemovePrivateTempDirInSignal();
  DefaultSignal(SIGABRT);
  std::abort();
}

void ThreadExceptionHook(std::exception_ptr error) {
  bool handled = false;
  HandleCrashReport(error, handled);
}

void InstallHandlers() {
  // backtrace loads its unwinder on first use, which must not happen inside a handler.
  void* frames[4];
  backtrace(frames, 4);
  static std::unique_ptr<char[]> alternate_stack;
  const std::size_t stack_size = 1 << 16;
  alternate_stack = std::make_unique<char[]>(stack_size);
  stack_t stack{};
  stack.ss_sp = alternate_stack.get();
  stack.ss_size = stack_size;
  sigaltstack(&stack, nullptr);  // the main thread's, for stack overflows
  for (const int signal_number : kCrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
  std::set_terminate(TerminateHandler);
  SetThreadExceptionHook(ThreadExceptionHook);
  // Exceptions of event handlers that nothing else handled.
  Application().OnException = [](TObject*, const std::exception&) {
    bool handled = false;
    HandleCrashReport(std::current_exception(), handled);
    if (!handled) Application().ShowException(std::runtime_error(CurrentExceptionMessage()));
  };
}

int OpenFolder(const std::string& folder) {
  if (folder.empty()) return -1;
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string ProgramFolderPath(const std::string& path) {
  return IsAbsolutePath(path) ? path : GetExecutableDir() + path;
}

}  // namespace

void GetFileVersionString(const std::string& file_name, std::string& text) {
  TFileInfo info;
  if (GetFileVersionInfoRecord(file_name, info, {})) text = info.FileVersion;
}

void ConfigureCrashReport(const std::string& address, const std::string& subject, const std::string& version,
                          bool quiet, const std::string& application_name, const std::string& language,
                          const std::string& information_library, const std::string& sender_path,
                          const std::string& tool_version) {
  TCrashState& state = State();
  std::lock_guard guard(state.lock);
  state.armed = false;
  TCrashConfig& config = state.config;
  std::string file_version = version;
  if (file_version.empty()) GetFileVersionString(GetExecutablePath(), file_version);
  config.set = true;
  config.address = address;
  config.subject_line = "Bugreport " + subject + " " + file_version + " " + ExtractFileName(GetExecutablePath());
  config.information_library = information_library.empty() ? "" : ProgramFolderPath(information_library);
  config.sender_path = sender_path;
  config.language = language;
  config.tool_version = tool_version;
  config.application_name = application_name;
  config.quiet = quiet;

  if (state.folder_fd >= 0) close(state.folder_fd);
  if (state.temp_fd >= 0) close(state.temp_fd);
  try {
    state.folder = CrashReportDir();
  } catch (...) {
    state.folder.clear();
  }
  try {
    state.temp_folder = PrivateTempDir();
  } catch (...) {
    state.temp_folder.clear();
  }
  state.folder_fd = OpenFolder(state.folder);
  state.temp_fd = OpenFolder(state.temp_folder);
  state.sender = CrashReportSenderPath();
  state.header = "program           : " + GetExecutablePath() + "\nversion           : " + file_version +
                 "\nsubject           : " + config.subject_line + "\n";
  state.screenshot = state.folder.empty() ? std::string() : state.folder + kScreenshotFileName;
  const auto sender_call = [&state](const std::string& screenshot, bool in_temp) {
    std::vector<std::string> argv{state.sender};
    const std::string report = (in_temp ? state.temp_folder : state.folder) + kBugReportFileName;
    for (std::string& arg : CrashReportSenderArguments(screenshot, report, in_temp)) argv.push_back(std::move(arg));
    return argv;
  };
  state.argv_in_folder.Set(sender_call({}, false));
  state.argv_in_temp.Set(sender_call({}, true));
  state.argv_in_folder_with_screenshot.Set(sender_call(state.screenshot, false));
  state.argv_in_temp_with_screenshot.Set(sender_call(state.screenshot, true));
  if (!quiet) {
    // The watcher takes its copy of the sender's arguments when it is forked.
    state.watch.Start({.in_folder = state.argv_in_folder.pointers.data(),
                       .in_temp = state.argv_in_temp.pointers.data(),
                       .in_folder_with_screenshot = state.argv_in_folder_with_screenshot.pointers.data(),
                       .in_temp_with_screenshot = state.argv_in_temp_with_screenshot.pointers.data()});
    if (!state.hooked) {
      state.hooked = true;
      InstallHandlers();
    }
  }
  state.armed = !config.address.empty() && !config.subject_line.empty();
}

void ClearCrashReportConfig() {
  TCrashState& state = State();
  std::lock_guard guard(state.lock);
  state.armed = false;
  state.config = TCrashConfig{};
}

std::string CrashReportSubjectLine() {
  std::lock_guard guard(State().lock);
  return State().config.subject_line;
}

std::string CrashReportSenderPath() {
  const std::string& configured = State().config.sender_path;
  if (!configured.empty()) return ProgramFolderPath(configured);
  return GetExecutableDir() + kReportSenderName;
}

std::vector<std::string> CrashReportSenderArguments(const std::string& screenshot, const std::string& report_file,
                                                    bool report_in_temp) {
  const TCrashConfig& config = State().config;
  std::vector<std::string> args{"/AntRun", "/Addr", config.address, "/Subject", config.subject_line,
                                "/app", ExtractFileName(GetExecutablePath())};
  auto add = [&args](const char* name, const std::string& value) {
    if (value.empty()) return;
    args.push_back(name);
    args.push_back(value);
  };
  add("/GetInfo", config.information_library);
  std::string files = screenshot;
  if (report_in_temp) files = files.empty() ? report_file : files + "|" + report_file;
  add("/files", files);
  add("/Lan", config.language);
  add("/ASCVer", config.tool_version);
  add("/AppNAme", config.application_name);
  return args;
}

// An exception goes the way a signal goes, the watcher told before anything else: what the
// report then waits for (the allocator, the loader's lock, the windows) is bounded by the
// watcher's grace, and the program itself starts no process while other threads may hold locks.
void HandleCrashReport(const std::exception_ptr& error, bool& handled) {
  TCrashState& state = State();
  if (!state.armed || access(state.sender.c_str(), X_OK) != 0) return;
  ClaimReport();
  bool in_temp = false;
  const int fd = OpenReport(in_temp);
  state.watch.Begin(WatchStart(in_temp), TCrashKind::kException);
  if (fd >= 0) WriteReportStart(fd);
  // The copies of personal data go before anything that might wait; a report written there
  // stays for the sender.
  RemovePrivateTempDirInSignal(in_temp && fd >= 0 ? kBugReportFileName : nullptr);
  try {
    std::string type, message;
    DescribeException(error, type, message);
    if (fd >= 0) WriteReportCause(fd, "exception class   : ", type.c_str(), message.c_str());
    if (!state.config.quiet && SaveScreenshot()) state.watch.Screenshot();
  } catch (...) {
    // Whatever failed, the process ends as reported.
  }
  handled = true;
  if (fd >= 0) {
    WriteCallStack(fd);
    close(fd);
  }
  state.watch.Done();
  _exit(kCrashExitCode);
}
