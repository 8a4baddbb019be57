/*
 * Lets SQLite read a database through a file descriptor the program already holds, without opening
 * it by path again. CheckedDescriptorUri registers a read-only SQLite file system once and puts
 * the descriptor number in a URI; when SQLite opens that URI, VfsOpen takes the number back out,
 * duplicates the descriptor and attaches the methods that read from the copy. The file is treated
 * as immutable, so locking does nothing, and journals are refused. Temporary files, randomness,
 * sleeping and time go to SQLite's default file system.
 */
#include "platform/sqlite/checked_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr char kVfsName[] = "tovalin-checked";
constexpr char kNamePrefix[] = "checked-descriptor-";

// A database file of this file system: its own descriptor (a duplicate of the checked one).
struct TCheckedVfsFile {
  // Must stay first: SQLite passes a pointer to this member, and the methods cast it back to the
  // whole struct.
  sqlite3_file base;
  int fd;
};

sqlite3_vfs* SystemVfs() { return sqlite3_vfs_find(nullptr); }

int FileClose(sqlite3_file* file) {
  close(reinterpret_cast<TCheckedVfsFile*>(file)->fd);
  return SQLITE_OK;
}

int FileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const int fd = reinterpret_cast<TCheckedVfsFile*>(file)->fd;
  auto* out = static_cast<char*>(buffer);
  int done = 0;
  while (done < amount) {
    // pread leaves the file position alone, which the duplicate shares with the original
    // descriptor. Reading 4096 bytes at 8192 from a 10000-byte file gets 1808 and then meets the
    // end, so 2288 are zeroed.
    const ssize_t n = pread(fd, out + done, static_cast<std::size_t>(amount - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SQLITE_IOERR_READ;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  if (done < amount) {
    // SQLite expects the rest zeroed when the file ends early.
    std::memset(out + done, 0, static_cast<std::size_t>(amount - done));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int FileWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int FileTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int FileSync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  struct stat st {};
  if (fstat(reinterpret_cast<TCheckedVfsFile*>(file)->fd, &st) != 0) return SQLITE_IOERR_FSTAT;
  *size = st.st_size;
  return SQLITE_OK;
}

// No lock is taken; answering success relies on the file not changing while it is open.
int FileLock(sqlite3_file*, int) { return SQLITE_OK; }
int FileUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int FileCheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int FileSectorSize(sqlite3_file*) { return 4096; }
int FileDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

sqlite3_io_methods FileMethods() {
  sqlite3_io_methods methods{};
  methods.iVersion = 1;
  methods.xClose = FileClose;
  methods.xRead = FileRead;
  methods.xWrite = FileWrite;
  methods.xTruncate = FileTruncate;
  methods.xSync = FileSync;
  methods.xFileSize = FileSize;
  methods.xLock = FileLock;
  methods.xUnlock = FileUnlock;
  methods.xCheckReservedLock = FileCheckReservedLock;
  methods.xFileControl = FileControl;
  methods.xSectorSize = FileSectorSize;
  methods.xDeviceCharacteristics = FileDeviceCharacteristics;
  return methods;
}

const sqlite3_io_methods kFileMethods = FileMethods();

int VfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  // SQLite calls xClose only when pMethods is set, so the refusals below must leave it null.
  file->pMethods = nullptr;
  constexpr int kTemporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                             SQLITE_OPEN_SUBJOURNAL;
  if ((flags & kTemporary) != 0) {
    // Temporary files of sorts and the like: SQLite's own file system makes them.
    sqlite3_vfs* system = SystemVfs();
    return system->xOpen(system, name, file, flags, out_flags);
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return SQLITE_CANTOPEN;  // no journal, no -wal
  if (name == nullptr || std::strncmp(name, kNamePrefix, sizeof kNamePrefix - 1) != 0) return SQLITE_CANTOPEN;
  char* end = nullptr;
  const long source = std::strtol(name + sizeof kNamePrefix - 1, &end, 10);
  // Accepts "checked-descriptor-7", but neither the bare prefix nor trailing characters as in
  // "checked-descriptor-7x".
  if (end == name + sizeof kNamePrefix - 1 || *end != '\0' || source < 0) return SQLITE_CANTOPEN;
  // The connection owns this duplicate and FileClose closes it, so the original descriptor stays
  // the caller's to close.
  const int fd = fcntl(static_cast<int>(source), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return SQLITE_CANTOPEN;
  auto* checked = reinterpret_cast<TCheckedVfsFile*>(file);
  checked->fd = fd;
  checked->base.pMethods = &kFileMethods;
  if (out_flags != nullptr) *out_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
  return SQLITE_OK;
}

int VfsDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

int VfsAccess(sqlite3_vfs*, const char*, int, int* result) {
  *result = 0;  // no journal, no -wal: nothing beside the file is ever looked at
  return SQLITE_OK;
}

// Copies the name unchanged; made absolute, it would fail the prefix test in VfsOpen. A name of
// exactly size characters is refused, as the terminating zero would not fit.
int VfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (static_cast<int>(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
  std::strcpy(out, name);
  return SQLITE_OK;
}

void* VfsDlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void VfsDlError(sqlite3_vfs*, int size, char* message) {
  if (size > 0) message[0] = '\0';
}
void (*VfsDlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void VfsDlClose(sqlite3_vfs*, void*) {}
int VfsRandomness(sqlite3_vfs*, int size, char* out) { return SystemVfs()->xRandomness(SystemVfs(), size, out); }
int VfsSleep(sqlite3_vfs*, int microseconds) { return SystemVfs()->xSleep(SystemVfs(), microseconds); }
int VfsCurrentTime(sqlite3_vfs*, double* now) { return SystemVfs()->xCurrentTime(SystemVfs(), now); }
int VfsGetLastError(sqlite3_vfs*, int size, char* out) {
  return SystemVfs()->xGetLastError ? SystemVfs()->xGetLastError(SystemVfs(), size, out) : 0;
}

void RegisterVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    static sqlite3_vfs vfs{};
    vfs.iVersion = 1;
    // The file object of a temporary file is made by SQLite's own file system in the same memory.
    vfs.szOsFile = std::max<int>(sizeof(TCheckedVfsFile), SystemVfs()->szOsFile);
    vfs.mxPathname = 512;
    vfs.zName = kVfsName;
    vfs.xOpen = VfsOpen;
    vfs.xDelete = VfsDelete;
    vfs.xAccess = VfsAccess;
    vfs.xFullPathname = VfsFullPathname;
    vfs.xDlOpen = VfsDlOpen;
    vfs.xDlError = VfsDlError;
    vfs.xDlSym = VfsDlSym;
    vfs.xDlClose = VfsDlClose;
    vfs.xRandomness = VfsRandomness;
    vfs.xSleep = VfsSleep;
    vfs.xCurrentTime = VfsCurrentTime;
    vfs.xGetLastError = VfsGetLastError;
    // The 0 keeps this from becoming the default; otherwise SystemVfs would find this file system
    // and the forwarding calls would call themselves. SQLite keeps the pointer, hence the static
    // object.
    sqlite3_vfs_register(&vfs, 0);
  });
}

}  // namespace

// The descriptor must stay open until SQLite has opened the URI, as the duplicate is made only
// then, and SQLite must have URI names enabled. For 7 the result is
// "file:checked-descriptor-7?vfs=tovalin-checked&mode=ro&immutable=1".
std::string CheckedDescriptorUri(int fd) {
  RegisterVfs();
  return std::string("file:") + kNamePrefix + std::to_string(fd) + "?vfs=" + kVfsName + "&mode=ro&immutable=1";
}
