// fatdisk: a file system in user space that stands in for a FAT or exFAT stick in the tests. It
// keeps its files in a folder of the normal disk and refuses what such a stick (or a file system
// in user space that serves one) refuses:
//   - names FAT does not take (fat_names.h): EINVAL, or ENAMETOOLONG;
//   - rename with flags (RENAME_NOREPLACE, RENAME_EXCHANGE): EINVAL, as the kernel answers for a
//     file system in user space that has no such rename;
//   - hard and symbolic links: EPERM.
// With --fail TEXT every new name holding TEXT (a file made, renamed or linked to it) fails with
// EIO, as a bad spot of the disk would: a write that fails for good.
//
//   fatdisk BACKING_FOLDER MOUNT_POINT [--fail TEXT]
//
// It runs in the foreground, single-threaded, until the mount point is unmounted.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fat_disk/fat_names.h"

namespace {

int g_backing = -1;     // the backing folder, open
std::string g_fail;     // new names holding this text fail with EIO

// A path of the file system as a path relative to the backing folder.
std::string Relative(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? std::string(".") : std::string(path);
}

// 0 when a new entry may be given the last name of `path`; else the errno value.
int RefusedNewName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  if (!g_fail.empty() && std::strstr(name, g_fail.c_str()) != nullptr) return EIO;
  return FatRefusesName(name);
}

int Result(int value) { return value < 0 ? -errno : value; }

int FsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi != nullptr) return Result(fstat(static_cast<int>(fi->fh), st));
  return Result(fstatat(g_backing, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int FsReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  const int fd = openat(g_backing, Relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int FsMkdir(const char* path, mode_t mode) {
  if (const int refused = RefusedNewName(path)) return -refused;
  return Result(mkdirat(g_backing, Relative(path).c_str(), mode));
}

int FsUnlink(const char* path) { return Result(unlinkat(g_backing, Relative(path).c_str(), 0)); }

int FsRmdir(const char* path) { return Result(unlinkat(g_backing, Relative(path).c_str(), AT_REMOVEDIR)); }

int FsRename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  if (const int refused = RefusedNewName(to)) return -refused;
  return Result(renameat(g_backing, Relative(from).c_str(), g_backing, Relative(to).c_str()));
}

int FsLink(const char*, const char*) { return -EPERM; }

int FsSymlink(const char*, const char*) { return -EPERM; }

int FsReadlink(const char* path, char* buffer, size_t size) {
  const ssize_t n = readlinkat(g_backing, Relative(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int FsChmod(const char* path, mode_t mode, fuse_file_info*) {
  return Result(fchmodat(g_backing, Relative(path).c_str(), mode, 0));
}

int FsChown(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }

int FsTruncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) return Result(ftruncate(static_cast<int>(fi->fh), size));
  const int fd = openat(g_backing, Relative(path).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -errno;
  const int result = Result(ftruncate(fd, size));
  close(fd);
  return result;
}

int FsUtimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  if (fi != nullptr) return Result(futimens(static_cast<int>(fi->fh), times));
  return Result(utimensat(g_backing, Relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int FsCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  if (const int refused = RefusedNewName(path)) return -refused;
  const int fd = openat(g_backing, Relative(path).c_str(), (fi->flags & ~O_NOFOLLOW) | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int FsOpen(const char* path, fuse_file_info* fi) {
  const int fd = openat(g_backing, Relative(path).c_str(), (fi->flags & ~O_CREAT) | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int FsRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int FsWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int FsStatfs(const char*, struct statvfs* st) { return Result(fstatvfs(g_backing, st)); }

int FsRelease(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int FsFsync(const char*, int, fuse_file_info* fi) { return Result(fsync(static_cast<int>(fi->fh))); }

void* FsInit(fuse_conn_info*, fuse_config* config) {
  // Attributes are asked for each time: what the tests look at is the disk as it is now.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  // A file removed or replaced while open is gone at once, as on a FAT stick (not kept hidden).
  config->hard_remove = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fatdisk BACKING_FOLDER MOUNT_POINT [--fail TEXT]\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail") == 0 && i + 1 < argc) {
      g_fail = argv[++i];
    } else {
      std::fprintf(stderr, "fatdisk: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  g_backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_backing < 0) {
    std::fprintf(stderr, "fatdisk: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  fuse_operations ops {};
  ops.getattr = FsGetattr;
  ops.readlink = FsReadlink;
  ops.mkdir = FsMkdir;
  ops.unlink = FsUnlink;
  ops.rmdir = FsRmdir;
  ops.symlink = FsSymlink;
  ops.rename = FsRename;
  ops.link = FsLink;
  ops.chmod = FsChmod;
  ops.chown = FsChown;
  ops.truncate = FsTruncate;
  ops.open = FsOpen;
  ops.read = FsRead;
  ops.write = FsWrite;
  ops.statfs = FsStatfs;
  ops.release = FsRelease;
  ops.fsync = FsFsync;
  ops.readdir = FsReaddir;
  ops.init = FsInit;
  ops.create = FsCreate;
  ops.utimens = FsUtimens;
  std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                             const_cast<char*>("fsname=tovalin-fat,subtype=fat"), argv[2]};
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
