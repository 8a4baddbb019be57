#pragma once
// The program entry: the start-up steps in their fixed order.
//   1. the start-up list of the program (what units did when they were loaded);
//   2. the temporary folders of ended processes are removed, this process's own is set to go
//      on SIGTERM, SIGINT and SIGHUP, and crash reporting is configured;
//   3. with the switch "clearuac": the maintenance step runs and the program ends without a
//      window (no single-instance step);
//   4. the single-instance step (a second start ends inside it with exit code 0); then the
//      temporary folders that ended processes made in places the user chose, and the partial
//      files of an interrupted recovery, are removed;
//   5. the application object, the main form and the message loop.
// The steps that belong to higher layers (the maintenance step of the device support, the
// main form of the user interface) are handed in by the program's main.
#include <functional>
#include <string>
#include <vector>

struct TProgramEntrySteps {
  // Runs first: initialisations that used to run when units were loaded.
  std::vector<std::function<void()>> startup;
  // The maintenance switch "clearuac": undoes the device support's registry redirection.
  std::function<void()> clear_uac;
  // Makes the main form with the application's CreateForm.
  std::function<void()> create_main_form;
};

// The crash report's configuration as the program uses it.
inline constexpr char kCrashReportAddress[] = "support@quenlow.example";
inline constexpr char kCrashReportSubject[] = "Tovalin PC";
inline constexpr char kCrashReportVersion[] = "1.0";
inline constexpr char kCrashReportApplication[] = "Tovalin";
inline constexpr char kCrashReportInformationLibrary[] = "libvelquist.so";

// Runs the program and answers its exit code: 0 after the message loop ended, or after the
// maintenance step; a crash ends the process inside with a non-zero code.
int RunProgramEntry(int argc, char** argv, const TProgramEntrySteps& steps);

// Step 2 and 3: configures crash reporting; answers true when the switch "clearuac" was served
// (the program then ends).
bool RunCrashSetupAndMaintenance(const TProgramEntrySteps& steps);
