/*
 * Makes the test inputs a crafted backup could hold, each from its arguments alone with no state
 * kept between calls. The entry and sparse file functions first take away what is at the path,
 * then create anew. The property list functions touch no disk and answer the bytes as a string,
 * the binary nested form being a chain of references written by the general array function.
 * Failure shows as false for an entry, an exception for a sparse file and 0 for allocated bytes.
 */
#include "tests/support/hostile_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tests/support/binary_plist.h"

namespace {

bool MakeSocketFile(const std::string& path) {
  sockaddr_un address{};
  // The path must leave room for its ending zero, which the zeroed address supplies: with a
  // sun_path of 108 bytes, 107 is the longest path taken.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // The name bound in the file system outlives the descriptor, so the socket file stays for the
  // test.
  if (fd >= 0) close(fd);
  return made;
}

}  // namespace

const char* HostileEntryName(THostileEntry kind) {
  switch (kind) {
    case THostileEntry::LinkOutside: return "link to a file outside";
    case THostileEntry::LinkToDevZero: return "link to /dev/zero";
    case THostileEntry::Fifo: return "FIFO";
    case THostileEntry::Socket: return "socket";
    case THostileEntry::Device: return "device";
    case THostileEntry::Folder: return "folder";
  }
  return "?";
}

bool MakeHostileEntry(const std::string& path, THostileEntry kind, const std::string& outside) {
  std::error_code ec;
  // A link is removed itself, not its target. An error is ignored here because a name still in
  // place makes the creation below fail, which answers false.
  std::filesystem::remove_all(path, ec);
  switch (kind) {
    case THostileEntry::LinkOutside: return symlink(outside.c_str(), path.c_str()) == 0;
    case THostileEntry::LinkToDevZero: return symlink("/dev/zero", path.c_str()) == 0;
    case THostileEntry::Fifo: return mkfifo(path.c_str(), 0600) == 0;
    case THostileEntry::Socket: return MakeSocketFile(path);
    case THostileEntry::Device: return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;  // as /dev/zero
    case THostileEntry::Folder: return mkdir(path.c_str(), 0700) == 0;
  }
  return false;
}

std::string BinaryPropertyListOfArrays(const std::vector<std::vector<std::uint32_t>>& refs) {
  TBinaryPlistWriter writer;
  for (const auto& children : refs) writer.Array(children);
  return writer.Bytes(0);
}

std::string NestedPropertyList(std::uint32_t depth, bool binary) {
  if (binary) {
    std::vector<std::vector<std::uint32_t>> refs(depth);
    // Depth 3 gives {1}, {2}, {}: each array holds the next one. Writing i + 1 < depth keeps depth
    // 0 from wrapping round, as depth - 1 would.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) refs[i] = {i + 1};
    return BinaryPropertyListOfArrays(refs);
  }
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
  for (std::uint32_t i = 0; i < depth; ++i) out += "<array>";
  out += "<string>deep</string>";
  for (std::uint32_t i = 0; i < depth; ++i) out += "</array>";
  return out + "</plist>\n";
}

void MakeSparseFile(const std::string& path, std::uint64_t size, const std::vector<TSparsePiece>& pieces) {
  // With the old name gone, O_EXCL is sure to make a new file, never writing through a link left
  // there.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make " + path);
  // Setting the length allocates no data blocks; only the pieces written next do. A short write
  // counts as failure, and after one failure no further piece is written.
  bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const TSparsePiece& piece : pieces)
    ok = ok && pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)) ==
                   static_cast<ssize_t>(piece.bytes.size());
  close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

std::uint64_t AllocatedBytesOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks are
  // 4096 bytes.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}
