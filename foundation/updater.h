#pragma once
// The maker's updater: an outside program whose path HKEY_LOCAL_MACHINE names
// ("SOFTWARE\Quenlow\Quenlow Updater", value "AppPath"), and its second copy "Vantrel" in the
// program's own folder, which sends the active-user ping. Both are our own stand-ins, which
// send nothing; each start is recorded in the log with its parameters. The programs get their
// parameters as an argument vector (never through a shell); the texts below are the same
// parameters as one line, as they are logged.
#include <string>
#include <vector>

inline constexpr char kUpdaterKey[] = "SOFTWARE\\Quenlow\\Quenlow Updater";
inline constexpr char kActiveUserPingProgram[] = "Vantrel";
// Where the maker's active-user service would be; nothing is ever sent there.
inline constexpr char kActiveUserAddress[] = "https://stats.quenlow.example/active.php";

// The updater's absolute path, or "" when the key or value is missing or names no existing file.
std::string GetUpdaterPath();

// "/appupt", "/manual" or "/auto", then "/product", "/fn", "/location" and "/language", each with
// its value (the product name, the program's full path, its folder with a trailing "/", the
// interface language).
std::vector<std::string> UpdaterArguments(bool manual);
// The same as one line: values in double quotes, items separated by one blank, two before
// "/location".
std::string UpdaterParameters(bool manual);
// Starts the updater when there is one.
void RunUpdater(bool manual);

// "/u" address, "/a" product id, "/v" ExeVersion, "/t" 2, "/p" PartnerId, "/d" 7.
std::vector<std::string> ActiveUserPingArguments();
// The same as one line, the address in double quotes, items separated by one blank.
std::string ActiveUserPingParameters();
// Starts the ping program beside the program, unless the updater's settings file
// ("update/update.spt" beside the updater, [Tovalin] STAT_ActUser) holds 0.
void SendActiveUserPing();
