/*
 * Plays a backup from a device folder: ReadVirtualBackupScript turns the optional script into
 * settings, and RunVirtualBackup follows them in a fixed order. Silence or an oversized message
 * ends the run at once; otherwise come the scripted percentages, the hold, the scripted error and
 * at last the copy. The copy first lists and orders all files, so a folder over the caps is
 * refused before anything is written. The waits and loops watch Cancelled(), so the run ends soon
 * after the program has gone.
 */
#include "platform/tools/backuptool/virtual_backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/base/files.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"
#include "platform/os/backup_location.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/tool_plist.h"
#include "platform/tools/backuptool/tool_reporter.h"

namespace {

constexpr std::uint64_t kMaxScriptBytes = 1 << 20;
// A held backup goes on after this even when nobody releases it.
constexpr auto kLongestHold = std::chrono::minutes(10);

// Every regular file under folder (links are not followed) in folders at most caps.MaxDepth
// below it, as paths relative to it; false when the walk meets more than caps.MaxEntries
// entries (files then holds what was found so far).
bool ListFiles(const std::string& folder, const std::string& relative, int depth, const TVirtualBackupCaps& caps,
               std::size_t& entries, std::vector<std::string>& files) {
  std::vector<std::string> names;
  // What is left of the cap, never below zero, which would wrap in an unsigned type: with a cap of
  // 10 and 7 entries met, this folder may hold 3 more.
  const std::size_t room = caps.MaxEntries - std::min(entries, caps.MaxEntries);
  // The two paths are simply joined, so folder must end with a delimiter, and relative must be
  // empty or end with one.
  const TFolderListing listing = ListVirtualFolder(folder + relative, room, true, names);
  if (listing == TFolderListing::TooMany) return false;
  entries += names.size();
  for (const std::string& name : names) {
    const std::string path = relative + name;
    struct stat st {};
    // An entry that cannot be examined is left out of the list, though it has been counted
    // already.
    if (lstat((folder + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Depth 0 is the top folder. With a MaxDepth of 1, "a/f" is listed, while "a/b" is counted
      // as an entry but not entered.
      if (depth < caps.MaxDepth && !ListFiles(folder, path + "/", depth + 1, caps, entries, files)) return false;
    } else if (S_ISREG(st.st_mode)) {
      files.push_back(path);
    }
  }
  return true;
}

// Compares the whole relative path, not just the last part of it.
bool IsManifest(const std::string& relative) {
  return std::any_of(kBackupManifestNames.begin(), kBackupManifestNames.end(),
                     [&](const char* name) { return relative == name; });
}

// Sleeps in slices of at most 20 ms so that a cancelled backup is noticed quickly; zero returns at
// once.
void Pause(int ms, const TBackupReporter& reporter) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until && !reporter.Cancelled())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

// Holds the backup until the device folder holds the release file or the program ends it.
void Hold(const std::string& device_folder, const TBackupReporter& reporter) {
  const std::string release = JoinPath(device_folder, kVirtualBackupReleaseFile);
  const auto until = std::chrono::steady_clock::now() + kLongestHold;
  while (std::chrono::steady_clock::now() < until && !reporter.Cancelled() && !FileExists(release))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

TVirtualBackupScript ReadVirtualBackupScript(const std::string& device_folder) {
  TVirtualBackupScript script;
  const std::optional<std::string> bytes = ReadVirtualDeviceFile(device_folder, "backuptool.plist", kMaxScriptBytes);
  if (!bytes) return script;
  const TToolPlist plist = ParsePlist(*bytes);
  const plist_t dict = Node(plist);
  // Nodes taken from the dictionary belong to plist, which must outlive their use here.
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return script;
  if (plist_t progress = plist_dict_get_item(dict, "Progress"); progress && plist_get_node_type(progress) == PLIST_ARRAY) {
    // The defaults go as soon as an array is present, so an empty array means no percentages at
    // all. Items that UIntOf cannot read are skipped.
    script.Progress.clear();
    for (uint32_t i = 0; i < plist_array_get_size(progress); ++i) {
      if (auto value = UIntOf(plist_array_get_item(progress, i))) script.Progress.push_back(static_cast<int>(std::min<std::uint64_t>(*value, 100)));
    }
  }
  // The limit is applied while the value still has 64 bits, so a huge number becomes 600000
  // instead of turning negative in the cast.
  if (auto value = DictUInt(dict, "StepMs")) script.StepMs = static_cast<int>(std::min<std::uint64_t>(*value, 600000));
  if (auto value = DictUInt(dict, "ErrorCode")) script.ErrorCode = static_cast<std::uint32_t>(*value);
  if (auto value = DictUInt(dict, "SilentMs")) script.SilentMs = static_cast<int>(std::min<std::uint64_t>(*value, 600000));
  if (auto value = DictUInt(dict, "ExitCode")) script.ExitCode = static_cast<int>(std::min<std::uint64_t>(*value, 255));
  script.Hold = DictBool(dict, "Hold", false);
  script.BothKeys = DictBool(dict, "BothKeys", false);
  script.SkipManifest = DictBool(dict, "SkipManifest", false);
  script.Silent = DictBool(dict, "Silent", false);
  script.OversizedMessage = DictBool(dict, "OversizedMessage", false);
  return script;
}

std::uint32_t RunVirtualBackup(const std::string& device_folder, const TVirtualBackupScript& script,
                               TBackupTarget& target, TBackupReporter& reporter, const TVirtualBackupCaps& caps) {
  // Null when the reporter is not a pipe; the steps that need raw messages then send none or fall
  // back to Progress.
  auto* pipe = dynamic_cast<TPipeReporter*>(&reporter);
  if (script.Silent) {
    Pause(script.SilentMs, reporter);
    return kBackupToolDeviceFailed;
  }
  if (script.OversizedMessage) {
    if (pipe != nullptr) pipe->SendOversizedMessage();
    return kBackupToolProtocolError;
  }

  for (const int percent : script.Progress) {
    if (reporter.Cancelled()) return kBackupToolDeviceFailed;
    if (script.BothKeys && pipe != nullptr) {
      // SendMessage bypasses the check for repeated percentages, so equal neighbours in the script
      // are each sent.
      pipe->SendMessage(BackupBothKeysMessage(percent, script.ErrorCode.value_or(1)));
    } else {
      reporter.Progress(percent);
    }
    Pause(script.StepMs, reporter);
  }
  if (script.Hold) Hold(device_folder, reporter);
  // No failure is reported here, as there is no program left to read it.
  if (reporter.Cancelled()) return kBackupToolDeviceFailed;
  // With BothKeys the code only travels inside the progress messages, and the copy still takes
  // place.
  if (script.ErrorCode && !script.BothKeys) {
    reporter.Failure(*script.ErrorCode, "the virtual device's script failed the backup");
    return *script.ErrorCode;
  }

  const std::string source = IncludeTrailingPathDelimiter(JoinPath(device_folder, "backup"));
  if (!DirectoryExists(source)) {
    reporter.Failure(kBackupToolNoBackupSource, "the virtual device has no backup folder");
    return kBackupToolNoBackupSource;
  }
  std::vector<std::string> files;
  std::size_t entries = 0;
  if (!ListFiles(source, "", 0, caps, entries, files)) {
    reporter.Failure(kBackupToolTooManyEntries, "the virtual device's backup folder holds more than " +
                                                    std::to_string(caps.MaxEntries) +
                                                    " entries, more than a backup may; nothing was copied");
    return kBackupToolTooManyEntries;
  }
  std::sort(files.begin(), files.end());
  files.erase(std::remove(files.begin(), files.end(), std::string("Info.plist")), files.end());
  // The manifest goes last: a backup that stops half-way never holds one.
  std::stable_partition(files.begin(), files.end(), [](const std::string& f) { return !IsManifest(f); });
  if (script.SkipManifest) files.erase(std::remove_if(files.begin(), files.end(), IsManifest), files.end());
  // Sorts only up to the first manifest; sorting the whole list would mix the manifests back in
  // among the other files.
  std::sort(files.begin(), std::find_if(files.begin(), files.end(), IsManifest));

  // The copy spreads its files between the last scripted percentage and 99. After 75, four files
  // give 81, 87, 93 and 99; a script that ended at 100 starts from 99.
  const int first = std::min(script.Progress.empty() ? 0 : script.Progress.back(), 99);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (reporter.Cancelled()) return kBackupToolDeviceFailed;
    const std::optional<std::string> local = target.LocalPathInDevice(files[i]);
    // A path that the target does not map ends the backup just like a failed write, so no file is
    // skipped silently.
    if (!local || !target.CopyFile(source + files[i], *local)) {
      reporter.Failure(kBackupToolFolderFailed, "cannot write " + files[i]);
      return kBackupToolFolderFailed;
    }
    reporter.Progress(first + static_cast<int>((99 - first) * static_cast<std::int64_t>(i + 1) / static_cast<std::int64_t>(files.size())));
  }
  return 0;
}
