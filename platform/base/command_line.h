#pragma once
// The program's own command line, as the class library hands it out: ParamStr(0) is the
// program's path, ParamStr(1) .. ParamStr(ParamCount()) its arguments.
#include <string>
#include <string_view>
#include <vector>

// Keeps the arguments of main (called once by the program's main before anything asks).
void SetCommandLineArgs(int argc, const char* const* argv);
void SetCommandLineArgs(std::vector<std::string> args);  // args[0] is the program's path

int ParamCount();
// "" for an index out of range; index 0 is the program's path (the running executable's path
// when no arguments were set).
std::string ParamStr(int index);

// True when an argument begins with "/" or "-" and its rest equals the switch (ASCII case
// ignored unless ignore_case is false).
bool FindCmdLineSwitch(std::string_view name, bool ignore_case = true);
