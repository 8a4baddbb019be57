#include <gtest/gtest.h>

#include <string>

#include "device/sha1.h"

TEST(Sha1, FipsVectors) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(SHA1String(c.input), c.digest) << c.input.size() << " bytes";
}

// Lengths around the padding boundary (55, 56, 63, 64 bytes) fed in uneven pieces give the
// digest of the whole.
TEST(Sha1, PiecesGiveTheDigestOfTheWhole) {
  for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    TSha1 pieces;
    for (std::size_t pos = 0; pos < text.size(); pos += 7) pieces.Update(std::string_view(text).substr(pos, 7));
    const auto digest = pieces.Final();
    std::string hex;
    for (const auto b : digest) {
      static const char* d = "0123456789abcdef";
      hex += d[b >> 4];
      hex += d[b & 15];
    }
    EXPECT_EQ(hex, SHA1String(text)) << length;
  }
}

TEST(Sha1, BackupFileNamesHashTheUtf8Text) {
  // The name under which every backup keeps the Safari bookmarks.
  EXPECT_EQ(SHA1String("HomeDomain-Library/Safari/Bookmarks.db"), "d1f062e2da26192a6625d968274bfda8d07821e4");
  // Characters outside any ANSI code page keep their bytes, so different names stay different.
  EXPECT_NE(SHA1String("MediaDomain-Media/照片.jpg"), SHA1String("MediaDomain-Media/??.jpg"));
  EXPECT_EQ(SHA1String("MediaDomain-Media/照片.jpg"), SHA1AnsiString("MediaDomain-Media/\xe7\x85\xa7\xe7\x89\x87.jpg"));
}
