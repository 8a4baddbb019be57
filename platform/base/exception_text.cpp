/*
 * Turns a stored exception into text by rethrowing it; a null pointer gives "".
 */
#include "platform/base/exception_text.h"

std::string ExceptionMessage(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
