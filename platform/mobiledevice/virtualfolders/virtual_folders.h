#pragma once
// The folders of the virtual device (layout: platform/mobiledevice/virtual_device.h), as the
// device library and the programs working with its devices (the backup tool, the MobileSync
// calls) find them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mobiledevice/virtual_device.h"

// The value of TOVALIN_VIRTUAL_DEVICE without a trailing "/": nullopt when the variable is not
// set (real devices are used), "" when it is set but empty.
std::optional<std::string> VirtualDeviceRoot();

enum class TFolderListing;

// The device folders under a root: the root itself when it holds a device.plist, otherwise
// every sub-folder that holds one, in name order. No trailing "/". A root of more than
// kMaxVirtualListingEntries entries holds none; `listing`, when given, tells how the root's
// listing went.
std::vector<std::string> ListVirtualDeviceFolders(const std::string& root, TFolderListing* listing = nullptr);

// A device folder is outside data like a backup: whoever made it may have put a link, a FIFO,
// a sparse giant or a property list nested or shared past any sense where a file should be.

// The largest device.plist read.
inline constexpr std::uint64_t kMaxVirtualDevicePlistBytes = 16u << 20;
// How many nodes a property list of a device folder may parse into (a shared object counted
// once per reference): far more than a device's values and applications take, and a bound on
// what one list may cost in memory.
inline constexpr std::uint64_t kMaxVirtualDevicePlistNodes = 1u << 20;

// What the virtual device lists of its folder is capped as a backup's reader caps a backup: a
// folder of its file area lists at most kMaxVirtualListingEntries names (a camera-roll folder
// holds a few thousand), and the walk of the backup it serves counts at most
// kMaxVirtualBackupEntries entries in all and enters folders kMaxVirtualBackupDepth deep (a
// backup keeps its files in its folder and in the folders named by their first two digits).
inline constexpr std::size_t kMaxVirtualListingEntries = std::size_t{1} << 16;
inline constexpr std::size_t kMaxVirtualBackupEntries = std::size_t{4} << 20;
inline constexpr int kMaxVirtualBackupDepth = 1;

// How a folder listing went.
enum class TFolderListing { Listed, Unreadable, TooMany };

// The names in a folder ("." and ".." left out, in no order), read until more than max_entries
// are found: then names is emptied and TooMany answered. With no_follow the folder is not
// entered through a link. Unreadable (names empty) when it cannot be opened as a folder.
TFolderListing ListVirtualFolder(const std::string& folder, std::size_t max_entries, bool no_follow,
                                 std::vector<std::string>& names);

// The file `name` of the device folder, whole: opened once without following a link and
// without blocking, and only when it is a regular file of at most max_bytes. nullopt otherwise.
std::optional<std::string> ReadVirtualDeviceFile(const std::string& folder, const std::string& name,
                                                 std::uint64_t max_bytes);

// Property-list bytes of a device folder (XML or binary, by the signature) as a libplist tree
// (plist_t; the caller frees it with plist_free), or null when they do not parse or are
// refused: zero bytes inside XML (which libplist cannot take) or inside any text once parsed
// (which libplist cannot copy), nesting deeper than
// kMaxPlistNesting, more than max_nodes nodes once shared objects are expanded, or more than
// 4 GiB.
void* ParseVirtualDevicePlist(std::string_view bytes, std::uint64_t max_nodes = kMaxVirtualDevicePlistNodes);

// The folder's device.plist as a libplist dictionary (plist_t; the caller frees it with
// plist_free), or null when it does not read (ReadVirtualDeviceFile with
// kMaxVirtualDevicePlistBytes), is refused (ParseVirtualDevicePlist) or is no dictionary.
void* ReadVirtualDevicePlist(const std::string& folder);

// The UniqueDeviceID of the folder's device.plist, "" when it has none.
std::string VirtualDeviceUdid(const std::string& folder);

// The folder of the device with that UDID (compared without regard to case) under the root of
// VirtualDeviceRoot(); an empty udid answers the first device. nullopt when there is none.
std::optional<std::string> FindVirtualDeviceFolder(const std::string& udid);
