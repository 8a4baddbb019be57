#pragma once
// What a crafted backup holds in place of its files, for the tests of everything that reads
// backups: links out of the backup, FIFOs, sockets, devices and folders where a file should be,
// and property lists nested past any sane depth.
#include <cstdint>
#include <string>
#include <vector>

enum class THostileEntry { LinkOutside, LinkToDevZero, Fifo, Socket, Device, Folder };

inline constexpr THostileEntry kHostileEntries[] = {THostileEntry::LinkOutside, THostileEntry::LinkToDevZero,
                                                    THostileEntry::Fifo,        THostileEntry::Socket,
                                                    THostileEntry::Device,      THostileEntry::Folder};

const char* HostileEntryName(THostileEntry kind);

// Replaces whatever is at `path` (a file is removed first) by the entry; `outside` is the
// target of LinkOutside. False when this system does not let the test make it (a device node
// without the right to make one).
bool MakeHostileEntry(const std::string& path, THostileEntry kind, const std::string& outside);

// A binary property list of arrays: object i holds the references refs[i], object 0 on top.
std::string BinaryPropertyListOfArrays(const std::vector<std::vector<std::uint32_t>>& refs);
// Arrays nested `depth` levels deep around one string, as a binary or an XML property list.
std::string NestedPropertyList(std::uint32_t depth, bool binary);

// A sparse giant: a file of `size` bytes that holds `pieces` (offset, bytes) and holes
// everywhere else, so it costs the disk a few pages whatever its size. Replaces what was there.
struct TSparsePiece {
  std::uint64_t offset;
  std::string bytes;
};
void MakeSparseFile(const std::string& path, std::uint64_t size, const std::vector<TSparsePiece>& pieces = {});
// The bytes the file takes on its disk (its allocated blocks).
std::uint64_t AllocatedBytesOf(const std::string& path);
