#pragma once
// Named pipes in message mode, as Unix domain sockets of type SOCK_SEQPACKET: each send is one
// message and each receive takes one whole message. A pipe's name is the file name of its
// socket in the private runtime folder (runtime_dir.h), so only this user can reach it; the
// server also checks each client's user id (SO_PEERCRED) and, for a pipe meant for one child
// program, the client's process id.
//
// Every wait has a deadline and can be cut short by a cancel descriptor (an event's Fd()):
// a peer that connects and says nothing can neither block a server nor its stop.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using TPipeClock = std::chrono::steady_clock;
using TPipeDeadline = TPipeClock::time_point;

// Who is on the other end of a connection.
struct TPeerCredential {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Who may connect to a server.
struct TPeerRule {
  uid_t uid = 0;  // the user the client must run as
  pid_t pid = 0;  // when not 0, the only process that may connect (a child program we started)
  // This process's own user, any process.
  static TPeerRule CurrentUser();
};

bool PeerAllowed(const TPeerCredential& peer, const TPeerRule& rule);

// The socket file of a pipe name: the runtime folder + name. Empty when the name cannot name a
// socket there (empty, ".", "..", a "/" or a zero in it, or too long for a socket address).
// Raises EOSError when the runtime folder cannot be made.
std::string PipeSocketPath(std::string_view name);

enum class TPipeIoResult {
  Ok,
  TimedOut,   // the deadline passed
  Cancelled,  // the cancel descriptor became readable
  Closed,     // the peer closed the connection (or sent an empty message)
  TooLong,    // a message did not fit into the buffer (the rest of it is gone)
  Failed,     // any other socket error
};

// One connected end of a pipe. Closes the socket when it goes.
class TPipeConnection {
 public:
  explicit TPipeConnection(int fd);
  ~TPipeConnection();
  TPipeConnection(const TPipeConnection&) = delete;
  TPipeConnection& operator=(const TPipeConnection&) = delete;

  // Sends one message.
  TPipeIoResult Send(std::span<const std::uint8_t> message, TPipeDeadline deadline, int cancel_fd = -1);
  // Receives one message into the buffer; received is its size.
  TPipeIoResult Receive(std::span<std::uint8_t> buffer, std::size_t& received, TPipeDeadline deadline,
                        int cancel_fd = -1);
  // True when the peer has closed its end (messages it sent before may still be waiting).
  bool PeerClosed() const;
  std::optional<TPeerCredential> Peer() const;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

enum class TPipeConnectResult {
  Connected,
  NotFound,  // no server of that name (no socket, or a socket nobody listens on)
  TimedOut,  // the server stayed busy (its queue full) until the deadline
  Failed,
};

// Connects to the pipe of that name. A busy server is tried again until the deadline.
TPipeConnectResult ConnectPipe(std::string_view name, TPipeDeadline deadline,
                               std::unique_ptr<TPipeConnection>& connection);
// The same by the socket file's full path (as a server hands it to a child program, whose
// runtime folder may differ from its own).
TPipeConnectResult ConnectPipeAt(const std::string& socket_path, TPipeDeadline deadline,
                                 std::unique_ptr<TPipeConnection>& connection);

enum class TPipeListenResult {
  Listening,
  InUse,   // a server of that name answers already
  Failed,  // bad name, or the socket could not be made
};

enum class TPipeAcceptResult { Accepted, Refused, Cancelled, TimedOut, Failed };

// The server end: a listening socket under the pipe's name.
class TPipeListener {
 public:
  // Makes the socket file. A socket file left by a server that has gone (nobody answers a
  // connect) is replaced; a live one is left alone (InUse).
  static TPipeListenResult Listen(std::string_view name, const TPeerRule& rule,
                                  std::unique_ptr<TPipeListener>& listener);
  // Removes the socket file (when it is still this listener's) and closes the socket.
  ~TPipeListener();
  TPipeListener(const TPipeListener&) = delete;
  TPipeListener& operator=(const TPipeListener&) = delete;

  // Waits for the next client. A client that the rule does not allow is disconnected at once
  // (Refused; peer tells who it was). Cancelled when cancel_fd becomes readable first,
  // TimedOut when the deadline passes first.
  TPipeAcceptResult Accept(std::unique_ptr<TPipeConnection>& connection, TPeerCredential& peer,
                           int cancel_fd = -1, TPipeDeadline deadline = TPipeDeadline::max());
  // Changes who may connect from the next Accept on (a server for a child program learns the
  // child's process id only after the pipe is made). Safe to call from another thread.
  void SetPeerRule(const TPeerRule& rule);
  // Takes the name away now: new clients find no server. The socket stays open until the
  // listener goes. Safe to call from another thread and more than once.
  void RemoveName();

  const std::string& Path() const { return path_; }

 private:
  TPipeListener(int fd, std::string path, const TPeerRule& rule, dev_t dev, ino_t ino);

  int fd_;
  std::string path_;
  std::mutex rule_lock_;
  TPeerRule rule_;
  dev_t dev_;
  ino_t ino_;
  std::mutex name_lock_;
  bool named_ = true;
};
