#include "ui/recovery_folder.h"

#include "platform/base/files.h"

std::string RecoveryDateText(TDateTime when) {
  std::string text = FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), when);
  for (char& c : text) {
    switch (c) {
      case '\\': case '/': case '*': case '?': case '|': case '<': case '>': case '"': c = '-'; break;
      case ':': c = '.'; break;
      default: break;
    }
  }
  return text;
}

std::string RecoveryFolderFor(const std::string& base, const std::string& device_name, TDateTime when) {
  std::string name = device_name;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '-';
  }
  return IncludeTrailingPathDelimiter(base) + CleanBaseName(name, "Device") + "/" + RecoveryDateText(when) + "/";
}
