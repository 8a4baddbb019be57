#pragma once
// The private runtime folder where the program's pipes (Unix domain sockets) and its
// single-instance lock live: $XDG_RUNTIME_DIR/tovalin, or, where that variable is unset, the
// folder "tovalin-<user id>" in the temporary folder ($TMPDIR or /tmp), shared by all processes
// of the user; when another account holds that name there, $XDG_CACHE_HOME/Tovalin/run
// (~/.cache/...). Made with mode 0700 and
// checked to belong to the user and to be a real folder (not a link), so no other account can
// place or squat a name in it.
#include <string>

// With a trailing "/". Raises EOSError when the folder cannot be made or is not ours.
std::string RuntimeDir();

// The per-user private folder for crash reports (the report file, the screenshot and what the
// report sender recorded): $XDG_STATE_HOME/Tovalin/CrashReports (~/.local/state/...), made
// with mode 0700 and checked like the runtime folder. With a trailing "/"; raises EOSError.
std::string CrashReportDir();

// Makes the folder (mode 0700; its parent must exist) unless it is there, and checks that it
// is a real folder (not a link) of this user, taking rights of others away. Raises EOSError.
void EnsurePrivateFolder(const std::string& path);
