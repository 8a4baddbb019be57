#include "foundation/named_pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/sync_objects.h"
#include "platform/base/temp_folder.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What a server's handler saw, shared with the handler so a server thread that outlives a
// test (a stop that gave up waiting) touches nothing freed.
struct Calls {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> requests;
  std::vector<std::string> names;
  std::vector<void*> user_data;
  TEvent entered{false, false};  // set as each call begins
  TEvent gate{true, true};       // a call waits here while it is reset

  std::size_t Count() {
    std::lock_guard guard(lock);
    return requests.size();
  }
  void Note(const std::string& name, std::span<const std::uint8_t> request, void* data) {
    std::lock_guard guard(lock);
    requests.emplace_back(request.begin(), request.end());
    names.push_back(name);
    user_data.push_back(data);
  }
};

// A handler that notes the request, waits at the gate and answers with `answer` bytes
// (nothing for an empty answer, the untouched buffer when untouched is set).
TPipeRequestHandler Answering(std::shared_ptr<Calls> calls, std::vector<std::uint8_t> answer, bool untouched = false) {
  return [calls, answer, untouched](const std::string& name, std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> reply, int& reply_size) {
    calls->Note(name, request, nullptr);
    calls->entered.SetEvent();
    calls->gate.WaitFor(kHungAfterMs);
    if (untouched) return;
    std::copy(answer.begin(), answer.end(), reply.begin());
    reply_size = static_cast<int>(answer.size());
  };
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class NamedPipe : public testing::Test {
 protected:
  ScopedTempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  std::vector<std::string> started_;

  void TearDown() override {
    calls_->gate.SetEvent();
    for (const std::string& name : started_) StopPipeServer(name);
  }

  bool Start(const std::string& name, TPipeRequestHandler handler, const TPipeServerOptions& options = {}) {
    const bool started = CreatePipeServer(name, std::move(handler), nullptr, nullptr, options);
    if (started) started_.push_back(name);
    return started;
  }
  // One exchange; the reply as a string, or nullopt when it failed.
  std::optional<std::string> Exchange(const std::string& name, const std::string& request,
                                      std::size_t capacity = kPipeBufferSize, int timeout_ms = kPipeClientTimeoutMs) {
    std::vector<std::uint8_t> reply(capacity);
    std::size_t size = 0;
    if (!SendPipeBuffer(name, Bytes(request), reply, size, timeout_ms)) return std::nullopt;
    return std::string(reply.begin(), reply.begin() + size);
  }
};

}  // namespace

TEST_F(NamedPipe, StringExchangeCarriesUtf16TextsWithTheirZero) {
  ASSERT_TRUE(StartSimplePipeServer("inst", Answering(calls_, PipeTextToBytes("RecvOK."))));
  started_.push_back("inst");
  EXPECT_EQ(SendPipeString("inst", "UAC_AreYouLive"), "RecvOK.");
  ASSERT_EQ(calls_->Count(), 1u);
  EXPECT_EQ(calls_->requests[0].size(), (14u + 1) * 2);
  EXPECT_EQ(PipeBytesToText(calls_->requests[0]), "UAC_AreYouLive");
  EXPECT_EQ(calls_->names[0], "inst");
  // The reply is 16 bytes on the wire.
  EXPECT_EQ(Exchange("inst", "x")->size(), 16u);
}

TEST_F(NamedPipe, ExtendedHandlerGetsTheUserData) {
  int page = 0;
  auto calls = calls_;
  ASSERT_TRUE(StartPipeServer(
      "repair",
      [calls](const std::string& name, std::span<const std::uint8_t> request, std::span<std::uint8_t>,
              int& reply_size, void* user_data) {
        calls->Note(name, request, user_data);
        reply_size = 0;  // this server never replies
      },
      &page));
  started_.push_back("repair");
  EXPECT_FALSE(Exchange("repair", "progress 5"));  // no reply: the client's exchange fails
  ASSERT_EQ(calls_->Count(), 1u);
  EXPECT_EQ(calls_->user_data[0], &page);
  EXPECT_EQ(calls_->names[0], "repair");
}

TEST_F(NamedPipe, RequestsUpTo4096BytesAreReadWhole) {
  ASSERT_TRUE(Start("big", Answering(calls_, Bytes("ok"))));
  std::string request(kPipeBufferSize, '\0');
  for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<char>(i * 7);
  EXPECT_EQ(Exchange("big", request), "ok");
  ASSERT_EQ(calls_->Count(), 1u);
  EXPECT_EQ(calls_->requests[0], Bytes(request));
  // One byte more, or nothing at all, is refused by the client and never reaches the handler.
  EXPECT_FALSE(Exchange("big", request + "x"));
  EXPECT_FALSE(Exchange("big", ""));
  EXPECT_EQ(calls_->Count(), 1u);
}

TEST_F(NamedPipe, RepliesAreCopiedWithTheirTrueSizeUpToTheCapacity) {
  ASSERT_TRUE(Start("sizes", Answering(calls_, Bytes("0123456789abcdef"))));
  EXPECT_EQ(Exchange("sizes", "q"), "0123456789abcdef");
  EXPECT_EQ(Exchange("sizes", "q", 8), "01234567");
}

TEST_F(NamedPipe, AnEmptyReplyFailsTheClientAndAnUntouchedOneIsZeros) {
  ASSERT_TRUE(Start("empty", Answering(calls_, {})));
  EXPECT_FALSE(Exchange("empty", "q"));
  EXPECT_EQ(SendPipeString("empty", "q"), "");
  ASSERT_TRUE(Start("zeros", Answering(calls_, {}, true)));
  EXPECT_EQ(Exchange("zeros", "q"), std::string(kPipeBufferSize, '\0'));
  EXPECT_EQ(SendPipeString("zeros", "q"), "");
}

TEST_F(NamedPipe, ABusyServerTakesTheNextClientWhenItIsFree) {
  ASSERT_TRUE(Start("busy", Answering(calls_, Bytes("done"))));
  calls_->gate.ResetEvent();
  auto first = std::async(std::launch::async, [&] { return Exchange("busy", "first"); });
  ASSERT_EQ(calls_->entered.WaitFor(kHungAfterMs), wrSignaled);
  // A client that gives up while the server is busy gets nothing, and its request is dropped.
  const auto start = Clock::now();
  EXPECT_FALSE(Exchange("busy", "gave up", kPipeBufferSize, 100));
  EXPECT_GE(MsSince(start), 100);
  auto second = std::async(std::launch::async, [&] { return Exchange("busy", "second"); });
  calls_->gate.SetEvent();
  EXPECT_EQ(first.get(), "done");
  EXPECT_EQ(second.get(), "done");
  ASSERT_EQ(calls_->Count(), 2u);
  EXPECT_EQ(calls_->requests[1], Bytes("second"));
}

TEST_F(NamedPipe, ASecondServerOfTheSameNameIsRefused) {
  ASSERT_TRUE(Start("twice", Answering(calls_, Bytes("first"))));
  EXPECT_FALSE(Start("twice", Answering(calls_, Bytes("second"))));
  // A server of that name in another process (here: a bare listener) is found by a connect.
  std::unique_ptr<TPipeListener> other;
  ASSERT_EQ(TPipeListener::Listen("elsewhere", TPeerRule::CurrentUser(), other), TPipeListenResult::Listening);
  EXPECT_FALSE(Start("elsewhere", Answering(calls_, Bytes("x"))));
  EXPECT_EQ(Exchange("twice", "q"), "first");
}

TEST_F(NamedPipe, StopRemovesThePipeAndTheNameCanStartAgain) {
  ASSERT_TRUE(Start("cycle", Answering(calls_, Bytes("one"))));
  EXPECT_TRUE(StopPipeServer("cycle"));
  EXPECT_FALSE(StopPipeServer("cycle"));
  const auto start = Clock::now();
  std::vector<std::uint8_t> reply(16);
  std::size_t size = 99;
  EXPECT_FALSE(SendPipeBuffer("cycle", Bytes("q"), reply, size));
  EXPECT_EQ(size, 0u);
  EXPECT_LT(MsSince(start), kPipeClientTimeoutMs);  // a missing server fails at once
  ASSERT_TRUE(Start("cycle", Answering(calls_, Bytes("two"))));
  EXPECT_EQ(Exchange("cycle", "q"), "two");
  EXPECT_FALSE(StopPipeServer("never started"));
}

TEST_F(NamedPipe, AProbeConnectionDoesNotCallTheHandler) {
  ASSERT_TRUE(Start("probe", Answering(calls_, Bytes("ok"))));
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TPipeConnection> probe;
    ASSERT_EQ(ConnectPipe("probe", TPipeClock::now() + 5s, probe), TPipeConnectResult::Connected);
  }
  EXPECT_FALSE(Start("probe", Answering(calls_, Bytes("x"))));  // probes the running server too
  EXPECT_EQ(Exchange("probe", "real"), "ok");
  ASSERT_EQ(calls_->Count(), 1u);
  EXPECT_EQ(calls_->requests[0], Bytes("real"));
}

TEST_F(NamedPipe, ASilentClientTimesOutAndCannotHoldUpTheStop) {
  TPipeServerOptions options;
  options.io_timeout_ms = 100;
  ASSERT_TRUE(Start("silent", Answering(calls_, Bytes("ok")), options));
  std::unique_ptr<TPipeConnection> silent;
  ASSERT_EQ(ConnectPipe("silent", TPipeClock::now() + 5s, silent), TPipeConnectResult::Connected);
  EXPECT_EQ(Exchange("silent", "after"), "ok");  // served once the silent one was dropped
  EXPECT_EQ(calls_->Count(), 1u);

  std::unique_ptr<TPipeConnection> another;
  ASSERT_EQ(ConnectPipe("silent", TPipeClock::now() + 5s, another), TPipeConnectResult::Connected);
  const auto start = Clock::now();
  EXPECT_TRUE(StopPipeServer("silent"));
  EXPECT_LT(MsSince(start), 2000);
}

TEST_F(NamedPipe, AClientOfAnotherUserIsRefused) {
  TPipeServerOptions options;
  options.peer.uid = geteuid() + 1;  // the server belongs to someone else: we are the stranger
  ASSERT_TRUE(Start("guarded", Answering(calls_, Bytes("secret")), options));
  EXPECT_FALSE(Exchange("guarded", "let me in"));
  EXPECT_EQ(calls_->Count(), 0u);
}

TEST_F(NamedPipe, AThrowingHandlerLeavesTheServerServing) {
  auto calls = calls_;
  ASSERT_TRUE(Start("fragile", [calls](const std::string& name, std::span<const std::uint8_t> request,
                                       std::span<std::uint8_t> reply, int& reply_size) {
    calls->Note(name, request, nullptr);
    if (request[0] == 'x') throw Exception("bad request");
    reply[0] = 'k';
    reply_size = 1;
  }));
  EXPECT_FALSE(Exchange("fragile", "x"));
  EXPECT_EQ(Exchange("fragile", "y"), "k");
  EXPECT_EQ(calls_->Count(), 2u);
}

TEST_F(NamedPipe, StopIsBoundedWhenAHandlerHangs) {
  TPipeServerOptions options;
  options.stop_timeout_ms = 100;
  ASSERT_TRUE(Start("hung", Answering(calls_, Bytes("late")), options));
  calls_->gate.ResetEvent();
  auto client = std::async(std::launch::async, [&] { return Exchange("hung", "q"); });
  ASSERT_EQ(calls_->entered.WaitFor(kHungAfterMs), wrSignaled);
  const auto start = Clock::now();
  EXPECT_TRUE(StopPipeServer("hung"));
  EXPECT_LT(MsSince(start), 60000) << "the stop waited for the hung handler";
  EXPECT_TRUE(Start("hung", Answering(calls_, Bytes("new"))));  // the name is free again
  calls_->gate.SetEvent();  // the old handler ends on its own thread
  client.get();
  EXPECT_EQ(Exchange("hung", "q"), "new");
}

TEST_F(NamedPipe, BadNamesAndMissingHandlersAreRefused) {
  EXPECT_FALSE(Start("", Answering(calls_, Bytes("x"))));
  EXPECT_FALSE(Start("no-handler", nullptr));
  EXPECT_FALSE(Start("a/b", Answering(calls_, Bytes("x"))));
  EXPECT_FALSE(Start("..", Answering(calls_, Bytes("x"))));
  EXPECT_FALSE(Start(std::string(256, 'n'), Answering(calls_, Bytes("x"))));
  EXPECT_FALSE(Exchange("a/b", "q"));
}

TEST(PipeText, IsBoundedByTheBytesReceived) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{'O', 0, 'K', 0, 0, 0}, "OK"},
      {{'O', 0, 'K', 0}, "OK"},            // no zero: the text ends with the bytes
      {{'O', 0, 'K'}, "O"},                // an odd last byte is no character
      {{'A', 0, 0, 0, 'B', 0}, "A"},       // the text ends at the first zero
      {{}, ""},
      {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},  // a surrogate pair
  };
  for (const Case& c : cases) EXPECT_EQ(PipeBytesToText(c.bytes), c.text);
  EXPECT_EQ(PipeTextToBytes("RecvOK.").size(), 16u);
  EXPECT_EQ(PipeBytesToText(PipeTextToBytes("Grüße")), "Grüße");
}
