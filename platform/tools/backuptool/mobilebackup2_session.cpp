/*
 * Serves a device's backup requests: a loop takes one message at a time, picks a handler by the
 * name in item 0, and the handler does the file work and answers with a status. Paths named by the
 * device are resolved through target_ before the disk is touched. A handler's bool speaks for the
 * link, not for the file work, whose errors travel to the device as status codes. Uploads and
 * downloads switch the link to a raw byte stream, which must be finished to its last byte before
 * the next message can be read. An upload that could not be stored is kept in local_failure_ and
 * turns a later success of the device into a failure.
 */
#include "platform/tools/backuptool/mobilebackup2_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ftw.h>
#include <vector>

#include "platform/base/files.h"
#include "platform/tools/backuptool/backup_protocol.h"
#include "platform/tools/backuptool/backup_target.h"
#include "platform/tools/backuptool/tool_reporter.h"

namespace {

// Block codes of the raw file streams.
constexpr std::uint8_t kCodeSuccess = 0x00;
// Sent by this side in a download when a file cannot be opened or read.
constexpr std::uint8_t kCodeErrorLocal = 0x06;
// Received in an upload when the device could not read its own file.
constexpr std::uint8_t kCodeErrorRemote = 0x0B;
constexpr std::uint8_t kCodeFileData = 0x0C;

// Largest payload of one download block; uploads may use bigger blocks and are read in pieces of
// this size.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Status of a download in which at least one file failed; the details go along as a dictionary
// keyed by path.
constexpr int kMultiStatus = -13;
// Seconds between 1970 and 2001 (the device's dates count from 2001).
constexpr std::int64_t kAppleEpoch = 978307200;

// Yields an empty string for a missing item, a wrong type or a message that is no array, so
// callers need no checks of their own.
std::string ItemString(plist_t array, uint32_t index) {
  if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY || index >= plist_array_get_size(array)) return {};
  return StringOf(plist_array_get_item(array, index)).value_or("");
}

// The item still belongs to the array, so it must not be freed and is valid only as long as the
// message.
plist_t Item(plist_t array, uint32_t index) {
  if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY || index >= plist_array_get_size(array)) return nullptr;
  return plist_array_get_item(array, index);
}

// A nonzero result stops the nftw walk, so the first entry that cannot be removed ends RemoveTree.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Removes a file, a link or a folder with everything in it (links are removed, not followed).
int RemoveTree(const std::string& path) {
  // The result is 0 or an errno value. A path that does not exist gives ENOENT, which
  // HandleRemoveItems accepts as done.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : errno;
  // FTW_DEPTH visits the contents before their folder, because remove() fails on a folder that is
  // not empty. The 32 limits how many folders the walk keeps open at once.
  return nftw(path.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

// Returns 0 or an errno value and recurses into folders. The first failure ends the copy, and what
// was copied until then stays in place.
int CopyTree(const std::string& from, const std::string& to, TBackupTarget& target) {
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISREG(st.st_mode)) return target.CopyFile(from, to) ? 0 : EIO;
  if (!S_ISDIR(st.st_mode)) return 0;  // links and the like are not carried over
  if (!ForceDirectories(to)) return EIO;
  DIR* dir = opendir(from.c_str());
  if (dir == nullptr) return errno;
  int result = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    result = CopyTree(from + "/" + name, to + "/" + name, target);
    // Leaves the loop instead of returning, so that the folder handle is closed on this path too.
    if (result != 0) break;
  }
  closedir(dir);
  return result;
}

}  // namespace

// Turns an errno value into the code the device expects: ENOENT becomes -6, for example. Values
// without a case of their own, such as the EACCES the handlers use for a refused path, become -1.
int DeviceLinkErrorCode(int error_number) {
  switch (error_number) {
    case 0: return 0;
    case ENOENT: return -6;
    case EEXIST: return -7;
    case ENOTDIR: return -8;
    case EISDIR: return -9;
    case ELOOP: return -10;
    case EIO: return -11;
    case ENOSPC: return -15;
    default: return -1;
  }
}

TMobileBackup2Session::TMobileBackup2Session(IBackupDeviceLink& link, TBackupTarget& target,
                                             TBackupReporter& reporter)
    : link_(link), target_(target), reporter_(reporter) {}

TSessionResult TMobileBackup2Session::Run() {
  for (;;) {
    // Cancelling is noticed between messages and after each Again, not in the middle of a file
    // transfer.
    if (reporter_.Cancelled()) return {kBackupToolDeviceFailed, "the program ended the backup"};
    TToolPlist owned;
    const TLinkResult received = link_.ReceiveMessage(owned);
    if (received == TLinkResult::Again) continue;
    if (received == TLinkResult::Failed) return {kBackupToolDeviceFailed, "the device stopped answering"};
    // The handlers borrow this tree; owned keeps it alive until the end of the round.
    const plist_t message = Node(owned);
    const std::string name = ItemString(message, 0);
    ReportProgress(message);

    bool ok = true;
    if (name == "DLMessageDownloadFiles") {
      ok = HandleDownloadFiles(message);
    } else if (name == "DLMessageUploadFiles") {
      ok = HandleUploadFiles();
    } else if (name == "DLMessageGetFreeDiskSpace") {
      ok = HandleFreeDiskSpace();
    } else if (name == "DLMessageCreateDirectory") {
      ok = HandleCreateDirectory(message);
    } else if (name == "DLMessageMoveItems" || name == "DLMessageMoveFiles") {
      ok = HandleMoveItems(message);
    } else if (name == "DLMessageRemoveItems" || name == "DLMessageRemoveFiles") {
      ok = HandleRemoveItems(message);
    } else if (name == "DLMessageCopyItem") {
      ok = HandleCopyItem(message);
    } else if (name == "DLContentsOfDirectory" || name == "DLMessageContentsOfDirectory") {
      ok = HandleContentsOfDirectory(message);
    } else if (name == "DLMessageProcessMessage") {
      const plist_t outcome = Item(message, 1);
      const std::uint64_t code = DictUInt(outcome, "ErrorCode").value_or(0);
      const std::string description = DictString(outcome, "ErrorDescription").value_or("");
      // The device's own error is reported ahead of a local one, even when both occurred.
      if (code != 0) return {kBackupToolDeviceRefused, "the device ended the backup: " + std::to_string(code) + " " + description};
      // The device can report success although an upload was answered with an error, so the local
      // record has the last word.
      if (!local_failure_.empty()) return {kBackupToolFolderFailed, "cannot store " + local_failure_};
      return {0, {}};
    } else if (name == "DLMessageDisconnect") {
      return {kBackupToolDeviceFailed, "the device ended the session before the backup was complete"};
    } else {
      // An unknown request is refused but the session goes on. A message without a readable name
      // ends up here too, with an empty name.
      ok = link_.SendStatus(-1, "Operation not supported", nullptr);
    }
    // False means that sending or receiving failed or that the stream broke its format, so the
    // position in it is lost and no further message can be read.
    if (!ok) return {kBackupToolProtocolError, "the exchange with the device failed at " + name};
  }
}

void TMobileBackup2Session::ReportProgress(plist_t message) {
  // Any message of the device means the backup is under way: at least 1 percent, so the program
  // tells a working backup that the device prepares for long from a tool that hangs.
  int percent = std::max(last_percent_, 1);
  // Progress is taken from item 3 when that is a real number; messages without one still count as
  // a sign of life.
  const plist_t progress = Item(message, 3);
  if (progress != nullptr && plist_get_node_type(progress) == PLIST_REAL) {
    double value = 0;
    plist_get_real_val(progress, &value);
    // NaN and infinity are left out because converting them to int is undefined. The cap keeps 100
    // from being reported while the session still runs.
    if (std::isfinite(value)) percent = std::max(percent, static_cast<int>(std::clamp(value, 0.0, 99.0)));
  }
  // The reported figure only rises: after 42.7 was shown as 42, a later 30 changes nothing and is
  // not reported.
  if (percent > last_percent_) {
    last_percent_ = percent;
    reporter_.Progress(percent);
  }
}

// Lengths travel with the highest byte first: 00 00 01 02 reads as 258.
bool TMobileBackup2Session::ReceiveUInt32(std::uint32_t& value) {
  std::uint8_t bytes[4];
  if (!link_.ReceiveRaw(bytes)) return false;
  value = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
          static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  return true;
}

// Allocates the whole length before a byte arrives, so the caller must limit it first, as
// HandleUploadFiles does with kMaxNameBytes.
bool TMobileBackup2Session::ReceiveText(std::uint32_t length, std::string& text) {
  text.assign(length, '\0');
  return length == 0 || link_.ReceiveRaw({reinterpret_cast<std::uint8_t*>(text.data()), length});
}

// Reads and drops bytes so that the stream stands at the next block. For 70000 bytes it reads
// 65536 and then 4464; for 0 it reads nothing.
bool TMobileBackup2Session::SkipBytes(std::uint64_t count) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlockBytes)));
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    if (!link_.ReceiveRaw({buffer.data(), n})) return false;
    count -= n;
  }
  return true;
}

// The shifts give the same byte order on any processor, matching ReceiveUInt32.
bool TMobileBackup2Session::SendUInt32(std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return link_.SendRaw(bytes);
}

// For each file the stream holds two names, each after its length, then blocks until one ends the
// file; a name length of 0 ends the list. Files that cannot be stored are still read to their end,
// since the following files come after them in the same stream.
bool TMobileBackup2Session::HandleUploadFiles() {
  std::vector<std::uint8_t> buffer(kBlockBytes);
  std::string first_failure;
  for (;;) {
    std::uint32_t name_length = 0;
    if (!ReceiveUInt32(name_length)) return false;
    if (name_length == 0) break;  // no more files
    if (name_length > kMaxNameBytes) return false;
    std::string device_name;
    std::uint32_t file_length = 0;
    std::string file_name;
    // The device's own name is read just to move past it; the second name decides where the file
    // goes.
    if (!ReceiveText(name_length, device_name) || !ReceiveUInt32(file_length) || file_length == 0 ||
        file_length > kMaxNameBytes || !ReceiveText(file_length, file_name))
      return false;

    const std::optional<std::string> local = target_.LocalPath(file_name);
    // When the path is refused or the file cannot be begun, writing stays false and the blocks
    // below are received and dropped.
    bool writing = local && target_.BeginFile(*local);
    bool remote_error = false;
    for (;;) {
      std::uint32_t block_length = 0;
      std::uint8_t code = 0;
      if (!ReceiveUInt32(block_length) || block_length == 0 || !link_.ReceiveRaw({&code, 1})) return false;
      // The length includes the code byte, so a length of 1 is a block without payload, and 0 is
      // rejected because it has no room for the code. Rejecting it also keeps this subtraction
      // from wrapping.
      std::uint64_t left = block_length - 1;
      if (code == kCodeFileData) {
        while (left > 0) {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
          if (!link_.ReceiveRaw({buffer.data(), n})) return false;
          // After a failed write the file is given up once, but the loop goes on receiving to keep
          // its place in the stream.
          if (writing && !target_.AppendFile({buffer.data(), n})) {
            target_.FinishFile(false);
            writing = false;
          }
          left -= n;
        }
        continue;
      }
      if (code != kCodeSuccess && code != kCodeErrorRemote) return false;  // a block the stream does not know
      // A closing block may carry bytes as well, such as an error text; they are skipped to reach
      // the next file name.
      if (!SkipBytes(left)) return false;
      remote_error = code == kCodeErrorRemote;
      break;
    }
    // A file the device could not read itself (a remote error) is the device's business; a
    // file we could not store makes the backup incomplete.
    bool stored = writing && target_.FinishFile(!remote_error);
    // Only the first failed file of this upload is named in the answer; the others are still
    // received.
    if (!stored && !remote_error && first_failure.empty()) first_failure = file_name;
  }
  if (!first_failure.empty()) {
    // Kept for the whole session, so a later upload that succeeds does not hide this failure from
    // Run.
    if (local_failure_.empty()) local_failure_ = first_failure;
    return link_.SendStatus(-1, "Cannot store " + first_failure, nullptr);
  }
  return link_.SendStatus(0, {}, nullptr);
}

// Sends each file as its name, its data blocks and a closing block that tells success or error.
// Failures are collected by path and sent once more in the final status, so one bad file does not
// stop the others.
bool TMobileBackup2Session::HandleDownloadFiles(plist_t message) {
  const plist_t files = Item(message, 1);
  TToolPlist errors(plist_new_dict());
  // The 5 extra bytes hold the block's length and code, so header and data leave in one send.
  std::vector<std::uint8_t> block(kBlockBytes + 5);
  const std::uint32_t count = files != nullptr && plist_get_node_type(files) == PLIST_ARRAY ? plist_array_get_size(files) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string path = StringOf(plist_array_get_item(files, i)).value_or("");
    // An empty name would be sent as length 0, which marks the end of the list.
    if (path.empty()) continue;
    if (!SendUInt32(static_cast<std::uint32_t>(path.size())) ||
        !link_.SendRaw({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}))
      return false;
    const std::optional<std::string> local = target_.LocalPath(path);
    // With O_NOFOLLOW a link as the last part of the path fails with ELOOP, which is reported as
    // -10. A folder does open, but reading it gives EISDIR, reported as -9.
    const int fd = local ? open(local->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    int error_number = local ? (fd < 0 ? errno : 0) : EACCES;
    bool sent_data = true;
    if (fd >= 0) {
      for (;;) {
        const ssize_t n = read(fd, block.data() + 5, kBlockBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_number = errno;
        if (n <= 0) break;
        // The length counts the code byte: 100 bytes read give a length of 101 and 105 bytes sent.
        const std::uint32_t length = static_cast<std::uint32_t>(n) + 1;
        block[0] = static_cast<std::uint8_t>(length >> 24);
        block[1] = static_cast<std::uint8_t>(length >> 16);
        block[2] = static_cast<std::uint8_t>(length >> 8);
        block[3] = static_cast<std::uint8_t>(length);
        block[4] = kCodeFileData;
        if (!link_.SendRaw({block.data(), static_cast<std::size_t>(n) + 5})) {
          // Noted in a flag so that the file is closed before the method returns.
          sent_data = false;
          break;
        }
      }
      close(fd);
    }
    if (!sent_data) return false;
    // An empty file comes here without any data block. A read error after some blocks takes the
    // error path below, which tells the device that the data is incomplete.
    if (error_number == 0) {
      const std::uint8_t done[5] = {0, 0, 0, 1, kCodeSuccess};
      if (!link_.SendRaw(done)) return false;
      continue;
    }
    const std::string text = std::strerror(error_number);
    if (!SendUInt32(static_cast<std::uint32_t>(text.size()) + 1) || !link_.SendRaw({&kCodeErrorLocal, 1}) ||
        !link_.SendRaw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
      return false;
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "DLFileErrorString", plist_new_string(text.c_str()));
    // The negative code is stored in an unsigned integer, so -6 becomes 18446744073709551610.
    plist_dict_set_item(entry, "DLFileErrorCode",
                        plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(DeviceLinkErrorCode(error_number)))));
    // The dictionary takes over entry, so entry must not be freed here.
    plist_dict_set_item(Node(errors), path.c_str(), entry);
  }
  if (!SendUInt32(0)) return false;  // no more files
  if (plist_dict_get_size(Node(errors)) > 0) return link_.SendStatus(kMultiStatus, "Multi status", Node(errors));
  return link_.SendStatus(0, {}, nullptr);
}

// Counts the blocks open to ordinary users times the fragment size: 1000 blocks of 4096 give
// 4096000 bytes. If the query fails, the answer is 0 free bytes.
bool TMobileBackup2Session::HandleFreeDiskSpace() {
  struct statvfs fs {};
  std::uint64_t free_bytes = 0;
  if (statvfs(target_.Root().c_str(), &fs) == 0) free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  TToolPlist value(plist_new_uint(free_bytes));
  return link_.SendStatus(0, {}, Node(value));
}

bool TMobileBackup2Session::HandleCreateDirectory(plist_t message) {
  const std::optional<std::string> local = target_.LocalPath(ItemString(message, 1));
  int error_number = local ? 0 : EACCES;
  if (local && !ForceDirectories(*local)) error_number = errno != 0 ? errno : EIO;
  if (error_number == 0) return link_.SendStatus(0, {}, nullptr);
  return link_.SendStatus(DeviceLinkErrorCode(error_number), std::strerror(error_number), nullptr);
}

// Item 1 maps each old path to its new one. The first error ends the loop; moves already made are
// not undone, and the device gets one status for the whole request.
bool TMobileBackup2Session::HandleMoveItems(plist_t message) {
  const plist_t moves = Item(message, 1);
  int error_number = 0;
  if (moves != nullptr && plist_get_node_type(moves) == PLIST_DICT) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(moves, &iter);
    for (;;) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(moves, iter, &key, &value);
      if (key == nullptr) break;
      const std::string from_name = key;
      // libplist allocates each key for the caller, and the iterator as well, so both are freed
      // here.
      free(key);
      const std::optional<std::string> from = target_.LocalPath(from_name);
      const std::optional<std::string> to = target_.LocalPath(StringOf(value).value_or(""));
      if (!from || !to) {
        error_number = EACCES;
        break;
      }
      struct stat st {};
      // An existing target is cleared first because rename() cannot replace a folder that has
      // contents, nor a folder with a file.
      if (lstat(to->c_str(), &st) == 0) RemoveTree(*to);
      if (!ForceDirectories(ExtractFilePath(*to)) || rename(from->c_str(), to->c_str()) != 0) {
        error_number = errno != 0 ? errno : EIO;
        break;
      }
    }
    free(iter);
  }
  if (error_number == 0) return link_.SendStatus(0, {}, nullptr);
  return link_.SendStatus(DeviceLinkErrorCode(error_number), std::strerror(error_number), nullptr);
}

// Removes the listed paths in order until one fails; the paths after it are left alone.
bool TMobileBackup2Session::HandleRemoveItems(plist_t message) {
  const plist_t items = Item(message, 1);
  int error_number = 0;
  const std::uint32_t count = items != nullptr && plist_get_node_type(items) == PLIST_ARRAY ? plist_array_get_size(items) : 0;
  for (std::uint32_t i = 0; i < count && error_number == 0; ++i) {
    const std::optional<std::string> local = target_.LocalPath(StringOf(plist_array_get_item(items, i)).value_or(""));
    if (!local) {
      error_number = EACCES;
      break;
    }
    // The device's own folder itself is never removed as a whole.
    if (*local == ExcludeTrailingPathDelimiter(target_.DeviceFolder())) continue;
    const int result = RemoveTree(*local);
    // Something already gone counts as removed, so a repeated path or request does no harm.
    if (result != 0 && result != ENOENT) error_number = result;
  }
  if (error_number == 0) return link_.SendStatus(0, {}, nullptr);
  return link_.SendStatus(DeviceLinkErrorCode(error_number), std::strerror(error_number), nullptr);
}

// Item 1 is the source and item 2 the target; if either path is refused, nothing is touched.
bool TMobileBackup2Session::HandleCopyItem(plist_t message) {
  const std::optional<std::string> from = target_.LocalPath(ItemString(message, 1));
  const std::optional<std::string> to = target_.LocalPath(ItemString(message, 2));
  int error_number = from && to ? 0 : EACCES;
  if (error_number == 0) {
    struct stat st {};
    // Clearing the old target keeps its files from mixing with those of the copied folder.
    if (lstat(to->c_str(), &st) == 0) RemoveTree(*to);
    error_number = CopyTree(*from, *to, target_);
  }
  if (error_number == 0) return link_.SendStatus(0, {}, nullptr);
  return link_.SendStatus(DeviceLinkErrorCode(error_number), std::strerror(error_number), nullptr);
}

// The answer has status 0 in every case; a folder that is refused or cannot be opened gives an
// empty listing.
bool TMobileBackup2Session::HandleContentsOfDirectory(plist_t message) {
  const std::optional<std::string> local = target_.LocalPath(ItemString(message, 1));
  TToolPlist listing(plist_new_dict());
  if (local) {
    if (DIR* dir = opendir(local->c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry that vanishes between readdir and lstat is left out. Because lstat does not
        // follow links, a link is listed as unknown.
        if (lstat((*local + "/" + name).c_str(), &st) != 0) continue;
        const char* type = S_ISDIR(st.st_mode) ? "DLFileTypeDirectory" : S_ISREG(st.st_mode) ? "DLFileTypeRegular" : "DLFileTypeUnknown";
        plist_t info = plist_new_dict();
        plist_dict_set_item(info, "DLFileType", plist_new_string(type));
        plist_dict_set_item(info, "DLFileSize", plist_new_uint(static_cast<std::uint64_t>(st.st_size)));
        // Moves the file time to the device's epoch: 978307260 becomes 60.
        plist_dict_set_item(info, "DLFileModificationDate",
                            plist_new_date(static_cast<int32_t>(st.st_mtim.tv_sec - kAppleEpoch), 0));
        plist_dict_set_item(Node(listing), name.c_str(), info);
      }
      closedir(dir);
    }
  }
  return link_.SendStatus(0, {}, Node(listing));
}
