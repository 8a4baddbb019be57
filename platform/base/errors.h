#pragma once
// The one root of every exception the system raises. Subsystems derive their own classes
// from it (EPngError, ERegistryException ...); thread bodies and user commands catch it.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A failed system call: the message ends with the system's text for the error number.
class EOSError : public Exception {
 public:
  EOSError(const std::string& message, int error_code);
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

// The system's message text for an errno value ("No such file or directory").
std::string SysErrorMessage(int error_code);

// Raises EOSError with the message, a blank, and the text of errno.
[[noreturn]] void RaiseLastOSError(const std::string& message);
