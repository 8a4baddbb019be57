/*
 * Gives tests a tmpfs of limited size, either in a mount namespace of the caller's own or in the
 * current one for an object's lifetime. The forked form mounts in the child, runs the work there
 * and sends its text back through a pipe, which the parent reads to the end before it collects the
 * exit status. Filling a disk is a separate step that works on any folder.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "tests/support/child_launcher.h"

namespace {

// The leading control byte keeps this apart from ordinary answer text in the same pipe.
constexpr char kUnmountable[] = "\x01unmountable";

void WriteAllOrDie(int fd, const std::string& text) {
  if (WriteAllToDescriptor(fd, text.data(), text.size()) != 0) _exit(3);
}

}  // namespace

bool MountSmallDiskHere(const std::string& folder, std::size_t bytes, int inodes) {
  const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
  // The order matters: the new namespace comes first, then its mounts are made private, since a
  // shared root would pass the tmpfs on to the namespace it was copied from.
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tovalin-test", ExcludeTrailingPathDelimiter(folder).c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
               options.c_str()) == 0;
}

TSmallDiskMount::TSmallDiskMount(const std::string& folder, std::size_t bytes)
    : folder_(ExcludeTrailingPathDelimiter(folder)) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  mounted_ = mount("tovalin-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) why_ = "a tmpfs cannot be mounted here (" + SysErrorMessage(errno) + ")";
}

TSmallDiskMount::~TSmallDiskMount() {
  // Detaching works even while files on the disk are open, where a plain unmount would fail as
  // busy.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

std::optional<std::string> RunOnSmallDisk(const std::string& folder, std::size_t bytes, int inodes,
                                          const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ForkTiedToTest();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    if (!MountSmallDiskHere(folder, bytes, inodes)) {
      WriteAllOrDie(pipe_fds[1], kUnmountable);
      _exit(0);
    }
    std::string answer;
    try {
      answer = work();
    } catch (const std::exception& e) {
      answer = std::string("exception: ") + e.what();
    } catch (...) {
      answer = "exception";
    }
    WriteAllOrDie(pipe_fds[1], answer);
    // Leaves without the exit handlers and buffered output copied from the test program, which are
    // the parent's to run and flush.
    _exit(0);
  }
  // While the parent held a write end, its read would never meet the end of the pipe.
  close(pipe_fds[1]);
  std::string answer;
  char buffer[4096];
  // Reading comes before waiting: an answer larger than the pipe holds would block the child while
  // the parent waited for it.
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      answer.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (answer == kUnmountable) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died";
  return answer;
}

int FillDisk(const std::string& folder) {
  const std::string path = IncludeTrailingPathDelimiter(folder) + "filler";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const std::vector<char> block(64 * 1024, 'x');
  int error = 0;
  for (;;) {
    // A short write is no error yet: with 100 KiB free, 64 and then 36 KiB go in, and the third
    // write answers ENOSPC. The filler file stays, so the disk remains full.
    const ssize_t n = write(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
  }
  close(fd);
  return error;
}
