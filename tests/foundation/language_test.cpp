/*
 * Checks how language files are parsed, found and chosen. TExtIniFile is tested alone first; then
 * TLanguage scans a temporary folder filled by the fixture, loads a language by file name or
 * display name, and hands out texts with a default for missing ones. Messages come from the
 * section formed from the object's prefix and "_M". Loading an unknown file name falls back to
 * English when that file exists and otherwise changes nothing. Form translation depends on a
 * language file having been loaded.
 */
#include <gtest/gtest.h>

#include "foundation/gui/form_translation.h"
#include "foundation/language.h"
#include "platform/vcl/classes.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "tests/support/test_support.h"

namespace {

// The blanks around "Hallo Welt" are there to show that values are trimmed. The prefix in the
// section names decides which TLanguage finds these texts.
const char kGerman[] =
    "[Main]\r\nDisplayName=Deutsch\r\n[Velmora_M]\r\nM_Hello = Hallo Welt \r\nE_Save=Speichern\r\n"
    "[Velmora_FormMain]\r\nbtnGo.Caption=Los\r\n";

class Language : public ::testing::Test {
 protected:
  // The text is given as UTF-8 and encoded on writing. The name is simply appended to the folder
  // path, so "../" leads out of it.
  void Write(const std::string& name, const std::string& text, TTextEncoding encoding = TTextEncoding::kUtf8Bom) {
    WriteTestFile(dir_.Path() + name, EncodeText(text, encoding));
  }
  ScopedTempFolder dir_;
};

}  // namespace

TEST(ExtIniFile, ParseRules) {
  TExtIniFile ini;
  // The first match wins for both sections and keys. "[ main ]" is trimmed and listed as a section
  // of its own, but a lookup of "main" stops at "[Main]", so "Other" cannot be reached. The key
  // ahead of the first section belongs to none and is not found.
  ini.LoadFromStrings({"Key=before any section", "   ", "[Main]", "  Name  =  Value with blanks  ",
                       "; Name=comment", "name=second line, not read", "NoEquals", "[ main ]",
                       "Other=in the duplicate section", "[Empty]"});
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Main", "Name", "Value with blanks"}, {"MAIN", "NAME", "Value with blanks"},
      {"Main", "Other", "default"},          {"Main", "Key", "default"},
      {"Main", "NoEquals", "default"},       {"Missing", "Name", "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.key;
  std::vector<std::string> list;
  ini.ReadSections(list);
  EXPECT_EQ(list, (std::vector<std::string>{"Main", "main", "Empty"}));
  ini.ReadSectionValues("Main", list);
  // The listing shows what single reads hide: the second "name" line and the line without an
  // equals sign. Comments are left out.
  EXPECT_EQ(list, (std::vector<std::string>{"Name=Value with blanks", "name=second line, not read", "NoEquals"}));
  ini.ReadSectionValues("Missing", list);
  // A missing section empties the list, so values of the section read before do not linger.
  EXPECT_TRUE(list.empty());
  ini.WriteString("New", "k", "v");  // in memory only
  EXPECT_EQ(ini.ReadString("new", "K", ""), "v");
}

TEST(ExtIniFile, UnreadableFileKeepsTheContent) {
  const ScopedTempFolder dir;
  TExtIniFile ini;
  ini.LoadFromStrings({"[A]", "b=c"});
  ini.LoadFromFile(dir.Path() + "missing.lng");
  // A folder passed as a file is one more failed load: it raises nothing and leaves the earlier
  // content in place.
  ini.LoadFromFile(dir.Path());
  EXPECT_EQ(ini.ReadString("A", "b", ""), "c");
}

TEST_F(Language, LoadsMessagesAndTexts) {
  Write("German.lng", kGerman, TTextEncoding::kUtf16Le);
  Write("English.lng", "[Main]\nDisplayName=English\n[Velmora_M]\nM_Hello=Hello\n");
  TLanguage language("Velmora");
  language.ScanFolder(dir_.Path(), false);
  EXPECT_EQ(language.LanguageFolder() + "/", dir_.Path());
  // File names are listed without the extension and in sorted order, although German was written
  // first.
  EXPECT_EQ(language.FileNames(), (std::vector<std::string>{"English", "German"}));
  language.LoadLanguage("german");
  // The name was asked for in lower case, but the name reported is the one on disk.
  EXPECT_EQ(language.GetLanguageName(), "German");
  std::string text;
  language.GetDisplayName(text);
  EXPECT_EQ(text, "Deutsch");
  EXPECT_EQ(language.GetMsg("m_hello", "x"), "Hallo Welt");
  language.GetMsg("E_Save", "x", text);
  EXPECT_EQ(text, "Speichern");
  EXPECT_EQ(language.GetMsg("M_Missing", "fallback"), "fallback");
  language.ReadString("Velmora_FormMain", "btnGo.Caption", text, "Go");
  EXPECT_EQ(text, "Los");
  EXPECT_EQ(language.ReadString("Velmora_FormMain", "btnStop.Caption", "Stop"), "Stop");
  // Another prefix reads its own message section.
  TLanguage other("Tovalin");
  other.ScanFolder(dir_.Path(), false);
  other.LoadLanguage("German");
  // The file loads, but its message section carries the first prefix, so this object finds none of
  // its messages and returns the default.
  EXPECT_EQ(other.GetMsg("M_Hello", "none"), "none");
}

TEST_F(Language, EncodingsReadTheSameTexts) {
  for (const TTextEncoding encoding : {TTextEncoding::kUtf16Le, TTextEncoding::kUtf16Be, TTextEncoding::kUtf8Bom}) {
    Write("Japanese.lng", "[Main]\nDisplayName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n[Tovalin_M]\nM_A=\xE4\xB8\xAD\n",
          encoding);
    // A new object in each pass keeps texts of the previous encoding from answering for a file
    // that failed to load.
    TLanguage language("Tovalin");
    language.ScanFolder(dir_.Path(), true);
    language.LoadLanguage("Japanese");
    EXPECT_EQ(language.GetDisplayName(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(language.GetMsg("M_A", ""), "\xE4\xB8\xAD");
  }
  Write("Legacy.lng", "[Main]\nDisplayName=Fran\xE7" "ais\n", TTextEncoding::kPlain);  // Windows-1252
  TLanguage language("Tovalin");
  language.ScanFolder(dir_.Path(), false);
  language.LoadLanguage("Legacy");
  // Without a mark, the lone byte E7 is not valid UTF-8; it is read as Windows-1252 and returned
  // as C3 A7.
  EXPECT_EQ(language.GetDisplayName(), "Fran\xC3\xA7" "ais");
}

TEST_F(Language, EnglishFallbackAndNone) {
  TLanguage language("Velmora");
  language.ScanFolder(dir_.Path(), false);
  language.LoadLanguage("German");  // no file at all: nothing changes
  EXPECT_EQ(language.GetLanguageName(), "");
  EXPECT_EQ(language.GetDisplayName(), "");
  EXPECT_EQ(language.GetMsg("M_Hello", "default"), "default");

  // The file is written after ScanFolder, so LoadLanguage has to look in the folder itself and not
  // only in the list from the scan.
  Write("English.lng", "[Velmora_M]\nM_Hello=Hello\n");
  // A missing language, names with path parts, an empty name and a name that already has its
  // extension all end at the English file.
  for (const char* name : {"German", "../English", "/etc/passwd", "..", "", "English.lng"}) {
    language.LoadLanguage(name);
    EXPECT_EQ(language.GetLanguageName(), "English") << name;
    EXPECT_EQ(language.GetDisplayName(), "English") << name;  // no DisplayName: the file name
    EXPECT_EQ(language.GetMsg("M_Hello", ""), "Hello");
  }
  // A name that leads outside the folder is never opened, even when the file is there.
  Write("../Outside.lng", kGerman);
  language.LoadLanguage("../Outside");
  EXPECT_EQ(language.GetLanguageName(), "English");
}

// Counts the components it is asked to translate.
int translated = 0;
// The predicate accepts every component, so the count depends only on whether and how often
// TranslateForm calls the translator.
const TClassTranslator kCounter{"any", [](const TComponent&) { return true; },
                                [](TComponent&, const TFormTexts&) { ++translated; }};

TEST_F(Language, NothingIsTranslatedWithoutALanguageFile) {
  TLanguage language("Velmora");
  language.ScanFolder(dir_.Path(), false);
  TComponentPtr<TComponent> form = MakeOwned<TComponent>();
  form->SetName("FormMain");
  // The button is made with the form as its owner, which is how TranslateForm can reach it from
  // the form alone.
  MakeComponent<TComponent>(form.get())->SetName("btnGo");
  translated = 0;
  language.LoadLanguage("English");
  TranslateForm(language, form.get(), TTranslatorTable(&kCounter, 1));
  EXPECT_EQ(translated, 0);
  Write("English.lng", "[Velmora_FormMain]\nbtnGo.Caption=Go\n");
  language.LoadLanguage("English");
  TranslateForm(language, form.get(), TTranslatorTable(&kCounter, 1));
  // The form and its button are two components, but the section has a text for btnGo alone, and
  // one call is expected.
  EXPECT_EQ(translated, 1);
}

TEST_F(Language, DisplayNames) {
  Write("German.lng", kGerman);
  Write("English.lng", "[Main]\nDisplayName=English (US)\n");
  Write("Plain.lng", "[Velmora_M]\n");
  Write("notes.txt", "[Main]\nDisplayName=not a language\n");
  TLanguage language("Velmora");
  language.ScanFolder(dir_.Path(), false);
  // The order follows the file names English, German, Plain; sorted by display name, "Deutsch"
  // would come first. Plain.lng has no DisplayName and shows its file name, and notes.txt is
  // skipped for its extension.
  EXPECT_EQ(language.GetDisplayNames(), (std::vector<std::string>{"English (US)", "Deutsch", "Plain"}));
  language.LoadByDisplayName("DEUTSCH");
  EXPECT_EQ(language.GetLanguageName(), "German");
  language.LoadByDisplayName("Unknown");
  // An unknown display name keeps the current language, unlike an unknown file name in
  // LoadLanguage, which falls back to English.
  EXPECT_EQ(language.GetLanguageName(), "German");
}

TEST(LanguageFiles, EnglishShipsBesideTheProgram) {
  TLanguage language("Velmora");
  // No ScanFolder call comes first: a new object already points at the Language folder beside the
  // program.
  EXPECT_EQ(language.LanguageFolder(), TestBinDir() + "Language");
  language.LoadLanguage("NoSuchLanguage");
  EXPECT_EQ(language.GetLanguageName(), "English");
  EXPECT_EQ(language.GetDisplayName(), "English");
}
