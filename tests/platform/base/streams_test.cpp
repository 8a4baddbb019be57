// Streams: memory streams growing and seeking, copying, bounded reads, file streams.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/base/temp_folder.h"

TEST(Streams, MemoryStreamsGrowAndSeek) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  // Seeking past the end is allowed; the write at 8 then fills bytes 5 to 7 with zeros and makes
  // the size 9.
  m.SetPosition(8);
  m.WriteBuffer("!", 1);
  EXPECT_EQ(m.GetSize(), 9);
  EXPECT_EQ(m.Data(), std::string("hello\0\0\0!", 9));
  // Position 9 - 4 = 5 leaves four bytes, so Read returns a short count, while ReadBuffer throws
  // when it cannot deliver all it was asked for.
  m.Seek(-4, soEnd);
  char buffer[16] = {};
  EXPECT_EQ(m.Read(buffer, 8), 4);
  m.SetPosition(0);
  EXPECT_THROW(m.ReadBuffer(buffer, 10), EReadError);
  TStringStream s("abc");
  TMemoryStream copy;
  // A count of 0 copies the whole source.
  EXPECT_EQ(copy.CopyFrom(s, 0), 3);
  EXPECT_EQ(copy.Data(), "abc");
  m.Clear();
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST(Streams, ReadRemainingRefusesMoreThanItsLimit) {
  TStringStream s("0123456789");
  // Six bytes remain from position 4. The refused call must not move the position, or the next one
  // would not return all six.
  s.SetPosition(4);
  EXPECT_THROW(s.ReadRemaining(5), EReadError);
  EXPECT_EQ(s.GetPosition(), 4);
  const std::vector<std::uint8_t> rest = s.ReadRemaining(6);
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "456789");
  EXPECT_TRUE(s.ReadRemaining(0).empty());
}

TEST(Streams, MemoryStreamsLoadAndSaveFiles) {
  ScopedTempFolder folder;
  const std::string path = JoinPath(folder.Path(), "data.bin");
  {
    TFileStream f(path, TFileStream::fmCreate);
    f.WriteBuffer("0123456789", 10);
    // Cuts the ten written bytes to four; leaving the block closes the file before it is opened
    // again.
    f.SetSize(4);
  }
  TFileStream f(path, TFileStream::fmOpenRead);
  EXPECT_EQ(f.GetSize(), 4);
  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.Data(), "0123");
  EXPECT_EQ(m.GetPosition(), 0);
  // Loading leaves the position at 0, so without this seek the "!" would overwrite the "0".
  m.Seek(0, soEnd);
  m.WriteBuffer("!", 1);
  m.SaveToFile(path);
  EXPECT_EQ(ReadFileToString(path), "0123!");
  EXPECT_THROW(m.LoadFromFile(JoinPath(folder.Path(), "missing")), EOSError);
  // A path through a regular file cannot be created.
  EXPECT_THROW(m.SaveToFile(JoinPath(path, "x")), EOSError);
}
