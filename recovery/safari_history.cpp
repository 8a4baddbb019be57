#include "recovery/safari_history.h"

#include <string_view>

#include "device/manifest_file.h"
#include "device/plist_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/scan_database.h"

namespace {

constexpr const char* kHistoryQuery =
    "SELECT a.url,b.title FROM history_items a left join history_visits b on a.id=b.history_item";

// Whether the node is the file of this device path (ASCII case ignored), in either kind of
// manifest. Exactly that file: History.db-wal and the like are other files.
bool IsDevicePath(const TMFFileNode& node, std::string_view device_path) {
  const std::string_view name = device_path.substr(device_path.rfind('/') + 1);
  if (!EndsText(name, node.RelativePath())) return false;  // most nodes go here, cheaply
  return SameText(node.GetFullDevicePath(), device_path) || SameText(node.DevicePath, device_path);
}

std::unique_ptr<TBookmarkObject> NewPage(const std::string& title, const std::string& url) {
  auto page = std::make_unique<TBookmarkObject>();
  page->Title = title;
  page->URL = url;
  return page;
}

}  // namespace

int TSafariHistory::Load(TBookmarkList& list, const TManifestFile& manifest) {
  file_name_.clear();
  for (int i = 0; i < manifest.GetCount(); ++i) {
    const TMFFileNode* node = manifest.GetItem(i);
    if (IsDevicePath(*node, kSafariHistoryPlistPath)) return 0;  // the old format is not read
    if (IsDevicePath(*node, kSafariHistoryDbPath)) {
      file_name_ = node->BackupFileName;
      break;
    }
  }
  if (file_name_.empty() || !FileExists(file_name_)) return 0;
  TBookmarkKeys keys(list);
  TSQLiteDatabase db(file_name_, ScanInterrupt());
  for (auto table = db.GetTable(kHistoryQuery); !table->Eof(); table->Next()) {
    const std::string url = Trim(table->FieldAsString(0));
    const std::string title = Trim(table->FieldAsString(1));
    if (keys.Add(title, url)) list.push_back(NewPage(title, url));
  }
  return 0;
}

int TBrowsingHistory::Load(TBookmarkList& list, const TManifestFile& manifest) {
  file_name_.clear();
  const TMFFileNode* found = nullptr;
  for (int i = 0; i < manifest.GetCount() && found == nullptr; ++i)
    if (IsDevicePath(*manifest.GetItem(i), kSafariSuspendStatePath)) found = manifest.GetItem(i);
  // A Manifest.db gives no sizes: there the file itself must have content.
  if (found == nullptr || found->BackupFileName.empty() || (!found->FromManifestDb && found->Size == 0)) return 0;
  file_name_ = found->BackupFileName;
  cdl_plist_t node = nullptr;
  PlistFromFile(node, file_name_);
  const TPlistPtr root(node);
  if (!root || cdlapi_plist_get_node_type(root.get()) != CDL_PLIST_DICT) return 0;
  const cdl_plist_t documents = cdlapi_plist_dict_get_item(root.get(), "SafariStateDocuments");
  if (documents == nullptr || cdlapi_plist_get_node_type(documents) != CDL_PLIST_ARRAY) return 0;
  TBookmarkKeys keys(list);
  const std::uint32_t document_count = cdlapi_plist_array_get_size(documents);
  for (std::uint32_t d = 0; d < document_count; ++d) {
    const cdl_plist_t document = cdlapi_plist_array_get_item(documents, d);
    if (document == nullptr || cdlapi_plist_get_node_type(document) != CDL_PLIST_DICT) continue;
    const cdl_plist_t back_forward = cdlapi_plist_dict_get_item(document, "SafariStateDocumentBackForwardList");
    if (back_forward == nullptr || cdlapi_plist_get_node_type(back_forward) != CDL_PLIST_DICT) continue;
    const cdl_plist_t entries = cdlapi_plist_dict_get_item(back_forward, "entries");
    if (entries == nullptr || cdlapi_plist_get_node_type(entries) != CDL_PLIST_ARRAY) continue;
    const std::uint32_t entry_count = cdlapi_plist_array_get_size(entries);
    for (std::uint32_t e = 0; e < entry_count; ++e) {
      const cdl_plist_t entry = cdlapi_plist_array_get_item(entries, e);
      if (entry == nullptr || cdlapi_plist_get_node_type(entry) != CDL_PLIST_DICT) continue;
      std::string url, title;
      PlistDictGetString(entry, "", "", url);
      PlistDictGetString(entry, "title", "", title);
      if (keys.Add(title, url)) list.push_back(NewPage(title, url));
    }
  }
  return 0;
}
