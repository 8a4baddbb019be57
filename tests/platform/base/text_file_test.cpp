/*
 * Checks decoding and encoding of text, splitting into lines and reading a file under a size
 * limit. The tests share no state, and only the last one touches the disk, in a temporary folder
 * of its own.
 */
#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "tests/support/test_support.h"

TEST(TextFile, EncodingsDecodeToTheSameText) {
  // The literal is split after \x9F because a hex escape takes every hex digit that follows, so
  // the "e" would become part of it.
  const std::string text = "[Main]\r\nName=Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD\r\n";
  struct Case {
    TTextEncoding encoding;
    std::string prefix;
  };
  const Case cases[] = {{TTextEncoding::kPlain, ""},
                        {TTextEncoding::kUtf8Bom, "\xEF\xBB\xBF"},
                        {TTextEncoding::kUtf16Le, "\xFF\xFE"},
                        {TTextEncoding::kUtf16Be, "\xFE\xFF"}};
  for (const Case& c : cases) {
    const std::string bytes = EncodeText(text, c.encoding);
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
    const TDecodedText decoded = DecodeText(bytes);
    EXPECT_EQ(decoded.text, text) << static_cast<int>(c.encoding);
    EXPECT_EQ(decoded.encoding, c.encoding);
  }
}

TEST(TextFile, UnmarkedBytesThatAreNoUtf8AreWindows1252) {
  // E9 followed by a space is no UTF-8 sequence, so all the bytes are read as Windows-1252: E9
  // gives é and 80 gives €.
  EXPECT_EQ(DecodeText("caf\xE9 \x80").text, "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(DecodeText("caf\xC3\xA9").text, "caf\xC3\xA9");
  EXPECT_EQ(DecodeText("").text, "");
  EXPECT_EQ(DecodeText("\xFF\xFE" "A").text, "");  // an odd last byte is dropped
}

TEST(TextFile, SplitLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\n\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines(""), Lines{});
}

TEST(TextFile, BoundedRead) {
  const ScopedTempFolder dir;
  // Filled beforehand, so the check for empty below shows that the failed reads cleared it.
  std::string bytes = "left over";
  EXPECT_EQ(ReadFileBounded(dir.Path() + "missing", 100, bytes), TFileReadResult::kMissing);
  EXPECT_EQ(ReadFileBounded(dir.Path() + "missing/below", 100, bytes), TFileReadResult::kMissing);
  EXPECT_TRUE(bytes.empty());
  WriteTestFile(dir.Path() + "small", "12345");
  EXPECT_EQ(ReadFileBounded(dir.Path() + "small", 5, bytes), TFileReadResult::kOk);
  EXPECT_EQ(bytes, "12345");
  // The limit is inclusive: five bytes pass with 5 and fail with 4.
  EXPECT_EQ(ReadFileBounded(dir.Path() + "small", 4, bytes), TFileReadResult::kFailed);
  EXPECT_EQ(ReadFileBounded(dir.Path(), 100, bytes), TFileReadResult::kFailed);  // a folder
  WriteTestFile(dir.Path() + "file", "x");
  // A path that leads through a plain file counts as missing, not as a failed read.
  EXPECT_EQ(ReadFileBounded(dir.Path() + "file/below", 100, bytes), TFileReadResult::kMissing);
}
