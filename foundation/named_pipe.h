#pragma once
// A small request-and-reply transport between processes of this user on one machine. A server
// owns one pipe and one thread; each client connection carries one request of at most 4096
// bytes, one reply of at most 4096 bytes and a one-byte acknowledgement from the client.
//
// The pipe "\\.\pipe\datastate_" + name is the socket file name in the private runtime folder
// (platform/os/pipe_socket.h); both sides pass only the name. The server answers only clients
// of its own user. Every wait has a deadline: a client gives up after 5000 ms in all (connect
// and exchange), a server drops a client that does not send its request, or does not take its
// reply, in time, and a stop cuts every wait of the server short.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/pipe_socket.h"

constexpr int kPipeBufferSize = 4096;
// A client's limit for reaching a busy server and the whole exchange.
constexpr int kPipeClientTimeoutMs = 5000;
// A server's limit for a client's request after it connected, and for the reply and the
// acknowledgement after the handler returned.
constexpr int kPipeServerIoTimeoutMs = 2000;
// How long a stop waits for a handler that is still running before it gives up on the thread.
constexpr int kPipeStopTimeoutMs = 5000;

// (server name, request, reply, reply size): reply is a zero-filled buffer of 4096 bytes and
// reply size comes in as 4096; the handler sets it to the number of reply bytes to send
// (0 or less: send nothing, and the client's exchange fails). Called on the server's thread.
using TPipeRequestHandler = std::function<void(const std::string& name, std::span<const std::uint8_t> request,
                                               std::span<std::uint8_t> reply, int& reply_size)>;
// The same, followed by the server's user data.
using TPipeRequestHandlerEx = std::function<void(const std::string& name, std::span<const std::uint8_t> request,
                                                 std::span<std::uint8_t> reply, int& reply_size, void* user_data)>;

struct TPipeServerOptions {
  // Who may connect: this user by default; a server for one child program can also name the
  // child's process.
  TPeerRule peer = TPeerRule::CurrentUser();
  int io_timeout_ms = kPipeServerIoTimeoutMs;
  int stop_timeout_ms = kPipeStopTimeoutMs;
};

// CreatePipeServer with the simple handler and no user data.
bool StartSimplePipeServer(const std::string& name, TPipeRequestHandler handler);
// CreatePipeServer with the extended handler.
bool StartPipeServer(const std::string& name, TPipeRequestHandlerEx handler, void* user_data);
// Starts a server. False when the name is empty or longer than 255 characters or cannot name
// a socket, no handler is given, a server of that name answers already (here or in another
// process), or the pipe cannot be made. The extended handler is used when both are given.
bool CreatePipeServer(const std::string& name, TPipeRequestHandler simple, TPipeRequestHandlerEx extended,
                      void* user_data, const TPipeServerOptions& options = {});
// Stops the server of that name: its pipe is gone when this returns. Waits up to the stop
// time-out for a handler that is running; a handler that takes longer is left to finish on
// its own thread. False when no server of that name runs in this process.
bool StopPipeServer(const std::string& name);

// Changes who may connect to the server of that name from its next client on (a server for a
// child program learns the child's process id once it has started it). False when no server
// of that name runs in this process.
bool SetPipeServerPeer(const std::string& name, const TPeerRule& rule);

// One exchange as a client: sends the request (1 to 4096 bytes), copies the reply (at most the
// reply buffer's size) and sets reply_size to the bytes copied. False when there is no server,
// the server stays busy beyond timeout_ms (reply_size then unchanged), or the exchange fails.
bool SendPipeBuffer(const std::string& name, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                    std::size_t& reply_size, int timeout_ms = kPipeClientTimeoutMs);
// Sends the text as UTF-16 with its terminating zero and gives the reply read as a
// zero-terminated UTF-16 text; "" when the exchange fails.
std::string SendPipeString(const std::string& name, const std::string& text);

// Texts on the pipe: UTF-16 little-endian with the terminating zero, (length + 1) × 2 bytes.
std::vector<std::uint8_t> PipeTextToBytes(const std::string& text);
// The text up to the first zero character, or to the end of the bytes when there is none.
std::string PipeBytesToText(std::span<const std::uint8_t> bytes);
