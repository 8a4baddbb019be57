#pragma once
// The private runtime folder where the program's pipes (Unix domain sockets) and its
// single-instance lock live: $XDG_RUNTIME_DIR/tovalin, or, where that variable is unset, a
// folder "run" inside the process's private temporary folder. Made with mode 0700 and
// checked to belong to the user and to be a real folder (not a link), so no other account can
// place or squat a name in it.
#include <string>

// With a trailing "/". Raises EOSError when the folder cannot be made or is not ours.
std::string RuntimeDir();
