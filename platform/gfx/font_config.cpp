/*
 * Builds the configuration once, inside a static initializer, and falls back to fontconfig's
 * default when any loading step fails.
 */
#include "platform/gfx/font_config.h"

#include <fontconfig/fontconfig.h>

#include "platform/base/files.h"

std::string FontConfigFile() { return JoinPath(GetExecutableDir(), "fonts.conf"); }

FcConfig* ProgramFontConfig() {
  static FcConfig* const config = [] {
    const std::string file = FontConfigFile();
    FcConfig* own = FcConfigCreate();
    if (own != nullptr && FileExists(file) &&
        FcConfigParseAndLoad(own, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) && FcConfigBuildFonts(own)) {
      return own;
    }
    if (own != nullptr) FcConfigDestroy(own);
    FcInit();
    // FcInit runs first so that a current configuration exists; the reference taken here is not
    // given back.
    return FcConfigReference(nullptr);  // the default set-up, held for good
  }();
  return config;
}
