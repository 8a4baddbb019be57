#pragma once
// The message of a caught exception, for log lines of code that must not let it escape
// (thread bodies, handlers called on workers).
#include <exception>
#include <string>

// The what() text of the exception, or "unknown exception" for one that is no std::exception.
std::string ExceptionMessage(const std::exception_ptr& error);
// The same for the exception being handled (call inside a catch block).
inline std::string CurrentExceptionMessage() { return ExceptionMessage(std::current_exception()); }
