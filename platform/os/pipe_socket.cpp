/*
 * Carries whole messages between local processes over Unix sockets named by files in the runtime
 * folder. Sockets are non-blocking: sending, receiving and accepting first try the call and wait
 * in poll only when it would block, then try again, under one deadline and an optional cancel
 * descriptor. A listener takes its name under a folder lock, screens each client by the
 * credentials the kernel reports, and removes the name again only while the file is still its own.
 * Client and server both end up with a TPipeConnection, which owns and closes its descriptor.
 */
#include "platform/os/pipe_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/os/runtime_dir.h"

namespace {

constexpr int kListenBacklog = 8;

// Milliseconds left for poll: rounded up, -1 for no deadline (TPipeDeadline::max()).
int RemainingMs(TPipeDeadline deadline) {
  // Tested before the subtraction, since max() stands for no deadline and not for a point in time.
  if (deadline == TPipeDeadline::max()) return -1;
  const auto left = deadline - TPipeClock::now();
  if (left <= TPipeClock::duration::zero()) return 0;
  // Rounding 0.2 ms down would give 0 and make the callers spin through polls that do not wait;
  // rounded up, it is 1.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // A wait too long for an int is cut to the largest one; WaitForFd then simply polls again.
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

enum class WaitResult { Ready, TimedOut, Cancelled, Failed };

// Waits until fd polls for events (or hangs up), the cancel descriptor is readable, or the
// deadline passes. The cancel descriptor wins when both are ready.
WaitResult WaitForFd(int fd, short events, TPipeDeadline deadline, int cancel_fd) {
  for (;;) {
    // Built anew in each round, with the second entry left out of the poll when there is no cancel
    // descriptor.
    pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    const int count = poll(fds, cancel_fd >= 0 ? 2 : 1, RemainingMs(deadline));
    if (count < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (cancel_fd >= 0 && (fds[1].revents & POLLIN)) return WaitResult::Cancelled;
    // Errors and hang-ups count as ready too: the caller repeats its socket call, which then
    // reports what happened.
    if (fds[0].revents != 0) return WaitResult::Ready;
    // A poll that ran out before the deadline, as after a shortened wait, goes round again.
    // Without a deadline RemainingMs gives -1, so this is not reached as a timeout.
    if (count == 0 && RemainingMs(deadline) == 0) return WaitResult::TimedOut;
  }
}

// Waits for the connection to be ready; nothing when it is, else the result that ends the call.
std::optional<TPipeIoResult> AwaitFd(int fd, short events, TPipeDeadline deadline, int cancel_fd) {
  switch (WaitForFd(fd, events, deadline, cancel_fd)) {
    case WaitResult::Ready: return std::nullopt;
    case WaitResult::TimedOut: return TPipeIoResult::TimedOut;
    case WaitResult::Cancelled: return TPipeIoResult::Cancelled;
    case WaitResult::Failed: break;
  }
  return TPipeIoResult::Failed;
}

// The cleared structure supplies the zero behind the path, so the path must be at least one byte
// shorter than sun_path. It is refused rather than cut, as a cut path would name another file.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// SOCK_SEQPACKET keeps message boundaries, on which the one-call-one-message handling in Send and
// Receive depends.
int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// connect() on a non-blocking socket; 0 or the errno.
int TryConnect(int fd, const sockaddr_un& address) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Holds an exclusive lock on the runtime folder while a server checks for and replaces a
// stale socket, so two processes starting the same server cannot both take the name.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      // Waits for as long as another process holds the lock; only an interruption by a signal
      // repeats the call.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Keeps the trailing slash: "/a/b/name" gives "/a/b/". A path without a slash gives "", because
// npos + 1 is 0.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A zero byte would end the path early for the kernel, so the socket reached would not be the one
// named.
bool IsAbsoluteSocketPath(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

}  // namespace

// Process id 0 in a rule stands for any process of that user, as PeerAllowed reads it.
TPeerRule TPeerRule::CurrentUser() { return TPeerRule{geteuid(), 0}; }

bool PeerAllowed(const TPeerCredential& peer, const TPeerRule& rule) {
  if (peer.uid != rule.uid) return false;
  return rule.pid == 0 || peer.pid == rule.pid;
}

// Refuses names that would leave the runtime folder, and answers "" also when the full path does
// not fit a socket address. FillAddress rejects an empty path, so SocketAddress turns each of
// these cases into false.
std::string PipeSocketPath(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return {};
  std::string path = RuntimeDir() + std::string(name);
  sockaddr_un address;
  if (!FillAddress(path, address)) return {};
  return path;
}

namespace {

// The socket file and address of a pipe name; false for a bad name or no runtime folder.
bool SocketAddress(std::string_view name, std::string& path, sockaddr_un& address) {
  try {
    path = PipeSocketPath(name);
  } catch (...) {
    return false;
  }
  return FillAddress(path, address);
}

}  // namespace

// --- TPipeConnection ------------------------------------------------------------------------

TPipeConnection::TPipeConnection(int fd) : fd_(fd) {}

TPipeConnection::~TPipeConnection() {
  if (fd_ >= 0) close(fd_);
}

TPipeIoResult TPipeConnection::Send(std::span<const std::uint8_t> message, TPipeDeadline deadline, int cancel_fd) {
  for (;;) {
    // The attempt comes before any look at the deadline, so a message still goes out after the
    // deadline when there is room. MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a
    // SIGPIPE that would end the process.
    const ssize_t sent = send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(message.size())) return TPipeIoResult::Ok;
    if (sent >= 0) return TPipeIoResult::Failed;  // a message goes whole or not at all
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) return TPipeIoResult::Closed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TPipeIoResult::Failed;
    // Being writable is only a hint; after the wait the loop sends again and may have to wait once
    // more.
    if (const auto ended = AwaitFd(fd_, POLLOUT, deadline, cancel_fd)) return *ended;
  }
}

TPipeIoResult TPipeConnection::Receive(std::span<std::uint8_t> buffer, std::size_t& received, TPipeDeadline deadline,
                                       int cancel_fd) {
  received = 0;
  for (;;) {
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t got = recvmsg(fd_, &header, MSG_DONTWAIT);
    if (got > 0) {
      // The message was larger than the buffer and the kernel has dropped the rest. The length
      // stays 0, so the cut part is not taken for a message.
      if (header.msg_flags & MSG_TRUNC) return TPipeIoResult::TooLong;
      received = static_cast<std::size_t>(got);
      return TPipeIoResult::Ok;
    }
    // An empty message would read as 0 as well and count as a close; SendPipeFrame sends none.
    if (got == 0) return TPipeIoResult::Closed;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return TPipeIoResult::Closed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TPipeIoResult::Failed;
    if (const auto ended = AwaitFd(fd_, POLLIN, deadline, cancel_fd)) return *ended;
  }
}

// Looks without waiting and without taking data. Messages sent before the peer closed may still be
// there to receive when this answers true.
bool TPipeConnection::PeerClosed() const {
  pollfd pfd{fd_, POLLRDHUP, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The kernel recorded these values when the connection was made; they do not come from anything
// the peer sends.
std::optional<TPeerCredential> TPipeConnection::Peer() const {
  ucred credential{};
  socklen_t size = sizeof credential;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credential, &size) != 0 || size != sizeof credential)
    return std::nullopt;
  return TPeerCredential{credential.pid, credential.uid, credential.gid};
}

// --- client ---------------------------------------------------------------------------------

namespace {

// Each round uses a new socket, which either passes to the connection or is closed before the next
// step. The deadline is looked at after an attempt, so a call with a deadline already past still
// tries once.
TPipeConnectResult ConnectAddress(const sockaddr_un& address, TPipeDeadline deadline,
                                  std::unique_ptr<TPipeConnection>& connection) {
  for (;;) {
    const int fd = NewSocket();
    if (fd < 0) return TPipeConnectResult::Failed;
    const int error = TryConnect(fd, address);
    if (error == 0) {
      connection = std::make_unique<TPipeConnection>(fd);
      return TPipeConnectResult::Connected;
    }
    close(fd);
    // No socket file, or a file on which nobody listens: both mean there is no server, and waiting
    // is left to the caller.
    if (error == ENOENT || error == ECONNREFUSED) return TPipeConnectResult::NotFound;
    // A full queue of waiting clients: the server is busy. Try again shortly.
    if (error != EAGAIN) return TPipeConnectResult::Failed;
    if (RemainingMs(deadline) == 0) return TPipeConnectResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

TPipeConnectResult ConnectPipe(std::string_view name, TPipeDeadline deadline,
                               std::unique_ptr<TPipeConnection>& connection) {
  connection.reset();
  std::string path;
  sockaddr_un address;
  if (!SocketAddress(name, path, address)) return TPipeConnectResult::Failed;
  return ConnectAddress(address, deadline, connection);
}

// Takes the path as given, without the runtime folder and the name rules of ConnectPipe.
TPipeConnectResult ConnectPipeAt(const std::string& socket_path, TPipeDeadline deadline,
                                 std::unique_ptr<TPipeConnection>& connection) {
  connection.reset();
  sockaddr_un address;
  if (!IsAbsoluteSocketPath(socket_path) || !FillAddress(socket_path, address)) return TPipeConnectResult::Failed;
  return ConnectAddress(address, deadline, connection);
}

// --- TPipeListener --------------------------------------------------------------------------

TPipeListener::TPipeListener(int fd, std::string path, const TPeerRule& rule, dev_t dev, ino_t ino)
    : fd_(fd), path_(std::move(path)), rule_(rule), dev_(dev), ino_(ino) {}

TPipeListenResult TPipeListener::Listen(std::string_view name, const TPeerRule& rule,
                                        std::unique_ptr<TPipeListener>& listener) {
  listener.reset();
  std::string path;
  sockaddr_un address;
  if (!SocketAddress(name, path, address)) return TPipeListenResult::Failed;

  // Held until the function returns. A socket that is bound but not yet listening refuses
  // connections and would look stale to another server's probe, so the lock has to cover the
  // probe, the removal, bind and listen.
  FolderLock lock(FolderOf(path));
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return TPipeListenResult::Failed;  // not ours to remove
    const int probe = NewSocket();
    if (probe < 0) return TPipeListenResult::Failed;
    const int error = TryConnect(probe, address);
    close(probe);  // a live server sees a connection that sends nothing, and drops it
    // EAGAIN means the queue of waiting clients is full, which takes a live server. Only a refused
    // connection shows that the file is a leftover.
    if (error == 0 || error == EAGAIN) return TPipeListenResult::InUse;
    if (error != ECONNREFUSED) return TPipeListenResult::Failed;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return TPipeListenResult::Failed;  // stale: replace it
  }

  const int fd = NewSocket();
  if (fd < 0) return TPipeListenResult::Failed;
  struct stat made {};
  // The last lstat notes the device and inode of the new socket file, by which RemoveName later
  // knows it again.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, kListenBacklog) != 0 || lstat(path.c_str(), &made) != 0) {
    close(fd);
    return TPipeListenResult::Failed;
  }
  listener.reset(new TPipeListener(fd, path, rule, made.st_dev, made.st_ino));
  return TPipeListenResult::Listening;
}

TPipeListener::~TPipeListener() {
  // The name goes before the descriptor, so clients do not find a name of this listener whose
  // socket is already closed.
  RemoveName();
  close(fd_);
}

void TPipeListener::RemoveName() {
  std::lock_guard guard(name_lock_);
  // Makes a second call do nothing, so the destructor may follow an earlier removal.
  if (!named_) return;
  named_ = false;
  // The same lock as in Listen: no new server can put its socket at this path between the check
  // and the unlink.
  FolderLock lock(FolderOf(path_));
  // Only our own socket: a later server of the same name may have replaced it meanwhile.
  struct stat now {};
  if (lstat(path_.c_str(), &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_) unlink(path_.c_str());
}

void TPipeListener::SetPeerRule(const TPeerRule& rule) {
  // Accept copies the rule under this lock, so a change from another thread is seen whole and
  // applies to clients whose rule has not been read yet.
  std::lock_guard guard(rule_lock_);
  rule_ = rule;
}

TPipeAcceptResult TPipeListener::Accept(std::unique_ptr<TPipeConnection>& connection, TPeerCredential& peer,
                                        int cancel_fd, TPipeDeadline deadline) {
  connection.reset();
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // Owned from here on, so a refused client is disconnected when the function returns.
      auto accepted = std::make_unique<TPipeConnection>(fd);
      const std::optional<TPeerCredential> credential = accepted->Peer();
      // Unknown credentials are filled with -1 and not 0, because user 0 is root.
      peer = credential.value_or(TPeerCredential{0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)});
      TPeerRule rule;
      {
        std::lock_guard guard(rule_lock_);
        rule = rule_;
      }
      // Missing credentials refuse the client whatever the rule says. The call returns instead of
      // waiting for the next client, with peer telling the caller who was turned away.
      if (!credential || !PeerAllowed(*credential, rule)) return TPipeAcceptResult::Refused;
      connection = std::move(accepted);
      return TPipeAcceptResult::Accepted;
    }
    // ECONNABORTED concerns one client that gave up while queued, not the listener.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TPipeAcceptResult::Failed;
    switch (WaitForFd(fd_, POLLIN, deadline, cancel_fd)) {
      // Leaves the switch only; the loop then accepts again, and waits again if the client has
      // gone or another thread took it.
      case WaitResult::Ready: break;
      case WaitResult::TimedOut: return TPipeAcceptResult::TimedOut;
      case WaitResult::Cancelled: return TPipeAcceptResult::Cancelled;
      case WaitResult::Failed: return TPipeAcceptResult::Failed;
    }
  }
}
