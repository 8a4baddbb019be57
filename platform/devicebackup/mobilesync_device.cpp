#include "platform/devicebackup/mobilesync_device.h"

#include <fcntl.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/mobilesync.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/plist_nesting.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

namespace cdx {

namespace {

constexpr char kRecordFile[] = "mobilesync.plist";
constexpr char kLabel[] = "cardolink";
// The data-class version this side of the sync speaks.
constexpr uint64_t kComputerDataClassVersion = 106;
constexpr std::int64_t kMaxRecordFileBytes = 64LL << 20;

// Holds an exclusive lock on a file beside the record file while the file is read and rewritten.
class TFileLock {
 public:
  explicit TFileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~TFileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The record file ends in this way whenever it holds at least one record; a new record is
// written in place of it, followed by it again.
constexpr std::string_view kListEnd = "</array>\n</plist>\n";
// How much of the file's end is compared to tell that it is still the file written last.
constexpr std::int64_t kEndCompared = 4096;

struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The last bytes of the file (up to kEndCompared), or nullopt when they cannot be read.
std::optional<std::string> FileEnd(int fd, std::int64_t size) {
  const std::int64_t length = std::min(size, kEndCompared);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  const int error = ReadAllFromDescriptorAt(fd, bytes.data(), bytes.size(), static_cast<std::uint64_t>(size - length), done);
  if (error != 0 || done != bytes.size()) return std::nullopt;
  return bytes;
}

bool WriteAllAt(int fd, std::string_view bytes, std::int64_t offset) {
  return WriteAllToDescriptorAt(fd, bytes.data(), bytes.size(), static_cast<std::uint64_t>(offset)) == 0;
}

// One write-back session with the virtual device: what is known of the record file written
// last, so that the next record of a run is added at the file's end instead of reading and
// writing every record before it again. It holds while the file stays as this library left it
// (same file, size, times and end); anything else reads the file afresh.
class TRecordFileSession {
 public:
  int Write(const std::string& folder, const std::string& udid, const char* data_class, const TEntityBuilder& build) {
    const std::string file = JoinPath(folder, kRecordFile);
    const std::lock_guard<std::mutex> guard(mutex_);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno != ENOENT) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
      // No record yet: the file starts with this one.
      Forget(0);
      TOwnedPlist records(plist_new_array());
      return Rewrite(file, Raw(records), udid, data_class, build);
    }
    const TFd owned(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRecordFileBytes)
      return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    const std::optional<std::string> end = FileEnd(fd, st.st_size);
    if (!end) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    if (file != file_ || IdentityOf(st) != identity_ || *end != end_) {
      // Read afresh: the file must hold a record list.
      Forget(0);
      const std::optional<std::string> bytes = ReadVirtualDeviceFile(folder, kRecordFile, kMaxRecordFileBytes);
      if (!bytes) return CDX_MOBILESYNC_WRITE_FAILED;
      // The computer's own records: as many as a backup's lists may hold.
      plist_t parsed = static_cast<plist_t>(ParseVirtualDevicePlist(*bytes, kMaxPlistNodes));
      TOwnedPlist records(parsed);
      // A file that is there but holds no record list is never written over.
      if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_ARRAY) return CDX_MOBILESYNC_WRITE_FAILED;
      for (uint32_t i = 0; i < plist_array_get_size(parsed); ++i) Learn(plist_array_get_item(parsed, i));
      // Only a file that ends as this library writes it is added to in place.
      if (plist_array_get_size(parsed) == 0 || !bytes->ends_with(kListEnd) ||
          static_cast<std::int64_t>(bytes->size()) != st.st_size) {
        return Rewrite(file, parsed, udid, data_class, build);
      }
    }
    return Append(fd, st.st_size, file, udid, data_class, build);
  }

 private:
  struct TFd {
    explicit TFd(int fd) : fd(fd) {}
    ~TFd() { close(fd); }
    int fd;
  };

  int Forget(int result) {
    file_.clear();
    identity_ = {};
    end_.clear();
    calendars_.reset();
    return result;
  }

  // Keeps what later records need of a written one: the calendars (events point at them).
  void Learn(plist_t record) {
    if (record == nullptr || plist_get_node_type(record) != PLIST_DICT) return;
    plist_t kind = plist_dict_get_item(record, "DataClass");
    char* text = nullptr;
    if (kind != nullptr && plist_get_node_type(kind) == PLIST_STRING) plist_get_string_val(kind, &text);
    const bool calendars = text != nullptr && std::strcmp(text, kCalendarsClass) == 0;
    free(text);
    if (!calendars) return;
    if (!calendars_) calendars_.reset(plist_new_dict());
    MergeEntities(Raw(calendars_), plist_dict_get_item(record, "Entities"));
  }

  // The record as it is written, built from what the device holds already.
  TOwnedPlist NewRecord(const std::string& udid, const char* data_class, const TEntityBuilder& build) {
    const bool calendars = std::strcmp(data_class, kCalendarsClass) == 0;
    TOwnedPlist none(plist_new_dict());
    TOwnedPlist entities = build(calendars && calendars_ ? Raw(calendars_) : Raw(none));
    TOwnedPlist record(plist_new_dict());
    plist_dict_set_item(Raw(record), "DataClass", plist_new_string(data_class));
    plist_dict_set_item(Raw(record), "UDID", plist_new_string(udid.c_str()));
    plist_dict_set_item(Raw(record), "Entities", static_cast<plist_t>(entities.release()));
    return record;
  }

  // Remembers the file as it stands after a write of this library.
  void Remember(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      Forget(0);
      return;
    }
    const TFd owned(fd);
    struct stat st {};
    std::optional<std::string> end;
    if (fstat(fd, &st) != 0 || !(end = FileEnd(fd, st.st_size)) || !end->ends_with(kListEnd)) {
      Forget(0);
      return;
    }
    file_ = file;
    identity_ = IdentityOf(st);
    end_ = std::move(*end);
  }

  // Writes the whole list with the new record at its end under a temporary name first.
  int Rewrite(const std::string& file, plist_t records, const std::string& udid, const char* data_class,
              const TEntityBuilder& build) {
    TOwnedPlist record = NewRecord(udid, data_class, build);
    plist_t added = static_cast<plist_t>(record.release());
    plist_array_append_item(records, added);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(records, &xml, &length);
    if (xml == nullptr) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    int result = CDX_MOBILESYNC_OK;
    try {
      WriteFileAtomic(file, std::string_view(xml, length));
    } catch (...) {
      result = CDX_MOBILESYNC_WRITE_FAILED;
    }
    free(xml);
    if (result != CDX_MOBILESYNC_OK) return Forget(result);
    Learn(added);
    Remember(file);
    return result;
  }

  // Writes the new record where the list ends, and the list's end after it. A write that fails
  // part-way is undone: the file holds the records it held before.
  int Append(int fd, std::int64_t size, const std::string& file, const std::string& udid, const char* data_class,
             const TEntityBuilder& build) {
    TOwnedPlist one(plist_new_array());
    TOwnedPlist record = NewRecord(udid, data_class, build);
    plist_t added = static_cast<plist_t>(record.release());
    plist_array_append_item(Raw(one), added);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(Raw(one), &xml, &length);
    if (xml == nullptr) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    std::string text(xml, length);
    free(xml);
    // The record as an entry of a list: what stands between the list's start and its end.
    constexpr std::string_view kListStart = "<array>\n";
    const std::size_t from = text.find(kListStart);
    if (from == std::string::npos || !text.ends_with(kListEnd)) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    // Entry and the list's end after it.
    text.erase(0, from + kListStart.size());
    const std::int64_t at = size - static_cast<std::int64_t>(kListEnd.size());
    if (static_cast<std::int64_t>(text.size()) + size > kMaxRecordFileBytes) return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    if (!WriteAllAt(fd, text, at)) {
      // Back to the records it held.
      const bool undone = ftruncate(fd, at) == 0 && WriteAllAt(fd, kListEnd, at);
      (void)undone;
      return Forget(CDX_MOBILESYNC_WRITE_FAILED);
    }
    Learn(added);
    Remember(file);
    return CDX_MOBILESYNC_OK;
  }

  std::mutex mutex_;
  std::string file_;
  TFileIdentity identity_;
  std::string end_;
  TOwnedPlist calendars_;  // the calendar entities written so far, null for none
};

int WriteVirtualRecord(const std::string& udid_in, const char* data_class, const TEntityBuilder& build) {
  const std::optional<std::string> folder = FindVirtualDeviceFolder(udid_in);
  if (!folder) return CDX_MOBILESYNC_NO_DEVICE;
  const std::string udid = udid_in.empty() ? VirtualDeviceUdid(*folder) : udid_in;
  const std::string file = JoinPath(*folder, kRecordFile);
  const TFileLock lock(file + ".lock");
  if (!lock.Locked()) return CDX_MOBILESYNC_WRITE_FAILED;
  // One session for the library: the records of a run go to one device one after the other.
  static TRecordFileSession session;
  return session.Write(*folder, udid, data_class, build);
}

int Code(mobilesync_error_t error) { return error == MOBILESYNC_E_SUCCESS ? 0 : static_cast<int>(error); }

// How long a session waits for the next record of its run before it ends.
constexpr std::chrono::milliseconds kSessionIdle{1500};

// A MobileSync conversation with a real device over usbmuxd.
class TDeviceSyncChannel : public TSyncChannel {
 public:
  static int Open(const std::string& udid, std::unique_ptr<TSyncChannel>& channel) {
    idevice_t device = nullptr;
    if (idevice_new_with_options(&device, udid.empty() ? nullptr : udid.c_str(),
                                 static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK)) !=
            IDEVICE_E_SUCCESS ||
        device == nullptr)
      return CDX_MOBILESYNC_NO_DEVICE;
    mobilesync_client_t client = nullptr;
    if (mobilesync_client_start_service(device, &client, kLabel) != MOBILESYNC_E_SUCCESS || client == nullptr) {
      idevice_free(device);
      return CDX_MOBILESYNC_DEVICE_FAILED;
    }
    channel = std::make_unique<TDeviceSyncChannel>(device, client);
    return 0;
  }

  TDeviceSyncChannel(idevice_t device, mobilesync_client_t client) : device_(device), client_(client) {}
  ~TDeviceSyncChannel() override {
    mobilesync_client_free(client_);
    idevice_free(device_);
  }
  TDeviceSyncChannel(const TDeviceSyncChannel&) = delete;
  TDeviceSyncChannel& operator=(const TDeviceSyncChannel&) = delete;

  int Start(const char* data_class, plist_t known) override {
    char computer_anchor[32];
    std::snprintf(computer_anchor, sizeof computer_anchor, "%lld", static_cast<long long>(std::time(nullptr)));
    mobilesync_anchors_t anchors = mobilesync_anchors_new(nullptr, computer_anchor);
    mobilesync_sync_type_t sync_type = MOBILESYNC_SYNC_TYPE_FAST;
    uint64_t device_version = 0;
    char* error_description = nullptr;
    int result = Code(mobilesync_start(client_, data_class, anchors, kComputerDataClassVersion, &sync_type,
                                       &device_version, &error_description));
    free(error_description);
    mobilesync_anchors_free(anchors);
    started_ = result == 0;
    // The device first tells what it holds (all of it after a reset or on a first sync, else
    // what changed); nothing of it is changed here, it only tells us the known calendars.
    if (result == 0) {
      result = Code(sync_type == MOBILESYNC_SYNC_TYPE_FAST ? mobilesync_get_changes_from_device(client_)
                                                           : mobilesync_get_all_records_from_device(client_));
    }
    const bool calendars = std::strcmp(data_class, kCalendarsClass) == 0;
    for (uint8_t last = 0; result == 0 && !last;) {
      plist_t entities = nullptr;
      result = Code(mobilesync_receive_changes(client_, &entities, &last, nullptr));
      if (result == 0 && calendars) MergeEntities(known, entities);
      if (entities != nullptr) plist_free(entities);
      if (result == 0) result = Code(mobilesync_acknowledge_changes_from_device(client_));
    }
    if (result == 0) result = Code(mobilesync_ready_to_send_changes_from_computer(client_));
    return result;
  }

  int Send(plist_t entities, bool last, TOwnedPlist& mapping) override {
    // No actions: the device links what it gets and keeps everything else as it is.
    int result = Code(mobilesync_send_changes(client_, entities, last ? 1 : 0, nullptr));
    if (result == 0) {
      plist_t remapped = nullptr;
      result = Code(mobilesync_remap_identifiers(client_, &remapped));
      mapping.reset(remapped);
    }
    return result;
  }

  int Finish() override {
    const int result = Code(mobilesync_finish(client_));
    if (result == 0) started_ = false;
    return result;
  }

  void Cancel() override {
    if (started_) mobilesync_cancel(client_, "The record could not be written.");
    started_ = false;
  }

 private:
  idevice_t device_;
  mobilesync_client_t client_;
  bool started_ = false;
};

int WriteRealRecord(const char* udid, const char* data_class, const TEntityBuilder& build) {
  // One set of sessions for the library: the records of a run go to one device one after the
  // other, through one session per data class.
  static TSyncSessions sessions(&TDeviceSyncChannel::Open, kSessionIdle);
  return sessions.Write(udid != nullptr ? udid : "", data_class, build);
}

}  // namespace

int WriteRecord(const char* udid, const char* data_class, const TEntityBuilder& build) {
  if (VirtualDeviceRoot()) return WriteVirtualRecord(udid != nullptr ? udid : "", data_class, build);
  return WriteRealRecord(udid, data_class, build);
}

}  // namespace cdx
