/*
 * Runs the profile functions on real files in a temporary folder that each test gets for itself. A
 * test prepares a file or lets ProfileWriteString create it, then compares the values read back or
 * the exact text on disk. Together the tests fix how names are matched, how little of a file an
 * edit may change, and what a write that cannot be done returns.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "platform/os/profile.h"
#include "tests/support/test_support.h"

namespace {

class Profile : public ::testing::Test {
 protected:
  std::string File(const std::string& name = "settings.ini") const { return dir_.Path() + name; }
  ScopedTempFolder dir_;
};

}  // namespace

TEST_F(Profile, ReadRules) {
  WriteTestFile(File(),
                "top=before any section\n"
                "  [ Main ]  \n"
                "; Language=commented\n"
                "  Language  =  German  \n"
                "language=second\n"
                "Quoted=\"  padded \"\n"
                "Single='x'\n"
                "Half=\"open\n"
                "Bare\n"
                "[main]\n"
                "Other=in the second section of that name\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Names match without regard to case and the first hit wins, so "Language" gives German although
  // "language=second" follows. A closed pair of quotes is stripped and keeps the padding inside
  // it, while the unclosed quote of Half stays in the value. Other sits under the second [main],
  // which a lookup does not reach.
  const Case cases[] = {
      {"Main", "Language", "German"},   {"MAIN", "LANGUAGE", "German"}, {"Main", "Quoted", "  padded "},
      {"Main", "Single", "x"},          {"Main", "Half", "\"open"},     {"Main", "Bare", ""},
      {"Main", "Other", std::nullopt},  {"Main", "top", std::nullopt},  {"Nothing", "Language", std::nullopt},
      {"Main", "; Language", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileReadString(File(), c.section, c.key), c.value) << c.key;
  EXPECT_EQ(ProfileReadSectionNames(File()), (std::vector<std::string>{"Main", "main"}));
  EXPECT_EQ(ProfileReadKeyNames(File(), "main"),
            (std::vector<std::string>{"Language", "language", "Quoted", "Single", "Half", "Bare"}));
  EXPECT_EQ(ProfileReadString(File("missing.ini"), "Main", "Language"), std::nullopt);
}

TEST_F(Profile, WritesKeepEverythingElseAndTheEncoding) {
  const std::string original = "; settings\r\n[Main]\r\nLanguage=English\r\n\r\n[Other]\r\nKey=1\r\n";
  for (const TTextEncoding encoding : {TTextEncoding::kPlain, TTextEncoding::kUtf16Le, TTextEncoding::kUtf8Bom}) {
    WriteTestFile(File(), EncodeText(original, encoding));
    // The literal is split because a hex escape takes in all hex digits that follow, so the a of
    // "ais" would become part of it.
    ASSERT_TRUE(ProfileWriteString(File(), "main", "language", "Fran\xC3\xA7" "ais"));
    ASSERT_TRUE(ProfileWriteString(File(), "Main", "New", "n"));
    // A new section goes to the end behind a blank line, whereas New above lands after the last
    // key of its section. Both take over the file's \r\n.
    ASSERT_TRUE(ProfileWriteString(File(), "Third", "K", "v"));
    const TDecodedText decoded = DecodeText(ReadFileToString(File()));
    EXPECT_EQ(decoded.encoding, encoding);
    EXPECT_EQ(decoded.text,
              "; settings\r\n[Main]\r\nLanguage=Fran\xC3\xA7" "ais\r\nNew=n\r\n\r\n[Other]\r\nKey=1\r\n\r\n[Third]\r\nK=v\r\n");
  }
}

TEST_F(Profile, NewFileDeleteAndErase) {
  const std::string file = dir_.Path() + "sub/folder/new.ini";
  ASSERT_TRUE(ProfileWriteString(file, "A", "x", "1"));
  ASSERT_TRUE(ProfileWriteString(file, "B", "y", "2"));
  // The line break becomes a space, as a raw one would split the entry over two lines.
  ASSERT_TRUE(ProfileWriteString(file, "A", "z", "line\nbreak"));
  EXPECT_EQ(ReadFileToString(file), "[A]\nx=1\nz=line break\n\n[B]\ny=2\n");
  ASSERT_TRUE(ProfileDeleteKey(file, "a", "X"));
  ASSERT_TRUE(ProfileEraseSection(file, "b"));
  EXPECT_EQ(ReadFileToString(file), "[A]\nz=line break\n\n");
  EXPECT_TRUE(ProfileDeleteKey(file, "A", "missing"));  // nothing to do is no failure
}

TEST_F(Profile, UnchangedWriteLeavesTheFileAlone) {
  WriteTestFile(File(), "[Main]\nKey=same\n");
  const auto before = FileSizeOf(File());
  struct stat st1 {}, st2 {};
  stat(File().c_str(), &st1);
  ASSERT_TRUE(ProfileWriteString(File(), "Main", "Key", "same"));
  stat(File().c_str(), &st2);
  // An equal inode number shows that no new file was put in place of the old one.
  EXPECT_EQ(st1.st_ino, st2.st_ino);
  EXPECT_EQ(FileSizeOf(File()), before);
}

TEST_F(Profile, UnreadableFileIsNeverWrittenOver) {
  // A folder in the file's place cannot be read as a file.
  ForceDirectories(File("folder.ini"));
  EXPECT_FALSE(ProfileWriteString(File("folder.ini"), "A", "b", "c"));
  EXPECT_TRUE(DirectoryExists(File("folder.ini")));
  // A path through a regular file cannot be written.
  WriteTestFile(File("plain"), "x");
  EXPECT_FALSE(ProfileWriteString(File("plain") + "/below.ini", "A", "b", "c"));
}

TEST_F(Profile, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The names are distinct, such as k2_17, so 4 * 25 = 100 keys must remain. The thread takes
      // t by value because the loop goes on changing it.
      for (int i = 0; i < 25; ++i) ProfileWriteString(File(), "S", "k" + std::to_string(t) + "_" + std::to_string(i), "v");
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ProfileReadKeyNames(File(), "S").size(), 100u);
}
