/*
 * Exercises the low-level helpers for paths, file names, file writes, temporary files, random
 * numbers, the main thread's queue and text. The name tests run tables through one helper and
 * print the row's label on a mismatch. Portable names are also put to FatRefusesName, whose own
 * answers a separate test pins down, so the two rules check one another. The tests that write
 * files work in a scoped folder or file that is gone afterwards. The queue test has to run on the
 * main thread, because it pumps the queue itself while another thread waits for the result.
 */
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
#include "tests/support/fat_disk/fat_names.h"
#include "tests/support/test_support.h"

// The folder part keeps its closing slash and the extension keeps its dot. The dot is looked for
// after the last slash, so "/a.b/c" has no extension although its folder's name holds a dot.
TEST(Paths, SplitAndJoin) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.txt"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/c.TXT"), ".TXT");
  EXPECT_EQ(ChangeFileExt("/opt/x/tovalin", ".log"), "/opt/x/tovalin.log");
  // The new ending need not begin with a dot: ".exe" is cut off and "_1.log" put in its place,
  // while the dot in "x.d" is left alone.
  EXPECT_EQ(ChangeFileExt("/opt/x.d/tovalin.exe", "_1.log"), "/opt/x.d/tovalin_1.log");
  EXPECT_EQ(JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  // More than one closing slash goes, but the root keeps its slash, since an empty path would no
  // longer name it.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Paths, OutsideNamesAreContained) {
  // A backslash is an ordinary character in a POSIX name, yet "..\\x" is refused as well. The
  // refusal is an empty optional, not an exception.
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "x\n"}) EXPECT_FALSE(SafeBaseName(bad)) << bad;
  EXPECT_EQ(SafeBaseName("photo 1.jpg").value(), "photo 1.jpg");
  EXPECT_TRUE(IsPathUnder("/t/out", "/t/out/a/b.txt"));
  // Comparing text alone would accept this path, which starts with "/t/out/" but leads to "/t/x".
  // The next two lines fix the other edges: a folder is not under itself, and "/t/outside" merely
  // shares its first letters.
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
  // The second argument is the name used when nothing usable is left: ".", what remains of the row
  // with the invisible extension dot, is no file name and becomes "photo".
  for (const Case& c : cases) EXPECT_EQ(CleanBaseName(c.name, "photo"), c.saved) << c.what;
}

// What every disk a user saves to takes: FAT's, exFAT's and NTFS's refusals as Windows writes
// them, and the program's own partial names kept apart. The fatdisk file system of the tests
// (which refuses what FAT refuses) takes every name made.
TEST(Paths, PortableNamesAreTakenByEveryDisk) {
  struct Case {
    const char* what;
    std::string name;
    std::string portable;
  };
  // With ".jpg" this makes 254 bytes. The row's expected name counts the four bytes of the
  // extension within kMaxCleanNameBytes, so shortening takes from the stem and the file keeps its
  // type.
  const std::string long_stem(250, 'x');
  // For a device name the underscore goes before the first dot, not before the last: "Nul.tar.gz"
  // becomes "Nul_.tar.gz", because Windows goes by the part before the first dot, in either case
  // of letters. The literal "a\x7F" "b" is in two pieces because \x takes as many hex digits as
  // follow, and b is one.
  const Case cases[] = {
      {"plain", "IMG_0001.JPG", "IMG_0001.JPG"},
      {"colon", "Meeting: notes.jpg", "Meeting_ notes.jpg"},
      {"question mark", "Why?.png", "Why_.png"},
      {"double quote", "say \"hi\".jpg", "say _hi_.jpg"},
      {"less and greater", "<tag>.jpg", "_tag_.jpg"},
      {"bar", "a|b.mov", "a_b.mov"},
      {"star", "star*.m4a", "star_.m4a"},
      {"backslash", "back\\slash.jpg", "back_slash.jpg"},
      {"slash", "a/b.jpg", "a_b.jpg"},
      {"control character", std::string("tab\there\x01.jpg"), "tab_here_.jpg"},
      {"delete", "a\x7F" "b", "a_b"},
      {"trailing dot", "report.", "report"},
      {"trailing dots and spaces", "notes . . ", "notes"},
      {"trailing space after extension", "photo.jpg ", "photo.jpg"},
      {"only dots", "...", "file"},
      {"dot", ".", "file"},
      {"empty", "", "file"},
      {"hidden name kept", ".profile", ".profile"},
      {"device name", "CON", "CON_"},
      {"device name with extension", "con.txt", "con_.txt"},
      {"device name with two extensions", "Nul.tar.gz", "Nul_.tar.gz"},
      {"device name and spaces", "AUX .jpg", "AUX_ .jpg"},
      {"serial port", "COM1.jpg", "COM1_.jpg"},
      {"printer port", "lpt9", "lpt9_"},
      {"superscript port", "COM\u00B9.txt", "COM\u00B9_.txt"},
      {"console input", "CONIN$", "CONIN$_"},
      {"not a device name", "CONSOLE.jpg", "CONSOLE.jpg"},
      {"port zero is no device", "COM0.jpg", "COM0.jpg"},
      {"device name inside", "my CON.jpg", "my CON.jpg"},
      {"partial file's name", ".tovalin-12-34-0123456789abcdef.part", "_.tovalin-12-34-0123456789abcdef.part"},
      {"long name", long_stem + ".jpg", std::string(kMaxCleanNameBytes - 4, 'x') + ".jpg"},
      {"unicode kept", "\u65E5\u672C \U0001F600.jpg", "\u65E5\u672C \U0001F600.jpg"},
  };
  for (const Case& c : cases) {
    const std::string portable = PortableFileName(c.name, "file");
    EXPECT_EQ(portable, c.portable) << c.what;
    EXPECT_EQ(FatRefusesName(portable.c_str()), 0) << c.what;
    // A repaired name must not need repair again: "CON_" is no device, and the underscore before
    // ".tovalin-" ends the likeness to a partial file. Otherwise a name would change whenever it
    // passed through here.
    EXPECT_EQ(PortableFileName(portable, "file"), portable) << c.what << ": made portable twice";
  }
  // Names from outside data get the same rule after their base name is taken.
  EXPECT_EQ(CleanBaseName("~/Library/SMS/Attachments/ab/x/Meeting: notes?.jpg", "photo"), "Meeting_ notes_.jpg");
  EXPECT_EQ(CleanBaseName("a\u200B.", "photo"), "a");
  EXPECT_EQ(CleanBaseName("CON.jpg", "photo"), "CON_.jpg");
  // A long name of characters of three bytes is cut between characters, and the disk takes it.
  std::string wide;
  // 120 characters of three bytes make 360 bytes, 364 with the extension. A cut by bytes alone
  // could split the last character, which the check for a whole one before ".jpg" would show.
  for (int i = 0; i < 120; ++i) wide += "\u65E5";
  const std::string cut = PortableFileName(wide + ".jpg", "file");
  EXPECT_LE(cut.size(), kMaxCleanNameBytes);
  EXPECT_TRUE(cut.ends_with("\u65E5.jpg"));
  EXPECT_EQ(FatRefusesName(cut.c_str()), 0);
}

// The stand-in for a FAT disk refuses what FAT refuses (the rule the tests' disk answers by).
TEST(Paths, TheTestFatDiskRefusesWhatFatRefuses) {
  for (const char* refused : {"a:b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a*b", "a\\b", "a\tb", "a.", "a ",
                              "CON", "nul.txt", "LPT1.doc"})
    EXPECT_EQ(FatRefusesName(refused), EINVAL) << refused;
  // One byte more than the 255 that Linux allows in a name, and answered with an error of its own
  // instead of EINVAL.
  EXPECT_EQ(FatRefusesName(std::string(256, 'a').c_str()), ENAMETOOLONG);
  for (const char* taken : {"a b.jpg", ".profile", "CONSOLE", "\u65E5.jpg", "a;b,c=d+e[f]"})
    EXPECT_EQ(FatRefusesName(taken), 0) << taken;
}

TEST(Files, AtomicWriteReplacesContent) {
  const ScopedTempFolder folder;
  const std::string path = folder.Path() + "f.txt";
  WriteFileAtomic(path, "one");
  WriteFileAtomic(path, "two");
  EXPECT_EQ(ReadFileToString(path), "two");
  // A size that cannot be read becomes -1 and fails the comparison, where value() would throw.
  EXPECT_EQ(FileSizeOf(path).value_or(-1), 3);
  // Writing through a regular file in the path fails with an error, never silently.
  EXPECT_ANY_THROW(WriteFileAtomic(path + "/x", "y"));
}

TEST(Files, NewFilesNeverReplaceExistingOnes) {
  const ScopedTempFolder folder;
  const std::string path = folder.Path() + "new.bin";
  const std::vector<std::uint8_t> bytes = {1, 0, 2};
  // These two helpers return 0 or an errno value, unlike WriteFileAtomic, which throws.
  EXPECT_EQ(WriteNewFile(path, bytes), 0);
  // The length is given because the content holds a zero byte, at which a plain literal would end
  // after one character.
  EXPECT_EQ(ReadFileToString(path), std::string("\x01\x00\x02", 3));
  EXPECT_EQ(WriteNewFile(path, std::vector<std::uint8_t>{9}), EEXIST);
  EXPECT_EQ(CopyToNewFile(path, path), EEXIST);
  // Still three bytes: neither the refused write nor the copy of the file onto itself has
  // truncated it.
  EXPECT_EQ(ReadFileToString(path).size(), 3u);

  EXPECT_EQ(CopyToNewFile(path, folder.Path() + "copy.bin"), 0);
  EXPECT_EQ(ReadFileToString(folder.Path() + "copy.bin"), ReadFileToString(path));
  EXPECT_EQ(CopyToNewFile(folder.Path() + "missing", folder.Path() + "x"), ENOENT);
  EXPECT_FALSE(PathExists(folder.Path() + "x"));
  // A link at the target name is never followed.
  ASSERT_EQ(symlink((folder.Path() + "elsewhere").c_str(), (folder.Path() + "link").c_str()), 0);
  // The link points at nothing, so an open that followed it would create "elsewhere" and report
  // success.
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
    // The prefix comes first: the file's path has to start with the private folder's.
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
  // 8 threads times 1000 draws. The set merges equal values, so a single repeat gives fewer than
  // 8000; by chance that is next to impossible with 64 bits.
  EXPECT_EQ(all.size(), 8000u);
  // An empty range answers 0 instead of dividing by zero.
  EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(MainQueue, WorkerCallsRunOnMainThreadWhenPumped) {
  ASSERT_TRUE(IsMainThread());
  bool ran_on_main = false;
  // The worker blocks until the main thread has run its call, so the queue is pumped before the
  // join; joining first would leave both threads waiting for each other.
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
  // The value is beyond a 32-bit int, whose largest is 2147483647, and gives the default instead
  // of a wrapped number. "1x" above gives it too, not the 1 it starts with.
  EXPECT_EQ(StrToIntDef("99999999999", 7), 7);
  EXPECT_EQ(ReplaceAll("a$HOME/b", "$HOME", "/root"), "a/root/b");
}
