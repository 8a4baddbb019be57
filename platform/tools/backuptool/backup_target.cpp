/*
 * Turns paths named by a device into local paths under one device folder and writes files there so
 * that a half-written one never carries its final name. Open makes the folders first; LocalPath or
 * LocalPathInDevice then gives the place, and BeginFile, AppendFile and FinishFile fill it, with
 * WriteFile and CopyFile built on those three. The one open descriptor and its temporary and
 * target names are shared state, so starting a file drops an unfinished one. Manifests land under
 * a held name until Commit renames them or Discard removes them.
 */
#include "platform/tools/backuptool/backup_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/checked_file.h"
#include "platform/base/files.h"
#include "platform/base/random.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/os/backup_location.h"

namespace {

constexpr char kHeldSuffix[] = ".incomplete";

// A write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at offset 4
// with 6 left. A signal that interrupts a call before any byte is written is retried.
bool WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes every folder of `relative` (components separated by "/") under base, which exists.
// A component that exists must be a real folder, not a link or a file.
bool MakeFoldersUnder(const std::string& base, const std::string& relative) {
  std::string path = ExcludeTrailingPathDelimiter(base);
  for (const std::string& part : SplitString(relative, "/")) {
    if (part.empty()) continue;
    path += "/" + part;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // mkdir also reports EEXIST for a link or a file, so lstat, which does not follow links,
    // decides whether the walk may go on.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

bool IsManifestName(const std::string& name) {
  for (const char* manifest : kBackupManifestNames) {
    if (name == manifest) return true;
  }
  return false;
}

}  // namespace

bool IsSafeRelativePath(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return false;
  for (const char c : relative) {
    // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed, and would
    // be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  }
  for (const std::string& part : SplitString(relative, "/")) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::string HeldManifestName(const std::string& manifest_name) { return manifest_name + kHeldSuffix; }

// folder_ reads the members root_ and udid_, which are declared before it and so already set; the
// udid parameter has been moved from by then.
TBackupTarget::TBackupTarget(std::string root, std::string udid)
    : root_(IncludeTrailingPathDelimiter(root)), udid_(std::move(udid)), folder_(root_ + udid_ + "/") {}

TBackupTarget::~TBackupTarget() { FinishFile(false); }

bool TBackupTarget::Open() {
  if (root_ == "/" || !SafeBaseName(udid_)) return false;
  if (!ForceDirectories(root_)) return false;
  return MakeFoldersUnder(root_, udid_);
}

std::optional<std::string> TBackupTarget::LocalPath(const std::string& relative_in) const {
  std::string relative = relative_in;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (!IsSafeRelativePath(relative)) return std::nullopt;
  // The device's own folder, named exactly as the UDID or differing in case only.
  const std::size_t slash = relative.find('/');
  const std::string head = relative.substr(0, slash);
  // The result uses our own spelling of the UDID: with udid_ "ABC", "abc/x/y" becomes folder_ +
  // "x/y", and "abc" alone gives the folder itself.
  if (!SameText(head, udid_)) return std::nullopt;
  if (slash == std::string::npos) return ExcludeTrailingPathDelimiter(folder_);
  return LocalPathInDevice(relative.substr(slash + 1));
}

std::optional<std::string> TBackupTarget::LocalPathInDevice(const std::string& relative_in) const {
  std::string relative = relative_in;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (!IsSafeRelativePath(relative)) return std::nullopt;
  // The whole relative path is compared, so a file of the same name in a subfolder keeps its name.
  if (IsManifestName(relative)) relative = HeldManifestName(relative);
  return folder_ + relative;
}

bool TBackupTarget::WriteFile(const std::string& local_path, std::span<const std::uint8_t> bytes) {
  // If AppendFile fails, the temporary file stays open until the next BeginFile, Discard or the
  // destructor removes it.
  return BeginFile(local_path) && AppendFile(bytes) && FinishFile(true);
}

bool TBackupTarget::BeginFile(const std::string& local_path) {
  FinishFile(false);
  if (!IsPathUnder(folder_, local_path)) return false;
  const std::string parent = ExtractFilePath(local_path);
  // The min keeps substr from throwing when parent is shorter than folder_; the rest is then empty
  // and no folder is made.
  if (!MakeFoldersUnder(folder_, parent.substr(std::min(parent.size(), folder_.size())))) return false;
  for (int attempt = 0; attempt < 20 && file_fd_ < 0; ++attempt) {
    file_temp_ = local_path + ".part-" + IntToHex(RandomUInt64(), 16);
    file_fd_ = open(file_temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a name already taken is worth another random suffix; other errors end the loop.
    if (file_fd_ < 0 && errno != EEXIST) break;
  }
  if (file_fd_ < 0) return false;
  file_target_ = local_path;
  return true;
}

bool TBackupTarget::AppendFile(std::span<const std::uint8_t> bytes) {
  return file_fd_ >= 0 && WriteAllTo(file_fd_, bytes);
}

bool TBackupTarget::FinishFile(bool ok) {
  if (file_fd_ < 0) return false;
  if (ok && EndsText(kHeldSuffix, file_target_)) ok = fsync(file_fd_) == 0;
  // close stands before "&& ok" so that the descriptor is closed even after a failure.
  ok = close(file_fd_) == 0 && ok;
  file_fd_ = -1;
  if (ok) {
    // A folder in the way of a file is never replaced: rename refuses that.
    ok = rename(file_temp_.c_str(), file_target_.c_str()) == 0;
  }
  if (!ok) unlink(file_temp_.c_str());
  file_temp_.clear();
  file_target_.clear();
  return ok;
}

bool TBackupTarget::CopyFile(const std::string& source, const std::string& local_path) {
  // The source is outside data as a backup's files are: a regular file (no link, FIFO or
  // device), no larger than a backup's largest kind of file, copied with its holes.
  const TCheckedFile file(source, kMaxMediaFileBytes);
  if (!file.Ok() || !BeginFile(local_path)) return false;
  return FinishFile(file.CopyToDescriptor(file_fd_) == 0);
}

bool TBackupTarget::HoldsManifest() const {
  for (const char* manifest : kBackupManifestNames) {
    if (FileExists(folder_ + HeldManifestName(manifest))) return true;
  }
  return false;
}

bool TBackupTarget::Commit(bool allow_missing) {
  bool found = false;
  for (const char* manifest : kBackupManifestNames) {
    const std::string held = folder_ + HeldManifestName(manifest);
    if (!FileExists(held)) continue;
    found = true;
    // A failed rename leaves that manifest under its held name, where Discard can still remove it.
    if (rename(held.c_str(), (folder_ + manifest).c_str()) != 0) return false;
  }
  return found || allow_missing;
}

void TBackupTarget::Discard() {
  FinishFile(false);
  for (const char* manifest : kBackupManifestNames) unlink((folder_ + HeldManifestName(manifest)).c_str());
}
