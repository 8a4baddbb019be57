// The virtual device backend (layout and controls: virtual_device.h).
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/mobiledevice/md_core.h"
#include "platform/mobiledevice/mobiledevice.h"
#include "platform/mobiledevice/virtual_paths.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

namespace md {

// Declared ahead, and outside the unnamed namespace, because FaultFromPlist calls it before its
// definition and VirtualDeviceAddFault calls it from the extern "C" part. Inside the unnamed
// namespace it would name a different function.
std::string NormalizePathOrKey(const std::string& text);

namespace {

struct TPlistDeleter {
  void operator()(void* node) const {
    if (node != nullptr) plist_free(static_cast<plist_t>(node));
  }
};
using TNode = std::unique_ptr<void, TPlistDeleter>;

// One scripted failure. Operation is compared with the name a call passes to TFaults::Take. A
// fault with Times 0 is spent: it stays in the list but no longer matches.
struct TFault {
  std::string Operation;
  MDResult Code = MD_E_UNDEFINED;
  int32_t Times = 1;  // -1: always
  // Without a path the fault fits whatever path, key or service name the call passes. With one,
  // the text must be equal.
  std::optional<std::string> Path;
  // For "FileRead", a read that asks for bytes beyond this offset fails. For "ShortRead", it is
  // the offset where the file seems to end.
  int64_t AfterBytes = 0;
};

// The scripted faults of one device, shared with its AFC connections.
class TFaults {
 public:
  // Faults are searched in the order they were added, so of two that fit the same call the earlier
  // one is used up first.
  void Add(TFault fault) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.push_back(std::move(fault));
  }
  // The code of the first matching fault that has calls left (and one call less), or nullopt.
  // `applies` decides on the fault's other conditions.
  template <typename Applies>
  std::optional<TFault> Take(const std::string& operation, const std::string& path, Applies applies) {
    // The lock is held while `applies` runs, so `applies` must not call back into this object: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> guard(lock_);
    for (TFault& fault : faults_) {
      if (fault.Operation != operation || fault.Times == 0) continue;
      if (fault.Path && *fault.Path != path) continue;
      if (!applies(fault)) continue;
      // Times 2 fires twice (2, 1, 0) and is then skipped by the test above. A negative count is
      // not touched and so goes on firing.
      if (fault.Times > 0) --fault.Times;
      // Returned by value, so the caller can use the fault after the lock is released while other
      // threads change the list.
      return fault;
    }
    return std::nullopt;
  }
  std::optional<TFault> Take(const std::string& operation, const std::string& path = {}) {
    return Take(operation, path, [](const TFault&) { return true; });
  }
  // A ShortRead limit for the path (not counted down).
  std::optional<int64_t> ShortReadLimit(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const TFault& fault : faults_) {
      if (fault.Operation == "ShortRead" && fault.Times != 0 && (!fault.Path || *fault.Path == path)) {
        return fault.AfterBytes;
      }
    }
    return std::nullopt;
  }

 private:
  std::mutex lock_;
  std::vector<TFault> faults_;
};

// Gives nullopt for a missing node or one of another type, so callers treat a wrongly typed entry
// like an absent one. The text is copied by its length, as the pointer belongs to the node.
std::optional<std::string> StringOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return std::string(text != nullptr ? text : "", text != nullptr ? length : 0);
}

// The unsigned 64-bit value is taken over as signed, so one with the top bit set turns negative:
// 2^64 - 1 becomes -1, which as Times means a fault that is not counted down.
std::optional<int64_t> IntegerOf(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
  uint64_t value = 0;
  plist_get_uint_val(node, &value);
  return static_cast<int64_t>(value);
}

// Operation is the one required entry; without it there is no fault. The other entries keep the
// defaults of TFault when they are missing or of the wrong type.
std::optional<TFault> FaultFromPlist(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
  TFault fault;
  const auto operation = StringOf(plist_dict_get_item(node, "Operation"));
  if (!operation) return std::nullopt;
  fault.Operation = *operation;
  if (auto code = IntegerOf(plist_dict_get_item(node, "Code"))) fault.Code = static_cast<MDResult>(*code);
  if (auto times = IntegerOf(plist_dict_get_item(node, "Times"))) fault.Times = static_cast<int32_t>(*times);
  if (auto path = StringOf(plist_dict_get_item(node, "Path"))) fault.Path = NormalizePathOrKey(*path);
  if (auto after = IntegerOf(plist_dict_get_item(node, "AfterBytes"))) fault.AfterBytes = *after;
  return fault;
}

}  // namespace

// Fault paths that look like device paths are compared in their normal form; keys and service
// names stand as they are.
std::string NormalizePathOrKey(const std::string& text) {
  // The test for empty text has to come first, because front() must not be called on an empty
  // string.
  return !text.empty() && text.front() == '/' ? NormalizeDevicePath(text) : text;
}

namespace {

TNode ReadDevicePlist(const std::string& folder) { return TNode(ReadVirtualDevicePlist(folder)); }

class TVirtualAfc;

// One plugged device.
class TVirtualDevice : public TDevice, public std::enable_shared_from_this<TVirtualDevice> {
 public:
  // A new device is neither connected nor in a session. The faults and the gone flag are created
  // here as shared objects, so that AFC connections opened later see the same faults and notice
  // the unplugging.
  TVirtualDevice(std::string folder, std::string udid, bool paired, TNode values, TNode domains, TNode apps)
      : folder_(std::move(folder)),
        udid_(std::move(udid)),
        paired_(paired),
        values_(std::move(values)),
        domains_(std::move(domains)),
        apps_(std::move(apps)),
        faults_(std::make_shared<TFaults>()),
        gone_(std::make_shared<std::atomic<bool>>(false)) {}

  std::string Udid() const override { return udid_; }
  const std::string& Folder() const { return folder_; }
  const std::string& MediaRoot() const { return media_root_; }
  std::shared_ptr<TFaults> Faults() { return faults_; }

  // Takes no lock, and MediaRoot hands out a reference, so this has to be called before other
  // threads can reach the device. Plug does so before it adds the device to the core.
  void SetMediaRoot(std::string root) { media_root_ = std::move(root); }
  // True when the device was still there.
  bool Unplug() { return !gone_->exchange(true); }
  bool Gone() const { return *gone_; }
  void SetPaired() {
    std::lock_guard<std::mutex> guard(state_lock_);
    paired_ = true;
  }
  void SetDelay(uint32_t ms) { delay_ms_ = ms; }
  // Looks the name up with find, so that asking for an operation that was not called gives 0 and
  // adds no entry.
  int64_t Count(const std::string& operation) {
    std::lock_guard<std::mutex> guard(state_lock_);
    auto found = counts_.find(operation);
    return found != counts_.end() ? found->second : 0;
  }
  int64_t Overlaps() const { return overlaps_; }
  // Counts a call that is no lockdown call (AFC).
  void Note(const char* operation) {
    std::lock_guard<std::mutex> guard(state_lock_);
    ++counts_[operation];
  }

  MDResult Connect() override {
    // Must stand before any lock on state_lock_ in this function: the TCall constructor takes that
    // lock itself, and the mutex is not recursive. The call is counted even when it fails below.
    TCall call(*this, "Connect");
    // Tested before the faults, so a call on a device that has left does not use up a scripted
    // fault.
    if (Gone()) return MD_E_NOT_CONNECTED;
    if (auto fault = faults_->Take("Connect")) return fault->Code;
    std::lock_guard<std::mutex> guard(state_lock_);
    connected_ = true;
    return MD_SUCCESS;
  }

  // Needs neither a present nor a connected device, so a caller can clean up after an unplugging.
  // A scripted fault returns early and leaves both the connection and the session as they were.
  MDResult Disconnect() override {
    TCall call(*this, "Disconnect");
    if (auto fault = faults_->Take("Disconnect")) return fault->Code;
    std::lock_guard<std::mutex> guard(state_lock_);
    connected_ = false;
    // A session does not outlive its connection: after a new Connect, StartSession has to be
    // called again before StartService works.
    session_ = false;
    return MD_SUCCESS;
  }

  // Answers without a connection and takes no faults, unlike ValidatePairing. After the device has
  // left the answer is false, whatever paired_ holds.
  bool IsPaired() override {
    TCall call(*this, "IsPaired");
    std::lock_guard<std::mutex> guard(state_lock_);
    return paired_ && !Gone();
  }

  MDResult ValidatePairing() override {
    TCall call(*this, "ValidatePairing");
    // Usable takes and releases state_lock_ itself, so it has to be called before the lock below
    // is taken.
    if (auto result = Usable(); result != MD_SUCCESS) return result;
    if (auto fault = faults_->Take("ValidatePairing")) return fault->Code;
    std::lock_guard<std::mutex> guard(state_lock_);
    return paired_ ? MD_SUCCESS : MD_E_NOT_PAIRED;
  }

  MDResult StartSession() override {
    TCall call(*this, "StartSession");
    if (auto result = Usable(); result != MD_SUCCESS) return result;
    if (auto fault = faults_->Take("StartSession")) return fault->Code;
    std::lock_guard<std::mutex> guard(state_lock_);
    // Pairing is tested at the time of the call, so a StartSession that failed here succeeds once
    // SetPaired has run.
    if (!paired_) return MD_E_NOT_PAIRED;
    session_ = true;
    return MD_SUCCESS;
  }

  MDResult StopSession() override {
    TCall call(*this, "StopSession");
    if (auto result = Usable(); result != MD_SUCCESS) return result;
    if (auto fault = faults_->Take("StopSession")) return fault->Code;
    std::lock_guard<std::mutex> guard(state_lock_);
    // Stopping twice is an error: the first call clears session_, the second ends here.
    if (!session_) return MD_E_SESSION_INACTIVE;
    session_ = false;
    return MD_SUCCESS;
  }

  // Returns a tree of its own that the caller has to free, or null. A null domain reads the Values
  // dictionary, a named one its entry in Domains. A null key asks for the whole dictionary.
  plist_t CopyValue(const char* domain, const char* key) override {
    TCall call(*this, "CopyValue");
    if (Usable() != MD_SUCCESS) return nullptr;
    // The fault's Path is compared with the key here, or with an empty string when the whole
    // dictionary is asked for. Its code is dropped, since this method can report failure just as
    // null.
    if (faults_->Take("CopyValue", key != nullptr ? key : "")) return nullptr;
    plist_t scope = nullptr;
    if (domain == nullptr) {
      scope = values_.get();
    } else if (domains_ != nullptr) {
      scope = plist_dict_get_item(static_cast<plist_t>(domains_.get()), domain);
      // A domain entry that is no dictionary counts as missing; the dictionary lookups below need
      // a dictionary.
      if (scope != nullptr && plist_get_node_type(scope) != PLIST_DICT) scope = nullptr;
    }
    if (key == nullptr) {
      if (domain != nullptr && scope == nullptr) return nullptr;
      // Without a Values dictionary the default domain still answers, with a new dictionary that
      // gets the device identifier below. An unknown named domain has already returned null.
      plist_t copy = scope != nullptr ? plist_copy(static_cast<plist_t>(scope)) : plist_new_dict();
      // An identifier given in Values wins; the one the device was plugged with just fills the
      // gap. The single-key lookup at the end of this method follows the same rule.
      if (domain == nullptr && plist_dict_get_item(copy, "UniqueDeviceID") == nullptr) {
        plist_dict_set_item(copy, "UniqueDeviceID", plist_new_string(udid_.c_str()));
      }
      return copy;
    }
    plist_t item = scope != nullptr ? plist_dict_get_item(static_cast<plist_t>(scope), key) : nullptr;
    if (item != nullptr) return plist_copy(item);
    if (domain == nullptr && std::strcmp(key, "UniqueDeviceID") == 0) return plist_new_string(udid_.c_str());
    return nullptr;
  }

  // Defined further down, because it creates a TVirtualService, whose own code needs this class
  // and TVirtualAfc to be complete.
  MDResult StartService(const std::string& name, std::unique_ptr<TService>& service) override;

  // On an error result is null. On success it is a new dictionary that the caller owns, empty when
  // the device has no applications or none fits the wanted type.
  MDResult LookupApplications(plist_t options, plist_t& result) override {
    TCall call(*this, "LookupApplications");
    result = nullptr;
    if (auto usable = Usable(); usable != MD_SUCCESS) return usable;
    if (auto fault = faults_->Take("LookupApplications")) return fault->Code;
    // Without a type in the options everything is listed, including applications that have no
    // ApplicationType. With "User", say, an application without a type is left out.
    std::string wanted = "Any";
    if (options != nullptr && plist_get_node_type(options) == PLIST_DICT) {
      if (auto type = StringOf(plist_dict_get_item(options, "ApplicationType"))) wanted = *type;
    }
    result = plist_new_dict();
    if (apps_ == nullptr) return MD_SUCCESS;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(static_cast<plist_t>(apps_.get()), &iter);
    if (iter == nullptr) return MD_SUCCESS;
    for (;;) {
      char* bundle = nullptr;
      plist_t app = nullptr;
      plist_dict_next_item(static_cast<plist_t>(apps_.get()), iter, &bundle, &app);
      // A null value marks the end of the dictionary. The key is allocated for each step, so it is
      // freed on this way out as well as at the end of the loop body.
      if (app == nullptr) {
        std::free(bundle);
        break;
      }
      const auto type = StringOf(plist_dict_get_item(app, "ApplicationType"));
      // The application is copied because apps_ keeps owning the original, while
      // plist_dict_set_item hands the copy over to result.
      if (wanted == "Any" || (type && *type == wanted)) plist_dict_set_item(result, bundle, plist_copy(app));
      std::free(bundle);
    }
    std::free(iter);
    return MD_SUCCESS;
  }

  std::shared_ptr<std::atomic<bool>> GoneFlag() { return gone_; }

 private:
  // Counts the call, notes an overlap with another lockdown call and waits the set delay.
  class TCall {
   public:
    // Made at the start of each lockdown call. The count is raised in a block of its own, so
    // state_lock_ is free again before the wait; otherwise a second call would be stuck on the
    // lock and its overlap would go unseen.
    TCall(TVirtualDevice& device, const char* operation) : device_(device) {
      {
        std::lock_guard<std::mutex> guard(device_.state_lock_);
        ++device_.counts_[operation];
      }
      // fetch_add returns the number of calls inside before this one. The first call gets 0 and
      // counts nothing; a second and a third that join it get 1 and 2 and add one overlap each.
      if (device_.inside_.fetch_add(1) > 0) ++device_.overlaps_;
      const uint32_t delay = device_.delay_ms_;
      // The wait comes after the call is marked as inside, so a longer delay widens the window in
      // which an overlap shows.
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // As the TCall is the first local of its method, it is destroyed last, and the call counts as
    // inside until its other locals are gone.
    ~TCall() { device_.inside_.fetch_sub(1); }
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

   private:
    TVirtualDevice& device_;
  };

  // The common precondition of the calls that need a connection: the device is present and Connect
  // has succeeded without a later Disconnect. It must not be called with state_lock_ held.
  MDResult Usable() {
    if (Gone()) return MD_E_NOT_CONNECTED;
    std::lock_guard<std::mutex> guard(state_lock_);
    return connected_ ? MD_SUCCESS : MD_E_NOT_CONNECTED;
  }

  const std::string folder_;
  const std::string udid_;
  std::string media_root_;
  std::mutex state_lock_;  // paired_, connected_, session_, counts_
  bool paired_;
  bool connected_ = false;
  bool session_ = false;
  std::map<std::string, int64_t> counts_;
  // Read without a lock, because no method here changes them after construction. Each may be null
  // when device.plist has no such dictionary.
  TNode values_, domains_, apps_;
  std::shared_ptr<TFaults> faults_;
  // Goes from false to true once and is not reset. It is shared, so open AFC connections start to
  // fail at the moment of unplugging.
  std::shared_ptr<std::atomic<bool>> gone_;
  std::atomic<uint32_t> delay_ms_{0};
  std::atomic<int> inside_{0};
  std::atomic<int64_t> overlaps_{0};

  friend class TCall;
};

// AFC over the media folder.
class TVirtualAfc : public TAfcConnection {
 public:
  // Holds the device itself besides its faults and flag, so the device stays alive and its calls
  // can be counted as long as the connection exists.
  TVirtualAfc(std::string root, std::shared_ptr<TFaults> faults, std::shared_ptr<std::atomic<bool>> gone,
              std::shared_ptr<TVirtualDevice> device)
      : root_(std::move(root)), faults_(std::move(faults)), gone_(std::move(gone)), device_(std::move(device)) {}

  // Closes the files the caller left open; those closed by FileClose are no longer in the map.
  ~TVirtualAfc() override {
    for (auto& [ref, file] : files_) ::close(file.fd);
  }

  // Fills names just on success. As in the other path calls, the call is counted first, then the
  // unplugging, the scripted faults and last the real folder are looked at.
  MDResult ReadDirectory(const std::string& path, std::vector<std::string>& names) override {
    device_->Note("DirectoryOpen");
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    const std::string normal = NormalizeDevicePath(path);
    if (auto fault = faults_->Take("DirectoryOpen", normal)) return fault->Code;
    const TResolvedPath resolved = ResolveInRoot(root_, path, true, false);
    if (resolved.Error != MD_AFC_SUCCESS) return resolved.Error;
    std::vector<std::string> found;
    switch (ListVirtualFolder(resolved.HostPath, kMaxVirtualListingEntries, false, found)) {
      case TFolderListing::Listed: break;
      // errno still has to be the one left by the listing, so no other call may be put before this
      // test.
      case TFolderListing::Unreadable: return errno == ENOTDIR ? MD_AFC_E_NOT_A_DIRECTORY : MD_AFC_E_NOT_FOUND;
      case TFolderListing::TooMany:
        Log("virtual device: the folder " + normal + " holds more than " + std::to_string(kMaxVirtualListingEntries) +
            " entries; it is not listed");
        return MD_AFC_E_NO_RESOURCES;
    }
    // Sorted by bytes, so the result does not depend on the order the host's file system gives:
    // "B" comes before "a".
    std::sort(found.begin(), found.end());
    // The two dot entries are put in front after the sorting; an empty folder therefore gives
    // exactly these two names.
    names = {".", ".."};
    names.insert(names.end(), found.begin(), found.end());
    return MD_AFC_SUCCESS;
  }

  MDResult FileInfo(const std::string& path, TKeyValues& info) override {
    device_->Note("FileInfo");
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    const std::string normal = NormalizeDevicePath(path);
    if (auto fault = faults_->Take("FileInfo", normal)) return fault->Code;
    const TResolvedPath resolved = ResolveInRoot(root_, path, false, false);
    if (resolved.Error != MD_AFC_SUCCESS) return resolved.Error;
    struct stat st {};
    // lstat describes a link itself rather than its target, which is what lets S_IFLNK and
    // LinkTarget be reported below.
    if (lstat(resolved.HostPath.c_str(), &st) != 0) return MD_AFC_E_NOT_FOUND;
    // Anything that is no folder, link or regular file, such as a FIFO or a socket, is reported as
    // S_IFBLK.
    const char* kind = S_ISDIR(st.st_mode)   ? "S_IFDIR"
                       : S_ISLNK(st.st_mode) ? "S_IFLNK"
                       : S_ISREG(st.st_mode) ? "S_IFREG"
                                             : "S_IFBLK";
    const int64_t size = st.st_size;
    // Nanoseconds since the epoch, widened to 64 bits before the multiplication: 5 s and 20 ns
    // give 5000000020. The same value also serves as the birth time below.
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info = {{"st_size", std::to_string(size)},
            {"st_blocks", std::to_string(st.st_blocks)},
            {"st_nlink", std::to_string(st.st_nlink)},
            {"st_ifmt", kind},
            {"st_mtime", std::to_string(mtime)},
            {"st_birthtime", std::to_string(mtime)}};
    if (S_ISLNK(st.st_mode)) {
      std::string target(4096, '\0');
      // readlink writes no terminating zero, so the buffer is cut to the returned length. When it
      // fails, LinkTarget is left out and the call still succeeds.
      const ssize_t length = readlink(resolved.HostPath.c_str(), target.data(), target.size());
      if (length > 0) {
        target.resize(static_cast<std::size_t>(length));
        info.emplace_back("LinkTarget", target);
      }
    }
    return MD_AFC_SUCCESS;
  }

  // Neither counted nor subject to faults. The sizes are those of the host file system that holds
  // the media folder: 1000 blocks with a fragment size of 4096 give 4096000 bytes.
  MDResult DeviceInfo(TKeyValues& info) override {
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    struct statvfs fs {};
    if (statvfs(root_.c_str(), &fs) != 0) return MD_AFC_E_IO;
    info = {{"Model", "iPhone"},
            {"FSTotalBytes", std::to_string(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize)},
            {"FSFreeBytes", std::to_string(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize)},
            {"FSBlockSize", std::to_string(fs.f_bsize)}};
    return MD_AFC_SUCCESS;
  }

  // Turns the AFC mode into open flags, resolves the path below the media folder and registers the
  // descriptor under a new ref. ref is set just when the file was opened.
  MDResult FileOpen(const std::string& path, uint64_t mode, afc_file_ref& ref) override {
    device_->Note("FileOpen");
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    const std::string normal = NormalizeDevicePath(path);
    if (auto fault = faults_->Take("FileOpen", normal)) return fault->Code;
    int flags = 0;
    switch (mode) {
      case MD_AFC_MODE_READ: flags = O_RDONLY; break;
      // Creates a missing file but keeps the content of an existing one; the two modes with
      // O_TRUNC below empty it.
      case MD_AFC_MODE_READ_WRITE: flags = O_RDWR | O_CREAT; break;
      case MD_AFC_MODE_WRITE_CREATE: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
      case MD_AFC_MODE_READ_WRITE_CREATE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
      case MD_AFC_MODE_APPEND: flags = O_WRONLY | O_CREAT | O_APPEND; break;
      case MD_AFC_MODE_READ_APPEND: flags = O_RDWR | O_CREAT | O_APPEND; break;
      default: return MD_AFC_E_INVALID_ARGUMENT;
    }
    const TResolvedPath resolved = ResolveInRoot(root_, path, true, (flags & O_CREAT) != 0);
    if (resolved.Error != MD_AFC_SUCCESS) return resolved.Error;
    struct stat st {};
    // Tested ahead because a folder can be opened for reading, and because this gives the same
    // error for a folder in all modes.
    if (stat(resolved.HostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return MD_AFC_E_IS_DIRECTORY;
    // The media folder is outside data: a FIFO or a device where a file should be is never
    // waited for or read (opened without blocking, then refused by what it is).
    const int fd = ::open(resolved.HostPath.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    // Whatever is neither a missing file nor a folder ends as a permission error, including a link
    // at the end of the path, which O_NOFOLLOW refuses.
    if (fd < 0) return errno == ENOENT ? MD_AFC_E_NOT_FOUND : errno == EISDIR ? MD_AFC_E_IS_DIRECTORY : MD_AFC_E_PERMISSION;
    // Asks the opened descriptor and not the path, so the answer holds for the very file that will
    // be read, even if the path was replaced since the test above.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const bool folder = S_ISDIR(st.st_mode);
      ::close(fd);
      return folder ? MD_AFC_E_IS_DIRECTORY : MD_AFC_E_NOT_SUPPORTED;
    }
    // Non-blocking mode was needed for the opening alone. It is removed here and the other status
    // flags, such as O_APPEND, are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ref = next_ref_++;
    // The normal path is kept with the descriptor because FileRead gets just a ref and still has
    // to match faults by path.
    files_[ref] = TOpenFile{fd, normal};
    return MD_AFC_SUCCESS;
  }

  // length carries the wanted size in and the number of bytes read out. Reaching the end of the
  // file is a success with a smaller length, or 0.
  MDResult FileRead(afc_file_ref ref, char* buffer, uint32_t& length) override {
    device_->Note("FileRead");
    TOpenFile* file = Find(ref);
    const uint32_t wanted = length;
    // Cleared before the first test, so the early errors report no bytes.
    length = 0;
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    if (file == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
    // The position is kept by the descriptor alone; seeking by 0 reads it without moving it.
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0) return MD_AFC_E_IO;
    const auto fault = faults_->Take("FileRead", file->path, [&](const TFault& f) {
      // Judged by the bytes asked for, not by those the file has. With AfterBytes 100, a read of
      // 50 at position 50 passes (100 > 100 is false), and the next one at 100 fails. With 0, the
      // first read that asks for anything fails.
      return position + static_cast<int64_t>(wanted) > f.AfterBytes;
    });
    if (fault) return fault->Code;
    uint32_t limit = wanted;
    if (auto end = faults_->ShortReadLimit(file->path)) {
      // With an end of 100, a read of 50 at position 80 is cut to 20, and one at 100 to 0, which
      // looks to the caller like the end of the file.
      limit = position >= *end ? 0 : static_cast<uint32_t>(std::min<int64_t>(wanted, *end - position));
    }
    // A single read may give less than asked for, so it is repeated until the limit or the end of
    // the file. After an error, length holds what was read before it.
    while (length < limit) {
      const ssize_t got = ::read(file->fd, buffer + length, limit - length);
      if (got < 0) {
        if (errno == EINTR) continue;
        return MD_AFC_E_READ;
      }
      if (got == 0) break;
      length += static_cast<uint32_t>(got);
    }
    return MD_AFC_SUCCESS;
  }

  // Writes the whole buffer or returns an error, in which case part of it may already be in the
  // file. Writes are neither counted nor subject to faults.
  MDResult FileWrite(afc_file_ref ref, const char* buffer, uint32_t length) override {
    TOpenFile* file = Find(ref);
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    if (file == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
    uint32_t done = 0;
    while (done < length) {
      const ssize_t put = ::write(file->fd, buffer + done, length - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return MD_AFC_E_WRITE;
      }
      done += static_cast<uint32_t>(put);
    }
    return MD_AFC_SUCCESS;
  }

  MDResult FileSeek(afc_file_ref ref, int64_t offset, int origin) override {
    TOpenFile* file = Find(ref);
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    if (file == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
    // 0 seeks from the start and 1 from the current position; whatever else is given seeks from
    // the end.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return lseek(file->fd, offset, whence) < 0 ? MD_AFC_E_INVALID_ARGUMENT : MD_AFC_SUCCESS;
  }

  MDResult FileTell(afc_file_ref ref, uint64_t& position) override {
    TOpenFile* file = Find(ref);
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    if (file == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at < 0) return MD_AFC_E_IO;
    position = static_cast<uint64_t>(at);
    return MD_AFC_SUCCESS;
  }

  // Changes the size without moving the position. A file that grows reads as zeros in the new
  // part. Each ftruncate failure is reported as a permission error, for example on a file opened
  // for reading.
  MDResult FileSetSize(afc_file_ref ref, uint64_t size) override {
    TOpenFile* file = Find(ref);
    if (*gone_) return MD_AFC_E_NOT_CONNECTED;
    if (file == nullptr) return MD_AFC_E_INVALID_ARGUMENT;
    return ftruncate(file->fd, static_cast<off_t>(size)) == 0 ? MD_AFC_SUCCESS : MD_AFC_E_PERMISSION;
  }

  // Does not look at the gone flag, so a caller can still release its files after the device has
  // left. A second close of the same ref is an invalid argument.
  MDResult FileClose(afc_file_ref ref) override {
    device_->Note("FileClose");
    auto found = files_.find(ref);
    if (found == files_.end()) return MD_AFC_E_INVALID_ARGUMENT;
    ::close(found->second.fd);
    files_.erase(found);
    return MD_AFC_SUCCESS;
  }

 private:
  struct TOpenFile {
    int fd = -1;
    std::string path;  // the device path, normalised
  };

  // Null for an unknown or closed ref. The pointer stays valid while other files are opened, until
  // this entry is erased.
  TOpenFile* Find(afc_file_ref ref) {
    auto found = files_.find(ref);
    return found != files_.end() ? &found->second : nullptr;
  }

  const std::string root_;
  std::shared_ptr<TFaults> faults_;
  std::shared_ptr<std::atomic<bool>> gone_;
  std::shared_ptr<TVirtualDevice> device_;
  // No lock guards the map or next_ref_, so calls on one connection must not run at the same time.
  std::unordered_map<afc_file_ref, TOpenFile> files_;
  // Counts up from 1 and is not set back by FileClose, so an old ref does not come to mean a newer
  // file.
  afc_file_ref next_ref_ = 1;
};

class TVirtualService : public TService {
 public:
  explicit TVirtualService(std::shared_ptr<TVirtualDevice> device) : device_(std::move(device)) {}

  MDResult OpenAfc(std::unique_ptr<TAfcConnection>& connection) override {
    // Counted with Note and not with a TCall: opening the connection neither waits for the set
    // delay nor counts as an overlap.
    device_->Note("AFCConnectionOpen");
    if (device_->Gone()) return MD_E_NOT_CONNECTED;
    if (auto fault = device_->Faults()->Take("AFCConnectionOpen")) return fault->Code;
    connection = std::make_unique<TVirtualAfc>(device_->MediaRoot(), device_->Faults(), device_->GoneFlag(), device_);
    return MD_SUCCESS;
  }

 private:
  std::shared_ptr<TVirtualDevice> device_;
};

MDResult TVirtualDevice::StartService(const std::string& name, std::unique_ptr<TService>& service) {
  TCall call(*this, "StartService");
  if (auto result = Usable(); result != MD_SUCCESS) return result;
  // The service name takes the place of the path here, so a fault can be aimed at one service. It
  // is taken before the session test and so fires without a session too.
  if (auto fault = faults_->Take("StartService", name)) return fault->Code;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (!session_) return MD_E_SESSION_INACTIVE;
  }
  if (name != "com.apple.afc") return MD_E_SERVICE_FAILED;
  // shared_from_this needs the device to be held by a shared_ptr already, as Plug arranges with
  // make_shared. The service then keeps the device alive.
  service = std::make_unique<TVirtualService>(shared_from_this());
  return MD_SUCCESS;
}

}  // namespace

// Keeps the plugged devices by their core record. Entries are not removed when a device leaves, so
// its record can still be looked up, for instance to read its call counts.
class TVirtualBackend : public TBackend {
 public:
  explicit TVirtualBackend(std::string root) : root_(std::move(root)) {}

  bool IsVirtual() const override { return true; }

  // Reports success in every case: a root that cannot be read, or that holds too many entries, is
  // logged and gives no devices. With an empty root, devices come just through Plug.
  MDResult StartDeviceEvents() override {
    if (root_.empty()) return MD_SUCCESS;
    TFolderListing listing = TFolderListing::Listed;
    const std::vector<std::string> folders = ListVirtualDeviceFolders(root_, &listing);
    struct stat st {};
    if (listing == TFolderListing::TooMany) {
      Log("virtual device folder " + root_ + " holds more than " + std::to_string(kMaxVirtualListingEntries) +
          " entries; no device is read from it");
    } else if (folders.empty() && (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      Log("virtual device folder " + root_ + " cannot be read");
    }
    // A folder that does not read is logged and passed over, so it does not keep the others from
    // being plugged.
    for (const std::string& folder : folders) {
      if (Plug(folder) == nullptr) Log("virtual device " + folder + ": device.plist does not read");
    }
    return MD_SUCCESS;
  }

  // There is nothing to look for: restore devices appear through VirtualRestoreDeviceArrive.
  MDResult StartRestoreEvents() override { return MD_SUCCESS; }

  // Reads device.plist, builds the device, adds it to the core and announces it. Gives null, with
  // nothing added, when the file does not read or has no non-empty UniqueDeviceID.
  am_device* Plug(const std::string& folder_in) {
    std::string folder = folder_in;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    TNode plist = ReadDevicePlist(folder);
    if (plist == nullptr) return nullptr;
    plist_t root = static_cast<plist_t>(plist.get());
    const auto udid = StringOf(plist_dict_get_item(root, "UniqueDeviceID"));
    if (!udid || udid->empty()) return nullptr;
    // A device counts as paired unless the plist holds a boolean false; an entry of another type
    // is ignored.
    bool paired = true;
    if (plist_t node = plist_dict_get_item(root, "Paired"); node != nullptr && plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t flag = 1;
      plist_get_bool_val(node, &flag);
      paired = flag != 0;
    }
    // Copies the dictionary, because the tree it comes from is freed when Plug returns while the
    // device lives on.
    auto take_dict = [&](const char* key) -> TNode {
      plist_t node = plist_dict_get_item(root, key);
      if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) return nullptr;
      return TNode(plist_copy(node));
    };
    auto device = std::make_shared<TVirtualDevice>(folder, *udid, paired, take_dict("Values"), take_dict("Domains"),
                                                   take_dict("Applications"));
    device->SetMediaRoot(folder + "/media");
    if (plist_t faults = plist_dict_get_item(root, "Faults"); faults != nullptr && plist_get_node_type(faults) == PLIST_ARRAY) {
      for (uint32_t i = 0; i < plist_array_get_size(faults); ++i) {
        if (auto fault = FaultFromPlist(plist_array_get_item(faults, i))) device->Faults()->Add(*fault);
      }
    }
    // A number is drawn even when the plist sets its own DeviceID. If the second of three devices
    // asks for 40, they get 1, 40 and 3.
    uint32_t device_id = next_device_id_++;
    if (auto id = IntegerOf(plist_dict_get_item(root, "DeviceID"))) device_id = static_cast<uint32_t>(*id);
    uint32_t product_id = 0x12A8;
    if (auto id = IntegerOf(plist_dict_get_item(root, "ProductID"))) product_id = static_cast<uint32_t>(*id);
    uint32_t location_id = 0;
    if (auto id = IntegerOf(plist_dict_get_item(root, "LocationID"))) location_id = static_cast<uint32_t>(*id);
    am_device* record = TCore::Get().AddDevice(device, device_id, product_id, location_id);
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Entered before the announcement, so whoever is told of the arrival can already find the
      // device by its record. The lock is released first, so a listener that calls Find does not
      // wait for it.
      devices_[record] = device;
    }
    TCore::Get().Announce(record, MD_NOTIFY_ARRIVED);
    // Started with the first plugged device and just once, even when several threads plug devices
    // at the same time.
    std::call_once(watch_started_, [this] { std::thread([this] { WatchForUnplugging(); }).detach(); });
    return record;
  }

  std::shared_ptr<TVirtualDevice> Find(am_device* record) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = devices_.find(record);
    return found != devices_.end() ? found->second : nullptr;
  }

  // The device leaves: calls on it fail from now on, and its departure is announced.
  static void Leave(am_device* record, TVirtualDevice& device) {
    // Unplug is true just for the first caller, so the departure is announced once even if the
    // watching thread and VirtualDeviceUnplug get here together.
    if (device.Unplug()) TCore::Get().Announce(record, MD_NOTIFY_LEFT);
  }

 private:
  // A device whose folder gains the file kUnpluggedFileName leaves, as if its cable had been
  // pulled: another process (a test driving the program) can unplug it at the moment it
  // chooses. The backend lives as long as the process, and so does this thread.
  [[noreturn]] void WatchForUnplugging() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kUnplugWatchMs));
      // The present devices are copied under the lock, and the files are looked at without it, so
      // slow disk access or an announcement does not hold up Plug and Find. Devices that have left
      // are not looked at again.
      std::vector<std::pair<am_device*, std::shared_ptr<TVirtualDevice>>> present;
      {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [record, device] : devices_)
          if (!device->Gone()) present.emplace_back(record, device);
      }
      for (const auto& [record, device] : present) {
        struct stat st {};
        // The mere presence of the name counts, not its content, and lstat accepts even a link
        // that leads nowhere. The file has to be gone before the folder is plugged again, or the
        // new device leaves at the next round.
        if (lstat((device->Folder() + "/" + kUnpluggedFileName).c_str(), &st) == 0) Leave(record, *device);
      }
    }
  }

  static constexpr char kUnpluggedFileName[] = "unplugged";
  static constexpr int kUnplugWatchMs = 200;

  const std::string root_;
  std::once_flag watch_started_;
  std::atomic<uint32_t> next_device_id_{1};
  std::mutex lock_;
  std::unordered_map<am_device*, std::shared_ptr<TVirtualDevice>> devices_;
};

std::unique_ptr<TBackend> CreateVirtualBackend(const std::string& root) {
  // Trailing slashes are dropped, but a lone "/" stays: "/tmp/devices//" becomes "/tmp/devices".
  std::string folder = root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return std::make_unique<TVirtualBackend>(folder);
}

namespace {

// Null when the core runs another kind of backend; the exported functions below use this to tell
// whether they apply.
TVirtualBackend* Virtual() { return dynamic_cast<TVirtualBackend*>(&TCore::Get().Backend()); }

std::shared_ptr<TVirtualDevice> VirtualDeviceOf(am_device* record) {
  TVirtualBackend* backend = Virtual();
  return backend != nullptr ? backend->Find(record) : nullptr;
}

}  // namespace

}  // namespace md

extern "C" {

int32_t VirtualDeviceIsActive(void) { return md::Virtual() != nullptr ? 1 : 0; }

am_device* VirtualDevicePlug(const char* folder) {
  md::TVirtualBackend* backend = md::Virtual();
  if (backend == nullptr || folder == nullptr) return nullptr;
  return backend->Plug(folder);
}

MDResult VirtualDeviceUnplug(am_device* device) {
  auto target = md::VirtualDeviceOf(device);
  // Two cases share the null target: with the virtual backend the record is unknown to it, without
  // it the whole function is unsupported. The other device functions below make the same
  // distinction.
  if (!target) return md::Virtual() != nullptr ? MD_E_INVALID_ARGUMENT : MD_E_UNSUPPORTED;
  // Unplugging a device that has already left still succeeds, as its record stays known, but no
  // second departure is announced.
  md::TVirtualBackend::Leave(device, *target);
  return MD_SUCCESS;
}

MDResult VirtualDevicePair(am_device* device) {
  auto target = md::VirtualDeviceOf(device);
  if (!target) return md::Virtual() != nullptr ? MD_E_INVALID_ARGUMENT : MD_E_UNSUPPORTED;
  if (target->Gone()) return MD_E_NOT_CONNECTED;
  target->SetPaired();
  // Announced after the state has changed, so a listener that tries StartSession in reply finds
  // the device paired. Calling this again announces the pairing again.
  md::TCore::Get().Announce(device, MD_NOTIFY_PAIRED);
  return MD_SUCCESS;
}

MDResult VirtualDeviceAddFault(am_device* device, const char* operation, MDResult code, int32_t times,
                               const char* path, int64_t after_bytes) {
  auto target = md::VirtualDeviceOf(device);
  if (!target) return md::Virtual() != nullptr ? MD_E_INVALID_ARGUMENT : MD_E_UNSUPPORTED;
  if (operation == nullptr) return MD_E_INVALID_ARGUMENT;
  md::TFault fault;
  fault.Operation = operation;
  // The code is what the faulted call returns, with its real work skipped. Even MD_SUCCESS works
  // that way: Connect would report success and leave the device unconnected.
  fault.Code = code;
  fault.Times = times;
  if (path != nullptr) fault.Path = md::NormalizePathOrKey(path);
  fault.AfterBytes = after_bytes;
  // The list is shared with the device's AFC connections, so the fault also reaches those already
  // open.
  target->Faults()->Add(std::move(fault));
  return MD_SUCCESS;
}

MDResult VirtualDeviceSetCallDelay(am_device* device, uint32_t milliseconds) {
  auto target = md::VirtualDeviceOf(device);
  if (!target) return md::Virtual() != nullptr ? MD_E_INVALID_ARGUMENT : MD_E_UNSUPPORTED;
  // Applies to lockdown calls that begin from now on; AFC calls do not wait.
  target->SetDelay(milliseconds);
  return MD_SUCCESS;
}

// Gives 0 for an unknown device, a null name or an operation that is not counted, such as writing,
// seeking or setting the size over AFC.
int64_t VirtualDeviceCallCount(am_device* device, const char* operation) {
  auto target = md::VirtualDeviceOf(device);
  return target && operation != nullptr ? target->Count(operation) : 0;
}

int64_t VirtualDeviceOverlapCount(am_device* device) {
  auto target = md::VirtualDeviceOf(device);
  return target ? target->Overlaps() : 0;
}

am_restore_device* VirtualRestoreDeviceArrive(int32_t kind, uint64_t ecid, int32_t product_type,
                                              const char* serial_number) {
  if (md::Virtual() == nullptr) return nullptr;
  if (kind != MD_RESTORE_KIND_DFU && kind != MD_RESTORE_KIND_RECOVERY) return nullptr;
  md::TRestoreDeviceInfo info;
  info.Kind = kind;
  info.Ecid = ecid;
  info.ProductType = product_type;
  info.ProductId = kind == MD_RESTORE_KIND_DFU ? 0x1227 : 0x1281;
  // The upper 16 bits of product_type are the chip and the lower 16 the board: 0x80150006 gives
  // 0x8015 and 0x0006. The cast to unsigned comes first, because that value is negative as int32_t
  // and a signed shift would give 0xFFFF8015.
  info.ChipId = static_cast<uint32_t>(product_type) >> 16;
  info.BoardId = static_cast<uint32_t>(product_type) & 0xFFFF;
  if (serial_number != nullptr) info.SerialNumber = serial_number;
  am_restore_device* record = md::TCore::Get().AddRestoreDevice(info);
  md::TCore::Get().AnnounceRestore(record, true);
  return record;
}

MDResult VirtualRestoreDeviceLeave(am_restore_device* device) {
  if (md::Virtual() == nullptr) return MD_E_UNSUPPORTED;
  // Checked before the announcement, so a record the core does not know is refused and no
  // departure is reported for it.
  if (!md::TCore::Get().IsRestoreDevice(device)) return MD_E_INVALID_ARGUMENT;
  md::TCore::Get().AnnounceRestore(device, false);
  return MD_SUCCESS;
}

// Lets a test wait, up to the timeout, until the core reports itself idle; running out of time is
// an error of its own.
MDResult VirtualDeviceWaitIdle(uint32_t timeout_ms) {
  if (md::Virtual() == nullptr) return MD_E_UNSUPPORTED;
  return md::TCore::Get().WaitIdle(timeout_ms) ? MD_SUCCESS : MD_E_TIMEOUT;
}

}  // extern "C"
