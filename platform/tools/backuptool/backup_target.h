#pragma once
// The folder a backup is written into: <backup root>/<UDID>/.
//
// Paths that come from the device (or from a fixture) are relative to the backup root and
// must lie inside the device's own folder: absolute paths, "..", empty components and
// control characters are refused, and links already on disk are never followed out.
//
// The manifest (Manifest.db or Manifest.mbdb at the top of the device's folder) is what marks a
// backup as complete, so it is held back: whatever would write or move it there goes to a
// temporary name instead, and Commit renames it into place once the whole backup has arrived.
// A backup that ends any other way (Discard, or the tool killed) never holds a manifest.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TBackupTarget {
 public:
  // root: the backup root (MobileSyncBackupDir()); udid: the device's folder name, which must be
  // a plain name. Open() makes the folders.
  TBackupTarget(std::string root, std::string udid);
  ~TBackupTarget();
  TBackupTarget(const TBackupTarget&) = delete;
  TBackupTarget& operator=(const TBackupTarget&) = delete;

  // Creates the root and the device's folder; false when the UDID is no plain name or a folder
  // cannot be made.
  bool Open();

  const std::string& Root() const { return root_; }            // with a trailing "/"
  const std::string& DeviceFolder() const { return folder_; }  // with a trailing "/"
  const std::string& Udid() const { return udid_; }

  // The local path of a path relative to the root (as the device names it, "<UDID>/..."),
  // with the manifest's final name mapped to its held name. nullopt when the path is refused.
  std::optional<std::string> LocalPath(const std::string& relative) const;
  // The same for a path relative to the device's folder.
  std::optional<std::string> LocalPathInDevice(const std::string& relative) const;

  // Writes a whole file through a temporary file beside it (parents made); false on failure.
  bool WriteFile(const std::string& local_path, std::span<const std::uint8_t> bytes);
  // A file written in parts: Begin makes the temporary file, Append adds bytes, Finish renames
  // it into place (or, with ok false, removes it). One file at a time.
  bool BeginFile(const std::string& local_path);
  bool AppendFile(std::span<const std::uint8_t> bytes);
  bool FinishFile(bool ok);
  // Copies a regular file of this computer (a link is not followed, a FIFO never waited for)
  // of at most kMaxMediaFileBytes to the local path as WriteFile does, its holes kept; false on
  // failure.
  bool CopyFile(const std::string& source, const std::string& local_path);

  // Renames the held manifest into place: true when there was one and the rename worked (or
  // there was none and allow_missing).
  bool Commit(bool allow_missing = false);
  // Removes a held manifest: the backup did not complete.
  void Discard();
  // True when a manifest is held back for Commit.
  bool HoldsManifest() const;

 private:
  std::string root_;
  std::string udid_;
  std::string folder_;
  int file_fd_ = -1;
  std::string file_temp_;
  std::string file_target_;
};

// Whether a relative path is acceptable: no empty, "." or ".." component, no leading "/", no
// control character.
bool IsSafeRelativePath(const std::string& relative);

// Names the backup folder uses while a manifest is held back.
std::string HeldManifestName(const std::string& manifest_name);
