// A library whose initialisation never ends, for the crash-report tests: while a thread loads
// it, the loader's lock stays held. It tells the fd named by TOVALIN_TEST_INIT_FD when it has
// begun, then waits for ever.
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void BlockForEver() {
  const char* fd_text = std::getenv("TOVALIN_TEST_INIT_FD");
  if (fd_text == nullptr) return;
  const int fd = std::atoi(fd_text);
  const char byte = 'L';
  if (write(fd, &byte, 1) != 1) return;
  for (;;) pause();
}

}  // namespace
