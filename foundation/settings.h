#pragma once
// The user's settings in Main.ini ("Quenlow/Tovalin/Main.ini" under the application-data
// folder, $XDG_CONFIG_HOME):
//   [Main]    Language   the language file's name without ".lng", default "English"
//   [Notify]  BackNotify 1 or 0, default 1
//   [Recover] Path       the last recovery folder (read by the results page)
#include <string>

// The full path of Main.ini (its folder is not created here).
std::string MainIniPath();

// Each call opens Main.ini, reads or writes one value and closes it again. Getters on a missing
// file give the defaults; setters create the folder and the file, and raise EIniFileException
// when it cannot be written.
class TIniTLSet {
 public:
  static std::string GetLanguage();
  static void GetLanguage(std::string& name);
  static void SetLanguage(const std::string& name);
  static bool GetBackNotify();
  static void SetBackNotify(bool value);
};

// The interface language every form and page translates itself into: [Main] Language of
// Main.ini, default "English". Never raises.
std::string GetUILanguage();
void GetUILanguage(std::string& name);
