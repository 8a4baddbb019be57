/*
 * Finds the folders that stand for virtual devices and reads their property lists. A search by
 * UDID starts from the environment variable's folder, lists the device folders under it, then
 * loads and parses each one's list until a UDID matches. Nothing is kept between calls, so each
 * search sees the disk as it is then. Parsed lists are handed out as untyped pointers that the
 * caller must release with plist_free.
 */
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/base/checked_file.h"
#include "platform/base/plist_nesting.h"

namespace {

constexpr char kDevicePlistName[] = "device.plist";

// lstat does not follow links, so a device.plist that is itself a symbolic link does not make a
// device folder.
bool HasDevicePlist(const std::string& folder) {
  struct stat st {};
  return lstat((folder + "/" + kDevicePlistName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The size check keeps "/" whole; an empty value stays empty.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// No value means the variable is unset; an empty string means it is set but names no folder.
// Callers can tell the two apart.
std::optional<std::string> VirtualDeviceRoot() {
  const char* value = std::getenv(TOVALIN_VIRTUAL_DEVICE_ENV);
  if (value == nullptr) return std::nullopt;
  return WithoutTrailingSlash(value);
}

std::vector<std::string> ListVirtualDeviceFolders(const std::string& root_in, TFolderListing* listing) {
  const std::string root = WithoutTrailingSlash(root_in);
  if (listing != nullptr) *listing = TFolderListing::Listed;
  if (root.empty()) return {};
  // A root that is itself a device hides any device folders below it.
  if (HasDevicePlist(root)) return {root};
  std::vector<std::string> names;
  const TFolderListing listed = ListVirtualFolder(root, kMaxVirtualListingEntries, false, names);
  if (listing != nullptr) *listing = listed;
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const std::string folder = root + "/" + name;
    if (HasDevicePlist(folder)) folders.push_back(folder);
  }
  // readdir gives no fixed order; sorting makes the result the same from run to run.
  std::sort(folders.begin(), folders.end());
  return folders;
}

// On any result but Listed, names comes back empty, never partly filled. Exactly max_entries names
// still fit: with a limit of 2, the third entry gives TooMany. no_follow refuses a link only as
// the last component of folder.
TFolderListing ListVirtualFolder(const std::string& folder, std::size_t max_entries, bool no_follow,
                                 std::vector<std::string>& names) {
  names.clear();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
  if (fd < 0) return TFolderListing::Unreadable;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it
    // too.
    close(fd);
    return TFolderListing::Unreadable;
  }
  TFolderListing result = TFolderListing::Listed;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (names.size() >= max_entries) {
      result = TFolderListing::TooMany;
      names.clear();
      break;
    }
    names.emplace_back(name);
  }
  closedir(dir);
  return result;
}

std::optional<std::string> ReadVirtualDeviceFile(const std::string& folder, const std::string& name,
                                                 std::uint64_t max_bytes) {
  const TCheckedFile file(folder + "/" + name, max_bytes);
  if (!file.Ok()) return std::nullopt;
  try {
    return file.ReadAll();
  } catch (...) {
    return std::nullopt;
  }
}

void* ParseVirtualDevicePlist(std::string_view bytes, std::uint64_t max_nodes) {
  // libplist takes the length as 32 bits, so a larger size would be cut by the cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
  const bool binary = bytes.size() > 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
  // Zero bytes are normal in a binary list but have no place in a text one, so they are refused
  // before parsing.
  if (!binary && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return nullptr;
  // libplist recurses over the tree and expands shared objects: only lists of a sane shape.
  if (!CheckPlistNesting(bytes, max_nodes).empty()) return nullptr;
  plist_t node = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  if (node == nullptr) return nullptr;
  // A text holding a zero byte (a binary list's, or an XML "&#0;") is cut short wherever
  // libplist copies it while its length stays, and writing the copy out reads past its end. The
  // XML writer puts such a byte out as it is: a list whose XML form holds one is refused.
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node, &xml, &length);
  const bool clean = xml != nullptr && std::memchr(xml, 0, length) == nullptr;
  std::free(xml);
  if (!clean) {
    plist_free(node);
    return nullptr;
  }
  return node;
}

void* ReadVirtualDevicePlist(const std::string& folder) {
  const std::optional<std::string> bytes = ReadVirtualDeviceFile(folder, kDevicePlistName, kMaxVirtualDevicePlistBytes);
  if (!bytes) return nullptr;
  plist_t node = static_cast<plist_t>(ParseVirtualDevicePlist(*bytes));
  // Callers look up keys straight away, so a list with an array or a string at the top is released
  // and answered as null.
  if (node != nullptr && plist_get_node_type(node) != PLIST_DICT) {
    plist_free(node);
    node = nullptr;
  }
  return node;
}

// An unreadable list, a missing key and a value that is not a string all give an empty string.
std::string VirtualDeviceUdid(const std::string& folder) {
  plist_t root = static_cast<plist_t>(ReadVirtualDevicePlist(folder));
  if (root == nullptr) return {};
  std::string udid;
  // The item still belongs to root, so only root is freed, and only after the text has been copied
  // out.
  plist_t node = plist_dict_get_item(root, "UniqueDeviceID");
  if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    if (text != nullptr) udid = text;
    free(text);
  }
  plist_free(root);
  return udid;
}

std::optional<std::string> FindVirtualDeviceFolder(const std::string& udid) {
  const std::optional<std::string> root = VirtualDeviceRoot();
  if (!root) return std::nullopt;
  for (const std::string& folder : ListVirtualDeviceFolders(*root)) {
    const std::string found = VirtualDeviceUdid(folder);
    if (found.empty()) continue;
    // An empty udid takes the first folder, in sorted order, that has a UDID. Otherwise case is
    // ignored, and of two folders with the same UDID the first wins.
    if (udid.empty() || strcasecmp(found.c_str(), udid.c_str()) == 0) return folder;
  }
  return std::nullopt;
}
