/*
 * Loads the text of the user interface from ".lng" ini files in one folder. ScanFolder lists the
 * files and, if asked, their display names; the two lists then run parallel by index. LoadLanguage
 * reads one file into ini_ and copies its message section into messages_ under lower-case keys,
 * which GetMsg searches, while ReadString asks ini_ for any section.
 */
#include "foundation/language.h"

#include <dirent.h>

#include <algorithm>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"

namespace {

// The ".lng" files of a folder, by name without extension, sorted without regard to case.
std::vector<std::string> ListLanguageFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // A file named just ".lng" would give an empty language name.
    if (name.size() <= 4 || !EndsText(".lng", name) || !FileExists(folder + "/" + name)) continue;
    names.push_back(name.substr(0, name.size() - 4));
  }
  closedir(dir);
  // readdir promises no order. Names equal but for case, such as "English" and "english", fall
  // back to the plain comparison, so the order is the same each time.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = AsciiLower(a), lb = AsciiLower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

}  // namespace

void TExtIniFile::LoadFromFile(const std::string& file_name) {
  std::string bytes;
  if (ReadFileBounded(file_name, kMaxSettingsFileBytes, bytes) != TFileReadResult::kOk) return;
  LoadFromStrings(SplitTextLines(DecodeText(bytes).text));
}

void TExtIniFile::LoadFromStrings(const std::vector<std::string>& lines) {
  sections_.LoadFromLines(lines);
  modified_ = false;
}

TLanguage::TLanguage(std::string prefix) : prefix_(std::move(prefix)), folder_(GetExecutableDir() + "Language") {}

void TLanguage::ScanFolder(const std::string& folder, bool read_display_names) {
  // LoadByDisplayName passes folder_ itself, so folder may change here too; use folder_ from now
  // on.
  folder_ = ExcludeTrailingPathDelimiter(folder);
  file_names_ = ListLanguageFiles(folder_);
  display_names_.clear();
  if (!read_display_names) return;
  for (const std::string& name : file_names_) {
    TExtIniFile ini;
    ini.LoadFromFile(folder_ + "/" + name + ".lng");
    display_names_.push_back(ini.ReadString("Main", "DisplayName", name));
  }
}

std::string TLanguage::FindLanguageFile(const std::string& name) const {
  // The name becomes part of a path, so one that is no plain base name is refused.
  if (!SafeBaseName(name)) return {};
  const std::vector<std::string> found = ListLanguageFiles(folder_);
  // An exact match goes first, as two files may differ only in case.
  if (std::find(found.begin(), found.end(), name) != found.end()) return name;
  for (const std::string& candidate : found)
    if (SameText(candidate, name)) return candidate;
  return {};
}

void TLanguage::LoadLanguage(const std::string& name) {
  std::string file = FindLanguageFile(name);
  if (file.empty()) file = FindLanguageFile("English");
  // With neither the wanted language nor English there, the current one stays in force.
  if (file.empty()) return;
  language_name_ = file;
  // A failed LoadFromFile keeps the old content, so without this the previous language's text
  // would remain under the new name.
  ini_.LoadFromStrings({});
  ini_.LoadFromFile(folder_ + "/" + file + ".lng");
  display_name_ = ini_.ReadString("Main", "DisplayName", language_name_);
  messages_.clear();
  std::vector<std::string> lines;
  ini_.ReadSectionValues(prefix_ + "_M", lines);
  for (const std::string& line : lines) {
    const auto key = IniLineKey(line);
    // "Ok=Close" has a key of 2 characters, so the value starts at index 3, behind the "=".
    if (key) messages_.emplace(AsciiLower(*key), line.substr(key->size() + 1));
  }
}

void TLanguage::LoadByDisplayName(const std::string& display_name) {
  // Also scans again when an earlier scan skipped the display names.
  if (file_names_.empty() || display_names_.empty()) ScanFolder(folder_, true);
  for (size_t i = 0; i < display_names_.size() && i < file_names_.size(); ++i) {
    if (SameText(display_names_[i], display_name)) {
      LoadLanguage(file_names_[i]);
      return;
    }
  }
}

const std::vector<std::string>& TLanguage::GetDisplayNames() {
  if (file_names_.empty() || display_names_.empty()) ScanFolder(folder_, true);
  return display_names_;
}

std::string TLanguage::GetMsg(const std::string& key, const std::string& fallback) const {
  const auto it = messages_.find(AsciiLower(key));
  return it == messages_.end() ? fallback : it->second;
}

void TLanguage::GetMsg(const std::string& key, const std::string& fallback, std::string& text) const {
  text = GetMsg(key, fallback);
}

std::string TLanguage::ReadString(const std::string& section, const std::string& key, const std::string& fallback) {
  return ini_.ReadString(section, key, fallback);
}

void TLanguage::ReadString(const std::string& section, const std::string& key, std::string& text,
                           const std::string& fallback) {
  text = ReadString(section, key, fallback);
}
