/*
 * Writes the text and a line feed to standard error, continuing after partial writes and
 * interruptions; any other error silently drops the rest.
 */
#include "platform/base/debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

void OutputDebugString(std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}
