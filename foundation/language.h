#pragma once
// Language files: "Language/<name>.lng" beside the program, one per language, read-only ini
// text in any encoding that a byte-order mark names (UTF-8, UTF-16LE, UTF-16BE; without a mark
// UTF-8 or Windows-1252). Sections:
//   [Main]                    DisplayName: the name shown in the language menu
//   [<prefix>_M]              message texts, keys beginning "M_" or "E_"
//   [<prefix>_<form name>]    "<component>.Caption", ".Hint", ".Items[n].Caption",
//                             ".Columns[n].Caption" of one form or frame
// with the prefixes "Velmora" (most forms and frames), "Tovalin" (the about box, the settings
// dialog, several data pages) and "Tovalin_Export" (the exporters). English is the fallback.
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ini_files.h"

// A language file in memory; never written back. Parse rules: platform/os/ini_sections.h.
class TExtIniFile : public TMemIniFile {
 public:
  // Reads the file (at most 16 MiB); when it cannot be read, what was there stays.
  void LoadFromFile(const std::string& file_name);
  // Clears, then parses the lines.
  void LoadFromStrings(const std::vector<std::string>& lines);
  void UpdateFile() override {}
};

class TLanguage {
 public:
  // The language folder is "Language" beside the program; nothing is loaded yet. Forms and
  // frames are translated from it by foundation/gui/form_translation.h.
  explicit TLanguage(std::string prefix);

  // Makes `folder` the language folder and lists its ".lng" files (sorted by name without
  // regard to case); with `read_display_names` each file's [Main] DisplayName as well.
  void ScanFolder(const std::string& folder, bool read_display_names);
  // Loads "<name>.lng" of the language folder; English when there is no such file; nothing
  // changes when neither is there. Only a plain file name found in the folder is ever opened:
  // a name with a separator, "." or ".." counts as missing.
  void LoadLanguage(const std::string& name);
  void LoadByDisplayName(const std::string& display_name);
  const std::vector<std::string>& GetDisplayNames();

  std::string GetLanguageName() const { return language_name_; }
  void GetLanguageName(std::string& name) const { name = language_name_; }
  std::string GetDisplayName() const { return display_name_; }
  void GetDisplayName(std::string& name) const { name = display_name_; }

  // The key's text in section prefix + "_M", or the default.
  std::string GetMsg(const std::string& key, const std::string& fallback) const;
  void GetMsg(const std::string& key, const std::string& fallback, std::string& text) const;
  // Any key of the loaded file, or the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback);
  void ReadString(const std::string& section, const std::string& key, std::string& text, const std::string& fallback);

  const std::string& Prefix() const { return prefix_; }
  const std::string& LanguageFolder() const { return folder_; }
  const std::vector<std::string>& FileNames() const { return file_names_; }
  // The loaded file, for the form translation.
  TExtIniFile& Ini() { return ini_; }

 private:
  std::string FindLanguageFile(const std::string& name) const;

  std::string prefix_;
  std::string folder_;
  std::string language_name_;
  std::string display_name_;
  std::vector<std::string> file_names_;
  std::vector<std::string> display_names_;
  TExtIniFile ini_;
  std::unordered_map<std::string, std::string> messages_;  // lower-case key -> text
};
