#pragma once
// A generated backup with a photo library (tools/mediagen), written into a private temporary
// folder and its manifest loaded, for the photo and video finders' tests.
#include <string>

#include "device/manifest_file.h"
#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/mediagen/camera_roll.h"

class TMediaBackup {
 public:
  // The plan's Version is the backup's system version (empty: the kind's default).
  TMediaBackup(TManifestKind kind, const TCameraRollPlan& plan) : kind_(kind) {
    TBackupBuilder builder(dir_.Path() + "backup", kind);
    builder.Device().ProductVersion = plan.Version;
    TCameraRollPlan effective = plan;
    effective.Version = builder.ProductVersion();
    AddCameraRoll(builder, effective);
    builder.Write();
    folder_ = builder.Folder();
    if (kind == TManifestKind::Mbdb) {
      manifest_.LoadFromMbdb(folder_ + "Manifest.mbdb");
    } else {
      manifest_.LoadFromManifestDb(folder_ + "Manifest.db");
    }
  }

  const std::string& Folder() const { return folder_; }
  const TManifestFile& Manifest() const { return manifest_; }
  TManifestKind Kind() const { return kind_; }
  // The device path of a camera-roll file as the manifest of this kind gives it.
  std::string DevicePath(const std::string& relative) const {
    return (kind_ == TManifestKind::Mbdb ? "/var/mobile/" : "") + relative;
  }

 private:
  ScopedTempFolder dir_;
  TManifestKind kind_;
  std::string folder_;
  TManifestFile manifest_;
};
