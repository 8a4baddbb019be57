#include "platform/base/errors.h"

#include <cerrno>
#include <cstring>

EOSError::EOSError(const std::string& message, int error_code)
    : Exception(message), error_code_(error_code) {}

std::string SysErrorMessage(int error_code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be the buffer.
  return strerror_r(error_code, buffer, sizeof buffer);
}

void RaiseLastOSError(const std::string& message) {
  const int code = errno;
  throw EOSError(message + " " + SysErrorMessage(code), code);
}
