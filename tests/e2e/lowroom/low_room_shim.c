/* A preloaded library for the end-to-end walks: the file system of a path below the folder that
 * TOVALIN_TEST_LOW_ROOM_FOLDER names says it has only 64 KiB free, as a nearly full disk does,
 * so the program finds too little room there before it writes anything. Everything else goes to
 * the C library unchanged. Used in place of a small file system, which not every machine lets a
 * test mount. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>

enum { kLowRoomBytes = 64 * 1024 };

static int IsInLowRoomFolder(const char* path) {
  const char* folder = getenv("TOVALIN_TEST_LOW_ROOM_FOLDER");
  if (folder == NULL || *folder == '\0' || path == NULL) return 0;
  const size_t prefix = strlen(folder);
  return strncmp(path, folder, prefix) == 0 && (path[prefix] == '/' || path[prefix] == '\0');
}

int statvfs(const char* path, struct statvfs* info) {
  static int (*real)(const char*, struct statvfs*);
  if (real == NULL) real = (int (*)(const char*, struct statvfs*))dlsym(RTLD_NEXT, "statvfs");
  const int result = real(path, info);
  if (result == 0 && IsInLowRoomFolder(path) && info->f_frsize > 0) {
    info->f_bavail = info->f_bfree = kLowRoomBytes / info->f_frsize;
  }
  return result;
}

int statvfs64(const char* path, struct statvfs64* info) {
  static int (*real)(const char*, struct statvfs64*);
  if (real == NULL) real = (int (*)(const char*, struct statvfs64*))dlsym(RTLD_NEXT, "statvfs64");
  const int result = real(path, info);
  if (result == 0 && IsInLowRoomFolder(path) && info->f_frsize > 0) {
    info->f_bavail = info->f_bfree = kLowRoomBytes / info->f_frsize;
  }
  return result;
}
