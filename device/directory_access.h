#pragma once
// A device's file area through AFC: file status, directory listings, file information and
// downloads of device files into a stream or a local file. TMediaDirectory is the media area,
// reached through the service "com.apple.afc".
//
// Device paths are UTF-8 and "/"-separated. No operation raises for a device-side failure:
// results and the log carry them; only exceptions that are not the system's own pass through.
// File information and directory calls take the device's Lock(); downloads and service starts
// do not (an AFC connection runs one call at a time by itself).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_file_stream.h"
#include "platform/base/streams.h"
#include "platform/base/tobject.h"
#include "platform/mobiledevice/mobiledevice_types.h"

class TAMoblieDevice;

class TDirectoryAccess : public TObject {
 public:
  explicit TDirectoryAccess(TAMoblieDevice* device);
  // Closes the AFC connection when one is open.
  ~TDirectoryAccess() override;
  TDirectoryAccess(const TDirectoryAccess&) = delete;
  TDirectoryAccess& operator=(const TDirectoryAccess&) = delete;

  // Starts the service; when that fails, reconnects the device once and tries again. The
  // result (logged as "StartService Failed %X" when not 0).
  virtual int StartService(const std::string& service_name);
  // Opens the AFC connection on the started service; its result (also in LastResult).
  int OpenAFCConnection();
  // StartService("com.apple.afc"), then the AFC connection: the service's code when it does
  // not start, otherwise 0 (the connection's own result stays in LastResult).
  int OpenMediaService();

  // list := the file information as "name=value" lines (st_size, st_ifmt ...); false when the
  // path has none.
  bool GetFileInfo(const std::string& path, std::vector<std::string>& list);
  // Sets the list's value for each key/value pair, then closes the dictionary.
  void ReadAFCKeyValues(afc_dictionary* dictionary, std::vector<std::string>& list);
  // size and is_directory; a link counts as a directory when it opens as one. False when the
  // path has no file information.
  bool GetFileStat(const std::string& path, std::int64_t& size, bool& is_directory);
  bool IsDirectory(const std::string& path);
  bool DirectoryExists(const std::string& path);
  bool FileExists(const std::string& path);
  // 0 when the stat fails.
  std::int64_t GetFileSize(const std::string& path);

  // "/var" + "mobile" = "/var/mobile"; "/" + "/DCIM/" = "/DCIM"; two empty parts = "/".
  static void JoinPath(const std::string& first, const std::string& second, std::string& result);
  // The same: texts are UTF-8 throughout.
  static void JoinPathUtf8(const std::string& first, const std::string& second, std::string& result);

  // Adds the names of the path's sub-directories ("." and ".." skipped, links to folders
  // included).
  virtual void GetSubDirectories(const std::string& path, std::vector<std::string>& list);

  // Appends the device file's bytes to the stream at its position: 0, or the failing AFC code
  // (kAFCStreamShortRead when the file ends early, kAFCStreamLocalFailure when the stream
  // fails). A failed download takes the stream back to its former size and position.
  int DownloadToStream(const std::string& path, TStream& stream, const TAFCProgressEvent& progress);
  // Downloads into a local file (its folder created when missing): 0, 5 when the local file
  // cannot be made, or the AFC code. The bytes go to a new file beside the target that replaces
  // it only when the download succeeded, so a failure leaves no partial file and an existing
  // file as it was.
  int DownloadFile(const std::string& path, const std::string& local_file, const TAFCProgressEvent& progress);

  TAMoblieDevice* Device() const { return device_; }
  am_service* ServiceHandle() const { return service_handle_; }
  std::int32_t LastResult() const { return last_result_; }
  afc_connection* Connection() const { return connection_; }

 private:
  TAMoblieDevice* const device_;  // not owned
  am_service* service_handle_ = nullptr;
  std::atomic<std::int32_t> last_result_{0};
  afc_connection* connection_ = nullptr;
};

class TMediaDirectory : public TDirectoryAccess {
 public:
  using TDirectoryAccess::TDirectoryAccess;
};
