/*
 * Tests the log from single lines up to eight threads writing at once. Many tests write through a
 * short-lived TLogObj, which opens the file by path; others go through TLogManage, the one shared
 * instance behind WriteLog, and reset its file name or size afterwards so that later tests do not
 * inherit them. Logs are read back as UTF-16LE with a mark. Rotation, files held by another
 * writer, conversion of older text and the switch for detail lines are covered as well.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "platform/base/text.h"
#include "tests/support/test_support.h"

namespace {

// The mark is checked and skipped, and the rest becomes UTF-8, so tests can compare with ordinary
// string literals. A mark repeated further on would stay in the text and break an exact match.
std::string ReadLogText(const std::string& path) {
  const std::string bytes = ReadFileToString(path);
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2;
  return Utf16LeBytesToUtf8({p, bytes.size() - 2});
}

// Holds a log file open for writing, as another program would.
class ForeignWriter {
 public:
  explicit ForeignWriter(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    // Start and length stay zero, which locks the whole file however far it grows. An F_OFD lock
    // belongs to the open file description, so it also conflicts with the log's own descriptor in
    // this process; a classic POSIX lock belongs to the process and would not.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  ~ForeignWriter() { close(fd_); }

 private:
  int fd_;
};

// The log object is gone when this returns, so each call opens the file anew, as separate runs of
// a program would.
void WriteLine(const std::string& file, const std::string& message, bool detail = false) {
  TLogObj log(file);
  log.Write(message, detail);
}

}  // namespace

TEST(Log, FirstLineHasMarkStampAndLineEnd) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "Tovalin.log";
  WriteLine(file, "hello \xE4\xB8\xAD");
  WriteLine(file, "second");
  const std::string text = ReadLogText(file);
  // In a raw string the regex engine, not the compiler, reads \xE4 and \r\n. The match covers the
  // whole text, so a second mark or a stray byte between the two lines would fail it.
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  hello \xE4\xB8\xAD\r\n)"
                        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  second\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(Log, RotatesIntoOneBackupFile) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "Tovalin.log";
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) {
      TLogObj log(file);
      // Each line has 41 characters, 82 bytes in UTF-16. With the 2-byte mark the file holds 84,
      // 166 and then 248 bytes, so it passes 200 with its third line. The fifteen lines therefore
      // rotate several times, yet only one backup may remain.
      log.SetSizeLimit(200);
      log.Write("round " + std::to_string(round) + " line " + std::to_string(i), false);
    }
  }
  EXPECT_TRUE(FileExists(file + ".bak1"));
  EXPECT_FALSE(FileExists(file + ".bak2"));
  const std::string current = ReadLogText(file);
  const std::string backup = ReadLogText(file + ".bak1");
  EXPECT_NE(current.find("round 2 line 4"), std::string::npos);
  EXPECT_EQ(current.find("round 0"), std::string::npos);
  // The backup is the file as it stood when it reached the limit: at least the limit, one
  // line over at most.
  EXPECT_GE(FileSizeOf(file + ".bak1").value(), 200);
  EXPECT_LT(FileSizeOf(file + ".bak1").value(), 200 + 120);
  EXPECT_FALSE(backup.empty());
}

TEST(Log, FileHeldByAnotherWriterGoesToNumberedNames) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "Tovalin.log";
  {
    const ForeignWriter holder(file);
    WriteLine(file, "to one");
    // This opens the numbered file without truncating it, so "to one" survives while the lock
    // pushes the next line on to _2.
    const ForeignWriter holder1(dir.Path() + "Tovalin_1.log");
    WriteLine(file, "to two");
  }
  EXPECT_NE(ReadLogText(dir.Path() + "Tovalin_1.log").find("to one"), std::string::npos);
  EXPECT_NE(ReadLogText(dir.Path() + "Tovalin_2.log").find("to two"), std::string::npos);
}

TEST(Log, AnsiLogIsConvertedOnce) {
  const ScopedTempFolder dir;
  struct Case {
    const char* content;
    const char* expected_start;
  };
  // Byte E9 followed by a blank is not valid UTF-8, so the first text is taken as Windows-1252. C3
  // A9 is valid and must not be converted a second time.
  const Case cases[] = {
      {"caf\xE9 old\r\n", "caf\xC3\xA9 old\r\n"},       // Windows-1252
      {"caf\xC3\xA9 old\r\n", "caf\xC3\xA9 old\r\n"},   // already UTF-8
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = dir.Path() + "ansi" + std::to_string(n++) + ".log";
    WriteTestFile(file, c.content);
    WriteLine(file, "new line");
    const std::string text = ReadLogText(file);
    EXPECT_TRUE(StartsText(c.expected_start, text)) << text;
    EXPECT_NE(text.find("  new line\r\n"), std::string::npos);
  }
}

TEST(Log, DetailLinesNeedTheSwitchFile) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "Tovalin.log";
  WriteLine(file, "detail", true);
  EXPECT_FALSE(PathExists(file));  // an empty new log is not left behind
  // The switch is the mere presence of this file beside the log; it is empty. The next WriteLine
  // makes a new log object, which finds it.
  WriteTestFile(dir.Path() + "detaillog.ldt", "");
  WriteLine(file, "detail", true);
  EXPECT_NE(ReadLogText(file).find("detail"), std::string::npos);
}

TEST(Log, UnwritablePathRaisesAndTheManagerLosesTheLineQuietly) {
  const ScopedTempFolder dir;
  WriteTestFile(dir.Path() + "plain", "x");
  // "plain" is a regular file, so no folder can exist below it and the constructor throws.
  // WriteLog meets the same failure below but keeps it from its caller.
  EXPECT_ANY_THROW(TLogObj(dir.Path() + "plain/sub/Tovalin.log"));
  TLogManage& manager = TLogManage::Instance();
  manager.SetFileName(dir.Path() + "plain/sub/Tovalin.log");
  EXPECT_NO_THROW(WriteLog("lost"));
  manager.SetFileName({});
}

TEST(Log, MaxSizeInMegabytes) {
  const std::int64_t before = TLogManage::Instance().MaxSize();
  SetLogMaxSize(10);
  EXPECT_EQ(TLogManage::Instance().MaxSize(), 10485760);
  // SetLogMaxSize takes megabytes, 10 * 1024 * 1024 = 10485760, while the manager holds bytes, so
  // the earlier value goes back unscaled.
  TLogManage::Instance().SetMaxSize(before);
}

TEST(Log, EightWritersNeverInterleave) {
  const ScopedTempFolder dir;
  const std::string file = dir.Path() + "Tovalin.log";
  TLogManage::Instance().SetFileName(file);
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) WriteLog("writer " + std::to_string(t) + " line " + std::to_string(i) + " end");
    });
  // All writers must be done before the file name is reset, or their remaining lines would miss
  // this file.
  for (auto& w : writers) w.join();
  TLogManage::Instance().SetFileName({});
  const std::string text = ReadLogText(file);
  const std::vector<std::string> lines = SplitString(text, "\r\n");
  // Eight writers with 200 lines each make 1600 lines, and splitting after the last line end adds
  // one empty piece, which the loop below leaves out. The exact count also shows that no line was
  // lost.
  ASSERT_EQ(lines.size(), 8u * 200 + 1);
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  writer \d line \d+ end)");
  for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
}
