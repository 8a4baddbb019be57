#include "export/attachment_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/backup_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"
#include "platform/base/folded_name.h"

namespace {

// Attempts at finding a free name before giving up.
constexpr int kMaxSuffix = 1000000;

}  // namespace

std::string AttachmentBaseName(std::string_view name) { return CleanBaseName(name, "attachment"); }

std::string UrlEncodePathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TAttachmentFolder::TAttachmentFolder(TTargetFolder parent, std::string name, std::vector<std::string> reserved)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      planned_path_(parent_.Path() + name_ + "/"),
      reserved_(std::move(reserved)) {}

TAttachmentFolder::TAttachmentFolder(const std::string& folder, std::vector<std::string> reserved)
    : TAttachmentFolder(TTargetFolder::Open(ExtractFilePath(ExcludeTrailingPathDelimiter(folder))),
                        ExtractFileName(ExcludeTrailingPathDelimiter(folder)), std::move(reserved)) {}

bool TAttachmentFolder::EnsureFolder() {
  if (folder_.Ok()) return true;
  if (tried_) return false;
  tried_ = true;
  folder_ = parent_.MakeFolder(name_, TTargetFolder::TExisting::kMakeNew);
  if (!folder_.Ok()) WriteLog("Export: cannot create the folder " + planned_path_);
  return folder_.Ok();
}

std::optional<std::string> TAttachmentFolder::Copy(const std::string& source, std::string_view name, bool* missing) {
  const bool folder = EnsureFolder();
  if (missing != nullptr) *missing = false;
  // The backup's file is opened once and checked (a link, FIFO or device in its place is
  // refused and logged); every name tried is copied from it.
  const TCheckedFile file = source.empty() ? TCheckedFile() : OpenBackupFile(source, kMaxMediaFileBytes);
  if (!file.Ok()) {
    // Not in the backup: the page and the end of the recovery say so.
    if (source.empty() || file.ErrorCode() == ENOENT || file.ErrorCode() == ENOTDIR) {
      folder_.NoteNotSaved(AttachmentBaseName(name), ENOENT);
      ++missing_;
      if (missing != nullptr) *missing = true;
    }
    return std::nullopt;
  }
  if (!folder) {
    ++failures_;
    return std::nullopt;
  }
  return Publish(name, source, [&file](int fd) { return file.CopyToDescriptor(fd); });
}

std::optional<std::string> TAttachmentFolder::Write(std::string_view bytes, std::string_view name) {
  if (!EnsureFolder()) {
    ++failures_;
    return std::nullopt;
  }
  return Publish(name, "a picture made for " + std::string(name),
                 [bytes](int fd) { return WriteAllToDescriptor(fd, bytes.data(), bytes.size()); });
}

std::optional<std::string> TAttachmentFolder::Publish(std::string_view name, const std::string& source,
                                                      const std::function<int(int fd)>& write) {
  const std::string base = AttachmentBaseName(name);
  const std::string ext = ExtractFileExt(base);
  const std::string stem = base.substr(0, base.size() - ext.size());
  int& next = next_suffix_.try_emplace(base, -1).first->second;
  // Names known to be taken count as tried: an abort ends the search before the next one.
  if (next >= 0 && ScanAborted()) return std::nullopt;
  // Written once under a partial name, which then takes the first free name: a copy cut short
  // never has a name of its own.
  const std::string& path_of_folder = folder_.Path();
  TPartialFile copy(folder_.Descriptor(), 0644);
  const int copy_error = copy.Ok() ? write(copy.Descriptor()) : copy.ErrorCode();
  if (copy_error != 0) {
    WriteLog("Export: cannot copy " + source + " into " + path_of_folder + ": " + std::strerror(copy_error));
    folder_.NoteNotSaved(base, copy_error);
    ++failures_;
    return std::nullopt;
  }
  for (int i = next; i < kMaxSuffix; ++i) {
    const std::string target = i < 0 ? base : stem + "_" + std::to_string(i) + ext;
    const std::string path = path_of_folder + target;
    // Lexically the path cannot leave the folder (a base name); the check keeps it that way.
    if (!IsPathUnder(path_of_folder, path)) {
      folder_.NoteNotSaved(base, EINVAL);
      ++failures_;
      return std::nullopt;
    }
    const bool reserved = std::find_if(reserved_.begin(), reserved_.end(), [&](const std::string& name) {
                            return FoldedFileName(name) == FoldedFileName(target);
                          }) != reserved_.end();
    const int error = reserved ? EEXIST : folder_.PublishFile(copy, target);
    if (error == 0) {
      next = i + 1;
      return target;
    }
    if (error != EEXIST) {
      WriteLog("Export: cannot copy " + source + " to " + path + ": " + std::strerror(error));
      folder_.NoteNotSaved(target, error);
      ++failures_;
      return std::nullopt;
    }
    next = i + 1;
    if (ScanAborted()) return std::nullopt;
  }
  folder_.NoteNotSaved(base, EEXIST);
  ++failures_;
  return std::nullopt;
}
