#include "foundation/named_pipe.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "foundation/log.h"
#include "platform/base/exception_text.h"
#include "platform/base/sync_objects.h"
#include "platform/base/thread.h"
#include "platform/base/utf.h"

namespace {

// Longest server name, in UTF-16 characters (the name field of a server held 256 with its zero).
constexpr std::size_t kMaxNameLength = 255;

TPipeDeadline After(int ms) { return TPipeClock::now() + std::chrono::milliseconds(ms); }

// What a server's thread works with. Shared by the thread and the server list, so a thread
// that outlives its stop (a handler that hangs) still has everything it uses.
struct TPipeServerState {
  std::string name;
  TPipeRequestHandler simple;
  TPipeRequestHandlerEx extended;
  void* user_data = nullptr;
  TPipeServerOptions options;
  std::unique_ptr<TPipeListener> listener;
  TEvent stop_event{true, false};
};

// The thread of one server: serves one client at a time until stopped.
class TPipeThread final : public TThread {
 public:
  explicit TPipeThread(std::shared_ptr<TPipeServerState> state) : TThread(false), state_(std::move(state)) {
    AfterConstruction();
  }
  ~TPipeThread() override {
    if (Started() && !Finished()) {
      Terminate();
      state_->stop_event.SetEvent();
      WaitFor();
    }
  }

 protected:
  void Execute() override;

 private:
  void Serve(TPipeConnection& connection);
  int CallHandler(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply);

  std::shared_ptr<TPipeServerState> state_;
  std::vector<std::uint8_t> request_ = std::vector<std::uint8_t>(kPipeBufferSize);
  std::vector<std::uint8_t> reply_ = std::vector<std::uint8_t>(kPipeBufferSize);
};

void TPipeThread::Execute() {
  TPipeServerState& state = *state_;
  const int stop_fd = state.stop_event.Fd();
  while (!Terminated()) {
    std::unique_ptr<TPipeConnection> connection;
    TPeerCredential peer;
    switch (state.listener->Accept(connection, peer, stop_fd)) {
      case TPipeAcceptResult::Cancelled:
        return;
      case TPipeAcceptResult::Failed:
        // Out of descriptors or the like: do not spin, try again shortly.
        if (state.stop_event.WaitFor(100) == wrSignaled) return;
        continue;
      case TPipeAcceptResult::Refused:
        WriteLog("Pipe " + state.name + ": refused a client of user " + std::to_string(peer.uid) + ", process " +
                 std::to_string(peer.pid));
        continue;
      case TPipeAcceptResult::Accepted:
        Serve(*connection);
        break;
      case TPipeAcceptResult::TimedOut:  // not without a deadline; wait again
        continue;
    }
  }
}

void TPipeThread::Serve(TPipeConnection& connection) {
  TPipeServerState& state = *state_;
  const int stop_fd = state.stop_event.Fd();
  std::size_t size = 0;
  const TPipeIoResult read = connection.Receive(request_, size, After(state.options.io_timeout_ms), stop_fd);
  if (read == TPipeIoResult::TimedOut) WriteLog("Pipe " + state.name + ": a client sent no request in time");
  if (read == TPipeIoResult::TooLong) WriteLog("Pipe " + state.name + ": a request was longer than 4096 bytes");
  // Nothing read (a probe, a client that left, a failed read): no call, and never an old request.
  if (read != TPipeIoResult::Ok || size == 0) return;
  // A client that gave up while it waited for its turn gets no answer, and its request no effect.
  if (connection.PeerClosed()) return;

  const int reply_size = CallHandler(std::span(request_.data(), size), reply_);
  if (reply_size <= 0) return;
  const TPipeDeadline deadline = After(state.options.io_timeout_ms);
  if (connection.Send(std::span(reply_.data(), static_cast<std::size_t>(reply_size)), deadline, stop_fd) !=
      TPipeIoResult::Ok)
    return;
  std::size_t acknowledged = 0;
  connection.Receive(request_, acknowledged, deadline, stop_fd);  // the client's one byte
}

int TPipeThread::CallHandler(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  TPipeServerState& state = *state_;
  std::fill(reply.begin(), reply.end(), 0);
  int reply_size = kPipeBufferSize;
  try {
    if (state.extended) {
      state.extended(state.name, request, reply, reply_size, state.user_data);
    } else {
      state.simple(state.name, request, reply, reply_size);
    }
  } catch (...) {
    WriteLog("Pipe " + state.name + ": the request handler failed: " + CurrentExceptionMessage());
    return 0;
  }
  return std::min(reply_size, kPipeBufferSize);
}

struct TPipeServerRecord {
  std::string name;
  std::shared_ptr<TPipeServerState> state;
  std::unique_ptr<TPipeThread> thread;
};

// The servers of this process. Made on first use and never freed: servers still running when
// the process ends keep their threads (their socket files are replaced by the next start).
struct TPipeServerList {
  TCriticalSection lock;
  std::vector<std::unique_ptr<TPipeServerRecord>> records;
};

TPipeServerList& Servers() {
  static TPipeServerList* list = new TPipeServerList;
  return *list;
}

}  // namespace

bool StartSimplePipeServer(const std::string& name, TPipeRequestHandler handler) {
  return CreatePipeServer(name, std::move(handler), nullptr, nullptr);
}

bool StartPipeServer(const std::string& name, TPipeRequestHandlerEx handler, void* user_data) {
  return CreatePipeServer(name, nullptr, std::move(handler), user_data);
}

bool CreatePipeServer(const std::string& name, TPipeRequestHandler simple, TPipeRequestHandlerEx extended,
                      void* user_data, const TPipeServerOptions& options) {
  if (name.empty() || (!simple && !extended) || Utf8ToUtf16(name).size() > kMaxNameLength) return false;
  TPipeServerList& servers = Servers();
  std::lock_guard guard(servers.lock);
  for (const auto& record : servers.records)
    if (record->name == name) return false;

  auto state = std::make_shared<TPipeServerState>();
  state->name = name;
  state->simple = std::move(simple);
  state->extended = std::move(extended);
  state->user_data = user_data;
  state->options = options;
  switch (TPipeListener::Listen(name, options.peer, state->listener)) {
    case TPipeListenResult::Listening:
      break;
    case TPipeListenResult::InUse:
      return false;
    case TPipeListenResult::Failed:
      WriteLog("Pipe " + name + ": cannot create the pipe");
      return false;
  }
  auto record = std::make_unique<TPipeServerRecord>();
  record->name = name;
  record->state = state;
  try {
    record->thread = std::make_unique<TPipeThread>(state);
  } catch (...) {
    WriteLog("Pipe " + name + ": cannot start the server thread: " + CurrentExceptionMessage());
    return false;
  }
  servers.records.push_back(std::move(record));
  return true;
}

bool StopPipeServer(const std::string& name) {
  TPipeServerList& servers = Servers();
  std::lock_guard guard(servers.lock);
  auto found = std::find_if(servers.records.begin(), servers.records.end(),
                            [&](const auto& record) { return record->name == name; });
  if (found == servers.records.end()) return false;
  // Out of the list first: the wait below may pump the main thread's queue, which may start or
  // stop servers on this same thread.
  std::unique_ptr<TPipeServerRecord> record = std::move(*found);
  servers.records.erase(found);

  record->thread->Terminate();
  record->state->stop_event.SetEvent();
  record->state->listener->RemoveName();
  bool ended = false;
  bool own_thread = false;
  try {
    ended = record->thread->WaitFor(record->state->options.stop_timeout_ms);
  } catch (...) {
    own_thread = true;  // a handler that stops its own server: the thread ends when it returns
  }
  if (!ended) {
    if (!own_thread) WriteLog("Pipe " + name + ": the request handler did not end in time; its thread is left to finish");
    record->thread.release()->TerminateAndDetach();
  }
  return true;
}

bool SetPipeServerPeer(const std::string& name, const TPeerRule& rule) {
  TPipeServerList& servers = Servers();
  std::lock_guard guard(servers.lock);
  for (const auto& record : servers.records) {
    if (record->name == name) {
      record->state->listener->SetPeerRule(rule);
      return true;
    }
  }
  return false;
}

bool SendPipeBuffer(const std::string& name, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                    std::size_t& reply_size, int timeout_ms) {
  if (request.empty() || request.size() > kPipeBufferSize) {
    reply_size = 0;
    return false;
  }
  const TPipeDeadline deadline = After(timeout_ms);
  std::unique_ptr<TPipeConnection> connection;
  switch (ConnectPipe(name, deadline, connection)) {
    case TPipeConnectResult::Connected:
      break;
    case TPipeConnectResult::TimedOut:
      return false;
    case TPipeConnectResult::NotFound:
    case TPipeConnectResult::Failed:
      reply_size = 0;
      return false;
  }
  std::vector<std::uint8_t> received(kPipeBufferSize);
  std::size_t size = 0;
  if (connection->Send(request, deadline) != TPipeIoResult::Ok) return false;
  if (connection->Receive(received, size, deadline) != TPipeIoResult::Ok) return false;
  if (connection->Send(request.first(1), deadline) != TPipeIoResult::Ok) return false;
  reply_size = std::min(size, reply.size());
  std::copy_n(received.begin(), reply_size, reply.begin());
  return true;
}

std::string SendPipeString(const std::string& name, const std::string& text) {
  const std::vector<std::uint8_t> request = PipeTextToBytes(text);
  std::vector<std::uint8_t> reply(kPipeBufferSize);
  std::size_t reply_size = reply.size();
  if (!SendPipeBuffer(name, request, reply, reply_size)) return {};
  return PipeBytesToText(std::span(reply.data(), reply_size));
}

std::vector<std::uint8_t> PipeTextToBytes(const std::string& text) {
  const std::string bytes = Utf8ToUtf16LeBytes(text);
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::string PipeBytesToText(std::span<const std::uint8_t> bytes) {
  std::size_t end = bytes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == 0 && bytes[i + 1] == 0) {
      end = i;
      break;
    }
  }
  return Utf16LeBytesToUtf8(bytes.first(end));
}
