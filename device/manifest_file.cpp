#include "device/manifest_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "device/sha1.h"
#include "foundation/batch_handoff.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "foundation/memory_block.h"
#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"

namespace {

constexpr std::size_t kMbdbHeaderBytes = 6;
constexpr std::uint16_t kAbsentString = 0xFFFF;

// ---- text and hashing ----

std::string DecodeUtf8Bytes(std::string_view bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; })) {
    return std::string(bytes);
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
  }
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// The decoded text of the bytes: a view of them when they are already plain UTF-8 (the usual
// case), else a decoded copy kept in `storage`.
std::string_view DecodedView(std::string_view bytes, std::string& storage) {
  if (IsAscii(bytes)) return bytes;
  storage = DecodeUtf8Bytes(bytes);
  return storage;
}

// A 64-bit hash of a stream of bytes, taken eight bytes at a time; the pieces of a text hash as
// the whole text does. With `lower` ASCII letters hash as their lower case.
class THasher {
 public:
  explicit THasher(bool lower) : lower_(lower) {}
  void Add(std::string_view bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    length_ += left;
    for (; left > 0 && pending_bytes_ != 0; --left) Push(*at++);
    for (; left >= 8; left -= 8, at += 8) {
      std::uint64_t word;
      std::memcpy(&word, at, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      Mix(lower_ ? LowerWord(word) : word);
    }
    for (; left > 0; --left) Push(*at++);
  }
  // Ends one text and starts the next, so that ("ab", "c") and ("a", "bc") hash apart.
  void AddSeparator() {
    Flush();
    Mix(length_ ^ 0x5e9a7a70e5e9a7a7ULL);
  }
  std::uint64_t Value() const {
    THasher last = *this;
    last.Flush();
    std::uint64_t h = last.value_ ^ length_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

 private:
  void Mix(std::uint64_t word) {
    value_ = (value_ ^ word) * 0x9e3779b97f4a7c15ULL;
    value_ ^= value_ >> 32;
  }
  void Push(char c) {
    auto b = static_cast<unsigned char>(c);
    if (lower_ && b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + ('a' - 'A'));
    pending_ |= std::uint64_t{b} << (8 * pending_bytes_);
    if (++pending_bytes_ == 8) Flush();
  }
  void Flush() {
    if (pending_bytes_ == 0) return;
    Mix(pending_);
    pending_ = 0;
    pending_bytes_ = 0;
  }
  // The eight bytes with ASCII capitals turned into small letters, all at once.
  static std::uint64_t LowerWord(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t low7 = word & (kOnes * 0x7F);
    const std::uint64_t at_least_a = low7 + kOnes * (0x80 - 'A');
    const std::uint64_t above_z = low7 + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t capitals = at_least_a & ~above_z & ~word & (kOnes * 0x80);
    return word | (capitals >> 2);
  }

  bool lower_;
  std::uint64_t value_ = 0x243f6a8885a308d3ULL;
  std::uint64_t pending_ = 0;
  unsigned pending_bytes_ = 0;
  std::uint64_t length_ = 0;
};

std::uint64_t FileKey(std::string_view domain, std::string_view path) {
  THasher h(false);
  h.Add(domain);
  h.AddSeparator();
  h.Add(path);
  return h.Value();
}

std::uint64_t DevicePathKey(std::string_view path) {
  THasher h(true);
  h.Add(path);
  return h.Value();
}

// The pieces that stand before the relative path in a device path: up to three texts, none
// for a domain without a prefix.
struct TPrefix {
  std::array<std::string_view, 3> parts{};
  bool known = false;
};

TPrefix DomainPrefix(std::string_view domain) {
  struct Entry {
    std::string_view domain;
    std::string_view prefix;
  };
  static constexpr Entry kTable[] = {
      {"WirelessDomain", "/var/wireless/"},
      {"ManagedPreferencesDomain", "/var/Managed Preferences/"},
      {"MediaDomain", "/var/mobile/"},
      {"SystemPreferencesDomain", "/var/preferences/"},
      {"CameraRollDomain", "/var/mobile/"},
      {"RootDomain", "/var/root/"},
      {"MobileDeviceDomain", "/var/MobileDevice/"},
      {"KeychainDomain", "/var/Keychains/"},
      {"HomeDomain", "/var/mobile/"},
      {"DatabaseDomain", "/var/db/"},
  };
  TPrefix prefix;
  for (const Entry& entry : kTable) {
    if (domain == entry.domain) {
      prefix.parts[0] = entry.prefix;
      prefix.known = true;
      return prefix;
    }
  }
  constexpr std::string_view kAppDomain = "AppDomain-";
  if (domain.starts_with(kAppDomain)) {
    prefix.parts = {"/var/mobile/Applications/", domain.substr(kAppDomain.size()), "/"};
    prefix.known = true;
  }
  return prefix;
}

// The device path in the arena; empty for a domain without a prefix.
std::string_view JoinPrefix(const TPrefix& prefix, std::string_view relative_path, TTextArena& texts) {
  if (!prefix.known) return {};
  return texts.Join({prefix.parts[0], prefix.parts[1], prefix.parts[2], relative_path});
}

std::string JoinPrefix(const TPrefix& prefix, std::string_view relative_path) {
  if (!prefix.known) return {};
  std::string out;
  out.reserve(prefix.parts[0].size() + prefix.parts[1].size() + prefix.parts[2].size() + relative_path.size());
  for (const std::string_view part : prefix.parts) out.append(part);
  out.append(relative_path);
  return out;
}

bool IsFileId(std::string_view id) {
  return id.size() == 40 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Files of the backup refused while the manifest loads (links, FIFOs, devices, sockets or
// folders in place of content files): counted, the first few named in the log.
class TBackupRefusals {
 public:
  void Add(std::string_view name, mode_t mode) {
    if (++count_ <= kNamed) {
      WriteLog("Backup file refused: " + std::string(name) + " is " + FileKindName(mode) + "; the record has no file.");
    }
  }
  ~TBackupRefusals() {
    if (count_ > kNamed) WriteLog("Backup files refused in all: " + std::to_string(count_));
  }

 private:
  static constexpr int kNamed = 10;
  int count_ = 0;
};

// ---- Manifest.mbdb ----

// Reads big-endian numbers and length-prefixed strings from a bounded span; every read checks
// the bytes left and fails instead of reading past the end.
class TMbdbReader {
 public:
  explicit TMbdbReader(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t Position() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = std::min(pos, data_.size()); }
  bool AtEnd() const { return pos_ >= data_.size(); }

  template <typename T>
  bool Number(T& value) {
    if (data_.size() - pos_ < sizeof(T)) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = (v << 8) | data_[pos_ + i];
    value = static_cast<T>(v);
    pos_ += sizeof(T);
    return true;
  }

  // The text is kept in `texts`.
  bool String(std::string_view& text, TTextArena& texts) {
    std::uint16_t length = 0;
    if (!Number(length)) return false;
    if (length == kAbsentString) {
      text = {};
      return true;
    }
    if (data_.size() - pos_ < length) return false;
    text = texts.Copy({reinterpret_cast<const char*>(data_.data() + pos_), length});
    pos_ += length;
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// One record; false when the data ends inside it.
bool ReadMbdbRecord(TMbdbReader& reader, TMFFileNode& node, TTextArena& texts) {
  if (!reader.String(node.Domain, texts) || !reader.String(node.Path, texts) || !reader.String(node.LinkTarget, texts) ||
      !reader.String(node.DataHash, texts) || !reader.String(node.EncryptionKey, texts)) {
    return false;
  }
  if (!reader.Number(node.Mode) || !reader.Number(node.Inode) || !reader.Number(node.UserId) ||
      !reader.Number(node.GroupId) || !reader.Number(node.ModifiedTime) || !reader.Number(node.AccessedTime) ||
      !reader.Number(node.CreatedTime) || !reader.Number(node.Size) || !reader.Number(node.Flags) ||
      !reader.Number(node.PropertyCount)) {
    return false;
  }
  if (node.PropertyCount > 0) {
    node.Properties = std::make_unique<std::vector<TPropertyKeyValue>>(node.PropertyCount);
    for (TPropertyKeyValue& property : *node.Properties) {
      if (!reader.String(property.Name, texts) || !reader.String(property.Value, texts)) return false;
    }
  }
  return true;
}

// The kind of a listed folder entry (`folder` ends with "/"), from the listing or, where the
// file system does not say, from lstat (links not followed); false when it cannot be told.
bool EntryMode(const std::string& folder, const dirent& entry, mode_t& mode) {
  if (entry.d_type != DT_UNKNOWN) {
    mode = DTTOIF(entry.d_type);
    return true;
  }
  struct stat st {};
  if (lstat((folder + entry.d_name).c_str(), &st) != 0) return false;
  mode = st.st_mode;
  return true;
}

// The content files present in a backup folder, by digest: the folder is listed once instead
// of asking the file system for each record's file. Only regular files count: a link, a FIFO,
// a device, a socket or a folder under a hashed name is refused (the record has no file) and
// counted in `refusals`.
class THashedFiles {
 public:
  using TDigest = std::array<std::uint8_t, 20>;

  THashedFiles(const std::string& folder, TBackupRefusals& refusals) {
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
      TDigest digest;
      if (!ParseName(entry->d_name, digest)) continue;
      mode_t mode = 0;
      if (!EntryMode(folder, *entry, mode)) continue;
      if (S_ISREG(mode)) {
        digests_.push_back(digest);
      } else {
        refusals.Add(entry->d_name, mode);
      }
    }
    closedir(dir);
    std::sort(digests_.begin(), digests_.end());
  }

  bool Contains(const TDigest& digest) const { return std::binary_search(digests_.begin(), digests_.end(), digest); }

 private:
  // A name of 40 lower-case hexadecimal digits, as the backup names its files.
  static bool ParseName(std::string_view name, TDigest& digest) {
    if (name.size() != 40) return false;
    for (std::size_t i = 0; i < 20; ++i) {
      int value = 0;
      for (const char c : name.substr(2 * i, 2)) {
        int nibble;
        if (c >= '0' && c <= '9') {
          nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
          nibble = c - 'a' + 10;
        } else {
          return false;
        }
        value = value * 16 + nibble;
      }
      digest[i] = static_cast<std::uint8_t>(value);
    }
    return true;
  }

  std::vector<TDigest> digests_;
};

// ---- Manifest.db ----

// Which content files of a Manifest.db backup may be used: a folder named by the first two
// digits of the file ids is only entered when it is a real folder (or missing, when its files
// are missing too), never through a link, and a file in it only when it is a regular file or
// missing. Each folder is listed once, when its first file is asked for.
class TSubfolders {
 public:
  TSubfolders(std::string folder, TBackupRefusals& refusals) : folder_(std::move(folder)), refusals_(refusals) {}

  // `id` is a file id (40 hexadecimal digits).
  bool Usable(std::string_view id) {
    TState& state = known_[SlotOf(id)];
    if (!state.listed) List(id.substr(0, 2), state);
    return state.usable && (state.refused.empty() || state.refused.count(std::string(id)) == 0);
  }

 private:
  struct TState {
    bool listed = false;
    bool usable = true;
    std::unordered_set<std::string> refused;  // entries that are no regular file
  };

  static int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 16;  // upper-case digits name other folders than lower-case ones
  }
  // Each spelling of the two leading digits has a slot of its own.
  static std::size_t SlotOf(std::string_view id) {
    return static_cast<std::size_t>(Nibble(id[0]) * kDigitSpellings + Nibble(id[1]));
  }
  static constexpr int kDigitSpellings = 22;

  void List(std::string_view digits, TState& state) {
    state.listed = true;
    const std::string name(digits);
    const std::string path = folder_ + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;  // missing: so are its files
    if (!S_ISDIR(st.st_mode)) {
      state.usable = false;
      refusals_.Add(name, st.st_mode);
      return;
    }
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == ".." || entry->d_type == DT_REG) continue;
      mode_t mode = 0;
      if (!EntryMode(path + "/", *entry, mode)) continue;
      if (S_ISREG(mode)) continue;
      state.refused.emplace(entry_name);
      refusals_.Add(name + "/" + entry->d_name, mode);
    }
    closedir(dir);
  }

  std::string folder_;
  TBackupRefusals& refusals_;
  std::array<TState, kDigitSpellings * kDigitSpellings> known_{};
};

std::string ManifestDbError(const std::string& file_name, const std::exception& e) {
  return "Cannot read the manifest database \"" + file_name + "\": " + e.what();
}

}  // namespace

// ---- TMFFileNode ----

std::string TMFFileNode::GetDomain() const { return DecodeUtf8Bytes(Domain); }
std::string TMFFileNode::GetPath() const { return DecodeUtf8Bytes(RelativePath()); }
std::string TMFFileNode::GetFullDevicePath() const {
  return TManifestFile::DomainToDevicePath(GetDomain(), GetPath());
}

// ---- TManifestFile ----

TManifestFile::TManifestFile() = default;
TManifestFile::~TManifestFile() = default;

void TManifestFile::Clear() {
  items_.clear();
  blocks_.clear();
  texts_.Clear();
  by_file_.Clear();
  by_device_path_.Clear();
}

TMFFileNode* TManifestFile::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

namespace {

// The part of a hash kept in the index, and its slot: the bits mixed (the finaliser of
// MurmurHash3), so that keys that differ only in their last characters spread over the table.
std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

std::size_t SlotOf(std::uint32_t tag, std::size_t mask) {
  std::uint64_t h = tag;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h) & mask;
}

constexpr std::uint32_t kEmptySlot = UINT32_MAX;

}  // namespace

void TManifestFile::TIndex::Clear() {
  slots_.clear();
  used_ = 0;
  waiting_count_ = 0;
  waiting_next_ = 0;
}

void TManifestFile::TIndex::Flush() {
  for (std::size_t i = 0; i < waiting_count_; ++i) Place(waiting_[i]);
  waiting_count_ = 0;
  waiting_next_ = 0;
}

void TManifestFile::TIndex::Place(const TWaiting& entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = entry.slot;
  while (slots_[slot].second != kEmptySlot) slot = (slot + 1) & mask;
  slots_[slot] = {entry.tag, entry.index};
}

void TManifestFile::FlushIndexes() {
  by_file_.Flush();
  by_device_path_.Flush();
}

void TManifestFile::TIndex::Reserve(std::size_t entries) {
  std::size_t slots = 64;
  while (slots * 3 < entries * 5) slots *= 2;  // at most 60 % full
  if (slots > slots_.size()) {
    Flush();
    Rehash(slots);
  }
}

void TManifestFile::TIndex::Rehash(std::size_t slots) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> old = std::move(slots_);
  slots_ = {};
  slots_.reserve(slots);
  AdviseHugePages(slots_.data(), slots * sizeof(slots_[0]));
  slots_.assign(slots, {0, kEmptySlot});
  const std::size_t mask = slots - 1;
  for (const auto& [tag, index] : old) {
    if (index == kEmptySlot) continue;
    std::size_t slot = SlotOf(tag, mask);
    while (slots_[slot].second != kEmptySlot) slot = (slot + 1) & mask;
    slots_[slot] = {tag, index};
  }
}

void TManifestFile::TIndex::Insert(std::uint64_t hash, std::uint32_t index) {
  if ((used_ + 1) * 5 > slots_.size() * 3) {
    Flush();
    Rehash(slots_.empty() ? 64 : slots_.size() * 2);
  }
  const std::uint32_t tag = TagOf(hash);
  const std::size_t slot = SlotOf(tag, slots_.size() - 1);
  __builtin_prefetch(&slots_[slot], 1);
  if (waiting_count_ == kWaiting) {
    Place(waiting_[waiting_next_]);
  } else {
    ++waiting_count_;
  }
  waiting_[waiting_next_] = {tag, index, slot};
  waiting_next_ = (waiting_next_ + 1) % kWaiting;
  ++used_;
}

template <typename Accept>
std::uint32_t TManifestFile::TIndex::First(std::uint64_t hash, Accept accept) const {
  std::uint32_t best = kEmptySlot;
  if (slots_.empty()) return best;
  const std::uint32_t tag = TagOf(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = SlotOf(tag, mask); slots_[slot].second != kEmptySlot; slot = (slot + 1) & mask) {
    const auto [slot_tag, index] = slots_[slot];
    if (slot_tag == tag && index < best && accept(index)) best = index;
  }
  return best;
}

std::string TManifestFile::DomainToDevicePath(std::string_view domain, std::string_view relative_path) {
  return JoinPrefix(DomainPrefix(domain), relative_path);
}

TManifestFile::TNodeBlock::TNodeBlock(std::size_t capacity)
    : memory_(NewMemoryBlock(capacity * sizeof(TMFFileNode))), capacity_(capacity) {}

TManifestFile::TNodeBlock::TNodeBlock(TNodeBlock&& other) noexcept
    : memory_(std::move(other.memory_)), capacity_(other.capacity_), used_(std::exchange(other.used_, 0)) {}

TManifestFile::TNodeBlock::~TNodeBlock() {
  if (memory_) std::destroy_n(Nodes(), used_);
}

TMFFileNode& TManifestFile::TNodeBlock::Add() {
  // Default-initialised: the nodes' own initialisers set every field, a zero fill first would
  // only touch the memory twice.
  return *::new (static_cast<void*>(Nodes() + used_++)) TMFFileNode;
}

void TManifestFile::TNodeBlock::DropLast() { std::destroy_at(Nodes() + --used_); }

void TManifestFile::ReserveNodes(std::size_t more_nodes) {
  if (more_nodes == 0) return;
  if (blocks_.empty() || blocks_.back().Left() < more_nodes) blocks_.emplace_back(more_nodes);
}

TMFFileNode& TManifestFile::NewNode() {
  if (blocks_.empty() || blocks_.back().Left() == 0) {
    blocks_.emplace_back(blocks_.empty() ? kFirstBlockNodes
                                         : std::clamp(blocks_.back().Capacity() * 2, kFirstBlockNodes, kBlockNodes));
  }
  TMFFileNode* node = &blocks_.back().Add();
  items_.push_back(node);
  return *node;
}

void TManifestFile::DropLastNode() {
  items_.pop_back();
  blocks_.back().DropLast();
}

void TManifestFile::IndexLastNode(std::string_view domain, std::string_view path) {
  const auto index = static_cast<std::uint32_t>(items_.size() - 1);
  const TMFFileNode* node = items_.back();
  if (!node->Domain.empty() || !node->RelativePath().empty()) {
    by_file_.Insert(FileKey(node->Domain, node->RelativePath()), index);
  }

  // The device path built from the domain, hashed piece by piece without building it.
  const TPrefix prefix = DomainPrefix(domain);
  std::uint64_t full_key = 0;
  if (prefix.known) {
    THasher h(true);
    for (const std::string_view part : prefix.parts) h.Add(part);
    h.Add(path);
    full_key = h.Value();
    by_device_path_.Insert(full_key, index);
  }
  if (!node->DevicePath.empty()) {
    const std::uint64_t key = DevicePathKey(node->DevicePath);
    if (!prefix.known || key != full_key) by_device_path_.Insert(key, index);
  }
}

TMFFileNode* TManifestFile::FindFile(std::string_view domain, std::string_view relative_path) const {
  const std::uint32_t index = by_file_.First(FileKey(domain, relative_path), [&](std::uint32_t i) {
    return items_[i]->Domain == domain && items_[i]->RelativePath() == relative_path;
  });
  return index == UINT32_MAX ? nullptr : items_[index];
}

TMFFileNode* TManifestFile::FindDevicePath(std::string_view device_path) const {
  if (device_path.empty()) return nullptr;
  const std::uint32_t index = by_device_path_.First(DevicePathKey(device_path), [&](std::uint32_t i) {
    const TMFFileNode& node = *items_[i];
    return SameText(node.DevicePath, device_path) || SameText(node.GetFullDevicePath(), device_path);
  });
  return index == UINT32_MAX ? nullptr : items_[index];
}

int TManifestFile::LoadFromMbdb(const std::string& file_name) {
  file_name_ = file_name;
  // Outside data: opened once, no link followed, a regular file of a sane size.
  const TMappedFile file(file_name, false, kMaxManifestFileBytes);
  return LoadFromMbdbData(file.Bytes(), ExtractFilePath(file_name));
}

void TManifestFile::ReserveIndexes(std::size_t more_nodes) {
  const std::size_t nodes = items_.size() + more_nodes;
  if (nodes > items_.capacity()) {
    items_.reserve(nodes);
    AdviseHugePages(items_.data(), nodes * sizeof(TMFFileNode*));
  }
  by_file_.Reserve(nodes);
  by_device_path_.Reserve(2 * nodes);  // up to two device-path forms per node
}

int TManifestFile::LoadFromMbdbData(std::span<const std::uint8_t> data, const std::string& folder) {
  TBackupRefusals refusals;
  const THashedFiles present(folder, refusals);
  // A record takes at least 50 bytes (five string lengths and the fixed fields); most take
  // about twice that.
  ReserveIndexes(std::min<std::size_t>(data.size() / 100, 4u << 20));
  const TIndexFlush flush{*this};
  TMbdbReader reader(data);
  reader.Seek(kMbdbHeaderBytes);
  std::string domain_storage;
  std::string path_storage;
  while (!reader.AtEnd()) {
    if (ScanAborted()) return -1;
    TMFFileNode* node = &NewNode();
    if (!ReadMbdbRecord(reader, *node, texts_)) {  // cut by the end of the file
      DropLastNode();
      break;
    }
    const std::string_view domain = DecodedView(node->Domain, domain_storage);
    const std::string_view path = DecodedView(node->Path, path_storage);
    if (node->Size != 0) {
      // The hashed name covers the record's own bytes, the way the device named the file.
      TSha1 sha;
      sha.Update(node->Domain);
      sha.Update(std::string_view("-"));
      sha.Update(node->Path);
      const THashedFiles::TDigest digest = sha.Final();
      if (present.Contains(digest)) node->BackupFileName = texts_.Join({folder, TSha1::ToHex(digest)});
    }
    node->DevicePath = JoinPrefix(DomainPrefix(domain), path, texts_);
    IndexLastNode(domain, path);
  }
  return GetCount();
}

int TManifestFile::LoadFromManifestDb(const std::string& file_name) {
  Clear();
  if (!PathExists(file_name)) return 0;
  try {
    return ReadManifestDb(file_name);
  } catch (const ESQLiteException& e) {
    throw EManifestError(ManifestDbError(file_name, e));
  }
}

namespace {

// About how many rows the Files table holds. Counting them would read the whole table once
// more; the largest rowid tells it without that (iOS adds files and seldom removes them). A file
// that claims more rows than its bytes could hold is taken at the most it could hold. 0 for a
// table without rowids.
std::size_t ExpectedManifestDbRows(TSQLiteDatabase& db, const std::string& file_name) {
  constexpr std::int64_t kMinRowBytes = 64;  // the file id alone takes 40 bytes in the row
  constexpr std::int64_t kMostRows = 4 << 20;
  std::int64_t rows = 0;
  try {
    const auto largest = db.GetTable("SELECT max(rowid) FROM Files");
    if (!largest->Eof()) rows = largest->FieldAsInteger(0);
  } catch (const ESQLiteException&) {
    return 0;  // the room grows as the rows come
  }
  const std::int64_t file_bytes = FileSizeOf(file_name).value_or(0);
  return static_cast<std::size_t>(std::clamp<std::int64_t>(rows, 0, std::min(file_bytes / kMinRowBytes, kMostRows)));
}

// A row of the Files table on its way to its node, its texts already in the manifest's arena.
struct TManifestDbRow {
  std::string_view path;
  std::string_view domain;
  std::string_view backup_file;
};

}  // namespace

int TManifestFile::ReadManifestDb(const std::string& file_name) {
  // Opened as every database of a backup: from the checked descriptor, read-only, no view or
  // trigger, statements stopped by the abort flag or when they run too long.
  TSQLiteDatabase db(file_name, TSQLiteInterrupt{[] { return ScanAborted(); }});
  if (!db.TableExists("Files")) {
    throw EManifestError("The manifest database \"" + file_name + "\" has no file table.");
  }
  // The columns are found by name, so their order in the table does not matter; the content
  // blob is never read.
  int id_column = -1, domain_column = -1, path_column = -1;
  {
    int count = 0;
    for (auto info = db.GetTable("PRAGMA table_info(Files)"); !info->Eof(); info->Next()) {
      const std::string_view name = info->FieldAsText(1);
      if (SameText(name, "fileID")) id_column = count;
      if (SameText(name, "domain")) domain_column = count;
      if (SameText(name, "relativePath")) path_column = count;
      ++count;
    }
    if (id_column < 0 || path_column < 0) {
      throw EManifestError("The manifest database \"" + file_name + "\" has no file table.");
    }
  }
  const std::size_t expected_rows = ExpectedManifestDbRows(db, file_name);
  std::string sql = "SELECT fileID, relativePath";
  if (domain_column >= 0) sql += ", domain";
  sql += " FROM Files";

  const std::string folder = ExtractFilePath(file_name);
  TBackupRefusals refusals;
  TSubfolders subfolders(folder, refusals);
  const TIndexFlush flush{*this};
  // This thread steps through the table and keeps each row's texts; a second one makes the
  // nodes and their index entries (and first their room) at the same time. Nothing but the text
  // arena is touched here until the rows are all handed over.
  std::string domain_storage;
  std::string path_storage;
  bool reserved = false;
  TBatchHandoff<TManifestDbRow> nodes([&](std::span<const TManifestDbRow> rows) {
    if (!reserved) {
      reserved = true;
      ReserveIndexes(expected_rows);
      ReserveNodes(expected_rows);
    }
    for (const TManifestDbRow& row : rows) {
      TMFFileNode* node = &NewNode();
      node->FromManifestDb = true;
      node->DevicePath = row.path;
      node->Domain = row.domain;
      node->BackupFileName = row.backup_file;
      const std::string_view domain = DecodedView(node->Domain, domain_storage);
      const std::string_view path = DecodedView(node->DevicePath, path_storage);
      IndexLastNode(domain, path);
    }
  });
  bool aborted = false;
  std::optional<std::string> stopped_by;
  try {
    for (auto rows = db.GetTable(sql); !rows->Eof(); rows->Next()) {
      if (ScanAborted()) {
        aborted = true;
        break;
      }
      const std::string_view id = rows->FieldAsText(0);
      if (!IsFileId(id)) continue;  // an id from the file never steers a path
      TManifestDbRow row;
      row.path = texts_.Copy(rows->FieldAsText(1));
      if (domain_column >= 0) row.domain = texts_.Copy(rows->FieldAsText(2));
      if (subfolders.Usable(id)) row.backup_file = texts_.Join({folder, id.substr(0, 2), "/", id});
      nodes.Add(row);
    }
  } catch (const ESQLiteException& e) {
    aborted = ScanAborted();
    stopped_by = e.Message();
  }
  nodes.Finish();
  if (aborted) return 0;
  // A damaged page ends the list; what was read stays usable.
  if (stopped_by) {
    WriteLog("Manifest.db read stopped after " + std::to_string(GetCount()) + " files: " + *stopped_by);
  }
  return GetCount();
}
