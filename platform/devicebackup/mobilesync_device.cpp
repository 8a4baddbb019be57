#include "platform/devicebackup/mobilesync_device.h"

#include <fcntl.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/mobilesync.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/base/files.h"
#include "platform/base/plist_nesting.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

namespace cdx {

namespace {

constexpr char kRecordFile[] = "mobilesync.plist";
constexpr char kLabel[] = "cardolink";
// The data-class version this side of the sync speaks.
constexpr uint64_t kComputerDataClassVersion = 106;
constexpr std::uint64_t kMaxRecordFileBytes = 64ULL << 20;

// Copies every entry of `from` into `into` (both dictionaries).
void MergeInto(plist_t into, plist_t from) {
  if (from == nullptr || plist_get_node_type(from) != PLIST_DICT) return;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(from, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(from, iter, &key, &value);
    if (key == nullptr) break;
    if (value != nullptr) plist_dict_set_item(into, key, plist_copy(value));
    free(key);
  }
  free(iter);
}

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

int WriteVirtualRecord(const std::string& udid_in, const char* data_class, const TEntityBuilder& build) {
  const std::optional<std::string> folder = FindVirtualDeviceFolder(udid_in);
  if (!folder) return CDX_MOBILESYNC_NO_DEVICE;
  const std::string udid = udid_in.empty() ? VirtualDeviceUdid(*folder) : udid_in;
  const std::string file = JoinPath(*folder, kRecordFile);
  const TFileLock lock(file + ".lock");
  if (!lock.Locked()) return CDX_MOBILESYNC_WRITE_FAILED;

  TOwnedPlist records;
  if (FileExists(file)) {
    const std::optional<std::string> bytes = ReadVirtualDeviceFile(*folder, kRecordFile, kMaxRecordFileBytes);
    if (!bytes) return CDX_MOBILESYNC_WRITE_FAILED;
    // The computer's own records: as many as a backup's lists may hold.
    plist_t parsed = static_cast<plist_t>(ParseVirtualDevicePlist(*bytes, kMaxPlistNodes));
    records.reset(parsed);
    // A file that is there but holds no record list is never written over.
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_ARRAY) return CDX_MOBILESYNC_WRITE_FAILED;
  } else {
    records.reset(plist_new_array());
  }

  // What the device holds already: the entities of its earlier records of this class.
  TOwnedPlist known(plist_new_dict());
  for (uint32_t i = 0; i < plist_array_get_size(Raw(records)); ++i) {
    plist_t record = plist_array_get_item(Raw(records), i);
    plist_t kind = plist_dict_get_item(record, "DataClass");
    char* text = nullptr;
    if (kind != nullptr && plist_get_node_type(kind) == PLIST_STRING) plist_get_string_val(kind, &text);
    const bool same = text != nullptr && std::strcmp(text, data_class) == 0;
    free(text);
    if (same) MergeInto(Raw(known), plist_dict_get_item(record, "Entities"));
  }

  TOwnedPlist entities = build(Raw(known));
  plist_t record = plist_new_dict();
  plist_dict_set_item(record, "DataClass", plist_new_string(data_class));
  plist_dict_set_item(record, "UDID", plist_new_string(udid.c_str()));
  plist_dict_set_item(record, "Entities", static_cast<plist_t>(entities.release()));
  plist_array_append_item(Raw(records), record);

  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(Raw(records), &xml, &length);
  if (xml == nullptr) return CDX_MOBILESYNC_WRITE_FAILED;
  int result = CDX_MOBILESYNC_OK;
  try {
    WriteFileAtomic(file, std::string_view(xml, length));
  } catch (...) {
    result = CDX_MOBILESYNC_WRITE_FAILED;
  }
  free(xml);
  return result;
}

int Code(mobilesync_error_t error) { return error == MOBILESYNC_E_SUCCESS ? 0 : static_cast<int>(error); }

int WriteRealRecord(const char* udid, const char* data_class, const TEntityBuilder& build) {
  idevice_t device = nullptr;
  if (idevice_new_with_options(&device, udid != nullptr && *udid != '\0' ? udid : nullptr,
                               static_cast<idevice_options>(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK)) !=
          IDEVICE_E_SUCCESS ||
      device == nullptr)
    return CDX_MOBILESYNC_NO_DEVICE;
  mobilesync_client_t client = nullptr;
  if (mobilesync_client_start_service(device, &client, kLabel) != MOBILESYNC_E_SUCCESS || client == nullptr) {
    idevice_free(device);
    return CDX_MOBILESYNC_DEVICE_FAILED;
  }

  char computer_anchor[32];
  std::snprintf(computer_anchor, sizeof computer_anchor, "%lld", static_cast<long long>(std::time(nullptr)));
  mobilesync_anchors_t anchors = mobilesync_anchors_new(nullptr, computer_anchor);
  mobilesync_sync_type_t sync_type = MOBILESYNC_SYNC_TYPE_FAST;
  uint64_t device_version = 0;
  char* error_description = nullptr;
  int result = Code(mobilesync_start(client, data_class, anchors, kComputerDataClassVersion, &sync_type,
                                     &device_version, &error_description));
  free(error_description);
  mobilesync_anchors_free(anchors);
  bool started = result == 0;

  // The device first tells what it holds (all of it after a reset or on a first sync, else
  // what changed); nothing of it is changed here, it only tells us the known calendars.
  TOwnedPlist known(plist_new_dict());
  if (result == 0) {
    result = Code(sync_type == MOBILESYNC_SYNC_TYPE_FAST ? mobilesync_get_changes_from_device(client)
                                                         : mobilesync_get_all_records_from_device(client));
  }
  for (uint8_t last = 0; result == 0 && !last;) {
    plist_t entities = nullptr;
    result = Code(mobilesync_receive_changes(client, &entities, &last, nullptr));
    if (result == 0 && std::strcmp(data_class, kCalendarsClass) == 0) MergeInto(Raw(known), entities);
    if (entities != nullptr) plist_free(entities);
    if (result == 0) result = Code(mobilesync_acknowledge_changes_from_device(client));
  }
  if (result == 0) result = Code(mobilesync_ready_to_send_changes_from_computer(client));
  if (result == 0) {
    TOwnedPlist entities = build(Raw(known));
    // No actions: the device links what it gets and keeps everything else as it is.
    result = Code(mobilesync_send_changes(client, Raw(entities), 1, nullptr));
  }
  if (result == 0) {
    plist_t mapping = nullptr;
    result = Code(mobilesync_remap_identifiers(client, &mapping));
    if (mapping != nullptr) plist_free(mapping);
  }
  if (result == 0) {
    result = Code(mobilesync_finish(client));
  } else if (started) {
    mobilesync_cancel(client, "The record could not be written.");
  }
  mobilesync_client_free(client);
  idevice_free(device);
  return result;
}

}  // namespace

int WriteRecord(const char* udid, const char* data_class, const TEntityBuilder& build) {
  if (VirtualDeviceRoot()) return WriteVirtualRecord(udid != nullptr ? udid : "", data_class, build);
  return WriteRealRecord(udid, data_class, build);
}

}  // namespace cdx
