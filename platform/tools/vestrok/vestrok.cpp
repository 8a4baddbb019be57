// Stand-in for the maker's crash-report sender. The program starts it after a crash with the
// report's subject and files; it appends one line with what it was asked to "sender.txt" in the
// per-user crash folder and sends nothing anywhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/datetime.h"
#include "platform/os/runtime_dir.h"

int main(int argc, char** argv) {
  std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + " not sent:";
  for (int i = 1; i < argc; ++i) {
    line += " \"";
    line += argv[i];
    line += "\"";
  }
  line += "\n";
  try {
    const std::string path = CrashReportDir() + "sender.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok ? 0 : 1;
  } catch (...) {
    return 1;
  }
}
