#pragma once
// The device service: on this system usbmuxd, which connects the computer to its USB devices.
// The program only checks whether it runs; it never starts it (that is the system's job).
#include <string>

// The socket usbmuxd listens on: $USBMUXD_SOCKET_ADDRESS when it names a Unix socket
// ("UNIX:/path" or a bare absolute path), else /var/run/usbmuxd.
std::string DeviceServiceSocketPath();

// True when something answers on that socket.
bool DeviceServiceRunning();
