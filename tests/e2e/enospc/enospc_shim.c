/* A preloaded library for the end-to-end walks and the tests of saving, where no small file
 * system can be mounted, that makes the program meet a disk as it is:
 *  - every write into a file below the folder that TOVALIN_TEST_FULL_FOLDER names fails as on a
 *    full disk, with the system's own ENOSPC;
 *  - below the folder that TOVALIN_TEST_FAT_FOLDER names, the disk is a FAT stick as the fatdisk
 *    file system of the tests shows one (tests/support/fat_disk): a new entry whose name FAT
 *    refuses fails with EINVAL (or ENAMETOOLONG), a rename with flags with EINVAL, a hard or
 *    symbolic link with EPERM; a new name holding the text TOVALIN_TEST_FAT_FAIL names fails
 *    with EIO;
 *  - hold points, where a walk keeps the program waiting in a state that cannot end before its
 *    next step (a scan that cannot end, a list that cannot fill further): with
 *    TOVALIN_TEST_HOLD_DIR naming a folder, the point P is armed while the file "<folder>/P"
 *    exists; a thread that reaches an armed point makes "<folder>/P.reached" and waits until
 *    "<folder>/P" is gone. The points: "open", an open of a path holding the text
 *    TOVALIN_TEST_HOLD_OPEN (before it is opened); "log", a write of the program's log (UTF-16LE)
 *    holding the text TOVALIN_TEST_HOLD_LOG (after it is written).
 * Everything else goes to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <fcntl.h>
#include <stdarg.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/fat_disk/fat_names.h"

static int IsInFullFolder(int fd) {
  const char* folder = getenv("TOVALIN_TEST_FULL_FOLDER");
  if (folder == NULL || *folder == '\0') return 0;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  const size_t prefix = strlen(folder);
  return strncmp(path, folder, prefix) == 0 && (path[prefix] == '/' || path[prefix] == '\0');
}

/* Waits at the hold point `point` while it is armed (see above). */
static void HoldAt(const char* point) {
  const char* dir = getenv("TOVALIN_TEST_HOLD_DIR");
  if (dir == NULL || *dir == '\0') return;
  char armed[PATH_MAX];
  char reached[PATH_MAX];
  snprintf(armed, sizeof armed, "%s/%s", dir, point);
  snprintf(reached, sizeof reached, "%s/%s.reached", dir, point);
  if (access(armed, F_OK) != 0) return;
  typedef int (*open_at_t)(int, const char*, int, ...);
  open_at_t real_open = (open_at_t)dlsym(RTLD_NEXT, "openat");
  const int fd = real_open(AT_FDCWD, reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  const struct timespec pause = {0, 5 * 1000 * 1000};
  while (access(armed, F_OK) == 0) nanosleep(&pause, NULL);
}

/* Whether the bytes hold the ASCII text written as UTF-16LE (as the program's log is). */
static int HoldsWideText(const void* bytes, size_t count, const char* text) {
  const size_t length = strlen(text);
  if (length == 0 || length > 256 || count < 2 * length) return 0;
  char wide[512];
  for (size_t i = 0; i < length; ++i) {
    wide[2 * i] = text[i];
    wide[2 * i + 1] = 0;
  }
  return memmem(bytes, count, wide, 2 * length) != NULL;
}

/* After a write: the "log" hold point when the write held its text. */
static void HoldAfterWrite(const void* buffer, size_t count) {
  const char* text = getenv("TOVALIN_TEST_HOLD_LOG");
  if (text != NULL && count > 0 && HoldsWideText(buffer, count, text)) HoldAt("log");
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (count > 0 && IsInFullFolder(fd)) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = real(fd, buffer, count);
  if (written > 0) HoldAfterWrite(buffer, (size_t)written);
  return written;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
  if (count > 0 && IsInFullFolder(fd)) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = real(fd, buffer, count, offset);
  if (written > 0) HoldAfterWrite(buffer, (size_t)written);
  return written;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
  if (count > 0 && IsInFullFolder(fd)) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = real(fd, buffer, count, offset);
  if (written > 0) HoldAfterWrite(buffer, (size_t)written);
  return written;
}

ssize_t copy_file_range(int in, loff_t* in_offset, int out, loff_t* out_offset, size_t count, unsigned flags) {
  static ssize_t (*real)(int, loff_t*, int, loff_t*, size_t, unsigned);
  if (real == NULL)
    real = (ssize_t(*)(int, loff_t*, int, loff_t*, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
  if (count > 0 && IsInFullFolder(out)) {
    errno = ENOSPC;
    return -1;
  }
  return real(in, in_offset, out, out_offset, count, flags);
}

/* ---- A FAT stick below TOVALIN_TEST_FAT_FOLDER ---------------------------------------------- */

/* The folder a new entry `path` (relative to the folder `dirfd`) goes into, resolved; 0 when it
 * cannot be told. */
static int FolderOfNewEntry(int dirfd, const char* path, char* folder, size_t size) {
  char base[PATH_MAX];
  const char* slash = strrchr(path, '/');
  if (path[0] == '/') {
    base[0] = '\0';
  } else {
    char link[64];
    ssize_t length;
    if (dirfd == AT_FDCWD) {
      snprintf(link, sizeof link, "/proc/self/cwd");
    } else {
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    }
    length = readlink(link, base, sizeof base - 1);
    if (length <= 0) return 0;
    base[length] = '\0';
  }
  if (slash == NULL) {
    snprintf(folder, size, "%s", base);
  } else {
    snprintf(folder, size, "%s%s%.*s", base, path[0] == '/' || base[0] == '\0' ? "" : "/", (int)(slash - path), path);
  }
  return 1;
}

/* Whether the new entry `path` lies in the FAT folder or below it. */
static int IsOnFatDisk(int dirfd, const char* path) {
  const char* disk = getenv("TOVALIN_TEST_FAT_FOLDER");
  char folder[PATH_MAX];
  size_t prefix;
  if (disk == NULL || *disk == '\0' || path == NULL) return 0;
  if (!FolderOfNewEntry(dirfd, path, folder, sizeof folder)) return 0;
  prefix = strlen(disk);
  while (prefix > 1 && disk[prefix - 1] == '/') --prefix;
  return strncmp(folder, disk, prefix) == 0 && (folder[prefix] == '/' || folder[prefix] == '\0');
}

/* 0 when the FAT disk takes the new entry's name, else the errno value it answers. */
static int FatRefusal(int dirfd, const char* path) {
  const char* slash;
  const char* name;
  const char* fail;
  if (!IsOnFatDisk(dirfd, path)) return 0;
  slash = strrchr(path, '/');
  name = slash != NULL ? slash + 1 : path;
  fail = getenv("TOVALIN_TEST_FAT_FAIL");
  if (fail != NULL && *fail != '\0' && strstr(name, fail) != NULL) return EIO;
  return FatRefusesName(name);
}

typedef int (*mkdirat_t)(int, const char*, mode_t);
typedef int (*renameat2_t)(int, const char*, int, const char*, unsigned int);
typedef int (*linkat_t)(int, const char*, int, const char*, int);
typedef int (*symlinkat_t)(const char*, int, const char*);

/* The C library's own function of that name, looked up once. */
#define REAL(name) \
  static name##_t real_##name; \
  if (real_##name == NULL) real_##name = (name##_t)dlsym(RTLD_NEXT, #name)

static int OpenAt(const char* which, int dirfd, const char* path, int flags, mode_t mode) {
  typedef int (*open_at_t)(int, const char*, int, ...);
  open_at_t real = (open_at_t)dlsym(RTLD_NEXT, which);
  const char* held = getenv("TOVALIN_TEST_HOLD_OPEN");
  if (held != NULL && *held != '\0' && path != NULL && strstr(path, held) != NULL) HoldAt("open");
  if ((flags & O_CREAT) != 0) {
    const int refused = FatRefusal(dirfd, path);
    /* A name that is there already is opened as it is (or refused by O_EXCL). */
    if (refused != 0 && ((flags & O_EXCL) != 0 || faccessat(dirfd, path, F_OK, AT_SYMLINK_NOFOLLOW) != 0)) {
      errno = refused;
      return -1;
    }
  }
  return real(dirfd, path, flags, mode);
}

static mode_t ModeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0; }

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  mode_t mode;
  va_start(args, flags);
  mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  mode_t mode;
  va_start(args, flags);
  mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat64", dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  mode_t mode;
  va_start(args, flags);
  mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  mode_t mode;
  va_start(args, flags);
  mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat64", AT_FDCWD, path, flags, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  REAL(mkdirat);
  const int refused = FatRefusal(dirfd, path);
  if (refused != 0) {
    errno = refused;
    return -1;
  }
  return real_mkdirat(dirfd, path, mode);
}

int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  REAL(renameat2);
  if (IsOnFatDisk(to_dir, to)) {
    const int refused = flags != 0 ? EINVAL : FatRefusal(to_dir, to);
    if (refused != 0) {
      errno = refused;
      return -1;
    }
  }
  return real_renameat2(from_dir, from, to_dir, to, flags);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return renameat2(from_dir, from, to_dir, to, 0);
}

int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  REAL(linkat);
  if (IsOnFatDisk(to_dir, to)) {
    errno = EPERM;
    return -1;
  }
  return real_linkat(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

int symlinkat(const char* target, int dirfd, const char* path) {
  REAL(symlinkat);
  if (IsOnFatDisk(dirfd, path)) {
    errno = EPERM;
    return -1;
  }
  return real_symlinkat(target, dirfd, path);
}

int symlink(const char* target, const char* path) { return symlinkat(target, AT_FDCWD, path); }
