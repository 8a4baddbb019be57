#pragma once
// Builds a virtual device folder (layout: platform/mobiledevice/virtual_device.h).
//
//   TVirtualDeviceBuilder b(folder);
//   b.SetValue("DeviceName", "Anna's iPhone");
//   b.AddApplication("com.example.notes", "Notes", "User");
//   b.AddMediaFile("/DCIM/100APPLE/IMG_0001.JPG", bytes);
//   b.AddMediaLink("/Photos", "/DCIM");
//   b.Write();   // device.plist
//
// Media files are written as they are added; device.plist is written by Write (again after
// every change that should show).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/tools/backuptool/virtual_backup.h"
#include "tools/backupbuilder/backup_builder.h"

class EDeviceBuilderError : public Exception {
 public:
  using Exception::Exception;
};

class TVirtualDeviceBuilder {
 public:
  // Creates the folder and its media/ folder. udid: the device's UniqueDeviceID.
  TVirtualDeviceBuilder(std::string folder, std::string udid);
  ~TVirtualDeviceBuilder();
  TVirtualDeviceBuilder(const TVirtualDeviceBuilder&) = delete;
  TVirtualDeviceBuilder& operator=(const TVirtualDeviceBuilder&) = delete;

  const std::string& Folder() const { return folder_; }  // with a trailing "/"
  const std::string& Udid() const { return udid_; }

  void SetPaired(bool paired);
  void SetDeviceId(std::uint32_t id);
  // Lockdown values without a domain (domain "") or in a domain.
  void SetValue(const std::string& key, const std::string& text, const std::string& domain = "");
  void SetIntegerValue(const std::string& key, std::int64_t value, const std::string& domain = "");
  void SetRealValue(const std::string& key, double value, const std::string& domain = "");
  void SetBoolValue(const std::string& key, bool value, const std::string& domain = "");
  // A value of any kind, given as the body of an XML property list ("<dict>...</dict>",
  // "<array>...</array>"). Raises EDeviceBuilderError when it does not parse.
  void SetPlistValue(const std::string& key, const std::string& xml_body, const std::string& domain = "");
  // An application; no display name leaves CFBundleDisplayName out.
  void AddApplication(const std::string& bundle_id, const std::optional<std::string>& display_name,
                      const std::string& type);
  void AddFault(const std::string& operation, std::int32_t code, std::int32_t times,
                const std::optional<std::string>& path = std::nullopt, std::int64_t after_bytes = 0);

  // Device paths ("/DCIM/x.jpg") under media/; parents are made as needed.
  void AddMediaFile(const std::string& device_path, const std::string& bytes);
  void AddMediaFolder(const std::string& device_path);
  // A symbolic link; the target is a device path or relative to the link's folder.
  void AddMediaLink(const std::string& device_path, const std::string& target);
  // The computer's path of a device path.
  std::string MediaPath(const std::string& device_path) const;

  void Write();

  // The backup tool's fixture: backup/ holding a backup of this device with the given manifest
  // kind and the named categories of tools/backupcontent ("basic", "photos" ...; none named:
  // every category); `edit` may add to it before it is written. Returns the fixture's folder.
  // Raises EBackupBuilderError when backup/ holds files.
  std::string WriteBackupFixture(TManifestKind kind, const std::function<void(TBackupBuilder&)>& edit = {},
                                 const std::vector<std::string>& categories = {});
  // The backup tool's script for this device (backuptool.plist); only what differs from the
  // defaults is written.
  void WriteBackupToolScript(const TVirtualBackupScript& script);

  // The sample device of the demo: values, applications, a few media files and a backup.
  void FillSample();

 private:
  void SetNode(const std::string& key, void* node, const std::string& domain);

  std::string folder_;
  std::string udid_;
  struct TNodes;
  std::unique_ptr<TNodes> nodes_;
};
