#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/random.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "tests/support/test_support.h"

TEST(Paths, SplitAndJoin) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.txt"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/c.TXT"), ".TXT");
  EXPECT_EQ(ChangeFileExt("/opt/x/tovalin", ".log"), "/opt/x/tovalin.log");
  EXPECT_EQ(ChangeFileExt("/opt/x.d/tovalin.exe", "_1.log"), "/opt/x.d/tovalin_1.log");
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Paths, OutsideNamesAreContained) {
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "x\n"}) EXPECT_FALSE(SafeBaseName(bad)) << bad;
  EXPECT_EQ(SafeBaseName("photo 1.jpg").value(), "photo 1.jpg");
  EXPECT_TRUE(IsPathUnder("/t/out", "/t/out/a/b.txt"));
  EXPECT_FALSE(IsPathUnder("/t/out", "/t/out/../x"));
  EXPECT_FALSE(IsPathUnder("/t/out", "/t/out"));
  EXPECT_FALSE(IsPathUnder("/t/out", "/t/outside"));
}

TEST(Paths, SavedNamesDropInvisibleAndBreakingCharacters) {
  struct Case {
    const char* what;
    std::string name;
    std::string saved;
  };
  const Case cases[] = {
      {"line separator", "a\u2028b.jpg", "ab.jpg"},
      {"paragraph separator", "a\u2029b.jpg", "ab.jpg"},
      {"zero-width space", "IMG\u200B_1.jpg", "IMG_1.jpg"},
      {"zero-width non-joiner", "a\u200Cb.jpg", "ab.jpg"},
      {"zero-width joiner", "a\u200Db.jpg", "ab.jpg"},
      {"word joiner", "a\u2060b.jpg", "ab.jpg"},
      {"byte-order mark", "\uFEFFphoto.jpg", "photo.jpg"},
      {"soft hyphen", "pho\u00ADto.jpg", "photo.jpg"},
      {"invisible operator", "a\u2062b", "ab"},
      {"Arabic number sign", "\u0600123.jpg", "123.jpg"},
      {"interlinear annotation", "a\uFFF9b\uFFFBc", "abc"},
      {"musical format character", "a\U0001D173b", "ab"},
      {"hieroglyph format control", "a\U00013430b\U0001343Fc", "abc"},
      {"language tag", "a\U000E0001b.jpg", "ab.jpg"},
      {"tag letters of a flag", "\U0001F3F4\U000E0067\U000E0062\U000E007F.png", "\U0001F3F4.png"},
      {"tag block's unassigned start", "a\U000E0000b", "ab"},
      {"right-to-left override", "IMG_\u202Egpj.exe", "IMG_gpj.exe"},
      {"only invisible characters", "\u200B\u2028\uFEFF", "photo"},
      {"invisible extension dot", "\u200B.\u200B", "photo"},
      // Kept: visible characters, spaces and marks that only look alike.
      {"narrow no-break space", "a\u202Fb.jpg", "a\u202Fb.jpg"},
      {"variation selector", "\u2764\uFE0F.jpg", "\u2764\uFE0F.jpg"},
      {"variation selector supplement", "a\U000E0100.jpg", "a\U000E0100.jpg"},
      {"emoji and CJK", "\U0001F600\u65E5\u672C.jpg", "\U0001F600\u65E5\u672C.jpg"},
      {"hyphenation point", "a\u2027b", "a\u2027b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanBaseName(c.name, "photo"), c.saved) << c.what;
}

TEST(Files, AtomicWriteReplacesContent) {
  const ScopedTempFolder folder;
  const std::string path = folder.Path() + "f.txt";
  WriteFileAtomic(path, "one");
  WriteFileAtomic(path, "two");
  EXPECT_EQ(ReadFileToString(path), "two");
  EXPECT_EQ(FileSizeOf(path).value_or(-1), 3);
  // Writing through a regular file in the path fails with an error, never silently.
  EXPECT_ANY_THROW(WriteFileAtomic(path + "/x", "y"));
}

TEST(Files, NewFilesNeverReplaceExistingOnes) {
  const ScopedTempFolder folder;
  const std::string path = folder.Path() + "new.bin";
  const std::vector<std::uint8_t> bytes = {1, 0, 2};
  EXPECT_EQ(WriteNewFile(path, bytes), 0);
  EXPECT_EQ(ReadFileToString(path), std::string("\x01\x00\x02", 3));
  EXPECT_EQ(WriteNewFile(path, std::vector<std::uint8_t>{9}), EEXIST);
  EXPECT_EQ(CopyToNewFile(path, path), EEXIST);
  EXPECT_EQ(ReadFileToString(path).size(), 3u);

  EXPECT_EQ(CopyToNewFile(path, folder.Path() + "copy.bin"), 0);
  EXPECT_EQ(ReadFileToString(folder.Path() + "copy.bin"), ReadFileToString(path));
  EXPECT_EQ(CopyToNewFile(folder.Path() + "missing", folder.Path() + "x"), ENOENT);
  EXPECT_FALSE(PathExists(folder.Path() + "x"));
  // A link at the target name is never followed.
  ASSERT_EQ(symlink((folder.Path() + "elsewhere").c_str(), (folder.Path() + "link").c_str()), 0);
  EXPECT_EQ(WriteNewFile(folder.Path() + "link", bytes), EEXIST);
  EXPECT_FALSE(PathExists(folder.Path() + "elsewhere"));
  // A path through a regular file fails without leaving anything.
  EXPECT_NE(WriteNewFile(path + "/x", bytes), 0);
}

TEST(TempFolder, IsPrivateAndScopedFilesGo) {
  const std::string dir = PrivateTempDir();
  EXPECT_EQ(dir, PrivateTempDir());
  std::string path;
  {
    const ScopedTempFile file("tl_cr_", ".db");
    path = file.Path();
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(StartsText(dir, path));
    EXPECT_THROW(CreateExclusiveFile(path), std::exception);
  }
  EXPECT_FALSE(FileExists(path));
}

TEST(Random, ManyThreadsDrawDistinctValues) {
  std::vector<std::thread> threads;
  std::vector<std::vector<std::uint64_t>> drawn(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) drawn[t].push_back(RandomUInt64());
    });
  for (auto& th : threads) th.join();
  std::set<std::uint64_t> all;
  for (const auto& v : drawn) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 8000u);
  EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(MainQueue, WorkerCallsRunOnMainThreadWhenPumped) {
  ASSERT_TRUE(IsMainThread());
  bool ran_on_main = false;
  std::thread worker([&] { RunOnMainThreadAndWait([&] { ran_on_main = IsMainThread(); }); });
  while (!ran_on_main) WaitAndPumpMainThreadQueue(50);
  worker.join();
  EXPECT_TRUE(ran_on_main);
  // An exception crosses back to the waiting thread.
  bool caught = false;
  std::thread thrower([&] {
    try {
      RunOnMainThreadAndWait([] { throw std::runtime_error("x"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  while (!caught) WaitAndPumpMainThreadQueue(50);
  thrower.join();
}

TEST(Text, SplitTrimAndNumbers) {
  EXPECT_EQ(SplitString("a..b", "."), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Trim("  x y \t"), "x y");
  // Trimming in place leaves what Trim returns.
  for (const char* text : {"  x y \t", "", " \r\n", "x", "\x01x\x1f", "a b"}) {
    std::string own = text;
    TrimInPlace(own);
    EXPECT_EQ(own, Trim(text)) << text;
  }
  EXPECT_EQ(StrToIntDef("12", 0), 12);
  EXPECT_EQ(StrToIntDef("-3", 0), -3);
  EXPECT_EQ(StrToIntDef("1x", 7), 7);
  EXPECT_EQ(StrToIntDef("99999999999", 7), 7);
  EXPECT_EQ(ReplaceAll("a$HOME/b", "$HOME", "/root"), "a/root/b");
}
