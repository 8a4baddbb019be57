#pragma once
// The user's home folder and the XDG base folders, as every part of the system (and the
// outside programs it starts) finds them.
#include <string>

// $HOME without a trailing "/", else the account's home folder; "" when there is none.
std::string UserHomeDir();
// An XDG base folder without a trailing "/": the variable when it holds an absolute path,
// else the home folder + fallback ("/.config"); "" when there is no home folder either.
std::string XdgBaseDir(const char* variable, const char* fallback);
