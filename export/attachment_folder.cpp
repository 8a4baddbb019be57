#include "export/attachment_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/backup_file.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"

namespace {

// Attempts at making the folder, and at finding a free name, before giving up.
constexpr int kFolderAttempts = 21;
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

TAttachmentFolder::TAttachmentFolder(std::string folder, std::vector<std::string> reserved)
    : folder_(IncludeTrailingPathDelimiter(folder)), reserved_(std::move(reserved)) {}

bool TAttachmentFolder::EnsureFolder() {
  if (folder_ready_) return true;
  for (int attempt = 0; attempt < kFolderAttempts && !folder_ready_; ++attempt) {
    folder_ready_ = ForceDirectories(folder_);
  }
  if (!folder_ready_) WriteLog("Export: cannot create the folder " + folder_);
  return folder_ready_;
}

std::optional<std::string> TAttachmentFolder::Copy(const std::string& source, std::string_view name) {
  const bool folder = EnsureFolder();
  if (source.empty()) return std::nullopt;
  // The backup's file is opened once and checked (a link, FIFO or device in its place is
  // refused and logged, and counts as missing); every name tried is copied from it.
  const TCheckedFile file = OpenBackupFile(source, kMaxMediaFileBytes);
  if (!file.Ok()) return std::nullopt;
  if (!folder) {
    ++failures_;
    return std::nullopt;
  }
  const std::string base = AttachmentBaseName(name);
  const std::string ext = ExtractFileExt(base);
  const std::string stem = base.substr(0, base.size() - ext.size());
  int& next = next_suffix_.try_emplace(base, -1).first->second;
  // Names known to be taken count as tried: an abort ends the search before the next one.
  if (next >= 0 && ScanAborted()) return std::nullopt;
  // Copied once under a partial name, which then takes the first free name: a copy cut short
  // never has a name of its own.
  TPartialFile copy(folder_, 0644);
  const int copy_error = copy.Ok() ? file.CopyToDescriptor(copy.Descriptor()) : copy.ErrorCode();
  if (copy_error != 0) {
    WriteLog("Export: cannot copy " + source + " into " + folder_ + ": " + std::strerror(copy_error));
    ++failures_;
    return std::nullopt;
  }
  for (int i = next; i < kMaxSuffix; ++i) {
    const std::string target = i < 0 ? base : stem + "_" + std::to_string(i) + ext;
    const std::string path = folder_ + target;
    // Lexically the path cannot leave the folder (a base name); the check keeps it that way.
    if (!IsPathUnder(folder_, path)) break;
    const bool reserved = std::find(reserved_.begin(), reserved_.end(), target) != reserved_.end();
    const int error = reserved ? EEXIST : copy.Publish(path, TPublishMode::kKeepExisting);
    if (error == 0) {
      next = i + 1;
      return target;
    }
    if (error != EEXIST) {
      WriteLog("Export: cannot copy " + source + " to " + path + ": " + std::strerror(error));
      ++failures_;
      return std::nullopt;
    }
    next = i + 1;
    if (ScanAborted()) return std::nullopt;
  }
  ++failures_;
  return std::nullopt;
}
