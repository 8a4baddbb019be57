#pragma once
// The system's debug output (OutputDebugString): a line for whoever watches the process, here
// its standard error. Not the program's log.
#include <string_view>

// Writes the text and a line feed to standard error in one write.
void OutputDebugString(std::string_view text);
