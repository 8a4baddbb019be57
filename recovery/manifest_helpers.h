#pragma once
// Finding device files inside a backup through its manifest, and the device's system version
// from the backup's Manifest.plist.
#include <string>
#include <string_view>
#include <vector>

#include "device/manifest_file.h"
#include "recovery/attachment.h"

// The backup file of the first manifest record (in file order) whose device path contains the
// fragment, ASCII case ignored ("SMS/sms.db"); empty when none, or when ScanAbortFlag is set.
std::string FindManifestFile(const TManifestFile& manifest, const std::string& fragment);

// The last two components of a device path ("~/Library/SMS/Attachments/ab/01/GUID/name" gives
// "GUID/name"): the fragment of an attachment's path that names its file in the manifest. ""
// when the path has fewer.
std::string AttachmentPathFragment(std::string_view device_path);

// Fills each attachment's BackupFile from the manifest record whose device path contains its
// PathFragment (ASCII case ignored; a later record replaces an earlier one). Records without a
// backup file are skipped; the walk stops when ScanAbortFlag is set.
void ResolveAttachmentFiles(const TManifestFile& manifest, std::vector<TAttachment>& attachments);

// Whether the backup's folder lacks the file a manifest record names: a Manifest.db names its
// file (then missing from the folder); a Manifest.mbdb record of a file with content whose hashed
// file is not there as a file.
bool IsListedFileMissing(const TMFFileNode& node);

// "ProductVersion" of the "Lockdown" dictionary of a backup's Manifest.plist (binary or XML);
// empty when the file is missing (logged), does not parse, or lacks either item.
std::string GetManifestProductVersion(const std::string& manifest_plist_path);
