#include "foundation/gui/program_entry.h"

#include <exception>

#include "foundation/export_folders.h"
#include "foundation/gui/crash_report.h"
#include "foundation/gui/single_instance.h"
#include "foundation/log.h"
#include "foundation/system_folders.h"
#include "platform/base/command_line.h"
#include "platform/base/exception_text.h"
#include "platform/base/moved_temp_folders.h"
#include "platform/base/temp_folder.h"
#include "platform/os/backup_location.h"
#include "platform/os/user_folders.h"
#include "platform/vcl/forms.h"

namespace {

// An exception that left the start-up or the message loop: a crash.
int ReportFailure() {
  const std::exception_ptr error = std::current_exception();
  bool handled = false;
  HandleCrashReport(error, handled);  // ends the process when it reports
  WriteLog("Tovalin ended by an exception: " + ExceptionMessage(error));
  return kCrashExitCode;
}

// The private temporary folder holds copies of personal data: the folders that killed or crashed
// processes left behind are removed, and this process's own goes on SIGTERM, SIGINT and SIGHUP
// as well as on a normal end or a crash.
void GuardPrivateTempFolder() {
  const int removed = RemoveStalePrivateTempDirs();
  if (removed > 0) WriteLog("Removed " + std::to_string(removed) + " temporary folders of ended processes");
  RemovePrivateTempDirOnTermination();
}

// The private temporary folders that killed processes made in places the user chose (a scan's
// working copies, moved for want of room) go as well, each only when it proves to be the one
// this program made, and never in or above a backup or the home folder; the record of them is
// kept by one instance at a time.
void RemoveMovedTempFolders() {
  TMovedSweepGuard guard;
  guard.home = UserHomeDir();
  guard.backup_folders = {MobileSyncBackupDir()};
  // A folder that holds a backup's manifest counts as a backup, whole or not.
  guard.is_backup = [](const std::string& folder) { return HasBackupManifest(folder); };
  const TMovedSweepReport report = SweepMovedTempFolders(GetTempFolderRecord(), guard);
  for (const std::string& dropped : report.dropped)
    WriteLog("The record of moved temporary folders names what is not removed: " + dropped);
  if (report.removed > 0)
    WriteLog("Removed " + std::to_string(report.removed) + " moved temporary folders of ended processes");
}

// A recovery to the computer that was killed left partial files in the folders it saved into:
// they go now, when no other instance can be writing them.
void RemoveLeftExportFiles() {
  try {
    const int removed = TExportFolderRecord().RemoveLeftPartialFiles();
    if (removed > 0) WriteLog("Removed " + std::to_string(removed) + " partial files of an interrupted recovery");
  } catch (const std::exception& e) {
    WriteLog("Cannot look for partial files of an interrupted recovery: " + std::string(e.what()));
  }
}

}  // namespace

bool RunCrashSetupAndMaintenance(const TProgramEntrySteps& steps) {
  ConfigureCrashReport(kCrashReportAddress, kCrashReportSubject, kCrashReportVersion, false, kCrashReportApplication,
                       "", kCrashReportInformationLibrary, "", "");
  if (!FindCmdLineSwitch("clearuac")) return false;
  WriteLog("clearuac");
  if (steps.clear_uac) steps.clear_uac();
  return true;
}

int RunProgramEntry(int argc, char** argv, const TProgramEntrySteps& steps) {
  SetCommandLineArgs(argc, argv);
  try {
    for (const std::function<void()>& step : steps.startup) step();
    GuardPrivateTempFolder();
    if (RunCrashSetupAndMaintenance(steps)) return 0;
    if (EnsureSingleInstance()) return 0;
    RemoveMovedTempFolders();
    RemoveLeftExportFiles();
    TApplication& application = Application();
    application.SetTitle(kMainWindowTitle);
    if (steps.create_main_form) steps.create_main_form();
    DeliverPendingBringToFront();
    application.Run();
  } catch (...) {
    return ReportFailure();
  }
  ReleaseSingleInstance();
  return 0;
}
