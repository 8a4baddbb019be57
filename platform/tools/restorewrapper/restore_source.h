#pragma once
// Where a restore's output comes from: Debian's idevicerestore working on a real device, or the
// scripted restore-mode device of the virtual device folder (for tests and the demo).
//
// The scripted device is the file "restore.script" in the folder TOVALIN_VIRTUAL_DEVICE names.
// It plays what idevicerestore would print, one directive a line ("#" lines are comments):
//
//   ecid <ECID>        the device's ECID ("0x" + hexadecimal); a restore of another ECID, or a
//                      folder without the file, finds no device
//   out <text>         a line of output
//   bar <percent>      a progress bar redrawn at that percentage
//   sleep <ms>         a pause (at most 5000 ms)
//   exit <code>        the restore ends with that exit code (0 to 255); the script's end is 0
//   crash              the wrapper dies at once, as a crashing tool would, saying nothing more
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TRestoreRequest {
  std::string ecid;
  std::string cache_folder;
  std::string firmware;
};

using TRestoreOutput = std::function<void(std::string_view bytes)>;

// The real restore program, where Debian installs it.
inline constexpr char kIdeviceRestorePath[] = "/usr/bin/idevicerestore";
inline constexpr char kRestoreScriptName[] = "restore.script";

// Exit codes of the wrapper's own (the repair page shows them when the restore fails).
inline constexpr int kRestoreBadArguments = 64;
inline constexpr int kRestoreCannotStart = 65;
inline constexpr int kRestoreNoDevice = 66;
inline constexpr int kRestoreNoPipe = 67;

// The argument vector idevicerestore gets for the request.
std::vector<std::string> IdeviceRestoreArguments(const TRestoreRequest& request);

// Runs idevicerestore (argv[0] the program) and passes its output on as it comes. Its exit
// status (128 + the signal number when a signal ended it), or -1 when it cannot start. The
// program is killed when the wrapper ends in any way, also when the wrapper itself is killed.
int RunRestoreProgram(const std::vector<std::string>& argv, const TRestoreOutput& output);

// Plays the scripted device of the folder for the request; the exit code. A script that asks
// to crash ends the process.
int RunRestoreScript(const std::string& folder, const TRestoreRequest& request, const TRestoreOutput& output);
