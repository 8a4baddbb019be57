// The English language file beside the program holds every text the forms and the message
// table read.
#include "ui/language_file.h"

#include <gtest/gtest.h>

#include <set>

#include "controls/form_translators.h"
#include "foundation/form_translation.h"
#include "foundation/language.h"
#include "platform/base/files.h"
#include "ui/message_texts.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Answers every look-up with its default and keeps the section and key asked for.
class TAskedKeys : public TExtIniFile {
 public:
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) override {
    asked.insert({section, key});
    return fallback;
  }
  std::set<std::pair<std::string, std::string>> asked;
};

using LanguageFileTest = VclTest;

TEST_F(LanguageFileTest, EnglishHoldsEveryTextTheFormsAndMessagesRead) {
  TExtIniFile english;
  english.LoadFromFile(GetExecutableDir() + "Language/English.lng");
  ASSERT_EQ(english.ReadString("Main", "DisplayName", ""), "English");

  TAskedKeys asked;
  int forms = 0;
  ForEachProgramForm([&](TComponent& form, const std::string& prefix) {
    ++forms;
    TranslateForm(asked, prefix, &form, SkinnedFormTranslators());
  });
  EXPECT_GE(forms, 2);
  ASSERT_FALSE(asked.asked.empty());
  for (const auto& [section, key] : asked.asked) {
    EXPECT_TRUE(english.ValueExists(section, key)) << section << " / " << key;
  }
  for (const TMessageText& m : MessageDefaults()) {
    EXPECT_EQ(english.ReadString(m.section, m.key, "<missing>"), m.text) << m.key;
  }
  // The texts are the ones the forms are built with.
  EXPECT_EQ(english.ReadString("Velmora_FormMsgBox", "btnCancel.Caption", ""), "Cancel");
  EXPECT_EQ(english.ReadString("Velmora_FormMsgBox", "lblDonotSHow.Caption", ""), "Do not show this message again");
  // Skinned buttons carry the hints the forms give them, not their captions; a button whose
  // text is drawn from its hint has an empty caption.
  const struct {
    const char* key;
    const char* text;
  } texts[] = {
      {"btnFromDevicePage.Caption", "Accidentally Deleted or Lost Data"},
      {"btnFromDevicePage.Hint", "Recover Data from iOS Device"},
      {"btnFromBackupPage.Hint", "Recover Data from iTunes Backup"},
      {"btnFixiOSPage.Hint", "Repair by Reinstalling iOS"},
      {"btnBackupDev.Caption", ""},
      {"btnBackupDev.Hint", "SCAN"},
      {"btnBackupStop.Hint", "STOP"},
      {"btnFixOSNext.Hint", "NEXT"},
  };
  for (const auto& t : texts) EXPECT_EQ(english.ReadString("Velmora_FrameHalfPageForm", t.key, "<missing>"), t.text) << t.key;
}

TEST_F(LanguageFileTest, TheFileIsTheOneTheGeneratorWrites) {
  std::vector<std::string> lines = EnglishLanguageLines();
  TExtIniFile written;
  written.LoadFromStrings(lines);
  TExtIniFile english;
  english.LoadFromFile(GetExecutableDir() + "Language/English.lng");
  EXPECT_EQ(english.GetStrings(), written.GetStrings());
}

}  // namespace
