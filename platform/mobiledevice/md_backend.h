#pragma once
// What a backend (real devices or the virtual device) gives the library's exported calls.
// Private to libiTunesMobileDevice.so.
#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mobiledevice/mobiledevice_types.h"

namespace md {

using TKeyValues = std::vector<std::pair<std::string, std::string>>;

// One AFC connection. The library runs its calls one at a time, so implementations need no
// lock of their own. Results are AFC status codes.
class TAfcConnection {
 public:
  virtual ~TAfcConnection() = default;
  // The entries of a directory, "." and ".." included.
  virtual MDResult ReadDirectory(const std::string& path, std::vector<std::string>& names) = 0;
  // st_size, st_ifmt and the other keys of a path; a link is reported as a link.
  virtual MDResult FileInfo(const std::string& path, TKeyValues& info) = 0;
  virtual MDResult DeviceInfo(TKeyValues& info) = 0;
  virtual MDResult FileOpen(const std::string& path, uint64_t mode, afc_file_ref& ref) = 0;
  // Fills the buffer unless the file ends or an error comes: length in, bytes read out.
  virtual MDResult FileRead(afc_file_ref ref, char* buffer, uint32_t& length) = 0;
  virtual MDResult FileWrite(afc_file_ref ref, const char* buffer, uint32_t length) = 0;
  // origin: 0 start, 1 current position, 2 end.
  virtual MDResult FileSeek(afc_file_ref ref, int64_t offset, int origin) = 0;
  virtual MDResult FileTell(afc_file_ref ref, uint64_t& position) = 0;
  virtual MDResult FileSetSize(afc_file_ref ref, uint64_t size) = 0;
  virtual MDResult FileClose(afc_file_ref ref) = 0;
};

// A started service.
class TService {
 public:
  virtual ~TService() = default;
  virtual MDResult OpenAfc(std::unique_ptr<TAfcConnection>& connection) = 0;
};

// A device in normal mode. Results are MD_E_* codes.
class TDevice {
 public:
  virtual ~TDevice() = default;
  virtual MDResult Connect() = 0;
  virtual MDResult Disconnect() = 0;
  virtual bool IsPaired() = 0;
  virtual MDResult ValidatePairing() = 0;
  virtual MDResult StartSession() = 0;
  virtual MDResult StopSession() = 0;
  // A new node (owned by the caller), or null when there is no such value. Null domain or key:
  // none.
  virtual plist_t CopyValue(const char* domain, const char* key) = 0;
  virtual MDResult StartService(const std::string& name, std::unique_ptr<TService>& service) = 0;
  // options: a dictionary or null (not taken over); result: bundle id -> application dictionary.
  virtual MDResult LookupApplications(plist_t options, plist_t& result) = 0;
  virtual std::string Udid() const = 0;
};

// A device in DFU or recovery mode, as it was when it arrived.
struct TRestoreDeviceInfo {
  int32_t Kind = MD_RESTORE_KIND_DFU;
  uint64_t Ecid = 0;
  int32_t ProductType = 0;
  uint32_t ChipId = 0;
  uint32_t BoardId = 0;
  uint32_t ProductId = 0;
  uint32_t LocationId = 0;
  std::string SerialNumber;
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual bool IsVirtual() const = 0;
  // Called once, at the first device subscription / restore-mode registration: from then on
  // the backend reports arrivals and departures to the core.
  virtual MDResult StartDeviceEvents() = 0;
  virtual MDResult StartRestoreEvents() = 0;
};

std::unique_ptr<TBackend> CreateRealBackend();
// root: the value of TOVALIN_VIRTUAL_DEVICE.
std::unique_ptr<TBackend> CreateVirtualBackend(const std::string& root);

// The library's diagnostics.
void Log(const std::string& line);

}  // namespace md
