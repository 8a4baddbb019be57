#pragma once
// The restore wrapper's program: started by the repair page as
//
//   RestoreWrapper -i <ECID> -C <cache folder> <firmware file>
//
// it waits until the page lets it go (its standard input ends), reports "started" over the
// repair pipe, runs idevicerestore with the same request (or plays the scripted device when
// TOVALIN_VIRTUAL_DEVICE is set), turns its output into stage reports and ends with the
// outcome: a final status text when the restore failed, then "finished" with the result, which
// is also the exit code.
#include <functional>
#include <string>
#include <vector>

#include "platform/tools/restorewrapper/repair_message.h"
#include "platform/tools/restorewrapper/restore_source.h"

// Reads the arguments (without the program name). False for anything but the form above, an
// ECID that is not "0x" and 1 to 16 hexadecimal digits, or an empty path.
bool ParseRestoreArguments(const std::vector<std::string>& args, TRestoreRequest& request);

// What a run works with; the program uses the defaults, tests put their own in.
struct TRestoreRunEnvironment {
  // Sends one report; false when the page cannot be reached.
  std::function<bool(const TMsgRecord&)> send;
  // Runs the restore and passes its output on; the exit code.
  std::function<int(const TRestoreRequest&, const TRestoreOutput&)> restore;
};

// Sends each report over the repair pipe, one connection each.
bool SendRepairMessage(const TMsgRecord& message);
// The environment of the program: the repair pipe, and idevicerestore or the scripted device.
TRestoreRunEnvironment DefaultRestoreEnvironment();

// Runs the wrapper: its exit code (0 when the device was restored).
int RunRestoreWrapper(const std::vector<std::string>& args, const TRestoreRunEnvironment& environment);

// Waits until standard input ends or brings a byte, at most timeout_ms.
void WaitForGoAhead(int timeout_ms);
