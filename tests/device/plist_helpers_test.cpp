/*
 * Checks how property lists are recognised as binary or XML, read from bytes and files, queried
 * with defaults and saved as XML. Most tests parse a text with ParseText, which hands the node to
 * a TPlistPtr, and then query the dictionary. The file tests work in a temporary folder and take
 * ownership of a node only after the last call that overwrites it.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/plist_helpers.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

// The empty key is a real entry, so a lookup of "" must find it and not count as missing. Count
// and Name also serve as values of the wrong type.
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>Name</key><string>Anna</string>"
    "<key></key><string>empty key</string>"
    "<key>Count</key><integer>42</integer>"
    "<key>On</key><true/><key>Off</key><false/>"
    "<key>When</key><date>2016-01-01T00:00:00Z</date>"
    "</dict></plist>";

// Success is expected even for garbage: a true result may come with a null node, so callers must
// test the pointer as well.
TPlistPtr ParseText(const std::string& text) {
  cdl_plist_t node = nullptr;
  EXPECT_TRUE(PlistFromBytes(node, std::string_view(text)));
  return TPlistPtr(node);
}

}  // namespace

// The binary sample holds zero bytes, so its length is given: 8 for the signature, 3 for the
// string object, 1 for the offset table and 32 for the trailer. The object starts at offset 8
// (\x08) and the table at 11 (the last \x0b).
TEST(PlistHelpers, ChoosesBinaryOrXmlBySignatureAndLength) {
  // A minimal binary list: the string "hi".
  const std::string binary("bplist00" "\x52hi" "\x08" "\x00\x00\x00\x00\x00\x00\x01\x01" "\x00\x00\x00\x00\x00\x00\x00\x01"
                           "\x00\x00\x00\x00\x00\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\x00\x0b",
                           8 + 3 + 1 + 32);
  cdl_plist_t node = nullptr;
  EXPECT_TRUE(PlistFromBytes(node, std::string_view(binary)));
  TPlistPtr owned(node);
  ASSERT_NE(node, nullptr);
  std::string text;
  PlistGetString(node, "", text);
  EXPECT_EQ(text, "hi");

  EXPECT_NE(ParseText(kXml), nullptr);
  // Exactly the 8 signature bytes are parsed as XML, and yield nothing.
  EXPECT_EQ(ParseText("bplist00"), nullptr);
  EXPECT_EQ(ParseText(""), nullptr);
  EXPECT_EQ(ParseText("garbage"), nullptr);
}

TEST(PlistHelpers, FromFileAnswersFalseOnlyWhenTheFileCannotBeRead) {
  const ScopedTempFolder dir;
  // A non-null start value proves that a failed read resets the node to null.
  cdl_plist_t node = reinterpret_cast<cdl_plist_t>(0x1);
  EXPECT_FALSE(PlistFromFile(node, ""));
  EXPECT_EQ(node, nullptr);
  EXPECT_FALSE(PlistFromFile(node, dir.Path() + "missing.plist"));
  EXPECT_FALSE(PlistFromFile(node, dir.Path()));  // a folder

  WriteTestFile(dir.Path() + "empty.plist", "");
  EXPECT_TRUE(PlistFromFile(node, dir.Path() + "empty.plist"));
  EXPECT_EQ(node, nullptr);

  WriteTestFile(dir.Path() + "bad.plist", "<plist><dict>");
  EXPECT_TRUE(PlistFromFile(node, dir.Path() + "bad.plist"));
  EXPECT_EQ(node, nullptr);

  WriteTestFile(dir.Path() + "good.plist", kXml);
  EXPECT_TRUE(PlistFromFile(node, dir.Path() + "good.plist"));
  const TPlistPtr owned(node);
  EXPECT_NE(node, nullptr);
}

TEST(PlistHelpers, DictionaryReadsWithDefaults) {
  const TPlistPtr dict = ParseText(kXml);
  ASSERT_NE(dict, nullptr);
  std::string text = "old";
  PlistDictGetString(dict.get(), "Name", "def", text);
  EXPECT_EQ(text, "Anna");
  PlistDictGetString(dict.get(), "Missing", "def", text);
  EXPECT_EQ(text, "def");
  PlistDictGetString(dict.get(), "Count", "def", text);  // an integer gives no string
  EXPECT_EQ(text, "def");
  PlistDictGetString(dict.get(), "", "def", text);
  EXPECT_EQ(text, "empty key");
  PlistDictGetString(nullptr, "Name", "def", text);
  EXPECT_EQ(text, "def");

  EXPECT_TRUE(PlistDictGetBool(dict.get(), "On", false));
  EXPECT_FALSE(PlistDictGetBool(dict.get(), "Off", true));
  EXPECT_TRUE(PlistDictGetBool(dict.get(), "Missing", true));
  EXPECT_FALSE(PlistDictGetBool(dict.get(), "Name", true));  // present but no Boolean

  // The date is 1451606400 in Unix seconds; less the seconds from 1970 to 2001 this gives
  // 473299200, counted from 2001.
  EXPECT_EQ(PlistDictGetDate(dict.get(), "When", -1), 1451606400 - 978307200);
  EXPECT_EQ(PlistDictGetDate(dict.get(), "Missing", -1), -1);
  // A present value of another type gives 0, not the default -1. Strings differ: there the wrong
  // type gives the default.
  EXPECT_EQ(PlistDictGetDate(dict.get(), "Name", -1), 0);
}

TEST(PlistHelpers, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split after \xff because a following b would be read as another hex digit.
  const TPlistPtr dict = ParseText(
      "<plist version=\"1.0\"><dict><key>Bad</key><string>a\xff"
      "b</string></dict></plist>");
  ASSERT_NE(dict, nullptr);
  std::string text;
  PlistDictGetString(dict.get(), "Bad", "", text);
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b");
}

TEST(PlistHelpers, SaveToXmlFile) {
  const ScopedTempFolder dir;
  EXPECT_EQ(PlistSaveToXmlFile(nullptr, dir.Path() + "none.plist"), -1);
  EXPECT_FALSE(PathExists(dir.Path() + "none.plist"));

  const TPlistPtr dict = ParseText(kXml);
  const std::string file = dir.Path() + "out.plist";
  WriteTestFile(file, "old content that is longer than nothing");
  EXPECT_EQ(PlistSaveToXmlFile(dict.get(), file), 0);
  const std::string written = ReadFileToString(file);
  EXPECT_TRUE(written.starts_with("<?xml")) << "no byte-order mark, the XML exactly";
  cdl_plist_t back = nullptr;
  ASSERT_TRUE(PlistFromFile(back, file));
  const TPlistPtr owned(back);
  std::string text;
  PlistDictGetString(back, "Name", "", text);
  EXPECT_EQ(text, "Anna");

  // A folder path through a regular file cannot be written: raised to the caller.
  EXPECT_THROW(PlistSaveToXmlFile(dict.get(), file + "/below.plist"), EOSError);
}
