// makebackup: writes a device backup folder.
//
//   makebackup --sample [--if-missing]      the sample backup in the default backup folder
//   makebackup --folder DIR [options] [--file DOMAIN RELATIVE_PATH SOURCE]...
//
// Options: --kind db|mbdb (default db), --plist xml|binary (default xml), --udid ID,
// --name "Device Name", --name-file FILE (the device name is the file's text, for names too long
// for a command line), --version 12.4, --messages SCHEMA (the message database is the fixturegen
// schema's, with a file for each attachment it names, in place of the sample's), --photos (the
// sample's photo library, without the rest of the sample), --heic-photos (in its place the
// camera roll of a current phone: HEIC photos, Live Photos, every kind of picture a phone keeps),
// --ios18-photos (in its place the camera roll of an iPhone on iOS 18: HEIC photos of tiles with a
// gain map and a depth map),
// --missing-photos N (the photo library with N more camera-roll photos that the manifest lists
// and the folder lacks), --slow-photos N (the photo library with N more camera-roll photos, each
// a progressive JPEG of 8000 x 4000 followed by 30,000 empty scans: 513 kB that a decoder reading
// every scan works on for minutes), --extra-photos N (the photo library with N more plain
// camera-roll photos), --crafted-grids N (the photo library with N more camera-roll HEIC photos,
// each a crafted grid of 28 x 28 noise tiles of 256, cut and turned: 7168 x 7168 in a hundred-odd
// kB), --contact-pictures N:MB (the address book with an image database of N
// pictures of MB megabytes each, mostly zeros kept as holes, in place of the sample's contacts).
// Without --folder the backup goes to the default backup folder under the device id.
// --if-missing does nothing when that folder is a backup already.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/backup_folder.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "tools/mediagen/camera_roll.h"
#include "tools/picturegen/x265_leak.h"

namespace {

struct TOptions {
  std::string folder;
  TManifestKind kind = TManifestKind::ManifestDb;
  TPlistFormat plist = TPlistFormat::Xml;
  std::string udid;
  std::string name;
  std::string name_file;
  std::string version;
  std::string messages;
  bool photos = false;
  bool heic_photos = false;
  bool ios18_photos = false;
  int missing_photos = 0;
  int slow_photos = 0;
  int extra_photos = 0;
  int crafted_grids = 0;
  int contact_pictures = 0;
  std::uint64_t contact_picture_bytes = 0;
  bool sample = false;
  bool if_missing = false;
  struct File {
    std::string domain, path, source;
  };
  std::vector<File> files;
};

int Usage() {
  std::fputs(
      "usage: makebackup [--sample] [--if-missing] [--folder DIR] [--kind db|mbdb] [--plist xml|binary]\n"
      "                  [--udid ID] [--name NAME | --name-file FILE] [--version X.Y] [--messages SCHEMA]\n"
      "                  [--photos] [--heic-photos] [--ios18-photos] [--missing-photos N] [--slow-photos N]\n"
      "                  [--extra-photos N] [--crafted-grids N] [--contact-pictures N:MB]\n"
      "                  [--file DOMAIN RELATIVE_PATH SOURCE]...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (arg == "--sample") {
      o.sample = true;
    } else if (arg == "--if-missing") {
      o.if_missing = true;
    } else if (arg == "--folder") {
      if (!value(o.folder)) return Usage();
    } else if (arg == "--kind") {
      if (!value(text) || (text != "db" && text != "mbdb")) return Usage();
      o.kind = text == "db" ? TManifestKind::ManifestDb : TManifestKind::Mbdb;
    } else if (arg == "--plist") {
      if (!value(text) || (text != "xml" && text != "binary")) return Usage();
      o.plist = text == "xml" ? TPlistFormat::Xml : TPlistFormat::Binary;
    } else if (arg == "--udid") {
      if (!value(o.udid)) return Usage();
    } else if (arg == "--name") {
      if (!value(o.name)) return Usage();
    } else if (arg == "--name-file") {
      if (!value(text)) return Usage();
      o.name_file = text;
    } else if (arg == "--version") {
      if (!value(o.version)) return Usage();
    } else if (arg == "--messages") {
      if (!value(o.messages)) return Usage();
    } else if (arg == "--photos") {
      o.photos = true;
    } else if (arg == "--heic-photos") {
      o.photos = true;
      o.heic_photos = true;
    } else if (arg == "--ios18-photos") {
      o.photos = true;
      o.ios18_photos = true;
    } else if (arg == "--missing-photos") {
      if (!value(text)) return Usage();
      o.photos = true;
      o.missing_photos = std::atoi(text.c_str());
      if (o.missing_photos < 0) return Usage();
    } else if (arg == "--slow-photos") {
      if (!value(text)) return Usage();
      o.photos = true;
      o.slow_photos = std::atoi(text.c_str());
      if (o.slow_photos < 0) return Usage();
    } else if (arg == "--extra-photos") {
      if (!value(text)) return Usage();
      o.photos = true;
      o.extra_photos = std::atoi(text.c_str());
      if (o.extra_photos < 0) return Usage();
    } else if (arg == "--crafted-grids") {
      if (!value(text)) return Usage();
      o.photos = true;
      o.crafted_grids = std::atoi(text.c_str());
      if (o.crafted_grids < 0) return Usage();
    } else if (arg == "--contact-pictures") {
      if (!value(text) || text.find(':') == std::string::npos) return Usage();
      o.contact_pictures = std::atoi(text.c_str());
      o.contact_picture_bytes = std::strtoull(text.c_str() + text.find(':') + 1, nullptr, 10) << 20;
      if (o.contact_pictures <= 0 || o.contact_picture_bytes == 0) return Usage();
    } else if (arg == "--file") {
      if (i + 3 >= argc) return Usage();
      o.files.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else {
      return Usage();
    }
  }

  try {
    TBackupDeviceInfo defaults;
    const std::string udid = o.udid.empty() ? defaults.UniqueDeviceID : o.udid;
    if (udid.empty() || udid.find('/') != std::string::npos || udid == "." || udid == "..") {
      std::fprintf(stderr, "makebackup: the device id must be a plain name\n");
      return 2;
    }
    std::string folder = o.folder;
    if (folder.empty()) {
      const std::string backups = GetDefaultBackupDir();
      if (backups.empty()) {
        std::fprintf(stderr, "makebackup: no default backup folder (no home folder)\n");
        return 1;
      }
      folder = backups + udid;
    }
    if (o.if_missing && IsBackupFolder(folder)) {
      std::printf("makebackup: %s is a backup already\n", folder.c_str());
      return 0;
    }
    TBackupBuilder b(folder, o.kind);
    b.SetPlistFormat(o.plist);
    b.Device().UniqueDeviceID = udid;
    if (!o.name_file.empty()) o.name = ReadFileToString(o.name_file);
    if (!o.name.empty()) b.Device().DeviceName = o.name;
    if (!o.version.empty()) b.Device().ProductVersion = o.version;
    for (const TBackupContent& content : BackupContents()) {
      if (content.name == "messages" && !o.messages.empty()) {
        const ScopedTempFolder dir;
        WriteFixtureDatabase(o.messages, dir.Path() + "sms.db");
        AddMessagesDatabase(b, dir.Path() + "sms.db");
      } else if (content.name == "photos" && o.photos) {
        TCameraRollPlan plan =
            o.ios18_photos  ? Ios18CameraRollPlan(b.ProductVersion())
            : o.heic_photos ? CurrentCameraRollPlan(b.ProductVersion())
                            : StandardCameraRollPlan(b.ProductVersion());
        plan.MissingPhotos = o.missing_photos;
        plan.SlowPhotos = o.slow_photos;
        plan.ExtraPhotos = o.extra_photos;
        plan.CraftedGrids = o.crafted_grids;
        AddCameraRoll(b, plan);
      } else if (content.name == "contacts" && o.contact_pictures > 0) {
        AddLargeContactPictures(b, o.contact_pictures, o.contact_picture_bytes);
      } else if (o.sample) {
        content.add(b);
      }
    }
    for (const TOptions::File& f : o.files) b.AddFileFrom(f.domain, f.path, f.source);
    b.Write();
    std::printf("makebackup: wrote %s (%zu files)\n", b.Folder().c_str(), b.RecordCount());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makebackup: %s\n", e.what());
    return 1;
  }
}
