/*
 * Loads the language set in the settings before returning, so captions can be read immediately.
 */
#include "export/export_language.h"

#include "foundation/settings.h"

std::unique_ptr<TLanguage> LoadExportLanguage() {
  auto language = std::make_unique<TLanguage>("Tovalin_Export");
  language->LoadLanguage(TIniTLSet::GetLanguage());
  return language;
}
