/*
 * Tests named local sockets that carry whole messages: a listener owns a name in the runtime
 * folder, ConnectPipe reaches it, and Accept checks the client's user and process against a rule.
 * A client can connect and even send before it is accepted, which lets the tests run both ends in
 * a single thread. Waiting calls take a deadline, and some also a descriptor that cancels them.
 * The fixture gives each test its own runtime folder and can open a connected pair.
 */
#include "platform/os/pipe_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/sync_objects.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TPipeDeadline In(std::chrono::milliseconds span) { return TPipeClock::now() + span; }

// Every test gets its own runtime folder, so tests running side by side never share a name.
class PipeSocket : public testing::Test {
 protected:
  // Has to come before env_, which is initialised from its path and must be undone before the
  // folder is removed.
  ScopedTempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};

  // A server of that name and one client connected to it.
  std::unique_ptr<TPipeListener> listener_;
  std::unique_ptr<TPipeConnection> client_, server_;
  TPeerCredential peer_;

  // Connecting before Accept doesn't block, because the listener queues the client. A failed
  // ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Open(const std::string& name) {
    ASSERT_EQ(TPipeListener::Listen(name, TPeerRule::CurrentUser(), listener_), TPipeListenResult::Listening);
    ASSERT_EQ(ConnectPipe(name, In(5s), client_), TPipeConnectResult::Connected);
    ASSERT_EQ(listener_->Accept(server_, peer_), TPipeAcceptResult::Accepted);
  }
};

}  // namespace

TEST(PeerRule, ChecksUserAndOptionallyProcess) {
  struct Case {
    TPeerCredential peer;
    TPeerRule rule;
    bool allowed;
  };
  // The two brace lists start differently: the peer with its process id, the rule with its user
  // id. A process id of 0 in the rule admits any process of that user.
  const Case cases[] = {
      {{100, 1000, 1000}, {1000, 0}, true},   // same user, any process
      {{100, 1001, 1000}, {1000, 0}, false},  // another user
      {{100, 0, 0}, {1000, 0}, false},        // root is another user too
      {{100, 1000, 50}, {1000, 100}, true},   // the expected child process
      {{101, 1000, 50}, {1000, 100}, false},  // another process of the same user
      {{100, 1001, 50}, {1000, 100}, false},  // the right process id under another user
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeerAllowed(c.peer, c.rule), c.allowed) << c.peer.pid << " " << c.peer.uid;
  EXPECT_EQ(TPeerRule::CurrentUser().uid, geteuid());
  EXPECT_EQ(TPeerRule::CurrentUser().pid, 0);
}

TEST_F(PipeSocket, NamesMapIntoTheRuntimeFolder) {
  EXPECT_EQ(PipeSocketPath("datastate_x"), runtime_.Path() + "tovalin/datastate_x");
  // The name with a zero byte is built with an explicit length of 3, as it would otherwise end
  // after "a". 200 characters are more than a Unix socket address can hold.
  const std::string bad_names[] = {"", ".", "..", "a/b", "/abs", std::string("a\0b", 3), std::string(200, 'n')};
  // An unusable name gives an empty path, not an exception.
  for (const std::string& bad : bad_names)
    EXPECT_EQ(PipeSocketPath(bad), "") << bad;
}

TEST_F(PipeSocket, MessagesKeepTheirBoundaries) {
  ASSERT_NO_FATAL_FAILURE(Open("p1"));
  auto& client = client_;
  auto& server = server_;
  // Both ends are in this process, so the peer's credentials must be our own.
  EXPECT_EQ(peer_.uid, geteuid());
  EXPECT_EQ(peer_.pid, getpid());

  // Both messages are sent before the first is read. A byte stream could deliver them as one
  // piece, here each Receive gives one.
  ASSERT_EQ(client->Send(Bytes("first"), In(5s)), TPipeIoResult::Ok);
  ASSERT_EQ(client->Send(Bytes("second!"), In(5s)), TPipeIoResult::Ok);
  std::vector<std::uint8_t> buffer(64);
  std::size_t size = 0;
  ASSERT_EQ(server->Receive(buffer, size, In(5s)), TPipeIoResult::Ok);
  // The buffer stays 64 bytes long, so size tells how much of it belongs to the message.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), "first");
  ASSERT_EQ(server->Receive(buffer, size, In(5s)), TPipeIoResult::Ok);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), "second!");

  // A message longer than the buffer is reported, not cut silently.
  ASSERT_EQ(client->Send(Bytes("0123456789"), In(5s)), TPipeIoResult::Ok);
  std::vector<std::uint8_t> small(4);
  // Ten bytes into a buffer of four. The remainder isn't delivered later: the next Receive, after
  // the client has gone, reports Closed.
  EXPECT_EQ(server->Receive(small, size, In(5s)), TPipeIoResult::TooLong);

  EXPECT_FALSE(server->PeerClosed());
  client.reset();
  EXPECT_TRUE(server->PeerClosed());
  EXPECT_EQ(server->Receive(buffer, size, In(5s)), TPipeIoResult::Closed);
}

TEST_F(PipeSocket, ReceiveEndsAtItsDeadlineOrWhenCancelled) {
  ASSERT_NO_FATAL_FAILURE(Open("p2"));
  std::vector<std::uint8_t> buffer(16);
  std::size_t size = 0;
  // Nothing was sent, so the 30 ms deadline ends the wait.
  EXPECT_EQ(server_->Receive(buffer, size, In(30ms)), TPipeIoResult::TimedOut);
  TEvent cancel(true, true);
  // With no deadline in practice, the cancel descriptor alone can end this call. The event stays
  // signalled, so it cancels the Accept below as well.
  EXPECT_EQ(server_->Receive(buffer, size, TPipeDeadline::max(), cancel.Fd()), TPipeIoResult::Cancelled);
  std::unique_ptr<TPipeConnection> none;
  EXPECT_EQ(listener_->Accept(none, peer_, cancel.Fd()), TPipeAcceptResult::Cancelled);
}

TEST_F(PipeSocket, ASecondServerOfTheSameNameIsRefused) {
  std::unique_ptr<TPipeListener> first, second;
  ASSERT_EQ(TPipeListener::Listen("p3", TPeerRule::CurrentUser(), first), TPipeListenResult::Listening);
  // Listen finds out by connecting whether the name is served, so it leaves an entry in the first
  // server's queue.
  EXPECT_EQ(TPipeListener::Listen("p3", TPeerRule::CurrentUser(), second), TPipeListenResult::InUse);
  EXPECT_FALSE(second);
  // The probe reached the running server as a connection that sends nothing.
  std::unique_ptr<TPipeConnection> probe;
  TPeerCredential peer;
  ASSERT_EQ(first->Accept(probe, peer), TPipeAcceptResult::Accepted);
  std::vector<std::uint8_t> buffer(16);
  std::size_t size = 0;
  // Servers therefore have to expect connections that close without a message.
  EXPECT_EQ(probe->Receive(buffer, size, In(5s)), TPipeIoResult::Closed);
}

TEST_F(PipeSocket, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone) {
  const std::string path = PipeSocketPath("p4");
  {  // a socket file whose server has gone
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the socket file, and closing the descriptor doesn't remove it, which is what
    // a server that ended abruptly leaves behind.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  std::unique_ptr<TPipeConnection> client;
  // The file exists but nobody answers, and for a client that counts the same as no server.
  EXPECT_EQ(ConnectPipe("p4", In(5s), client), TPipeConnectResult::NotFound);
  std::unique_ptr<TPipeListener> listener;
  // Listen takes over the dead socket file, as no server answers on it.
  ASSERT_EQ(TPipeListener::Listen("p4", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  EXPECT_EQ(ConnectPipe("p4", In(5s), client), TPipeConnectResult::Connected);

  const std::string plain = PipeSocketPath("p5");
  WriteTestFile(plain, "not a socket");
  std::unique_ptr<TPipeListener> refused;
  // Failed and not InUse: a file that isn't a socket is neither probed as a server nor deleted, as
  // its contents show.
  EXPECT_EQ(TPipeListener::Listen("p5", TPeerRule::CurrentUser(), refused), TPipeListenResult::Failed);
  EXPECT_EQ(ReadFileToString(plain), "not a socket");
}

TEST_F(PipeSocket, RemovingTheNameLeavesClientsNoServer) {
  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen("p6", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  const std::string path = listener->Path();
  listener->RemoveName();
  // A second call has no effect, so callers needn't track whether the name is already gone.
  listener->RemoveName();
  EXPECT_FALSE(FileExists(path));
  std::unique_ptr<TPipeConnection> client;
  EXPECT_EQ(ConnectPipe("p6", In(5s), client), TPipeConnectResult::NotFound);
  // A new server of that name is not disturbed when the old listener goes.
  std::unique_ptr<TPipeListener> next;
  ASSERT_EQ(TPipeListener::Listen("p6", TPeerRule::CurrentUser(), next), TPipeListenResult::Listening);
  // The old listener gave up its name, so its destructor must not delete the file that now belongs
  // to next.
  listener.reset();
  EXPECT_EQ(ConnectPipe("p6", In(5s), client), TPipeConnectResult::Connected);
}

TEST_F(PipeSocket, AClientTheRuleDoesNotAllowIsRefused) {
  struct Case {
    TPeerRule rule;
    TPipeAcceptResult expected;
  };
  // The rules name this process's own user and process id, or a value one higher that can't match.
  const Case cases[] = {
      {{geteuid() + 1, 0}, TPipeAcceptResult::Refused},         // another user's server
      {{geteuid(), getpid() + 1}, TPipeAcceptResult::Refused},  // waits for another process
      {{geteuid(), getpid()}, TPipeAcceptResult::Accepted},     // the expected process
  };
  for (const Case& c : cases) {
    std::unique_ptr<TPipeListener> listener;
    ASSERT_EQ(TPipeListener::Listen("p7", c.rule, listener), TPipeListenResult::Listening);
    std::unique_ptr<TPipeConnection> client, server;
    // Connecting succeeds even for a client that will be refused, because the rule is applied in
    // Accept.
    ASSERT_EQ(ConnectPipe("p7", In(5s), client), TPipeConnectResult::Connected);
    ASSERT_EQ(client->Send(Bytes("hello"), In(5s)), TPipeIoResult::Ok);
    TPeerCredential peer;
    EXPECT_EQ(listener->Accept(server, peer), c.expected);
    // The credentials are filled in for refused clients too, so a server can report who tried.
    EXPECT_EQ(peer.uid, geteuid());
    EXPECT_EQ(server != nullptr, c.expected == TPipeAcceptResult::Accepted);
    if (!server) {
      std::vector<std::uint8_t> buffer(16);
      std::size_t size = 0;
      // A refused client learns of it when its connection closes. It gets no message about the
      // reason.
      EXPECT_EQ(client->Receive(buffer, size, In(5s)), TPipeIoResult::Closed);
    }
  }
}

TEST_F(PipeSocket, ABusyServerMakesClientsWaitUntilTheirDeadline) {
  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen("p8", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  // Nobody accepts: the queue of waiting clients fills, then connects wait and give up.
  std::vector<std::unique_ptr<TPipeConnection>> waiting;
  TPipeConnectResult result = TPipeConnectResult::Connected;
  // The cap of 64 ends the loop if the queue never fills. The result is then still Connected and
  // the check below fails.
  for (int i = 0; i < 64 && result == TPipeConnectResult::Connected; ++i) {
    std::unique_ptr<TPipeConnection> client;
    result = ConnectPipe("p8", In(20ms), client);
    // Connected clients are kept open so that they go on taking up places in the queue.
    if (client) waiting.push_back(std::move(client));
  }
  EXPECT_EQ(result, TPipeConnectResult::TimedOut);
  // At least one client must get in first, so the timeout comes from a full queue and not from a
  // server that can't be reached.
  EXPECT_GE(waiting.size(), 1u);
}

TEST_F(PipeSocket, AcceptEndsAtItsDeadline) {
  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen("p20", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  std::unique_ptr<TPipeConnection> server;
  TPeerCredential peer;
  const auto start = TPipeClock::now();
  // -1 stands for no cancel descriptor.
  EXPECT_EQ(listener->Accept(server, peer, -1, In(30ms)), TPipeAcceptResult::TimedOut);
  // The start is taken before the deadline is computed, so a call that waits its full time can't
  // measure less than 30 ms.
  EXPECT_GE(TPipeClock::now() - start, 30ms);
  EXPECT_EQ(server, nullptr);
}

TEST_F(PipeSocket, ARuleSetLaterDecidesTheNextAccept) {
  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen("p21", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  std::unique_ptr<TPipeConnection> early, server;
  // Queued before the rule changed, checked when accepted: refused.
  ASSERT_EQ(ConnectPipe("p21", In(5s), early), TPipeConnectResult::Connected);
  // No process but one with the next id would pass now, so the client already waiting is turned
  // away.
  listener->SetPeerRule(TPeerRule{geteuid(), getpid() + 1});
  TPeerCredential peer;
  EXPECT_EQ(listener->Accept(server, peer, -1, In(5s)), TPipeAcceptResult::Refused);
  // Applies from the next Accept on. The refused client doesn't come back, so a new one connects.
  listener->SetPeerRule(TPeerRule{geteuid(), getpid()});
  std::unique_ptr<TPipeConnection> later;
  ASSERT_EQ(ConnectPipe("p21", In(5s), later), TPipeConnectResult::Connected);
  EXPECT_EQ(listener->Accept(server, peer, -1, In(5s)), TPipeAcceptResult::Accepted);
}

TEST_F(PipeSocket, ClientsReachAServerByItsSocketPath) {
  std::unique_ptr<TPipeListener> listener;
  ASSERT_EQ(TPipeListener::Listen("p22", TPeerRule::CurrentUser(), listener), TPipeListenResult::Listening);
  std::unique_ptr<TPipeConnection> client;
  EXPECT_EQ(ConnectPipeAt(listener->Path(), In(5s), client), TPipeConnectResult::Connected);
  EXPECT_EQ(ConnectPipeAt("p22", In(5s), client), TPipeConnectResult::Failed);  // a path, not a name
  // A full path where no file exists gives NotFound, unlike the bare name above, which is rejected
  // as Failed.
  EXPECT_EQ(ConnectPipeAt(runtime_.Path() + "nobody", In(5s), client), TPipeConnectResult::NotFound);
}
