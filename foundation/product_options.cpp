/*
 * Takes the version from the executable, then reads two ini files in separate try blocks, so a
 * failure in one does not stop the other. The current value is passed as the default, which is how
 * a missing key keeps it.
 */
#include "foundation/product_options.h"

#include "foundation/ini_files.h"
#include "foundation/version_info.h"
#include "platform/base/files.h"

std::string ExeVersion;
std::string PartnerId = "quenlow";
std::string CustomLanguage;

void LoadProductOptions() { LoadProductOptions(GetExecutableDir()); }

void LoadProductOptions(const std::string& folder) {
  ExeVersion = GetFileVersionText(GetExecutablePath(), 3);
  try {
    TSafeIniFile options;
    options.LoadFromFile(folder + "PR.dat");
    PartnerId = options.ReadString("Option", "pr", PartnerId);
  } catch (...) {
  }
  try {
    TSafeIniFile language;
    language.LoadFromFile(folder + "Lang.dat");
    CustomLanguage = language.ReadString("CusLan", "Name", CustomLanguage);
  } catch (...) {
  }
}
