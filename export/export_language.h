#pragma once
// The language object the calendar, call-log and chat exporters own: section prefix
// "Tovalin_Export", the user's language loaded (English when that file is missing).
#include <memory>

#include "foundation/language.h"

std::unique_ptr<TLanguage> LoadExportLanguage();
