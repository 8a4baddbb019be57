/*
 * Reaches a device's file area over AFC in a fixed order: StartService fills the service handle,
 * OpenAFCConnection opens a connection on it, and the stat, listing and download methods work on
 * that connection. The AFC calls made here go through Call, which turns an unbound library into an
 * error code. GetFileStat answers the existence, size and sub-directory questions. DownloadFile
 * wraps DownloadToStream with a temporary file that is renamed at the end.
 */
#include "device/directory_access.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "device/mobile_device.h"
#include "device/mobile_device_library.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/random.h"
#include "platform/base/text.h"

namespace {

constexpr char kMediaService[] = "com.apple.afc";
constexpr int kCannotCreateLocalFile = 5;

// An AFC call that cannot even be made (no library bound) counts as a failed call.
template <typename F>
std::int32_t Call(F call) {
  // Only EDeviceLibraryError becomes a code; any other exception passes through to the caller.
  try {
    return call();
  } catch (const EDeviceLibraryError& e) {
    WriteLog(e.Message());
    return MD_E_UNDEFINED;
  }
}

}  // namespace

TDirectoryAccess::TDirectoryAccess(TAMoblieDevice* device) : device_(device) {}

TDirectoryAccess::~TDirectoryAccess() {
  // Going through Call keeps an unbound library's exception from leaving the destructor.
  if (connection_ != nullptr) Call([&] { return AFCConnectionClose(connection_); });
}

int TDirectoryAccess::StartService(const std::string& service_name) {
  auto start = [&] {
    // The name is built inside Call too, so a library error raised while making the string is also
    // turned into a code.
    return Call([&] {
      TCFHolder name(CFStringCreateWithCString(nullptr, service_name.c_str(), 0));
      return AMDeviceStartService(device_->Handle(), name.Get(), &service_handle_);
    });
  };
  last_result_ = start();
  // The second start runs only when the reconnect succeeds; otherwise last_result_ keeps the first
  // attempt's code.
  if (last_result_ != 0 && device_->Connect(true)) last_result_ = start();
  if (last_result_ != 0) WriteLog("StartService Failed " + IntToHex(static_cast<std::uint32_t>(last_result_.load()), 0));
  return last_result_;
}

int TDirectoryAccess::OpenAFCConnection() {
  if (connection_ != nullptr) {
    Call([&] { return AFCConnectionClose(connection_); });
    // Cleared before the new open, so that a failed open cannot leave the closed connection here
    // for the destructor to close again.
    connection_ = nullptr;
  }
  last_result_ = Call([&] { return AFCConnectionOpen(service_handle_, 0, &connection_); });
  return last_result_;
}

int TDirectoryAccess::OpenMediaService() {
  const int result = StartService(kMediaService);
  if (result != 0) return result;
  OpenAFCConnection();
  return 0;
}

bool TDirectoryAccess::GetFileInfo(const std::string& path, std::vector<std::string>& list) {
  std::lock_guard<TCriticalSection> guard(device_->Lock());
  afc_dictionary* dictionary = nullptr;
  const std::int32_t result = Call([&] { return AFCFileInfoOpen(connection_, path.c_str(), &dictionary); });
  if (result != 0 || dictionary == nullptr) return false;
  ReadAFCKeyValues(dictionary, list);
  return true;
}

// Takes no lock itself; GetFileInfo calls it with the device's lock held.
void TDirectoryAccess::ReadAFCKeyValues(afc_dictionary* dictionary, std::vector<std::string>& list) {
  Call([&] {
    for (;;) {
      char* key = nullptr;
      char* value = nullptr;
      // A failed read, a null key or a null value each end the loop. Both pointers are reset every
      // round, so a pair from the round before is never taken for a new one.
      if (AFCKeyValueRead(dictionary, &key, &value) != 0 || key == nullptr || value == nullptr) break;
      SetListValue(list, key, value);
    }
    return AFCKeyValueClose(dictionary);
  });
}

bool TDirectoryAccess::GetFileStat(const std::string& path, std::int64_t& size, bool& is_directory) {
  is_directory = false;
  size = 0;
  std::vector<std::string> info;
  if (!GetFileInfo(path, info)) return false;
  // A missing or unreadable st_size gives 0, and the stat still succeeds.
  size = StrToInt64Def(Trim(GetListValue(info, "st_size")), 0);
  const std::string kind = Trim(GetListValue(info, "st_ifmt"));
  if (kind == "S_IFDIR") {
    is_directory = true;
  } else if (kind == "S_IFLNK") {
    // GetFileInfo has released the lock by now, so it is taken again for the trial open. The
    // directory is opened only to learn whether the link leads to a folder, and closed at once.
    std::lock_guard<TCriticalSection> guard(device_->Lock());
    afc_directory* directory = nullptr;
    if (Call([&] { return AFCDirectoryOpen(connection_, path.c_str(), &directory); }) == 0) {
      is_directory = true;
      Call([&] { return AFCDirectoryClose(connection_, directory); });
    }
  }
  return true;
}

bool TDirectoryAccess::IsDirectory(const std::string& path) {
  std::int64_t size = 0;
  bool is_directory = false;
  return GetFileStat(path, size, is_directory) && is_directory;
}

bool TDirectoryAccess::DirectoryExists(const std::string& path) { return IsDirectory(path); }

bool TDirectoryAccess::FileExists(const std::string& path) {
  std::int64_t size = 0;
  bool is_directory = false;
  // A failed stat makes both this and IsDirectory false, so "not a directory" does not imply "a
  // file". A link that does not open as a directory counts as a file.
  return GetFileStat(path, size, is_directory) && !is_directory;
}

std::int64_t TDirectoryAccess::GetFileSize(const std::string& path) {
  std::int64_t size = 0;
  bool is_directory = false;
  return GetFileStat(path, size, is_directory) ? size : 0;
}

void TDirectoryAccess::JoinPath(const std::string& first, const std::string& second, std::string& result) {
  // Trim only decides whether a part is blank; a part that is not blank is used with its spaces.
  // The "/" put in for a blank part also keeps a.back() valid.
  std::string a = Trim(first).empty() ? "/" : first;
  const std::string b = Trim(second).empty() ? "/" : second;
  if (a.back() != '/') a += '/';
  result = a + b;
  // "/var/" + "/mobile/" gives "/var//mobile/", then "/var/mobile/" here, and the next line drops
  // the last slash. Searching from the start each time also reduces "///" to one. The size check
  // keeps a lone "/".
  for (std::size_t at = result.find("//"); at != std::string::npos; at = result.find("//")) result.erase(at, 1);
  if (result.size() > 1 && result.back() == '/') result.pop_back();
}

void TDirectoryAccess::JoinPathUtf8(const std::string& first, const std::string& second, std::string& result) {
  JoinPath(first, second, result);
}

void TDirectoryAccess::GetSubDirectories(const std::string& path, std::vector<std::string>& list) {
  afc_directory* directory = nullptr;
  {
    std::lock_guard<TCriticalSection> guard(device_->Lock());
    last_result_ = Call([&] { return AFCDirectoryOpen(connection_, path.c_str(), &directory); });
    if (last_result_ != 0) return;
  }
  for (;;) {
    std::string name;
    {
      // The lock is held for one read at a time and is free again before IsDirectory, which takes
      // it itself. The name is copied while the lock is still held.
      std::lock_guard<TCriticalSection> guard(device_->Lock());
      char* entry = nullptr;
      last_result_ = Call([&] { return AFCDirectoryRead(connection_, directory, &entry); });
      // The end of the listing and a failed read both show as a null entry.
      if (entry == nullptr) break;
      name = entry;
    }
    if (name == "." || name == "..") continue;
    std::string full;
    JoinPathUtf8(path, name, full);
    if (IsDirectory(full)) list.push_back(name);
  }
  std::lock_guard<TCriticalSection> guard(device_->Lock());
  last_result_ = Call([&] { return AFCDirectoryClose(connection_, directory); });
}

int TDirectoryAccess::DownloadToStream(const std::string& path, TStream& stream, const TAFCProgressEvent& progress) {
  const std::int64_t size = GetFileSize(path);
  // Remembered for the rollback: a stream of 100 bytes at position 100 that fails after 40 more is
  // cut back to 100 and put at 100 again.
  const std::int64_t start = stream.GetSize();
  const std::int64_t position = stream.GetPosition();
  int result = 0;
  {
    std::unique_ptr<TAMobileDeviceFileStream> device_stream;
    try {
      device_stream = std::make_unique<TAMobileDeviceFileStream>(connection_, size, 1, path);
      device_stream->OnProgress = progress;
      device_stream->CopyTo(stream, size);
    } catch (const EAFCStreamError& e) {
      WriteLog(path + " -->> " + e.Message());
      result = e.ErrorCode();
    } catch (const Exception& e) {
      WriteLog(path + " -->> " + e.Message());
      // device_stream is still null when its constructor threw, so it is asked for an AFC error
      // only when it exists.
      result = device_stream ? device_stream->GetLastAFCError() : 0;
      // A failure of the target stream (or an unbound library) is a failure all the same.
      if (result == 0) result = kAFCStreamLocalFailure;
    }
  }
  if (result != 0) {
    try {
      stream.SetSize(start);
      stream.Seek(position, soBeginning);
    } catch (const Exception& e) {
      // A failing rollback is only logged; the caller still gets the download's own code.
      WriteLog(path + " -->> " + e.Message());
    }
  }
  return result;
}

int TDirectoryAccess::DownloadFile(const std::string& path, const std::string& local_file,
                                   const TAFCProgressEvent& progress) {
  const std::string folder = ExtractFilePath(local_file);
  // The "::" picks the local file system's function; the member of the same name asks the device.
  if (!folder.empty() && !::DirectoryExists(folder)) ForceDirectories(folder);
  // The partial file is in the target's own folder, so the rename stays within one directory. The
  // random suffix and exclusive creation keep it apart from files already there.
  const std::string partial = local_file + ".part-" + IntToHex(RandomUInt64(), 16);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(partial, TFileStream::fmCreateExclusive);
  } catch (const Exception& e) {
    WriteLog("DownLoadFile " + e.Message());
    return kCannotCreateLocalFile;
  }
  // The partial file goes on every path but success.
  struct TRemoveUnlessKept {
    const std::string& path;
    bool keep = false;
    ~TRemoveUnlessKept() {
      if (!keep) std::remove(path.c_str());
    }
  } partial_file{partial};
  // The guard above is set up only once the partial file was created, so a failed exclusive
  // creation removes nothing.
  const int result = DownloadToStream(path, *file, progress);
  // Closes the file before it is renamed or removed.
  file.reset();
  if (result != 0) return result;
  if (std::rename(partial.c_str(), local_file.c_str()) != 0) {
    WriteLog("DownLoadFile cannot replace " + local_file);
    return kCannotCreateLocalFile;
  }
  partial_file.keep = true;
  return 0;
}
