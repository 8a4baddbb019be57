/*
 * Maps numeric folder kinds to Linux paths and picks the folders the program writes to. TAppFrame
 * looks up kinds 18 and 12 once, when it is built, and GetSpecialFolderPath builds a fresh one for
 * each look-up. Only kind 6 is tested for being there; the program's own state and product folders
 * are created on demand.
 */
#include "foundation/system_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "platform/os/user_folders.h"

namespace {

// A folder of ~/.config/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"), else HOME + fallback.
std::string XdgUserDir(const char* key, const char* fallback) {
  const std::string home = UserHomeDir();
  const std::string file = XdgBaseDir("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs";
  if (FileExists(file)) {
    // A failed read leaves the content empty, so no line matches and the fallback below applies.
    std::string content;
    try {
      content = ReadFileToString(file);
    } catch (...) {
    }
    for (const std::string& raw : SplitString(content, "\n")) {
      const std::string line = Trim(raw);
      // The "=" belongs to the prefix, so a longer key that merely begins the same does not match.
      if (!StartsText(std::string(key) + "=", line)) continue;
      std::string value = line.substr(std::string(key).size() + 1);
      // With home "/home/u", the value "$HOME/Audio" in quotes loses the quotes here and becomes
      // "/home/u/Audio" on the next line.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      value = ReplaceAll(value, "$HOME", home);
      // A value that is not absolute is passed over and the search goes on; the first usable line
      // wins.
      if (IsAbsolutePath(value)) return ExcludeTrailingPathDelimiter(value);
    }
  }
  // Without a home folder the answer is "", since the fallback alone would name a folder at the
  // root of the disk.
  return home.empty() ? std::string() : home + fallback;
}

std::string OrEmptyWhenMissing(const std::string& folder) { return DirectoryExists(folder) ? folder : std::string(); }

}  // namespace

TAppFrame::TAppFrame() {
  GetFolder(18, common_app_data_);
  if (common_app_data_.empty()) GetAppDataFallback(true, common_app_data_);
  GetFolder(12, user_app_data_);
  if (user_app_data_.empty()) GetAppDataFallback(false, user_app_data_);
  program_folder_ = GetExecutableDir();
}

void TAppFrame::GetFolder(std::uint32_t kind, std::string& path) const {
  switch (kind) {
    case 0: path = "/usr"; break;
    case 1: case 15: case 16: case 28: case 29: case 30: case 31: path = "/usr/lib"; break;
    case 2: path = PrivateTempDir(); break;
    case 3: path = XdgBaseDir("XDG_CACHE_HOME", "/.cache"); break;
    case 6: path = OrEmptyWhenMissing(XdgBaseDir("XDG_DATA_HOME", "/.local/share") + "/recently-used"); break;
    case 7: path = XdgUserDir("XDG_DESKTOP_DIR", "/Desktop"); break;
    case 8: case 17: path = XdgBaseDir("XDG_DATA_HOME", "/.local/share") + "/applications"; break;
    case 10: path = XdgBaseDir("XDG_CONFIG_HOME", "/.config") + "/autostart"; break;
    case 11: path = UserHomeDir(); break;
    case 12: path = XdgBaseDir("XDG_CONFIG_HOME", "/.config"); break;
    case 13: case 19: path = XdgBaseDir("XDG_DATA_HOME", "/.local/share"); break;
    case 18: path = "/var/lib"; break;
    case 20: path = XdgBaseDir("XDG_DATA_HOME", "/.local/share") + "/fonts"; break;
    case 21: path = XdgUserDir("XDG_TEMPLATES_DIR", "/Templates"); break;
    case 24: path = XdgUserDir("XDG_MUSIC_DIR", "/Music"); break;
    case 25: path = XdgUserDir("XDG_VIDEOS_DIR", "/Videos"); break;
    case 27: path = XdgUserDir("XDG_PICTURES_DIR", "/Pictures"); break;
    case 33: path = "/usr/share"; break;
    case 35: path = XdgUserDir("XDG_DOCUMENTS_DIR", "/Documents"); break;
    case 4: case 5: case 9: case 22: case 23: case 26: case 32: case 34: path.clear(); break;
    default: break;  // 14 and above 35: the path is left as it was
  }
}

// Unlike GetFolder for these two kinds, this answers only a folder that is there: the kind's own
// path first, then the fixed one, else "".
void TAppFrame::GetAppDataFallback(bool common, std::string& path) const {
  std::string folder;
  GetFolder(common ? 18 : 12, folder);
  if (DirectoryExists(folder)) {
    path = folder;
    return;
  }
  const std::string home = UserHomeDir();
  folder = common ? std::string("/var/lib") : (home.empty() ? std::string() : home + "/.config");
  path = DirectoryExists(folder) ? folder : std::string();
}

void GetSpecialFolderPath(int kind, std::string& path) {
  const TAppFrame frame;
  // A negative kind turns into a very large unsigned number, so it takes the default branch and
  // the path stays as it was.
  frame.GetFolder(static_cast<std::uint32_t>(kind), path);
}

std::string GetProgramWriteDir() {
  // A folder given for the run (tests keep their records and settings in a folder of their own).
  const char* given = std::getenv(kProgramWriteDirVariable);
  // A value that fails one of these tests is passed over without a message, and the choice goes on
  // as if none were given.
  if (given != nullptr && IsAbsolutePath(given) && DirectoryExists(given)) return IncludeTrailingPathDelimiter(given);
  const std::string beside = GetExecutableDir();
  // access() also fails on a read-only file system, so a copy installed there falls through to the
  // state folder.
  if (!beside.empty() && access(beside.c_str(), W_OK) == 0) return beside;
  const std::string state = XdgBaseDir("XDG_STATE_HOME", "/.local/state") + "/Tovalin/";
  ForceDirectories(state);
  return state;
}

std::string GetTempFolderRecord() { return GetProgramWriteDir() + "TempFolders.txt"; }

std::string GetUserProductDir() {
  std::string app_data;
  GetSpecialFolderPath(12, app_data);
  // Kind 12 comes without a trailing "/", so one is added first: "/home/u/.config" gives
  // "/home/u/.config/Quenlow/Tovalin/".
  const std::string folder = IncludeTrailingPathDelimiter(app_data) + "Quenlow/Tovalin/";
  ForceDirectories(folder);
  return folder;
}
