#include "recovery/manifest_helpers.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "device/backup_file.h"
#include "device/plist_helpers.h"
#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` contains `lower_part` (already in lower case), ASCII case ignored.
bool ContainsLower(std::string_view text, std::string_view lower_part) {
  if (lower_part.empty()) return true;
  if (text.size() < lower_part.size()) return false;
  for (std::size_t i = 0; i + lower_part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < lower_part.size() && Lower(text[i + k]) == lower_part[k]) ++k;
    if (k == lower_part.size()) return true;
  }
  return false;
}

// The last two components of a path ("guid/name"), in lower case; empty when it has fewer.
std::string LastTwoComponents(std::string_view path) {
  return AsciiLower(AttachmentPathFragment(path));
}

}  // namespace

std::string AttachmentPathFragment(std::string_view device_path) {
  const std::size_t last = device_path.rfind('/');
  if (last == std::string_view::npos || last == 0) return {};
  const std::size_t before = device_path.rfind('/', last - 1);
  return std::string(device_path.substr(before == std::string_view::npos ? 0 : before + 1));
}

std::string FindManifestFile(const TManifestFile& manifest, const std::string& fragment) {
  const std::string lower = AsciiLower(fragment);
  for (int i = 0; i < manifest.GetCount(); ++i) {
    if (ScanAborted()) return {};
    const TMFFileNode* node = manifest.GetItem(i);
    if (ContainsLower(node->DevicePath, lower)) return std::string(node->BackupFileName);
  }
  return {};
}

void ResolveAttachmentFiles(const TManifestFile& manifest, std::vector<TAttachment>& attachments) {
  // An attachment's fragment is "guid/transfer name", the last two components of its device
  // path: the records are matched through a hash map of those, in one walk of the manifest,
  // rather than every record against every attachment. A fragment of another form is tested
  // against each record as it stands.
  std::unordered_multimap<std::string, std::size_t> by_tail;
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const std::string& fragment = attachments[i].PathFragment;
    if (fragment.empty()) continue;
    const std::string lower = AsciiLower(fragment);
    if (std::count(lower.begin(), lower.end(), '/') == 1 && lower.front() != '/' && lower.back() != '/') {
      by_tail.emplace(lower, i);
    } else {
      others.push_back(i);
    }
  }
  std::vector<std::string> other_fragments;
  for (const std::size_t i : others) other_fragments.push_back(AsciiLower(attachments[i].PathFragment));
  for (int r = 0; r < manifest.GetCount(); ++r) {
    if (ScanAborted()) return;
    const TMFFileNode* node = manifest.GetItem(r);
    if (node->BackupFileName.empty()) continue;
    if (!by_tail.empty()) {
      const auto [first, last] = by_tail.equal_range(LastTwoComponents(node->DevicePath));
      for (auto it = first; it != last; ++it) attachments[it->second].BackupFile = node->BackupFileName;
    }
    for (std::size_t k = 0; k < others.size(); ++k)
      if (ContainsLower(node->DevicePath, other_fragments[k])) attachments[others[k]].BackupFile = node->BackupFileName;
  }
}

bool IsListedFileMissing(const TMFFileNode& node) {
  if (!node.BackupFileName.empty()) return IsBackupFileMissing(node.BackupFileName);
  return !node.FromManifestDb && node.Size != 0;
}

std::string GetManifestProductVersion(const std::string& manifest_plist_path) {
  if (!FileExists(manifest_plist_path)) {
    WriteLog("The Manifest.plist not exist");
    return {};
  }
  cdl_plist_t root = nullptr;
  if (!PlistFromFile(root, manifest_plist_path) || root == nullptr) return {};
  const TPlistPtr owner(root);
  const cdl_plist_t lockdown = cdlapi_plist_dict_get_item(root, "Lockdown");
  if (lockdown == nullptr) return {};
  std::string version;
  PlistDictGetString(lockdown, "ProductVersion", "", version);
  return version;
}
