// The restore wrapper: reading idevicerestore's output into stages, its outcomes, the scripted
// device, and the program itself talking to a pipe server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtual_device.h"
#include "platform/os/pipe_socket.h"
#include "platform/tools/restorewrapper/restore_output.h"
#include "platform/tools/restorewrapper/restore_run.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// The record has no field of its own for a stage or an exit code: the flag carries the stage here
// and the code in Finished, while in Status it is 1 for a failure.
TMsgRecord Progress(int stage, int percent) { return {kRepairProgress, stage, percent, {}}; }
TMsgRecord Status(const std::string& text, int flag = 0) { return {kRepairStatus, flag, 0, text}; }
TMsgRecord Finished(int code) { return {kRepairFinished, code, 0, {}}; }
const TMsgRecord kStarted{kRepairStarted, 0, 0, {}};

// The chunks go through one reader, so a line may be split between two of them. Finish tells the
// reader that no more will come.
std::vector<TMsgRecord> Read(const std::vector<std::string>& chunks) {
  std::vector<TMsgRecord> sent;
  TRestoreOutputReader reader([&](const TMsgRecord& m) { sent.push_back(m); });
  for (const std::string& chunk : chunks) reader.Feed(chunk);
  reader.Finish();
  return sent;
}

// A run whose reports are kept and whose restore prints the given output and ends with code.
struct TFakeRun {
  std::vector<TMsgRecord> sent;
  bool reachable = true;
  // The send function holds a pointer to this object, which must therefore outlive the environment
  // and stay where it is. The output and the code are copied into restore, as the parameters are
  // gone by the time it runs.
  TRestoreRunEnvironment Environment(std::string output, int code) {
    TRestoreRunEnvironment environment;
    environment.send = [this](const TMsgRecord& m) {
      if (reachable) sent.push_back(m);
      return reachable;
    };
    environment.restore = [output, code](const TRestoreRequest&, const TRestoreOutput& out) {
      out(output);
      return code;
    };
    return environment;
  }
};

class RestoreRunTest : public testing::Test {
 protected:
  // The wrapper refuses a firmware file it cannot read, so one has to exist; these runs need no
  // real content in it.
  void SetUp() override { WriteTestFile(firmware_, "zip"); }
  std::vector<std::string> Args() const { return {"-i", "0x1A2B3C", "-C", folder_.Path(), firmware_}; }
  ScopedTempFolder folder_;
  // Must stay below folder_, because members are initialised in the order of declaration and this
  // one uses the folder's path.
  std::string firmware_ = folder_.Path() + "iPhone.ipsw";
};

}  // namespace

TEST(RestoreOutput, LinesNameTheirStageAndPercent) {
  EXPECT_EQ(RestoreStageOfLine("Extracting filesystem from IPSW"), 1);
  EXPECT_EQ(RestoreStageOfLine("Sending filesystem now..."), 2);
  EXPECT_EQ(RestoreStageOfLine("Verifying restore (14)"), 3);
  EXPECT_EQ(RestoreStageOfLine("Flashing firmware (18)"), 4);
  EXPECT_EQ(RestoreStageOfLine("Status: Restore Finished"), 5);
  EXPECT_EQ(RestoreStageOfLine("Found device in Recovery mode"), -1);
  // Decimals are cut off, so 45.3% gives 45. A number above 100 counts as no percentage and is not
  // clamped, unlike in the message parser.
  const std::pair<const char*, int> percents[] = {
      {"[=====     ] 45.3%", 45}, {"100%", 100}, {"  7% ", 7}, {"101%", -1}, {"%", -1}, {"1000%", -1}, {"no number", -1}};
  for (const auto& [line, percent] : percents) EXPECT_EQ(RestorePercentOfLine(line), percent) << line;
}

TEST(RestoreOutput, ProgressMovesForwardThroughTheStages) {
  // The first chunk ends within "20.0%", which must still be read as 20. A carriage return ends a
  // line just as a line feed does. After 100 the bar at 50 is not reported, and the late
  // "Extracting filesystem" yields its text but no step back to stage 1. The first line names no
  // stage and the error line is held back, so neither is sent.
  const auto sent = Read({"Found device in Recovery mode\nExtracting filesystem from IPSW\n\r[==   ] 2",
                          "0.0%\r[=====] 100.0%\r[==] 50.0%\nSending filesystem now...\nExtracting filesystem\n",
                          "ERROR: Unable to send iBEC\n"});
  const std::vector<TMsgRecord> expected = {
      Progress(1, 0), Status("Extracting filesystem from IPSW"), Progress(1, 20), Progress(1, 100),
      Progress(2, 0), Status("Sending filesystem now..."),       Status("Extracting filesystem")};
  EXPECT_EQ(sent, expected);
  TRestoreOutputReader reader([](const TMsgRecord&) {});
  reader.Feed("ERROR: first\nERROR:   Unable to send iBEC  \nlast line without end");
  reader.Finish();
  // The last error wins, without its prefix and the spaces around it.
  EXPECT_EQ(reader.LastError(), "Unable to send iBEC");
  // The error follows a progress bar on the same line, so the prefix has to be found in the middle
  // of a line too.
  reader.Feed("\r[====    ] 40.0%ERROR: Device did not reconnect\n");
  EXPECT_EQ(reader.LastError(), "Device did not reconnect");
}

TEST(RestoreOutput, AnEndlessLineIsCut) {
  std::vector<TMsgRecord> sent;
  TRestoreOutputReader reader([&](const TMsgRecord& m) { sent.push_back(m); });
  // One line of over a million characters before its end arrives. The stage is still recognised
  // from its beginning, and the text sent stays within 4096 bytes.
  reader.Feed("Verifying restore " + std::string(1 << 20, 'x') + " 30%\n");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], Progress(3, 0));
  EXPECT_LE(sent[1].Text.size(), 4096u);
}

TEST_F(RestoreRunTest, StagesToSuccess) {
  TFakeRun run;
  const int code = RunRestoreWrapper(Args(), run.Environment("Extracting filesystem\n50%\nRestore Finished\n", 0));
  EXPECT_EQ(code, 0);
  // The wrapper reports the start and stage 0 before any output is read. "Restore Finished" opens
  // stage 5 at 0, and 100 follows before the final record, which carries the exit code.
  const std::vector<TMsgRecord> expected = {kStarted,       Progress(0, 0),           Progress(1, 0),
                                            Status("Extracting filesystem"), Progress(1, 50), Progress(5, 0),
                                            Status("Restore Finished"),      Progress(5, 100), Finished(0)};
  EXPECT_EQ(run.sent, expected);
}

TEST_F(RestoreRunTest, EachFailureEndsWithItsReasonAndCode) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    std::string output;
    int exit_code;
    std::string reason;
    int result;
  };
  // The first two runs end with the program's own code, 255 and 3; a reason is made up from the
  // code when no error line was printed. In the cases with bad arguments the fake would return 0,
  // so the expected result can only come from the checks made before the restore.
  const TCase cases[] = {
      {"error line", Args(), "Sending iBEC\nERROR: Unable to send iBEC\n", 255, "Unable to send iBEC", 255},
      {"no error line", Args(), "", 3, "The restore ended with code 3.", 3},
      {"cannot start", Args(), "", kRestoreCannotStart, "The restore program /usr/bin/idevicerestore cannot be started.",
       kRestoreCannotStart},
      {"bad ecid", {"-i", "0x12;rm", "-C", folder_.Path(), firmware_}, "", 0,
       "The restore was asked for with arguments it cannot use.", kRestoreBadArguments},
      {"unknown option", {"-e", "-i", "0x1", "-C", folder_.Path(), firmware_}, "", 0,
       "The restore was asked for with arguments it cannot use.", kRestoreBadArguments},
      {"missing firmware", {"-i", "0x1", "-C", folder_.Path(), folder_.Path() + "none.ipsw"}, "", 0,
       "The firmware file cannot be read.", kRestoreBadArguments},
      {"missing work folder", {"-i", "0x1", "-C", folder_.Path() + "gone", firmware_}, "", 0,
       "The work folder of the restore is missing.", kRestoreBadArguments},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRun run;
    EXPECT_EQ(RunRestoreWrapper(c.args, run.Environment(c.output, c.exit_code)), c.result);
    // Start, reason and end make three records, which also keeps the index size - 2 below in
    // range.
    ASSERT_GE(run.sent.size(), 3u);
    EXPECT_EQ(run.sent.front(), kStarted);
    EXPECT_EQ(run.sent[run.sent.size() - 2], Status(c.reason, 1));
    EXPECT_EQ(run.sent.back(), Finished(c.result));
  }
}

TEST_F(RestoreRunTest, NoPageMeansNoRestore) {
  TFakeRun run;
  run.reachable = false;
  bool restored = false;
  TRestoreRunEnvironment environment = run.Environment("", 0);
  // Replaces the fake restore with one that records being called. When the first report cannot be
  // delivered, the wrapper has to give up before the device is touched.
  environment.restore = [&](const TRestoreRequest&, const TRestoreOutput&) {
    restored = true;
    return 0;
  };
  EXPECT_EQ(RunRestoreWrapper(Args(), environment), kRestoreNoPipe);
  EXPECT_FALSE(restored);
}

TEST(RestoreArguments, TheRequestGoesToIdeviceRestoreAsAnArgumentVector) {
  TRestoreRequest request;
  // The device number has 16 hex digits, the most that is accepted. The quotes, space and
  // semicolon in the file name must reach the program unchanged within one argument, which works
  // because no shell takes the command apart.
  ASSERT_TRUE(ParseRestoreArguments({"-i", "0xABCDEF0123456789", "-C", "/w/FixOS", "/f/My \"Phone\"; x.ipsw"}, request));
  EXPECT_EQ(IdeviceRestoreArguments(request),
            (std::vector<std::string>{"/usr/bin/idevicerestore", "-i", "0xABCDEF0123456789", "-C", "/w/FixOS",
                                      "/f/My \"Phone\"; x.ipsw"}));
  // In order: nothing at all, no firmware, a prefix without digits, 17 digits, one argument too
  // many, an empty work folder, and an option without its value.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"-i", "0x1", "-C", "/w"}, {"-i", "0x", "-C", "/w", "f"}, {"-i", "0x1234567890ABCDEF0", "-C", "/w", "f"},
           {"-i", "0x1", "-C", "/w", "f", "g"}, {"-i", "0x1", "-C", "", "f"}, {"-i"}})
    EXPECT_FALSE(ParseRestoreArguments(bad, request));
}

TEST(RestoreScript, PlaysTheScriptedDevice) {
  ScopedTempFolder folder;
  const TRestoreRequest request{"0xABC", folder.Path(), folder.Path() + "f.ipsw"};
  std::string output;
  const TRestoreOutput collect = [&](std::string_view bytes) { output += bytes; };
  // The folder has no script yet, which counts as no device being connected.
  EXPECT_EQ(RunRestoreScript(folder.Path(), request, collect), kRestoreNoDevice);
  EXPECT_NE(output.find("ERROR: No device found with ECID 0xABC"), std::string::npos);

  // The number matches 0xABC in spite of its capitals. Each out line prints its text, bar draws a
  // progress bar that starts with a carriage return, and exit ends the play at once with its code,
  // so the last line is not reached.
  WriteTestFile(folder.Path() + "restore.script", "# a device\necid 0xabc\nout Extracting filesystem\nbar 40\nexit 7\nout never\n");
  output.clear();
  EXPECT_EQ(RunRestoreScript(folder.Path(), request, collect), 7);
  EXPECT_EQ(output.find("never"), std::string::npos);
  EXPECT_NE(output.find("Extracting filesystem\n\r["), std::string::npos);
  EXPECT_NE(output.find("] 40.0%"), std::string::npos);

  // Differs from the script's device in the last digit alone.
  const TRestoreRequest other{"0xABD", folder.Path(), folder.Path() + "f.ipsw"};
  EXPECT_EQ(RunRestoreScript(folder.Path(), other, collect), kRestoreNoDevice);
}

// The program, started as the repair page starts it, against a server that keeps what it gets.
TEST(RestoreWrapperProgram, ReportsOverTheRepairPipe) {
  ScopedTempFolder runtime;
  const ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.Path());
  ScopedTempFolder device;
  const ScopedEnv device_env(TOVALIN_VIRTUAL_DEVICE_ENV, device.Path());
  // The wrapper is a separate process and learns of this script through the environment variable
  // set above, so both must be in place before it starts.
  WriteTestFile(device.Path() + "restore.script",
                "ecid 0x00000012AABBCCDD\nout Extracting filesystem from IPSW\nbar 100\nout Sending filesystem now...\n"
                "out Verifying restore\nout ERROR: Device did not reconnect\nexit 255\n");
  WriteTestFile(device.Path() + "fw.ipsw", "zip");

  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen(kRepairPipeName, TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  std::vector<TMsgRecord> received;
  // The wrapper opens a new connection for each message, hence one Receive for each Accept. The
  // thread ends with the finished record, or when nobody connects for 10 seconds, so that join
  // cannot wait forever. The vector needs no lock because the test reads it after the join.
  std::thread server([&] {
    for (;;) {
      std::unique_ptr<TPipeConnection> connection;
      TPeerCredential peer;
      if (listener->Accept(connection, peer, -1, TPipeClock::now() + 10s) != TPipeAcceptResult::Accepted) return;
      std::vector<std::uint8_t> buffer(4096);
      std::size_t size = 0;
      // A connection that brings no message is skipped, and the server waits for the next.
      if (connection->Receive(buffer, size, TPipeClock::now() + 5s) != TPipeIoResult::Ok) continue;
      buffer.resize(size);
      const auto message = ParseRepairMessage(buffer);
      // Returns from the thread's function alone, not from the test.
      ASSERT_TRUE(message);
      received.push_back(*message);
      if (message->Type == kRepairFinished) return;
    }
  });
  auto child = StartTestChild(
      {TestBinDir() + "RestoreWrapper", "-i", "0x00000012AABBCCDD", "-C", device.Path(), device.Path() + "fw.ipsw"});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(kHungAfterMs), 255);
  server.join();
  ASSERT_GE(received.size(), 4u);
  EXPECT_EQ(received.front(), kStarted);
  // Searched for and not compared by position, as the records in between depend on the bar and the
  // lines of the script.
  EXPECT_NE(std::find(received.begin(), received.end(), Progress(3, 0)), received.end());
  EXPECT_EQ(received[received.size() - 2], Status("Device did not reconnect", 1));
  EXPECT_EQ(received.back(), Finished(255));
}

TEST(RestoreProgram, ItsOutputAndErrorsArriveAndItsExitCodeCounts) {
  std::string output;
  const TRestoreOutput collect = [&](std::string_view bytes) { output += bytes; };
  // Both streams arrive through the same callback in the order written, so error lines on stderr
  // reach the reader as well.
  EXPECT_EQ(RunRestoreProgram({"/bin/sh", "-c", "echo Extracting filesystem; echo 'ERROR: no signature' >&2; exit 3"}, collect), 3);
  EXPECT_EQ(output, "Extracting filesystem\nERROR: no signature\n");
  // Death by a signal is reported the way shells do it: 128 plus the signal number, here 137.
  EXPECT_EQ(RunRestoreProgram({"/bin/sh", "-c", "kill -9 $$"}, collect), 128 + 9);
  EXPECT_EQ(RunRestoreProgram({"/nonexistent/idevicerestore"}, collect), -1);
}

TEST(RestoreProgram, ItEndsWithAKilledWrapper) {
  // The wrapper stands in a process of its own that is killed while the restore program runs;
  // the program tells its process id first.
  const pid_t program = PidFromKilledParent([](int fd) {
    // exec keeps the process id, so the number printed by the shell is that of the sleep to be
    // watched. The callback runs in the process that will be killed and passes the number to the
    // test through fd. _exit leaves without running the exit handlers of the test program.
    RunRestoreProgram({"/bin/sh", "-c", "echo $$; exec /bin/sleep 60"}, [fd](std::string_view bytes) {
      if (write(fd, bytes.data(), bytes.size()) < 0) _exit(1);
    });
  });
  ASSERT_GT(program, 0);
  const bool ended = WaitUntilEnded(program, kHungAfterMs);
  EXPECT_TRUE(ended);
  // Removes a sleep that was left behind, so that a failed test leaves no process running.
  if (!ended) kill(program, SIGKILL);
}
