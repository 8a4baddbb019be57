/*
 * Each getter and setter works out the path and opens an ini object of its own, so no value is
 * cached between calls here. GetUILanguage reads the same key as TIniTLSet::GetLanguage, but
 * through TSafeIniFile and with every exception turned into "English", so a form can call it
 * without a handler.
 */
#include "foundation/settings.h"

#include "foundation/ini_files.h"
#include "foundation/system_folders.h"
#include "platform/base/files.h"

std::string MainIniPath() {
  const TAppFrame frame;
  return IncludeTrailingPathDelimiter(frame.UserAppData()) + "Quenlow/Tovalin/Main.ini";
}

std::string TIniTLSet::GetLanguage() {
  TIniFile ini(MainIniPath());
  return ini.ReadString("Main", "Language", "English");
}

void TIniTLSet::GetLanguage(std::string& name) { name = GetLanguage(); }

void TIniTLSet::SetLanguage(const std::string& name) {
  TIniFile ini(MainIniPath());
  ini.WriteString("Main", "Language", name);
}

bool TIniTLSet::GetBackNotify() {
  TIniFile ini(MainIniPath());
  return ini.ReadBool("Notify", "BackNotify", true);
}

void TIniTLSet::SetBackNotify(bool value) {
  TIniFile ini(MainIniPath());
  ini.WriteBool("Notify", "BackNotify", value);
}

std::string GetUILanguage() {
  try {
    TSafeIniFile ini;
    ini.LoadFromFile(MainIniPath());
    return ini.ReadString("Main", "Language", "English");
  } catch (...) {
    return "English";
  }
}

void GetUILanguage(std::string& name) { name = GetUILanguage(); }
