/*
 * Tests the settings files: TIniFile, which writes its changes straight to disk, TSafeIniFile,
 * which holds the content in memory and saves changes when it is destroyed, and TMemIniFile for
 * value parsing. Many tests put an object in its own block so that its destructor has run before
 * the file is looked at again. They cover dates under a foreign locale, text encodings, saving
 * only when something changed, and loads and writes that fail. Files live in a temporary folder
 * made for each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <locale>

#include "foundation/ini_files.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "tests/support/test_support.h"

namespace {

// A locale that writes numbers the German way, as a user's system might.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Digits are grouped by three, so a stream using this locale would write 2016 as "2.016" and
  // spoil a date text built that way.
  std::string do_grouping() const override { return "\3"; }
};

class ScopedForeignLocale {
 public:
  // The locale owns the new facet and deletes it with its last copy. The global call returns the
  // locale that was in force, which old_ keeps for the destructor. The C locale is set separately
  // because the combined C++ locale has no name to pass on.
  ScopedForeignLocale() : old_(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  ~ScopedForeignLocale() {
    std::locale::global(old_);
    std::setlocale(LC_ALL, "C");
  }

 private:
  std::locale old_;
};

// An equal inode shows that the path still names the same file and was not replaced by a new one.
// A rewrite in place would keep the inode, so callers compare the bytes as well.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

}  // namespace

TEST(IniFiles, DateTimeRoundTripUnderAForeignLocale) {
  const ScopedForeignLocale locale;
  const ScopedTempFolder dir;
  const TDateTime value = EncodeDateTime(2016, 3, 5, 14, 7, 9, 42);
  {
    TIniFile ini(dir.Path() + "dates.ini");
    ini.WriteDateTime("Dates", "When", value);
    EXPECT_EQ(ini.ReadString("Dates", "When", ""), "03/05/2016 14:07:09:042");
    // A TDateTime counts days, so 1e-9 is about 0.09 ms: enough for rounding, yet a value one
    // millisecond off still fails.
    EXPECT_NEAR(ini.ReadDateTime("Dates", "When", 0), value, 1e-9);
    EXPECT_EQ(ini.ReadDateTime("Dates", "Missing", 7.5), 7.5);
    ini.WriteString("Dates", "Broken", "13/45/2016");
    // Month 13 cannot be parsed, and such a text gives the default just as a missing key does.
    EXPECT_EQ(ini.ReadDateTime("Dates", "Broken", 7.5), 7.5);
  }
  TSafeIniFile safe(dir.Path() + "dates.ini");
  EXPECT_NEAR(safe.ReadDateTime("Dates", "When", 0), value, 1e-9);
}

TEST(IniFiles, DateTimeTexts) {
  struct Case {
    const char* text;
    std::optional<TDateTime> value;
  };
  // The month comes first and leading zeros are optional. Milliseconds may follow a colon or a
  // point, and a missing time means midnight. Impossible dates, hour 24, year-first order and
  // trailing characters give no value instead of a corrected one.
  const Case cases[] = {
      {"03/05/2016 14:07:09:042", EncodeDateTime(2016, 3, 5, 14, 7, 9, 42)},
      {"3/5/2016 14:07:09.042", EncodeDateTime(2016, 3, 5, 14, 7, 9, 42)},
      {"03/05/2016 14:07", EncodeDateTime(2016, 3, 5, 14, 7, 0, 0)},
      {"03/05/2016", EncodeDate(2016, 3, 5)},
      {"02/30/2016", std::nullopt},
      {"03/05/2016 24:00", std::nullopt},
      {"2016-03-05 14:07:09", std::nullopt},
      {"03/05/2016 14:07:09:042x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseIniDateTime(c.text);
    // This has to be an ASSERT: the next line reads c.value whenever parsed holds a value, which
    // is valid only if both agree.
    ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    if (parsed) EXPECT_NEAR(*parsed, *c.value, 1e-9) << c.text;
  }
}

TEST(IniFiles, IniFileWritesWhatTheSafeIniFileReads) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "new/folder/shared.ini";
  {
    TIniFile ini(file);
    // The folder is there before anything is written, so the constructor makes it.
    EXPECT_TRUE(DirectoryExists(dir.Path() + "new/folder"));
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break the "a" of "ais" would join \xA7.
    ini.WriteString("Main", "Language", "Fran\xC3\xA7" "ais");
    ini.WriteInteger("Main", "Count", -12);
    ini.WriteBool("Notify", "BackNotify", false);
  }
  {
    TSafeIniFile safe(file);
    // Section and key names are matched without regard to case.
    EXPECT_EQ(safe.ReadString("main", "language", ""), "Fran\xC3\xA7" "ais");
    EXPECT_EQ(safe.ReadInteger("Main", "Count", 0), -12);
    EXPECT_FALSE(safe.ReadBool("Notify", "BackNotify", true));
    safe.WriteString("Main", "Added", "\xE4\xB8\xAD");
  }
  // Saved as UTF-16LE with a mark, which the profile reader reads as well.
  EXPECT_EQ(ReadFileToString(file).substr(0, 2), "\xFF\xFE");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Main", "Added", ""), "\xE4\xB8\xAD");
  EXPECT_EQ(ini.ReadString("Main", "Language", ""), "Fran\xC3\xA7" "ais");
  std::vector<std::string> lines;
  ini.ReadSectionValues("Main", lines);
  // The values keep the order in which they were written, and the added key comes last.
  EXPECT_EQ(lines, (std::vector<std::string>{"Language=Fran\xC3\xA7" "ais", "Count=-12", "Added=\xE4\xB8\xAD"}));
  EXPECT_TRUE(ini.ValueExists("main", "COUNT"));
  EXPECT_FALSE(ini.SectionExists("Nothing"));
}

TEST(IniFiles, SafeIniFileReadsEveryEncoding) {
  const ScopedTempFolder dir;
  const std::string text = "; comment\r\n[Option]\r\npr = gr\xC3\xBC" "n\r\n";
  const std::pair<std::string, std::string> files[] = {
      {"utf16le", EncodeText(text, TTextEncoding::kUtf16Le)},
      {"utf16be", EncodeText(text, TTextEncoding::kUtf16Be)},
      {"utf8bom", EncodeText(text, TTextEncoding::kUtf8Bom)},
      {"utf8", text},
      {"ansi", "[Option]\npr=gr\xFCn\n"},
  };
  // The "ansi" file has no mark and its lone byte FC is not valid UTF-8, so it is read as
  // single-byte text and comes back as the two bytes C3 BC. The blanks around the equals sign do
  // not become part of the key or the value.
  for (const auto& [name, bytes] : files) {
    WriteTestFile(dir.Path() + name, bytes);
    TSafeIniFile ini;
    EXPECT_TRUE(ini.LoadFromFile(dir.Path() + name));
    EXPECT_EQ(ini.ReadString("Option", "pr", ""), "gr\xC3\xBC" "n") << name;
  }
}

TEST(IniFiles, SafeIniFileSavesOnlyChangedContent) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "PR.dat";
  WriteTestFile(file, "[Option]\npr=abc\n");
  const ino_t before = InodeOf(file);
  { TSafeIniFile untouched(file); }
  { TSafeIniFile same(file); same.WriteString("option", "PR", "abc"); }
  // Neither opening the file nor writing the value it already holds, under names in other case,
  // counts as a change.
  EXPECT_EQ(InodeOf(file), before);
  EXPECT_EQ(ReadFileToString(file), "[Option]\npr=abc\n");
  { TSafeIniFile changed(file); changed.WriteInteger("Option", "n", 5); }
  // A real change rewrites the whole file: line ends become CR LF and an empty line closes the
  // section, though only n was added.
  EXPECT_EQ(DecodeText(ReadFileToString(file)).text, "[Option]\r\npr=abc\r\nn=5\r\n\r\n");
  // Without a name nothing is saved by itself.
  {
    // LoadFromFile takes over the content but not the name, so neither UpdateFile nor the
    // destructor has a file to write to.
    TSafeIniFile unnamed;
    unnamed.LoadFromFile(file);
    unnamed.WriteString("Option", "pr", "changed");
    unnamed.UpdateFile();
  }
  EXPECT_EQ(TSafeIniFile(file).ReadString("Option", "pr", ""), "abc");
  // A file that did not exist is created once something is written.
  { TSafeIniFile fresh(dir.Path() + "sub/fresh.ini"); fresh.WriteString("A", "b", "c"); }
  EXPECT_TRUE(FileExists(dir.Path() + "sub/fresh.ini"));
}

TEST(IniFiles, FailedLoadKeepsTheFile) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "huge.ini";
  WriteTestFile(file, "[Main]\nLanguage=German\n");
  // Growing the file by truncate adds zero bytes up to one byte past the limit, while the settings
  // at its start stay readable for the check below.
  ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(kMaxSettingsFileBytes) + 1), 0);  // too large to load
  {
    TSafeIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Main", "Language", "none"), "none");
    ini.WriteString("Main", "Language", "English");
    // After a failed load the object holds no more than the new value, and saving it would wipe
    // out the user's settings. The size is checked after the block, so the destructor's save is
    // covered too.
    EXPECT_FALSE(ini.SaveToFile(file));
  }
  EXPECT_EQ(FileSizeOf(file), static_cast<std::int64_t>(kMaxSettingsFileBytes) + 1);
  EXPECT_EQ(ReadFileToString(file).substr(0, 15), "[Main]\nLanguage");
}

TEST(IniFiles, IniFilePathPreparation) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "readonly.ini";
  WriteTestFile(file, "[A]\nb=1\n");
  chmod(file.c_str(), 0444);
  TIniFile ini(file);
  struct stat st {};
  stat(file.c_str(), &st);
  // Opening the file for settings gives the owner write permission back, here from mode 0444.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(TIniFile("plain.ini").FileName(), "./plain.ini");
}

TEST(IniFiles, WriteFailureRaises) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "file", "x");
  // The constructor does not throw for a path that cannot exist. The error comes with the first
  // write, while reads just give the default.
  TIniFile ini(dir.Path() + "file/below.ini");  // a path through a regular file
  EXPECT_THROW(ini.WriteString("A", "b", "c"), EIniFileException);
  EXPECT_EQ(ini.ReadString("A", "b", "default"), "default");
}

TEST(IniFiles, IntegersAndBooleans) {
  TMemIniFile ini;
  // Hex is accepted after "0x" or "$", and blanks around the number are ignored. The whole text
  // must be a number: "12abc" and a bare "0x" give the default -1, not a partial value.
  const std::pair<const char*, int> cases[] = {{"12", 12}, {"0x1F", 31}, {"$ff", 255}, {" 7 ", 7},
                                               {"true", -1}, {"", -1}, {"0x", -1}, {"12abc", -1}};
  for (const auto& [text, expected] : cases) {
    ini.WriteString("N", "v", text);
    EXPECT_EQ(ini.ReadInteger("N", "v", -1), expected) << text;
  }
  ini.WriteString("N", "b", "2");
  // A number other than 0 and 1 still reads as true, but the word "yes" does not.
  EXPECT_TRUE(ini.ReadBool("N", "b", false));
  ini.WriteString("N", "b", "yes");
  EXPECT_FALSE(ini.ReadBool("N", "b", false));
}
