/*
 * Tests how a second start of the program talks to the running one: a pipe server named after the
 * instance answers requests, and a request succeeds when the reply text matches exactly. The
 * handler is driven directly, with a 4096-byte reply buffer, and through a real server. Bringing a
 * window to the foreground is tested apart from the pipe. The shutdown test changes state that
 * lasts for the whole process, so it has to stay at the end.
 */
#include "foundation/gui/single_instance.h"

#include <gtest/gtest.h>

#include <array>

#include "foundation/named_pipe.h"
#include "platform/base/main_queue.h"
#include "platform/base/command_line.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "tests/support/test_support.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Must stay declared before env_, whose initialiser reads this folder's path; members are built
  // in declaration order and destroyed in reverse.
  ScopedTempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

TEST(SingleInstance, InstanceName) { EXPECT_EQ(GetInstanceName(), "Tovalin_3962_main_uac_APP_Mutex_2014_V1_123"); }

TEST(SingleInstance, CommandLineArgsQuoteArgumentsWithBlanks) {
  SetCommandLineArgs({"prog", "/a", "two words", "-miniStart"});
  EXPECT_EQ(GetCommandLineArgs(), "/a \"two words\" -miniStart");
  EXPECT_TRUE(IsMiniStart());
  SetCommandLineArgs({"prog"});
  EXPECT_EQ(GetCommandLineArgs(), "");
  EXPECT_FALSE(IsMiniStart());
}

TEST(SingleInstance, HandlerAnswersEveryRequestOfItsOwnName) {
  // The request's text makes no difference to the reply: an unknown request gets the same answer
  // as the two real ones.
  for (const char* text : {"UAC_AreYouLive", "uac_showmainform", "anything else"}) {
    std::array<std::uint8_t, 4096> reply;
    // Filled with a non-zero byte so that anything the handler fails to clear behind its answer
    // would show.
    reply.fill(0xAA);
    // Goes in as the room in the buffer and comes back as the length of the answer, here from 4096
    // down to 16.
    int size = 4096;
    InstanceRequestHandler(GetInstanceName(), PipeTextToBytes(text), reply, size);
    ASSERT_EQ(size, 16) << text;
    EXPECT_EQ(PipeBytesToText(std::span(reply).first(16)), "RecvOK.");
    EXPECT_EQ(reply[16], 0) << "the rest of the reply is cleared";
  }
  // Another pipe's name: the reply stays as the server made it.
  std::array<std::uint8_t, 4096> reply{};
  int size = 4096;
  InstanceRequestHandler("other", PipeTextToBytes("UAC_AreYouLive"), reply, size);
  EXPECT_EQ(size, 4096);
  PumpMainThreadQueue();
}

TEST_F(SingleInstanceTest, RequestsSucceedOnlyOnTheExactReply) {
  const std::string name = GetInstanceName();
  EXPECT_FALSE(SendInstanceRequest(name, "UAC_AreYouLive"));  // nobody serves it
  ASSERT_TRUE(StartSimplePipeServer(name, InstanceRequestHandler));
  EXPECT_TRUE(SendInstanceRequest(name, "UAC_AreYouLive"));
  EXPECT_TRUE(SendInstanceRequest(name, "UAC_ShowMainForm"));
  StopPipeServer(name);
  // The same name is now served by a handler whose answer differs from "RecvOK." in letter case
  // alone, which must count as a failure.
  ASSERT_TRUE(StartSimplePipeServer(name, [](const std::string&, std::span<const std::uint8_t>,
                                             std::span<std::uint8_t> reply, int& size) {
    const std::vector<std::uint8_t> bytes = PipeTextToBytes("recvok.");
    std::copy(bytes.begin(), bytes.end(), reply.begin());
    size = static_cast<int>(bytes.size());
  }));
  EXPECT_FALSE(SendInstanceRequest(name, "UAC_AreYouLive"));
  StopPipeServer(name);
  PumpMainThreadQueue();
}

TEST(SingleInstance, ForceForegroundWindowRestoresAndActivates) {
  TForm* back = Application().CreateForm<TForm>();
  back->SetBounds(10, 10, 200, 100);
  back->Show();
  TForm* front = Application().CreateForm<TForm>();
  front->SetBounds(50, 50, 200, 100);
  front->Show();
  // The form shown last holds the foreground. Without this precondition the next call could pass
  // without having changed anything.
  ASSERT_EQ(GetForegroundWindow(), front->Handle());
  EXPECT_TRUE(ForceForegroundWindow(back->Handle()));
  EXPECT_EQ(GetForegroundWindow(), back->Handle());
  // A minimised window comes back.
  ShowWindow(back->Handle(), SW_MINIMIZE);
  EXPECT_TRUE(ForceForegroundWindow(back->Handle()));
  EXPECT_FALSE(IsIconic(back->Handle()));
  EXPECT_EQ(GetForegroundWindow(), back->Handle());
  back->Free();
  front->Free();
  // Both forms are gone, so the application must not keep a pointer to either as its main form.
  Application().SetMainForm(nullptr);
}

// Last: shutting down cannot be undone in a process.
TEST_F(SingleInstanceTest, OnceShuttingDownRequestsGetAnEmptyReply) {
  const std::string name = GetInstanceName();
  ASSERT_TRUE(StartSimplePipeServer(name, InstanceRequestHandler));
  ReleaseSingleInstance();
  EXPECT_TRUE(SingleInstanceShuttingDown());
  EXPECT_FALSE(SendInstanceRequest(name, "UAC_AreYouLive"));
  // Called directly, the handler now leaves the zeroed buffer and the size of 4096 alone, where
  // before the shutdown it wrote 16 bytes.
  std::array<std::uint8_t, 4096> reply{};
  int size = 4096;
  InstanceRequestHandler(name, PipeTextToBytes("UAC_AreYouLive"), reply, size);
  EXPECT_EQ(size, 4096);
  EXPECT_EQ(PipeBytesToText(reply), "");
  ReleaseSingleInstance();  // a second time changes nothing
  StopPipeServer(name);
}

}  // namespace
