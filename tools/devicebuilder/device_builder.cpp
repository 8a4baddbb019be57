/*
 * Builds a folder that stands for a device: a media tree, a device.plist and, when asked for, a
 * backup and a backuptool.plist. The value setters, AddApplication and AddFault only change one
 * property-list tree in memory, which reaches device.plist when Write() is called. Media files,
 * the backup and the tool script go to disk as soon as their methods run. WriteBackupFixture reads
 * the device's details back out of the tree, so values meant for the backup have to be set before
 * it.
 */
#include "tools/devicebuilder/device_builder.h"

#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/files.h"
#include "tools/backupcontent/backup_content.h"

namespace {

// A device path as a relative path under media/: separators and "." dropped, ".." refused
// (fixtures never reach outside their folder).
std::string RelativeMediaPath(const std::string& device_path) {
  // Each part between slashes is judged whole: "/DCIM//./100APPLE/" gives "DCIM/100APPLE" and "/"
  // gives an empty string. A name such as "a..b" passes, as only a part equal to ".." is refused.
  std::string out;
  std::string part;
  auto flush = [&] {
    if (part == "..") throw EDeviceBuilderError("A device path may not hold \"..\": " + device_path);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    part.clear();
  };
  for (const char c : device_path) {
    if (c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  // The last part of a path like "/DCIM" has no slash after it and is added here. After a closing
  // slash the part is empty and this adds nothing.
  flush();
  return out;
}

}  // namespace

// Owns the tree behind device.plist. A node set into a dict or appended to an array belongs to
// that container, so freeing the root frees them too, and the pointers returned here are borrowed:
// callers must not free them. Dict() and Faults() create their node on first use, so a section
// nobody asked for is absent from the plist.
struct TVirtualDeviceBuilder::TNodes {
  plist_t root = plist_new_dict();
  ~TNodes() { plist_free(root); }
  plist_t Dict(const char* key) {
    plist_t node = plist_dict_get_item(root, key);
    if (node == nullptr) {
      node = plist_new_dict();
      plist_dict_set_item(root, key, node);
    }
    return node;
  }
  plist_t Faults() {
    plist_t node = plist_dict_get_item(root, "Faults");
    if (node == nullptr) {
      node = plist_new_array();
      plist_dict_set_item(root, "Faults", node);
    }
    return node;
  }
};

TVirtualDeviceBuilder::TVirtualDeviceBuilder(std::string folder, std::string udid)
    : folder_(IncludeTrailingPathDelimiter(folder)), udid_(std::move(udid)), nodes_(std::make_unique<TNodes>()) {
  if (!ForceDirectories(folder_ + "media")) throw EDeviceBuilderError("Cannot create " + folder_ + "media");
  plist_dict_set_item(nodes_->root, "UniqueDeviceID", plist_new_string(udid_.c_str()));
}

// Defaulted here, where TNodes is a complete type, because the unique_ptr needs that to delete it.
TVirtualDeviceBuilder::~TVirtualDeviceBuilder() = default;

void TVirtualDeviceBuilder::SetPaired(bool paired) {
  plist_dict_set_item(nodes_->root, "Paired", plist_new_bool(paired ? 1 : 0));
}

void TVirtualDeviceBuilder::SetDeviceId(std::uint32_t id) { plist_dict_set_item(nodes_->root, "DeviceID", plist_new_uint(id)); }

// Takes over the node, which the caller must not free afterwards. An empty domain puts the key
// into "Values", any other into a dict of its own under "Domains", made when the domain is first
// named. Setting a key again replaces its value.
void TVirtualDeviceBuilder::SetNode(const std::string& key, void* node, const std::string& domain) {
  plist_t scope = nodes_->Dict("Values");
  if (!domain.empty()) {
    plist_t domains = nodes_->Dict("Domains");
    scope = plist_dict_get_item(domains, domain.c_str());
    if (scope == nullptr) {
      scope = plist_new_dict();
      plist_dict_set_item(domains, domain.c_str(), scope);
    }
  }
  plist_dict_set_item(scope, key.c_str(), static_cast<plist_t>(node));
}

void TVirtualDeviceBuilder::SetValue(const std::string& key, const std::string& text, const std::string& domain) {
  SetNode(key, plist_new_string(text.c_str()), domain);
}

void TVirtualDeviceBuilder::SetIntegerValue(const std::string& key, std::int64_t value, const std::string& domain) {
  // plist_new_uint takes an unsigned number, so a negative value is passed as its 64-bit pattern:
  // -1 becomes 18446744073709551615.
  SetNode(key, plist_new_uint(static_cast<std::uint64_t>(value)), domain);
}

void TVirtualDeviceBuilder::SetRealValue(const std::string& key, double value, const std::string& domain) {
  SetNode(key, plist_new_real(value), domain);
}

void TVirtualDeviceBuilder::SetBoolValue(const std::string& key, bool value, const std::string& domain) {
  SetNode(key, plist_new_bool(value ? 1 : 0), domain);
}

void TVirtualDeviceBuilder::SetPlistValue(const std::string& key, const std::string& xml_body, const std::string& domain) {
  // The body goes in as markup, unescaped, so it has to be a complete XML value such as
  // "<dict>...</dict>", with any special characters in its text already escaped.
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + xml_body + "</plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  // The node stays null when the text cannot be parsed. Checking before SetNode leaves the tree as
  // it was.
  if (node == nullptr) throw EDeviceBuilderError("Not a property-list value: " + xml_body);
  SetNode(key, node, domain);
}

void TVirtualDeviceBuilder::AddApplication(const std::string& bundle_id, const std::optional<std::string>& display_name,
                                           const std::string& type) {
  plist_t app = plist_new_dict();
  plist_dict_set_item(app, "CFBundleIdentifier", plist_new_string(bundle_id.c_str()));
  if (display_name) plist_dict_set_item(app, "CFBundleDisplayName", plist_new_string(display_name->c_str()));
  plist_dict_set_item(app, "ApplicationType", plist_new_string(type.c_str()));
  // Filed under the bundle id, so adding the same id again replaces the earlier entry.
  plist_dict_set_item(nodes_->Dict("Applications"), bundle_id.c_str(), app);
}

void TVirtualDeviceBuilder::AddFault(const std::string& operation, std::int32_t code, std::int32_t times,
                                     const std::optional<std::string>& path, std::int64_t after_bytes) {
  plist_t fault = plist_new_dict();
  plist_dict_set_item(fault, "Operation", plist_new_string(operation.c_str()));
  // The two casts differ in width: a code of -1 is stored as 4294967295, while a times of -1 is
  // widened with its sign first and stored as 18446744073709551615.
  plist_dict_set_item(fault, "Code", plist_new_uint(static_cast<std::uint32_t>(code)));
  plist_dict_set_item(fault, "Times", plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(times))));
  if (path) plist_dict_set_item(fault, "Path", plist_new_string(path->c_str()));
  if (after_bytes != 0) plist_dict_set_item(fault, "AfterBytes", plist_new_uint(static_cast<std::uint64_t>(after_bytes)));
  // Faults are a list and not a dict, so they keep the order of the calls, and two for the same
  // operation stand side by side.
  plist_array_append_item(nodes_->Faults(), fault);
}

std::string TVirtualDeviceBuilder::MediaPath(const std::string& device_path) const {
  const std::string relative = RelativeMediaPath(device_path);
  // For "/" this is the media folder itself, with no slash at the end.
  return folder_ + "media" + (relative.empty() ? "" : "/" + relative);
}

void TVirtualDeviceBuilder::AddMediaFile(const std::string& device_path, const std::string& bytes) {
  const std::string path = MediaPath(device_path);
  ForceDirectories(ExtractFilePath(path));
  WriteStringToFile(path, bytes);
}

void TVirtualDeviceBuilder::AddMediaFolder(const std::string& device_path) {
  if (!ForceDirectories(MediaPath(device_path))) throw EDeviceBuilderError("Cannot create " + MediaPath(device_path));
}

// The target is stored as given and does not go through MediaPath, so "/DCIM" stays a device path
// inside the link. The link's own name must be free, because symlink fails on an existing one.
void TVirtualDeviceBuilder::AddMediaLink(const std::string& device_path, const std::string& target) {
  const std::string path = MediaPath(device_path);
  ForceDirectories(ExtractFilePath(path));
  if (symlink(target.c_str(), path.c_str()) != 0) RaiseLastOSError("Cannot create the link " + path);
}

void TVirtualDeviceBuilder::Write() {
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(nodes_->root, &xml, &length);
  if (xml == nullptr) throw EDeviceBuilderError("Cannot serialise device.plist");
  // Copied before the release below: libplist allocates the buffer with malloc, so it is free and
  // not delete that returns it.
  const std::string text(xml, length);
  std::free(xml);
  WriteFileAtomic(folder_ + "device.plist", text);
}

std::string TVirtualDeviceBuilder::WriteBackupFixture(TManifestKind kind,
                                                     const std::function<void(TBackupBuilder&)>& edit,
                                                     const std::vector<std::string>& categories) {
  TBackupBuilder backup(folder_ + "backup", kind);
  // The same id as in device.plist, so the backup belongs to this device.
  backup.Device().UniqueDeviceID = udid_;
  if (plist_t values = plist_dict_get_item(nodes_->root, "Values")) {
    // Answers an empty string for a missing key or a node that is no string. The checks below take
    // that as "not set" and leave the builder's own detail in place.
    auto text = [&](const char* key) -> std::string {
      plist_t node = plist_dict_get_item(values, key);
      if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
      char* value = nullptr;
      plist_get_string_val(node, &value);
      std::string out = value != nullptr ? value : "";
      std::free(value);
      return out;
    };
    if (!text("DeviceName").empty()) backup.Device().DeviceName = text("DeviceName");
    if (!text("ProductType").empty()) backup.Device().ProductType = text("ProductType");
    // Has to be in place before the categories run, as several of them choose their table layout
    // by the builder's product version.
    if (!text("ProductVersion").empty()) backup.Device().ProductVersion = text("ProductVersion");
    if (!text("BuildVersion").empty()) backup.Device().BuildVersion = text("BuildVersion");
    if (!text("SerialNumber").empty()) backup.Device().SerialNumber = text("SerialNumber");
  }
  // The categories run in the order of BackupContents(), whatever the order of the names given. An
  // empty list selects them all, and a name that matches no category is passed over silently.
  for (const TBackupContent& content : BackupContents()) {
    if (categories.empty() || std::find(categories.begin(), categories.end(), content.name) != categories.end())
      content.add(backup);
  }
  // Runs after the categories and before Write(), so the caller works on a filled builder and its
  // changes still reach the backup. An empty function is skipped, since calling one would throw.
  if (edit) edit(backup);
  backup.Write();
  return backup.Folder();
}

// Leaves out what need not be said: the list and the durations are compared with a default script,
// flags are written only when set, and the two codes only when present. This tree is separate from
// the one behind device.plist.
void TVirtualDeviceBuilder::WriteBackupToolScript(const TVirtualBackupScript& script) {
  const TVirtualBackupScript defaults;
  plist_t dict = plist_new_dict();
  if (script.Progress != defaults.Progress) {
    plist_t array = plist_new_array();
    for (const int percent : script.Progress) plist_array_append_item(array, plist_new_uint(static_cast<uint64_t>(percent)));
    plist_dict_set_item(dict, "Progress", array);
  }
  if (script.StepMs != defaults.StepMs) plist_dict_set_item(dict, "StepMs", plist_new_uint(static_cast<uint64_t>(script.StepMs)));
  if (script.Hold) plist_dict_set_item(dict, "Hold", plist_new_bool(1));
  // Tests whether a code is present, not its value, so a code of 0 is written too.
  if (script.ErrorCode) plist_dict_set_item(dict, "ErrorCode", plist_new_uint(*script.ErrorCode));
  if (script.BothKeys) plist_dict_set_item(dict, "BothKeys", plist_new_bool(1));
  if (script.SkipManifest) plist_dict_set_item(dict, "SkipManifest", plist_new_bool(1));
  if (script.Silent) plist_dict_set_item(dict, "Silent", plist_new_bool(1));
  if (script.SilentMs != defaults.SilentMs) plist_dict_set_item(dict, "SilentMs", plist_new_uint(static_cast<uint64_t>(script.SilentMs)));
  if (script.OversizedMessage) plist_dict_set_item(dict, "OversizedMessage", plist_new_bool(1));
  if (script.ExitCode) plist_dict_set_item(dict, "ExitCode", plist_new_uint(static_cast<uint64_t>(*script.ExitCode)));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  // Freed before the check below, so the throw does not leak the tree.
  plist_free(dict);
  if (xml == nullptr) throw EDeviceBuilderError("Cannot serialise backuptool.plist");
  const std::string text(xml, length);
  std::free(xml);
  WriteFileAtomic(folder_ + "backuptool.plist", text);
}

// Fills the tree, the media folder and the backup, but leaves device.plist to a later Write(). A
// second call on the same folder fails at the "/Photos" link, which exists by then.
void TVirtualDeviceBuilder::FillSample() {
  SetValue("DeviceName", "Sample iPhone");
  SetValue("DeviceClass", "iPhone");
  SetValue("ProductType", "iPhone10,4");
  SetValue("ProductName", "iPhone OS");
  SetValue("ProductVersion", "12.4");
  SetValue("BuildVersion", "16G77");
  SetValue("FirmwareVersion", "iBoot-4513.260.81");
  SetValue("BasebandVersion", "5.70.01");
  SetValue("SerialNumber", "F17SAMPLE0001");
  SetValue("ActivationState", "Activated");
  SetValue("InternationalMobileEquipmentIdentity", "356000000000001");
  SetValue("IntegratedCircuitCardIdentity", "8900000000000000001");
  SetValue("InternationalMobileSubscriberIdentity", "310000000000001");
  SetValue("ModelNumber", "MQ6K2");
  SetValue("PhoneNumber", "+1 555 0100");
  SetValue("SIMStatus", "kCTSIMSupportSIMStatusReady");
  SetIntegerValue("UniqueChipID", 0x1A2B3C4D5E6F);
  // Goes into the dict of its domain under "Domains", not into "Values" like the lines above.
  SetBoolValue("WillEncrypt", false, "com.apple.mobile.backup");
  AddApplication("com.apple.mobilesafari", "Safari", "System");
  AddApplication("com.example.notes", "Sample Notes", "User");
  AddApplication("net.whatsapp.WhatsApp", "WhatsApp", "User");
  // The length counts 4 leading bytes, the 12 characters of "sample photo" and 2 closing bytes:
  // 18.
  AddMediaFile("/DCIM/100APPLE/IMG_0001.JPG", std::string("\xFF\xD8\xFF\xE0sample photo\xFF\xD9", 18));
  AddMediaFile("/Recordings/Sample.m4a", "A recording of the sample device.\n");
  AddMediaFolder("/Books");
  AddMediaFolder("/iTunes_Control/iTunes");
  AddMediaLink("/Photos", "/DCIM");
  // Nothing syncs with iCloud, so records can be written back to the sample device.
  for (const char* data_class : {"Bookmarks", "Calendars", "Contacts", "Notes"}) {
    SetPlistValue(data_class, "<dict><key>AccountNames</key><array><string>On My iPhone</string></array></dict>",
                  "com.apple.mobile.data_sync");
  }
  // Comes last because it copies the name, type, version, build and serial number set above. With
  // version "12.4" the major number is 12, so the messages use the schema "sms-51" and the
  // calendar "calendar-10".
  WriteBackupFixture(TManifestKind::ManifestDb);
}
