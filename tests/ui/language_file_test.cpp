// The English language file beside the program holds every text the forms and the message
// table read.
#include "ui/language_file.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <vector>

#include "controls/form_translators.h"
#include "foundation/gui/form_translation.h"
#include "foundation/language.h"
#include "foundation/file_helpers.h"
#include "platform/base/files.h"
#include "ui/message_texts.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// Answers every look-up with its default and keeps the section and key asked for, with the
// default.
class TAskedKeys : public TExtIniFile {
 public:
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) override {
    asked[{section, key}] = fallback;
    return fallback;
  }
  std::map<std::pair<std::string, std::string>, std::string> asked;
};

// The classes the program's user interface declares, each with the classes it derives from.
std::map<std::string, std::vector<std::string>> DeclaredClasses(const std::string& folder) {
  std::map<std::string, std::vector<std::string>> classes;
  // A class template whose base is one of its parameters derives from that parameter's default;
  // a class whose base is a template derives from the classes it gives that template as well.
  const std::regex declaration(
      R"((?:template\s*<([^{;<>]*)>\s*)?class\s+(\w+)(?:\s+final)?\s*:\s*([^{;]+)\{)");
  const std::regex base(R"((?:public|protected|private)\s+(\w+))");
  const std::regex word(R"(\w+)");
  const std::regex parameter_default(R"(class\s+(\w+)\s*=\s*(\w+))");
  std::vector<std::string> headers;
  ListFiles(folder, headers, 0, false, ".h");
  for (const std::string& header : headers) {
    const std::string text = ReadFileToString(header);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it) {
      std::map<std::string, std::string> defaults;
      const std::string parameters = (*it)[1].str();
      for (auto d = std::sregex_iterator(parameters.begin(), parameters.end(), parameter_default);
           d != std::sregex_iterator(); ++d)
        defaults[(*d)[1].str()] = (*d)[2].str();
      std::vector<std::string>& bases = classes[(*it)[2].str()];
      const std::string list = (*it)[3].str();
      for (auto b = std::sregex_iterator(list.begin(), list.end(), base); b != std::sregex_iterator(); ++b) {
        const auto named = defaults.find((*b)[1].str());
        bases.push_back(named != defaults.end() ? named->second : (*b)[1].str());
      }
      if (const auto open = list.find('<'); open != std::string::npos) {
        const std::string arguments = list.substr(open, list.rfind('>') - open);
        for (auto a = std::sregex_iterator(arguments.begin(), arguments.end(), word); a != std::sregex_iterator(); ++a)
          bases.push_back((*a)[0].str());
      }
    }
  }
  return classes;
}

bool DerivesFrom(const std::map<std::string, std::vector<std::string>>& classes, const std::string& name,
                 const std::string& ancestor) {
  const auto it = classes.find(name);
  if (it == classes.end()) return false;
  for (const std::string& b : it->second)
    if (b == ancestor || DerivesFrom(classes, b, ancestor)) return true;
  return false;
}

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
  for (const auto& [place, text] : asked.asked) {
    const auto& [section, key] = place;
    if (!text.empty()) EXPECT_TRUE(english.ValueExists(section, key)) << section << " / " << key;
  }
  // A control the program fills itself has no text to translate and no key: a key with an empty
  // text would empty it at every language change.
  for (const std::string& line : english.GetStrings()) {
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    EXPECT_NE(line.back(), '=') << line;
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
      {"btnBackupDev.Caption", "<missing>"},
      {"btnBackupDev.Hint", "SCAN"},
      {"btnBackupStop.Hint", "STOP"},
      {"btnFixOSNext.Hint", "NEXT"},
  };
  for (const auto& t : texts) EXPECT_EQ(english.ReadString("Velmora_FrameHalfPageForm", t.key, "<missing>"), t.text) << t.key;
}

// Every form and page the program can show is in the file: a form added to the program but not
// to the forms the generator walks fails here.
TEST_F(LanguageFileTest, TheGeneratorWalksEveryFormOfTheProgram) {
  const auto classes = DeclaredClasses(std::string(TOVALIN_SOURCE_DIR) + "ui/");
  std::set<std::string> forms;
  for (const auto& [name, bases] : classes) {
    if (DerivesFrom(classes, name, "TForm") || DerivesFrom(classes, name, "TFrame")) forms.insert(name);
  }
  ASSERT_GE(forms.size(), 18u) << "the form declarations were not read";
  std::set<std::string> walked;
  ForEachProgramForm([&](TComponent& form, const std::string&) { walked.insert(form.ClassName()); });
  for (const std::string& form : forms) {
    // A base that only its pages show is walked through them.
    bool shown = walked.count(form) > 0;
    for (const std::string& w : walked) shown = shown || DerivesFrom(classes, w, form);
    EXPECT_TRUE(shown) << form << " is not walked by ForEachProgramForm, so its texts are not in English.lng";
  }
  for (const char* form : {"TFrameHoardexShowForm", "TFrameFixOS", "TFormRecoverConfirm", "TFrameRePhoto",
                           "TFrameVideo"})
    EXPECT_TRUE(walked.count(form) > 0) << form;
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
