#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/log.h"
#include "foundation/product_options.h"
#include "foundation/registry.h"
#include "foundation/usage_statistics.h"
#include "foundation/updater.h"
#include "foundation/web_links.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text_file.h"
#include "tests/support/test_support.h"

namespace {

// Sends the log to a file of the test's own for the life of the object.
class ScopedLog {
 public:
  // The log manager is one shared instance, so the newest ScopedLog receives the messages. The
  // destructor clears the file name; it does not go back to an earlier log.
  explicit ScopedLog(const std::string& file) : file_(file) { TLogManage::Instance().SetFileName(file); }
  ~ScopedLog() { TLogManage::Instance().SetFileName({}); }
  std::string Text() const {
    std::string bytes;
    // At most 1 MiB (1 << 20 bytes) is asked for, and any result but kOk counts as an empty log,
    // in which no message is found.
    if (ReadFileBounded(file_, 1 << 20, bytes) != TFileReadResult::kOk) return {};
    return DecodeText(bytes).text;
  }

 private:
  std::string file_;
};

class Product : public ::testing::Test {
 protected:
  Product() : log_(dir_.Path() + "test.log") {
    RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", false);
  }
  // The library stays loaded across calls, so it is freed here; otherwise the next test would
  // start with it still in place.
  ~Product() override {
    RegResetHiveFiles();
    FreeStatisticLib();
  }
  // Plays the installer: the hive is opened for writing just long enough to store AppPath and is
  // then read-only again, as the product sees it.
  void SetUpdater(const std::string& path) {
    RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", true);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kUpdaterKey, true));
    reg.WriteString("AppPath", path);
    RegSetHiveFile(HKEY_LOCAL_MACHINE, dir_.Path() + "HKEY_LOCAL_MACHINE.reg", false);
  }

  // Must stay before log_: members are built in this order, so the folder exists when the log path
  // is made, and it is removed after the log has let go of its file.
  ScopedTempFolder dir_;
  ScopedLog log_;
};

}  // namespace

TEST_F(Product, CountsWithoutTheLibraryDoNothing) {
  EXPECT_FALSE(LoadStatisticLib(dir_.Path() + "missing.so"));
  EXPECT_FALSE(LoadStatisticLib("../libtest_tallyquin.so"));  // only a plain name or a full path
  EXPECT_FALSE(LoadStatisticLib("libtest_tallyquin.so.missing"));
  CallSetStatParam(kProductId, "1.0", "p", kUsageStatisticsAddress);
  // -1 stands for no library, which sets it apart from the 0 or 42 that a loaded one returns
  // below.
  EXPECT_EQ(CallDoStatistic(kProductId, "1", 0, 0, 0, 0), -1);
  CountUsage(1);
  CountUsageEx(2);
  EXPECT_EQ(log_.Text().find("Statistics:"), std::string::npos);
}

TEST_F(Product, CountsReachTheLibrary) {
  // The result is dropped on purpose: calls recorded earlier must not show up in the exact
  // comparison below.
  TakeUsageStubCalls();
  ASSERT_TRUE(LoadStatisticLib("libtest_tallyquin.so"));  // beside the program
  CallSetStatParam(kProductId, "1.2.3.4", "quenlow", kUsageStatisticsAddress);
  CountUsage(112);
  // The Ex form reaches the library with 7 as the argument after the id, where CountUsage passes
  // 0.
  CountUsageEx(113);
  EXPECT_EQ(CallDoStatistic("other", "7", 3, 4, 5, 6), 42);
  EXPECT_EQ(TakeUsageStubCalls(),
            "SetStatParam|tovalinpc|1.2.3.4|quenlow|https://stats.quenlow.example/usage.php\n"
            "DoStatistic|tovalinpc|112|0|0|0|0\n"
            "DoStatistic|tovalinpc|113|7|0|0|0\n"
            "DoStatistic|other|7|3|4|5|6\n");
  EXPECT_NE(log_.Text().find("Statistics: DoStatistic(tovalinpc, 113, 7, 0, 0, 0) = 42"), std::string::npos);
  FreeStatisticLib();
  EXPECT_EQ(CallDoStatistic(kProductId, "1", 0, 0, 0, 0), -1);
  // Our own stand-in answers and sends nothing.
  ASSERT_TRUE(LoadStatisticLib(kStatisticLibraryName));
  EXPECT_EQ(CallDoStatistic(kProductId, "1", 0, 0, 0, 0), 0);
}

TEST_F(Product, OptionFiles) {
  PartnerId = "quenlow";
  CustomLanguage.clear();
  // With neither option file in the folder, the partner and language keep their values, while the
  // version is still filled in with four parts, three dots between them.
  LoadProductOptions(dir_.Path());
  EXPECT_EQ(PartnerId, "quenlow");
  EXPECT_EQ(CustomLanguage, "");
  EXPECT_FALSE(ExeVersion.empty());
  EXPECT_EQ(std::count(ExeVersion.begin(), ExeVersion.end(), '.'), 3);
  // The two files differ in encoding and line ends on purpose: UTF-16 with CRLF here, plain bytes
  // with LF below. Both must be read.
  WriteTestFile(dir_.Path() + "PR.dat", EncodeText("[Option]\r\npr=abc\r\n", TTextEncoding::kUtf16Le));
  WriteTestFile(dir_.Path() + "Lang.dat", "[CusLan]\nName=Klingon\n");
  LoadProductOptions(dir_.Path());
  EXPECT_EQ(PartnerId, "abc");
  EXPECT_EQ(CustomLanguage, "Klingon");
  EXPECT_NE(ActiveUserPingParameters().find(" /p abc "), std::string::npos);
  // The options are global, so the partner changed by PR.dat is put back for later tests.
  PartnerId = "quenlow";
}

TEST_F(Product, UpdaterPathComesFromTheRegistry) {
  // An empty path is the answer for a missing key, for a file that does not exist and for a
  // relative path; only the last case, a full path to an existing file, is accepted.
  EXPECT_EQ(GetUpdaterPath(), "");
  SetUpdater(dir_.Path() + "missing/updater");
  EXPECT_EQ(GetUpdaterPath(), "");
  SetUpdater("relative/updater");
  EXPECT_EQ(GetUpdaterPath(), "");
  WriteRecorder(dir_.Path() + "updater", dir_.Path() + "args.txt");
  SetUpdater(dir_.Path() + "updater");
  EXPECT_EQ(GetUpdaterPath(), dir_.Path() + "updater");
}

TEST_F(Product, UpdaterParameters) {
  // Points the configuration folder into the temporary one, so a user's own settings there cannot
  // change the expected language.
  const ScopedEnv config("XDG_CONFIG_HOME", dir_.Path() + "config");
  const std::string exe = GetExecutablePath(), folder = GetExecutableDir();
  // The two spaces before /location belong to the expected text, which is compared exactly.
  EXPECT_EQ(UpdaterParameters(true), "/appupt /manual /product \"Tovalin Pro\" /fn \"" + exe + "\"  /location \"" +
                                         folder + "\" /language \"English\"");
  EXPECT_EQ(UpdaterParameters(false).substr(0, 14), "/appupt /auto ");

  WriteRecorder(dir_.Path() + "updater", dir_.Path() + "args.txt");
  SetUpdater(dir_.Path() + "updater");
  RunUpdater(false);
  // The recorder writes one argument per line, which shows that the quotes are gone and "Tovalin
  // Pro" arrived as a single argument. It runs as its own process, hence the wait for its file.
  EXPECT_EQ(WaitForFile(dir_.Path() + "args.txt"), "/appupt\n/auto\n/product\nTovalin Pro\n/fn\n" + exe +
                                                       "\n/location\n" + folder + "\n/language\nEnglish\n");
  EXPECT_NE(log_.Text().find("RunUpdater: " + dir_.Path() + "updater /appupt /auto"), std::string::npos);
}

TEST_F(Product, ActiveUserPing) {
  ExeVersion = "1.0.0.1";
  PartnerId = "quenlow";
  EXPECT_EQ(ActiveUserPingParameters(),
            "/u \"https://stats.quenlow.example/active.php\" /a tovalinpc /v 1.0.0.1 /t 2 /p quenlow /d 7");
  // Six switches, /u /a /v /t /p /d, each with one value, make 12 arguments.
  EXPECT_EQ(ActiveUserPingArguments().size(), 12u);
  // Without an updater the ping is sent.
  SendActiveUserPing();
  EXPECT_NE(log_.Text().find("SendActiveUserPing: " + GetExecutableDir() + "Vantrel /u"), std::string::npos);

  WriteRecorder(dir_.Path() + "updater", dir_.Path() + "args.txt");
  SetUpdater(dir_.Path() + "updater");
  // The setting is read from the update folder beside the updater: 0 holds the ping back, 1 lets
  // it through.
  WriteTestFile(dir_.Path() + "update/update.spt", "[Tovalin]\nSTAT_ActUser=0\n");
  // A second log is needed because the first already holds a ping line, which would defeat the
  // check that nothing was sent.
  const ScopedLog quiet(dir_.Path() + "second.log");
  SendActiveUserPing();
  EXPECT_EQ(quiet.Text().find("SendActiveUserPing"), std::string::npos);
  WriteTestFile(dir_.Path() + "update/update.spt", "[Tovalin]\nSTAT_ActUser=1\n");
  SendActiveUserPing();
  EXPECT_NE(quiet.Text().find("SendActiveUserPing"), std::string::npos);
}

TEST_F(Product, WebLinks) {
  EXPECT_EQ(WebLinkUrl("USERMANUAL"), "https://www.quenlow.example/tovalin/usermanual.php?product=tovalinpc");
  EXPECT_EQ(WebLinkUrl("index"), "https://www.quenlow.example/tovalin/");
  EXPECT_EQ(WebLinkUrl("encrypt"), "https://www.quenlow.example/tovalin/faqs.php#list04");
  EXPECT_EQ(WebLinkUrl("techsupport"), "https://www.quenlow.example/tovalin/faqs.php");
  EXPECT_EQ(WebLinkUrl("knowmore"), "https://www.quenlow.example/tovalin/index.php");
  EXPECT_EQ(WebLinkUrl("unknown"), "");

  // A stand-in xdg-open records what it was given.
  WriteRecorder(dir_.Path() + "bin/xdg-open", dir_.Path() + "opened.txt");
  const ScopedEnv path("PATH", dir_.Path() + "bin");
  EXPECT_FALSE(OpenWebLink("unknown"));
  // A refused address has another scheme, plain http included, no host, or a space or line break
  // in it.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "http://www.quenlow.example/", "https://",
                              "https://a b", "ftp://x",
                              "https://x\n--new-window", "/usr/bin/xterm"})
    EXPECT_FALSE(OpenUrl(refused)) << refused;
  EXPECT_FALSE(FileExists(dir_.Path() + "opened.txt"));
  ASSERT_TRUE(OpenWebLink("UserManual"));
  EXPECT_EQ(WaitForFile(dir_.Path() + "opened.txt"),
            "https://www.quenlow.example/tovalin/usermanual.php?product=tovalinpc\n");
}
