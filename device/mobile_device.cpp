/*
 * Talks to an attached device through the MobileDevice library and turns its Core Foundation
 * answers into strings, numbers, property-list nodes and application lists. Connect runs connect,
 * pairing check, pairing validation and session start in that order, then has the identity read
 * once; value reads need that session and go through CopyValue, which retries once by way of
 * Connect. Session state, last result and identity are guarded by session_lock_, which these
 * methods take again while already holding it, so it must stay re-entrant. DFU and recovery
 * devices need no session: their constructor reads the identity directly.
 */
#include "device/mobile_device.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "device/directory_access.h"
#include "device/mobile_device_library.h"
#include "device/plist_helpers.h"
#include "foundation/log.h"
#include "platform/base/text.h"

namespace {

constexpr CFStringEncoding kEncodingUTF8 = kCFStringEncodingUTF8;
constexpr int kSessionReuseSeconds = 30;

// A CF string of an ASCII text for a key or domain (encoding 0); empty text: none.
// `ok` turns false when a non-empty text cannot be made into a string (the caller then must
// not ask with "none" in its place).
CFStringRef KeyString(const std::string& text, bool& ok) {
  // A null result with ok still true means "no key" or "no domain"; only a failed conversion
  // clears ok. The caller owns the string and must release it.
  if (text.empty()) return nullptr;
  CFStringRef made = CFStringCreateWithCString(nullptr, text.c_str(), 0);
  if (made == nullptr) ok = false;
  return made;
}

// Adds no leading zeros: 26 becomes "0x1A", and 0 becomes the empty string.
std::string EcidText(std::uint64_t ecid) { return ecid > 0 ? "0x" + IntToHex(ecid, 0) : std::string(); }

}  // namespace

std::string CFStringToString(CFStringRef text) {
  if (text == nullptr) return {};
  try {
    const CFIndex length = CFStringGetLength(text);
    // One extra character leaves room for the terminating zero. UTF-8 needs at most 3 bytes per
    // UTF-16 unit, so a 4-character text gets 5 * 3 = 15 bytes.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(length + 1, kEncodingUTF8);
    if (size <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (!CFStringGetCString(text, buffer.data(), size, kEncodingUTF8)) return {};
    // The buffer is sized for the worst case, so the text is cut at its first zero byte; a string
    // with an embedded NUL ends there too.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
  } catch (const Exception&) {
    return {};
  }
}

std::int64_t CFNumberToInt64(CFNumberRef number) {
  if (number == nullptr) return 0;
  try {
    const CFNumberType type = CFNumberGetType(number);
    const CFIndex size = CFNumberGetByteSize(number);
    // CFNumberGetValue writes as many bytes as the type needs, so a larger number is refused
    // before it can run past the 16-byte buffer.
    if (size <= 0 || size > 16) return 0;
    alignas(8) unsigned char value[16] = {};
    if (!CFNumberGetValue(number, type, value)) return 0;
    // The number is fetched in its own type, so the bytes must be read back at that same width.
    // Single bytes are unsigned while wider ones keep their sign: 0xFF gives 255, but a two-byte
    // 0xFFFF gives -1.
    switch (type & 0x7F) {
      case 1:
      case 7:
        return value[0];
      case 2:
      case 8: {
        std::int16_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
      }
      case 3:
      case 10: {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
      }
      case 4:
      case 11: {
        std::int64_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
      }
      default:
        return 0;
    }
  } catch (const Exception&) {
    return 0;
  }
}

TAMoblieDevice::TAMoblieDevice(am_device* handle) : handle_(handle), clock_([] { return Now(); }) {}

TAMoblieDevice::~TAMoblieDevice() = default;

// Returns by value because the strings may be rewritten by ReadDeviceInfo on another thread; a
// reference would be read outside the lock.
TDeviceDetailInfo TAMoblieDevice::DetailInfo() const {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  return detail_info_;
}

std::int32_t TAMoblieDevice::LastResult() const {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  return last_result_;
}

bool TAMoblieDevice::SessionOpen() const {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  return session_open_;
}

bool TAMoblieDevice::InfoRead() const {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  return info_read_;
}

TDateTime TAMoblieDevice::SessionStart() const {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  return session_start_;
}

// An open session keeps the start time it took from the previous clock, so set the clock before
// connecting if the session age matters.
void TAMoblieDevice::SetClock(std::function<TDateTime()> clock) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  clock_ = std::move(clock);
}

bool TAMoblieDevice::Connect(bool force) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  try {
    if (!force && session_open_) {
      // TDateTime counts days, hence the factor 86400. The small addition keeps rounding in the
      // day fraction from turning exactly 30 seconds into 29: an age of 29.5 floors to 29 and is
      // reused, while 29.9999999 counts as 30 and reconnects.
      const double seconds = (clock_() - session_start_) * 86400.0;
      if (std::floor(seconds + 1e-6) < kSessionReuseSeconds) return true;
    }
    if (session_open_) Disconnect();
    session_open_ = false;

    last_result_ = AMDeviceConnect(handle_);
    if (last_result_ != 0) {
      WriteLog("Connect failed:" + std::to_string(last_result_));
      return false;
    }
    last_result_ = AMDeviceIsPaired(handle_);
    // Here 0 means "not paired", unlike the neighbouring calls, where 0 is success.
    if (last_result_ == 0) {
      WriteLog("Paired failed:0");
      // The connection is already open at this point, so each later failure has to close it. The
      // result of this call is not stored, which keeps last_result_ at the value of the step that
      // failed.
      AMDeviceDisconnect(handle_);
      return false;
    }
    last_result_ = AMDeviceValidatePairing(handle_);
    if (last_result_ != 0) {
      WriteLog("Pairing failed:" + std::to_string(last_result_));
      AMDeviceDisconnect(handle_);
      return false;
    }
    last_result_ = AMDeviceStartSession(handle_);
    if (last_result_ != 0) {
      WriteLog("Start Session failed:" + std::to_string(last_result_));
      AMDeviceDisconnect(handle_);
      return false;
    }
    session_start_ = clock_();
    session_open_ = true;
  } catch (const Exception& e) {
    // Only an unbound library gets here.
    WriteLog("Connect failed: " + e.Message());
    last_result_ = -1;
    return false;
  }
  // Must come after session_open_ and session_start_ are set. CopyValue answers null without an
  // open session, and its Connect(false) retry returns early only because the session is fresh;
  // otherwise the two would call each other again.
  ReadDeviceInfo();
  return true;
}

bool TAMoblieDevice::Disconnect() {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  if (!session_open_) return true;
  try {
    // The session is stopped before the connection under it is closed. last_result_ ends up with
    // the result of the disconnect, not of the stop.
    last_result_ = AMDeviceStopSession(handle_);
    last_result_ = AMDeviceDisconnect(handle_);
    session_open_ = false;
    return true;
  } catch (const Exception&) {
    session_open_ = false;
    return false;
  }
}

// Needs an open session: without one each read comes back empty, yet the identity still counts as
// read and is not asked for again.
void TAMoblieDevice::ReadDeviceInfo() {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  if (info_read_) return;
  static const struct {
    const char* key;
    std::string TDeviceDetailInfo::*field;
  } kFields[] = {
      {"DeviceName", &TDeviceDetailInfo::DeviceName},
      {"DeviceClass", &TDeviceDetailInfo::DeviceClass},
      {"ProductType", &TDeviceDetailInfo::ProductType},
      {"ProductName", &TDeviceDetailInfo::ProductName},
      {"ProductVersion", &TDeviceDetailInfo::ProductVersion},
      {"UniqueDeviceID", &TDeviceDetailInfo::UniqueDeviceID},
      {"SerialNumber", &TDeviceDetailInfo::SerialNumber},
      {"ActivationState", &TDeviceDetailInfo::ActivationState},
      {"BasebandVersion", &TDeviceDetailInfo::BasebandVersion},
      {"BuildVersion", &TDeviceDetailInfo::BuildVersion},
      {"FirmwareVersion", &TDeviceDetailInfo::FirmwareVersion},
      {"InternationalMobileEquipmentIdentity", &TDeviceDetailInfo::IMEI},
      {"IntegratedCircuitCardIdentity", &TDeviceDetailInfo::ICCID},
      {"InternationalMobileSubscriberIdentity", &TDeviceDetailInfo::IMSI},
      {"ModelNumber", &TDeviceDetailInfo::ModelNumber},
      {"PhoneNumber", &TDeviceDetailInfo::PhoneNumber},
      {"SIMStatus", &TDeviceDetailInfo::SIMStatus},
  };
  try {
    // A value the device does not have becomes "" and does not stop the loop. If a read raises,
    // the fields filled so far stay and info_read_ remains false, so the next newly opened session
    // starts again from the first key.
    for (const auto& f : kFields) detail_info_.*(f.field) = CopyValueAsString(f.key, "");
    const std::int64_t chip = CopyValueAsInt64("UniqueChipID", "");
    detail_info_.UniqueChipID = chip > 0 ? EcidText(static_cast<std::uint64_t>(chip)) : std::string();
    info_read_ = true;
  } catch (const Exception& e) {
    WriteLog("ReadDeviceInfo: " + e.Message());
  }
}

// Returns a reference the caller must release; the callers put it into a TCFHolder at once.
CFTypeRef TAMoblieDevice::CopyValue(const std::string& key, const std::string& domain) {
  if (!session_open_) return nullptr;
  bool ok = true;
  TCFHolder key_string(KeyString(key, ok));
  TCFHolder domain_string(KeyString(domain, ok));
  if (!ok) return nullptr;
  CFTypeRef value = AMDeviceCopyValue(handle_, domain_string.Get(), key_string.Get());
  if (value == nullptr) {
    // Within the reuse time this changes nothing and the value is simply asked for again; an older
    // session is closed and reopened first. A key the device lacks therefore always costs a second
    // request.
    Connect(false);
    value = AMDeviceCopyValue(handle_, domain_string.Get(), key_string.Get());
  }
  return value;
}

std::string TAMoblieDevice::CopyValueAsString(const std::string& key, const std::string& domain) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  TCFHolder value(CopyValue(key, domain));
  return CFStringToString(value.Get());
}

std::int64_t TAMoblieDevice::CopyValueAsInt64(const std::string& key, const std::string& domain) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  TCFHolder value(CopyValue(key, domain));
  return CFNumberToInt64(value.Get());
}

cdl_plist_t TAMoblieDevice::CopyValueAsPlist(const std::string& key, const std::string& domain) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  try {
    TCFHolder value(CopyValue(key, domain));
    if (!value) return nullptr;
    // The two libraries have separate property-list types, so the value crosses over as XML text.
    // The bytes belong to data, which has to live until PlistFromBytes has parsed them.
    TCFHolder data(CFPropertyListCreateXMLData(nullptr, value.Get()));
    if (!data) return nullptr;
    const CFIndex length = CFDataGetLength(data.Get());
    const std::uint8_t* bytes = CFDataGetBytePtr(data.Get());
    if (bytes == nullptr || length <= 0) return nullptr;
    cdl_plist_t node = nullptr;
    PlistFromBytes(node, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(length)));
    return node;
  } catch (const Exception& e) {
    WriteLog("CopyValueAsPlist: " + e.Message());
    return nullptr;
  }
}

int TAMoblieDevice::GetApplications(std::vector<std::string>& list, bool all) {
  std::lock_guard<TCriticalSection> guard(session_lock_);
  try {
    TCFHolder applications;
    {
      bool ok = true;
      TCFHolder type_key(KeyString("ApplicationType", ok));
      TCFHolder type_value(KeyString("User", ok));
      TCFHolder options;
      if (!all) {
        const void* keys[] = {type_key.Get()};
        const void* values[] = {type_value.Get()};
        // Null callbacks mean the dictionary does not retain its key and value. Both strings are
        // declared before options so that they are released after it. With all set, options stays
        // null and no filter is passed.
        options.Reset(CFDictionaryCreate(nullptr, keys, values, 1, nullptr, nullptr));
      }
      CFDictionaryRef found = nullptr;
      AMDeviceLookupApplications(handle_, options.Get(), &found);
      if (found == nullptr) {
        Connect(false);
        AMDeviceLookupApplications(handle_, options.Get(), &found);
      }
      applications.Reset(found);
    }
    if (!applications) return static_cast<int>(list.size());
    TCFHolder data(CFPropertyListCreateXMLData(nullptr, applications.Get()));
    if (data) {
      const CFIndex length = CFDataGetLength(data.Get());
      const std::uint8_t* bytes = CFDataGetBytePtr(data.Get());
      std::string xml(reinterpret_cast<const char*>(bytes), bytes != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0);
      for (char& c : xml) {
        // XML does not allow NUL characters; replacing them with spaces keeps the length and lets
        // the rest of the text be parsed.
        if (c == '\0') c = ' ';
      }
      cdl_plist_t parsed = nullptr;
      PlistFromBytes(parsed, std::string_view(xml));
      TPlistPtr root(parsed);
      cdl_plist_dict_iter iter = nullptr;
      cdlapi_plist_dict_new_iter(root.get(), &iter);
      if (iter != nullptr) {
        for (;;) {
          char* bundle = nullptr;
          cdl_plist_t app = nullptr;
          cdlapi_plist_dict_next_item(root.get(), iter, &bundle, &app);
          // A null item marks the end of the dictionary. The key is allocated for each step and
          // freed here, while app belongs to root and must not be freed.
          if (app == nullptr) {
            cdlapi_memory_free(bundle);
            break;
          }
          const std::string bundle_id = bundle != nullptr ? bundle : "";
          cdlapi_memory_free(bundle);
          std::string name;
          PlistDictGetString(app, "CFBundleDisplayName", "-", name);
          SetListValue(list, bundle_id, name);
        }
        cdlapi_memory_free(iter);
      }
    }
  } catch (const Exception& e) {
    WriteLog("GetApplications: " + e.Message());
  }
  return static_cast<int>(list.size());
}

int TAMoblieDevice::GetApplicationIds(std::vector<std::string>& list, bool all) {
  // Collects into a separate list so that the "id=name" lines do not end up in the caller's. The
  // ids are then appended without looking for duplicates, so a second call with the same list adds
  // them again.
  std::vector<std::string> applications;
  GetApplications(applications, all);
  for (const std::string& line : applications) list.push_back(ListLineName(line));
  return static_cast<int>(list.size());
}

std::unique_ptr<TMediaDirectory> TAMoblieDevice::GetMediaDir() {
  auto media = std::make_unique<TMediaDirectory>(this);
  const int result = media->OpenMediaService();
  if (result != 0) {
    // The cast to unsigned makes a negative result print as eight digits: -1 is logged as
    // FFFFFFFF.
    WriteLog("GetMediaDir failed 0x" + IntToHex(static_cast<std::uint32_t>(result), 8));
    return nullptr;
  }
  return media;
}

// There is no try block here, so an error from the library leaves the constructor and no object is
// made.
TARestoreModeDevice::TARestoreModeDevice(am_restore_device* handle, int kind) : Handle(handle), Kind(kind) {
  if (kind == 1) {
    ECID = EcidText(AMDFUModeDeviceGetECID(handle));
    ProductType = AMDFUModeDeviceGetProductType(handle);
  } else {
    ECID = EcidText(AMRecoveryModeDeviceGetECID(handle));
    // The copied serial number is owned here, and the holder releases it once its text has been
    // taken.
    TCFHolder serial(AMRecoveryModeDeviceCopySerialNumber(handle));
    SerialNumber = CFStringToString(serial.Get());
    ProductType = AMRecoveryModeDeviceGetProductType(handle);
  }
}
