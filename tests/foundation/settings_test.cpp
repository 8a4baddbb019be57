/*
 * Checks that the language and back-notify settings are kept in Main.ini below XDG_CONFIG_HOME,
 * which each test points into its own temp folder. One test reads the defaults first, then sets
 * both values and reads them back; the other puts a file where the config folder belongs.
 */
#include <gtest/gtest.h>

#include "foundation/ini_files.h"
#include "foundation/settings.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

TEST(Settings, LanguageAndBackNotifyInMainIni) {
  const ScopedTempFolder dir;
  const ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "config");
  const std::string main_ini = dir.Path() + "config/Quenlow/Tovalin/Main.ini";
  EXPECT_EQ(MainIniPath(), main_ini);
  EXPECT_EQ(TIniTLSet::GetLanguage(), "English");
  EXPECT_EQ(GetUILanguage(), "English");
  EXPECT_TRUE(TIniTLSet::GetBackNotify());

  TIniTLSet::SetLanguage("German");
  TIniTLSet::SetBackNotify(false);
  // The whole text is compared, so section order, the blank line between sections and false stored
  // as 0 are fixed here.
  EXPECT_EQ(ReadFileToString(main_ini), "[Main]\nLanguage=German\n\n[Notify]\nBackNotify=0\n");
  std::string name;
  TIniTLSet::GetLanguage(name);
  EXPECT_EQ(name, "German");
  GetUILanguage(name);
  EXPECT_EQ(name, "German");
  EXPECT_FALSE(TIniTLSet::GetBackNotify());
}

TEST(Settings, UnwritableMainIniRaisesOnSetting) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "config", "a file where the folder should be");
  const ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "config");
  // Reading falls back to the default without raising. The write raises, and the refused value
  // does not show up in the next read.
  EXPECT_EQ(TIniTLSet::GetLanguage(), "English");
  EXPECT_THROW(TIniTLSet::SetLanguage("German"), EIniFileException);
  EXPECT_EQ(GetUILanguage(), "English");
}
