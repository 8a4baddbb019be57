/*
 * Finds the socket path from the environment and tests it with one connection that sends nothing,
 * so a leftover socket file with no process behind it does not count as running.
 */
#include "platform/os/device_service.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

std::string DeviceServiceSocketPath() {
  if (const char* address = std::getenv("USBMUXD_SOCKET_ADDRESS"); address != nullptr) {
    std::string value = address;
    if (value.rfind("UNIX:", 0) == 0) value = value.substr(5);
    // Anything that is not an absolute path, such as a host and port, falls through to the
    // default.
    if (!value.empty() && value.front() == '/') return value;
  }
  return "/var/run/usbmuxd";
}

bool DeviceServiceRunning() {
  const std::string path = DeviceServiceSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte of sun_path stays free for the closing zero that the empty initializer put there.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}
