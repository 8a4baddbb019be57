#pragma once
// Crash reports. Once configured, every crash ends up here: a fatal signal (SEGV, BUS, FPE,
// ILL, ABRT), an exception that leaves a thread body or the main loop, and std::terminate.
// The report (what failed, where, and the call stack) is appended to "bugreport.txt" in the
// per-user private crash folder (CrashReportDir), a screenshot of the main window goes beside
// it, the report sender is started with both, and the process ends with kCrashExitCode.
//
// The report sender is our own stand-in for the maker's tool: it records what it was asked and
// sends nothing, so neither the report nor the screenshot ever leaves the machine.
//
// A signal handler never allocates, locks or starts a process, so a crash inside the allocator
// (its lock held) is reported as any other: the crash folder is opened when crash reporting is
// configured, the report file is created relative to it (O_EXCL | O_NOFOLLOW; an existing
// report is appended to) and written with write(2), the call stack last. The sender is started
// by the crash watcher (crash_watch.h), forked when crash reporting is configured with the
// sender's arguments prepared; the handler only tells it, and the watcher ends the process
// should the handler stall for a second. No screenshot is taken there.
//
// An exception nothing caught (HandleCrashReport) is reported the same way: the watcher is told
// first and starts the sender, so the program never starts a process while another thread may
// hold a lock, and whatever the report waits for (describing the exception, the main window's
// picture, the call stack's names) the process ends once the report has stalled for the
// watcher's grace for exceptions.
#include <exception>
#include <string>
#include <vector>

// The exit code of a process that ended through a crash report.
constexpr int kCrashExitCode = 70;

inline constexpr char kBugReportFileName[] = "bugreport.txt";
inline constexpr char kScreenshotFileName[] = "screenshots.png";
// The report sender beside the program.
inline constexpr char kReportSenderName[] = "Vestrok";
// A line of 75 "=" separates reports in one file.
inline constexpr int kReportSeparatorLength = 75;

// Stores the configuration (an empty version is the program file's version) and, unless quiet,
// installs the crash handlers once per process.
void ConfigureCrashReport(const std::string& address, const std::string& subject, const std::string& version,
                          bool quiet, const std::string& application_name, const std::string& language,
                          const std::string& information_library, const std::string& sender_path,
                          const std::string& tool_version);
// Forgets the configuration (the handlers stay and do nothing without one).
void ClearCrashReportConfig();

// The four numbers of the file's version block joined by "."; text is untouched when the file
// has no version block.
void GetFileVersionString(const std::string& file_name, std::string& text);

// "Bugreport " + subject + " " + version + " " + the program's file name; "" before configuring.
std::string CrashReportSubjectLine();
// The sender to start: the configured path (relative ones against the program folder), else
// "Vestrok" beside the program.
std::string CrashReportSenderPath();
// The sender's arguments after its path, for a report in report_file and an optional
// screenshot ("" when none); report_in_temp: the report did not go to the crash folder.
std::vector<std::string> CrashReportSenderArguments(const std::string& screenshot, const std::string& report_file,
                                                    bool report_in_temp);

// Reports the exception (what() and its type; "unknown exception" for others). Does nothing
// (handled stays false) without a configuration or when the sender does not exist; otherwise
// writes the report, has the watcher start the sender, sets handled and ends the process with
// kCrashExitCode.
void HandleCrashReport(const std::exception_ptr& error, bool& handled);
