#include "recovery/safari_history.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/manifest_file.h"
#include "device/plist_helpers.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/data_category.h"
#include "recovery/live_table.h"
#include "recovery/parser_info.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"

namespace {

// The columns read, with their places in the tables' layouts (for a damaged file whose schema
// cannot be read).
constexpr TLiveColumn kItemColumns[] = {{"id", TLiveColumn::kRowIdColumn}, {"url", 1}};
constexpr TLiveColumn kVisitColumns[] = {{"history_item", 1}, {"title", 3}};
constexpr TLiveColumn kTabColumns[] = {{"title", 2}, {"url", 3}};
constexpr std::int32_t kItemTableColumns = 9;
constexpr std::int32_t kVisitTableColumns = 13;

// How the records of the two tables begin (the row id's NULL, then an item's URL text, or a
// visit's item number and its time as a real), so that a damaged file's leaves of them are
// found where the b-tree that named them is lost.
TLivePagesSetup RecordsBeginWith(bool visits, std::int32_t columns) {
  return [visits, columns](TParserInfo& engine) {
    if (!engine.ColumnCountKnown()) engine.ColumnCount = columns;
    engine.RecordColumnCounts = {engine.ColumnCount};
    engine.StartBackOffset = 0;
    engine.SetStartFinder([visits](TRecordStream& stream) -> std::int32_t {
      const std::int64_t begin = stream.Position();
      const std::int64_t end = std::min<std::int64_t>(stream.Size(), begin + 20);
      for (std::int64_t i = begin; i + 2 < stream.Size() && i < end; ++i) {
        if (stream.ByteAt(i) != 0) continue;
        const int next = stream.ByteAt(i + 1);
        const bool found = visits ? next >= 1 && next <= 6 && stream.ByteAt(i + 2) == 7
                                  : next >= 13 && next % 2 == 1;
        if (!found) continue;
        stream.Seek(i + 2);
        return static_cast<std::int32_t>(i + 1 - begin);
      }
      stream.Seek(end);
      return -1;
    });
  };
}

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

int TSafariHistory::Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget) {
  file_names_.clear();
  const TBrowserLocation& safari = SourceOf(dcBookmark).Browser;
  // Safari's own domain (older systems): the first of History.plist and History.db decides.
  for (int i = 0; i < manifest.GetCount(); ++i) {
    const TMFFileNode* node = manifest.GetItem(i);
    if (IsDevicePath(*node, safari.OldHistory)) break;  // the old format is not read
    if (IsDevicePath(*node, safari.History)) {
      file_names_.emplace_back(node->BackupFileName);
      break;
    }
  }
  // The home folder, beside Bookmarks.db (current systems).
  if (const TMFFileNode* home = manifest.FindDevicePath(safari.HomeHistory); home != nullptr)
    file_names_.emplace_back(home->BackupFileName);
  TBookmarkKeys keys(list);
  for (const std::string& file_name : file_names_) {
    if (file_name.empty() || !FileExists(file_name)) continue;
    // A file SQLite refuses leaves the other one to be read.
    try {
      ReadDatabase(file_name, list, keys, budget);
    } catch (const ESQLiteException& e) {
      WriteLog("Cannot read the Safari history " + file_name + ": " + e.Message());
    }
  }
  return 0;
}

void TSafariHistory::ReadDatabase(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys,
                                  TBudgetAccount* budget) {
  // Each item with the titles of its visits (once with none when it has no visit), in table
  // order: "history_items left join history_visits on id = history_item".
  std::vector<std::pair<std::int64_t, std::string>> items;
  std::unordered_map<std::int64_t, std::vector<std::string>> titles;
  const TBudgetCharge read_in = ChargeFileTo(budget, file_name, "reading in the Safari history");
  TLiveTableReader reader(file_name);
  reader.Read(
      "history_items", kItemColumns,
      [&](const TLiveRow& row) { items.emplace_back(row.FieldAsInteger(0), Trim(row.FieldAsString(1))); },
      RecordsBeginWith(false, kItemTableColumns));
  reader.Read(
      "history_visits", kVisitColumns,
      [&](const TLiveRow& row) {
        if (!row.FieldIsNull(0)) titles[row.FieldAsInteger(0)].push_back(Trim(row.FieldAsString(1)));
      },
      RecordsBeginWith(true, kVisitTableColumns));
  Damage.Merge(reader.Damage);
  static const std::vector<std::string> kNoVisit = {std::string()};
  for (const auto& [id, url] : items) {
    const auto it = titles.find(id);
    for (const std::string& title : it != titles.end() ? it->second : kNoVisit)
      if (keys.Add(title, url)) list.push_back(NewPage(title, url));
  }
}

int TBrowsingHistory::Load(TBookmarkList& list, const TManifestFile& manifest, TBudgetAccount* budget) {
  file_names_.clear();
  const TBrowserLocation& safari = SourceOf(dcBookmark).Browser;
  TBookmarkKeys keys(list);
  const TMFFileNode* found = nullptr;
  for (int i = 0; i < manifest.GetCount() && found == nullptr; ++i)
    if (IsDevicePath(*manifest.GetItem(i), safari.OpenTabs)) found = manifest.GetItem(i);
  // A Manifest.db gives no sizes: there the file itself must have content.
  if (found != nullptr && !found->BackupFileName.empty() && (found->FromManifestDb || found->Size != 0)) {
    file_names_.emplace_back(found->BackupFileName);
    ReadSuspendState(file_names_.back(), list, keys, budget);
  }
  if (const TMFFileNode* tabs = manifest.FindDevicePath(safari.TabsDatabase);
      tabs != nullptr && !tabs->BackupFileName.empty() && FileExists(std::string(tabs->BackupFileName))) {
    file_names_.emplace_back(tabs->BackupFileName);
    const std::string& file_name = file_names_.back();
    try {
      ReadTabsDatabase(file_name, list, keys, budget);
    } catch (const ESQLiteException& e) {
      WriteLog("Cannot read the open Safari tabs " + file_name + ": " + e.Message());
    }
  }
  return 0;
}

void TBrowsingHistory::ReadSuspendState(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys,
                                        TBudgetAccount* budget) {
  const TBudgetCharge read_in = ChargeFileTo(budget, file_name, "reading in the Safari tabs");
  cdl_plist_t node = nullptr;
  PlistFromFile(node, file_name);
  const TPlistPtr root(node);
  if (!root || cdlapi_plist_get_node_type(root.get()) != CDL_PLIST_DICT) return;
  const cdl_plist_t documents = cdlapi_plist_dict_get_item(root.get(), "SafariStateDocuments");
  if (documents == nullptr || cdlapi_plist_get_node_type(documents) != CDL_PLIST_ARRAY) return;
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
}

void TBrowsingHistory::ReadTabsDatabase(const std::string& file_name, TBookmarkList& list, TBookmarkKeys& keys,
                                        TBudgetAccount* budget) {
  const TBudgetCharge read_in = ChargeFileTo(budget, file_name, "reading in the Safari tabs");
  TLiveTableReader reader(file_name);
  // The tabs in the order the table keeps them; a column the table lacks reads as empty.
  reader.Read("tabs", kTabColumns, [&](const TLiveRow& row) {
    const std::string title = Trim(row.FieldAsString(0));
    const std::string url = Trim(row.FieldAsString(1));
    if ((!title.empty() || !url.empty()) && keys.Add(title, url)) list.push_back(NewPage(title, url));
  });
  Damage.Merge(reader.Damage);
}
