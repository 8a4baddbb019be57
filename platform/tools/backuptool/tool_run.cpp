/*
 * Turns a command line into one backup and an exit code. In target mode the UDID comes from the
 * arguments and nothing is reported; in pipe mode the tool connects, reads the UDID from the
 * program's request and then starts the heartbeat. Both modes go through Backup, which picks the
 * virtual or the real device, fills a TBackupTarget and ends with either Commit or Discard once
 * the copying has begun.
 */
#include "platform/tools/backuptool/tool_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"
#include "platform/os/backup_location.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/real_backup.h"
#include "platform/tools/backuptool/tool_reporter.h"
#include "platform/tools/backuptool/virtual_backup.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// How long the tool tries to reach the program's pipe.
constexpr int kConnectTimeoutMs = 10000;
// Tests of the program's side hold the virtual tool back before it connects until a file
// exists (at most five minutes, for a test that died meanwhile).
constexpr char kConnectAfterFileEnv[] = "TOVALIN_BACKUPTOOL_CONNECT_AFTER_FILE";

struct TArguments {
  std::string pipe;
  std::string target;
};

std::optional<TArguments> ParseArguments(const std::vector<std::string>& args) {
  TArguments parsed;
  bool backup = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option that needs a value but comes last fails this test and ends in the final branch, as
    // an unknown argument does. When an option is repeated, the last value wins.
    if (args[i] == kBackupToolPipeOption && i + 1 < args.size()) {
      parsed.pipe = args[++i];
    } else if (args[i] == kBackupToolBackupOption) {
      backup = true;
    } else if (args[i] == kBackupToolTargetOption && i + 1 < args.size()) {
      parsed.target = args[++i];
    } else {
      return std::nullopt;
    }
  }
  const bool pipe_mode = !parsed.pipe.empty();
  const bool target_mode = backup && !parsed.target.empty();
  // Exactly one mode must be chosen. The first test rejects both or neither; the second rejects a
  // pipe combined with half of the other mode, such as a pipe and a target without the backup
  // option.
  if (pipe_mode == target_mode || (pipe_mode && (backup || !parsed.target.empty()))) return std::nullopt;
  return parsed;
}

// The backup itself, once the UDID is known: 0 or a failure code (reported already when the
// backend knew it).
std::uint32_t Backup(const std::string& udid, TBackupReporter& reporter, std::optional<int>& exit_code) {
  const std::string root = MobileSyncBackupDir();
  TBackupTarget target(root, udid);
  const std::optional<std::string> virtual_root = VirtualDeviceRoot();
  std::optional<std::string> device_folder;
  if (virtual_root) {
    // Looked up before the target is opened, so an unknown device ends the run without Open being
    // called.
    device_folder = FindVirtualDeviceFolder(udid);
    if (!device_folder) {
      reporter.Failure(kBackupToolDeviceNotFound, "no virtual device " + udid);
      return kBackupToolDeviceNotFound;
    }
  }
  if (root.empty() || !target.Open()) {
    reporter.Failure(kBackupToolFolderFailed, "the backup folder cannot be made");
    return kBackupToolFolderFailed;
  }

  std::uint32_t code = 0;
  if (device_folder) {
    const TVirtualBackupScript script = ReadVirtualBackupScript(*device_folder);
    // Taken before the run, so the scripted exit code also applies when the run fails.
    exit_code = script.ExitCode;
    code = RunVirtualBackup(*device_folder, script, target, reporter);
    if (script.Silent || script.OversizedMessage) {
      target.Discard();
      return code;
    }
  } else {
    const TSessionResult result = RunRealDeviceBackup(udid, target, reporter);
    code = result.Code;
    if (code != 0) reporter.Failure(code, result.Description);
  }
  // Commit comes only after a complete copy, and its failure turns the whole backup into a failed
  // one.
  if (code == 0 && !target.Commit(true)) {
    code = kBackupToolFolderFailed;
    reporter.Failure(code, "the manifest could not be put in place");
  }
  if (code != 0) {
    target.Discard();
    return code;
  }
  // The virtual copy loop counts no further than 99, so this last step tells the program that
  // Commit has succeeded.
  reporter.Progress(100);
  return 0;
}

int ExitCodeOf(std::uint32_t code, const std::optional<int>& scripted) {
  // A scripted code wins over the outcome: a failed backup with a scripted 0 still exits with 0.
  if (scripted) return *scripted;
  return code == 0 ? kExitDone : kExitFailed;
}

}  // namespace

int RunBackupTool(const std::vector<std::string>& args) {
  const std::optional<TArguments> parsed = ParseArguments(args);
  if (!parsed) return kExitUsage;
  std::optional<int> scripted_exit;
  if (parsed->pipe.empty()) {
    TSilentReporter reporter;
    const std::uint32_t code = Backup(parsed->target, reporter, scripted_exit);
    return ExitCodeOf(code, scripted_exit);
  }

  if (VirtualDeviceRoot()) {
    if (const char* file = std::getenv(kConnectAfterFileEnv)) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
      while (!FileExists(file) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  const std::unique_ptr<TPipeReporter> reporter = TPipeReporter::Connect(parsed->pipe, kConnectTimeoutMs);
  if (!reporter) return kExitFailed;
  std::string udid;
  std::uint32_t error = 0;
  if (!reporter->ReadRequest(udid, error)) {
    reporter->Failure(error, "no backup request");
    return kExitFailed;
  }
  // Until the first percentage is reported the heartbeat has nothing to repeat and stays quiet.
  reporter->StartHeartbeat(kBackupToolHeartbeatMs);
  const std::uint32_t code = Backup(udid, *reporter, scripted_exit);
  return ExitCodeOf(code, scripted_exit);
}
