#pragma once
// The manifest of one backup folder: which device file each hashed file of the backup is.
//
// Two formats are read. Manifest.mbdb (older backups) is a big-endian record file; its files
// lie flat in the backup folder under the SHA-1 of "domain-relativePath". Manifest.db (iOS 10
// and later) is an SQLite database with the table Files(fileID, domain, relativePath, flags,
// file); its files lie in a subfolder named by the first two digits of the file id.
//
// Every node keeps its domain and relative path, whatever the format, so a file can be found
// by domain + relative path (FindFile) or by its full device path (FindDevicePath), such as
// "/var/mobile/Library/SMS/sms.db" or "/var/mobile/Applications/<bundle id>/Documents/x.db",
// in either kind of backup. Both look-ups go through hash indexes built as the manifest loads.
//
// A manifest is loaded once and then only read, so any number of threads may read it at once.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/memory_block.h"
#include "foundation/text_arena.h"
#include "platform/base/errors.h"
#include "platform/base/tobject.h"

class TSQLiteDatabase;

// A Manifest.db that is no readable database, or that has no Files table with a fileID and a
// relativePath column.
class EManifestError : public Exception {
 public:
  using Exception::Exception;
};

// The texts of a manifest's nodes are views into the manifest's own storage: they stay valid
// until the manifest is cleared, reloaded or destroyed.
class TPropertyKeyValue : public TObject {
 public:
  std::string_view Name;   // bytes as in the file
  std::string_view Value;  // bytes as in the file
};

class TMFFileNode : public TObject {
 public:
  // Bytes as in the manifest. A Manifest.db fills Domain from its domain column (its relative
  // path is DevicePath); Path and the other three stay empty there.
  std::string_view Domain;
  std::string_view Path;
  std::string_view LinkTarget;
  std::string_view DataHash;
  std::string_view EncryptionKey;
  std::uint16_t Mode = 0;
  std::uint64_t Inode = 0;
  std::uint32_t UserId = 0;
  std::uint32_t GroupId = 0;
  std::uint32_t ModifiedTime = 0;  // Unix seconds
  std::uint32_t AccessedTime = 0;
  std::uint32_t CreatedTime = 0;
  std::uint64_t Size = 0;
  std::uint8_t Flags = 0;
  std::uint8_t PropertyCount = 0;
  // The node comes from a Manifest.db (its relative path is DevicePath).
  bool FromManifestDb = false;
  // Present only when the record has properties.
  std::unique_ptr<std::vector<TPropertyKeyValue>> Properties;
  // The file that holds the content inside the backup folder. Manifest.mbdb: empty for a
  // record of size 0 and when the hashed file is missing or no regular file (a link, a FIFO, a
  // device ...). Manifest.db: set also when the file is missing, but empty when it or its
  // subfolder is there as something else than a regular file or a folder (a link, a FIFO ...).
  std::string_view BackupFileName;
  // The path on the device. Manifest.mbdb: the domain's prefix followed by the relative path
  // (empty for a domain without a prefix). Manifest.db: the relative path alone.
  std::string_view DevicePath;

  // Domain and the relative path decoded as UTF-8 (a leading byte-order mark skipped, invalid
  // bytes as U+FFFD). The relative path is Path, or DevicePath for a node of a Manifest.db.
  std::string GetDomain() const;
  std::string GetPath() const;
  // The relative path's bytes as the manifest holds them.
  std::string_view RelativePath() const { return FromManifestDb ? DevicePath : Path; }
  // The device path built from the domain, for either format: DomainToDevicePath(Domain, Path).
  std::string GetFullDevicePath() const;
};

class TManifestFile : public TObject {
 public:
  TManifestFile();
  ~TManifestFile() override;
  TManifestFile(const TManifestFile&) = delete;
  TManifestFile& operator=(const TManifestFile&) = delete;

  // Appends the records of a Manifest.mbdb (the list is not cleared first). The number of
  // nodes in the list, or -1 when ScanAbortFlag stopped the read (the nodes read so far stay).
  // A file that cannot be opened or is refused (a link, no regular file, larger than
  // kMaxManifestFileBytes) raises EOSError. A record cut by the end of the file is
  // dropped; nothing past the end is read.
  int LoadFromMbdb(const std::string& file_name);
  // The same over bytes already in memory; hashed files are looked for in `folder`.
  int LoadFromMbdbData(std::span<const std::uint8_t> data, const std::string& folder);

  // Clears the list and reads a Manifest.db, read-only and without touching the file. The number
  // of nodes; 0 when the file is missing or ScanAbortFlag stopped the read (the nodes read so
  // far stay). Rows whose fileID is not 40 hexadecimal digits are skipped. A file that is no
  // manifest database (a link, no regular file, no table Files) raises EManifestError.
  int LoadFromManifestDb(const std::string& file_name);

  int GetCount() const { return static_cast<int>(items_.size()); }
  // The node, or nullptr when the index is outside 0..count-1.
  TMFFileNode* GetItem(int index) const;

  // The first node (in file order) of this domain and relative path, compared exactly; nullptr
  // when none.
  TMFFileNode* FindFile(std::string_view domain, std::string_view relative_path) const;
  // The first node whose device path is this one, ASCII case ignored: the full device path
  // built from the domain ("/var/mobile/Applications/<bundle>/...") in either format, or the
  // node's DevicePath as it stands (for a Manifest.db, the relative path). nullptr when none.
  TMFFileNode* FindDevicePath(std::string_view device_path) const;

  // The device-path prefix of the domain followed by the relative path; "" for a domain
  // without a prefix.
  static std::string DomainToDevicePath(std::string_view domain, std::string_view relative_path);

  // The manifest file last given to LoadFromMbdb.
  const std::string& FileName() const { return file_name_; }
  void Clear();

 private:
  int ReadManifestDb(const std::string& file_name);
  // Makes room in the indexes for this many more nodes.
  void ReserveIndexes(std::size_t more_nodes);
  // A new node at the end of the list.
  TMFFileNode& NewNode();
  // Drops the last node (a record cut by the end of the file).
  void DropLastNode();
  // Indexes the last node; domain and path are its decoded domain and relative path.
  void IndexLastNode(std::string_view domain, std::string_view path);

  // An open-addressing table from a 64-bit key hash to node indexes; a hash may occur more
  // than once, and every candidate is checked against the node itself.
  class TIndex {
   public:
    void Clear();
    // Makes room for this many entries in all, so loading does not grow the table step by step.
    void Reserve(std::size_t entries);
    // An entry is placed a few inserts after it is given, once its slot has been fetched
    // from memory, so a load does not wait for each slot in turn.
    void Insert(std::uint64_t hash, std::uint32_t index);
    // Places the entries still waiting; look-ups see only placed entries.
    void Flush();
    // The lowest node index under this hash for which accept(index) holds, or UINT32_MAX.
    template <typename Accept>
    std::uint32_t First(std::uint64_t hash, Accept accept) const;

   private:
    struct TWaiting {
      std::uint32_t tag = 0;
      std::uint32_t index = 0;
      std::size_t slot = 0;
    };
    void Place(const TWaiting& entry);
    void Rehash(std::size_t slots);
    // 32 bits of the hash beside the node index: 8 bytes a slot.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots_;
    std::size_t used_ = 0;
    static constexpr std::size_t kWaiting = 8;
    std::array<TWaiting, kWaiting> waiting_{};
    std::size_t waiting_count_ = 0;
    std::size_t waiting_next_ = 0;
  };
  // Places the index entries still waiting; every load ends with it.
  void FlushIndexes();
  struct TIndexFlush {
    TManifestFile& manifest;
    ~TIndexFlush() { manifest.FlushIndexes(); }
  };

  // The nodes live in blocks that double from kFirstBlockNodes up to kBlockNodes, so a manifest
  // of many files costs few allocations and one of a few files little memory; a load that knows
  // about how many nodes it will read takes one block of that size (ReserveNodes). A block's
  // nodes are made as they are added, so room that stays unused is never touched. items_
  // lists them in file order. Their texts live in texts_.
  static constexpr std::size_t kFirstBlockNodes = 16;
  static constexpr std::size_t kBlockNodes = 16384;
  class TNodeBlock {
   public:
    explicit TNodeBlock(std::size_t capacity);
    TNodeBlock(TNodeBlock&& other) noexcept;
    TNodeBlock& operator=(TNodeBlock&&) = delete;
    ~TNodeBlock();
    std::size_t Capacity() const { return capacity_; }
    std::size_t Left() const { return capacity_ - used_; }
    // A new empty node; the block has room for it.
    TMFFileNode& Add();
    // Removes the node added last.
    void DropLast();

   private:
    TMFFileNode* Nodes() const { return reinterpret_cast<TMFFileNode*>(memory_.get()); }
    TMemoryBlock memory_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
  };
  // Starts a block for this many more nodes (when the last one has no room for them).
  void ReserveNodes(std::size_t more_nodes);
  std::vector<TNodeBlock> blocks_;
  std::vector<TMFFileNode*> items_;
  TTextArena texts_;
  std::string file_name_;
  TIndex by_file_;         // hash of (domain, relative path)
  TIndex by_device_path_;  // hash of each device-path form, ASCII letters lower-cased
};
