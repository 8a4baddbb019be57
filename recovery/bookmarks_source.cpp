#include "recovery/bookmarks_source.h"

#include <algorithm>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_text.h"
#include "recovery/live_table.h"
#include "recovery/parser_bookmarks.h"
#include "recovery/safari_history.h"
#include "recovery/scan_database.h"
#include "recovery/source_helpers.h"

namespace {

// The columns read, with their places in the table's layout (for a damaged file whose schema
// cannot be read).
constexpr TLiveColumn kBookmarkColumns[] = {{"id", TLiveColumn::kRowIdColumn},
                                            {"parent", 2},
                                            {"type", 3},
                                            {"title", 4},
                                            {"url", 5},
                                            {"order_index", 11},
                                            {"num_children", 6},
                                            {"hidden", 9}};

}  // namespace

bool BookmarkExists(const TBookmarkList& list, const std::string& title, const std::string& url, bool deleted_only) {
  return std::any_of(list.begin(), list.end(), [&](const std::unique_ptr<TBookmarkObject>& item) {
    return (!deleted_only || item->Deleted) && item->Title == title && item->URL == url;
  });
}

TBookmarkKeys::TBookmarkKeys(const TBookmarkList& list) {
  keys_.reserve(list.size());
  for (const auto& item : list) keys_.insert(Key(item->Title, item->URL));
}

std::string TBookmarkKeys::Key(const std::string& title, const std::string& url) {
  std::string key;
  key.reserve(title.size() + url.size() + 12);
  key += std::to_string(title.size());
  key += ':';
  key += title;
  key += url;
  return key;
}

bool TBookmarkKeys::Contains(const std::string& title, const std::string& url) const {
  return keys_.count(Key(title, url)) != 0;
}

bool TBookmarkKeys::Add(const std::string& title, const std::string& url) { return keys_.insert(Key(title, url)).second; }

int TBookmarkParase::LoadFromFile(const std::string& path, const TManifestFile& manifest, TBudgetAccount* budget) {
  Bookmarks.clear();
  Damage = {};
  std::unique_ptr<TParserBookMarks> carver;
  if (FileExists(path)) {
    TLiveTableReader reader(path);
    if (reader.HasTable("bookmarks")) {
      // The carver goes first: in a damaged file it knows the table's pages that the live
      // bookmarks are read from.
      carver = std::make_unique<TParserBookMarks>(path);
      LoadLiveBookmarks(reader, *carver);
    }
  }
  const int result = static_cast<int>(Bookmarks.size());
  // Safari keeps its history and open tabs whether or not the device has bookmarks.
  try {
    TSafariHistory history;
    history.Load(Bookmarks, manifest, budget);
    Damage.Merge(history.Damage);
  } catch (const std::exception& e) {
    WriteLog(std::string("Cannot read the Safari history: ") + e.what());
  }
  try {
    TBrowsingHistory tabs;
    tabs.Load(Bookmarks, manifest, budget);
    Damage.Merge(tabs.Damage);
  } catch (const std::exception& e) {
    WriteLog(std::string("Cannot read the open Safari pages: ") + e.what());
  }
  if (carver) LoadCarvedBookmarks(*carver);
  return result;
}

void TBookmarkParase::LoadLiveBookmarks(TLiveTableReader& reader, TParserBookMarks& carver) {
  TBookmarkList read;
  reader.Read(
      "bookmarks", kBookmarkColumns,
      [&](const TLiveRow& row) {
        // The visible ones ("hidden == 0"), and of them the bookmarks, not folders or other kinds.
        if (row.FieldIsNull(7) || LiveInteger(row, 7, 1) != 0) return;
        if (LiveInteger(row, 2, 0) != 0) return;
        auto bookmark = std::make_unique<TBookmarkObject>();
        bookmark->Id = LiveInteger(row, 0, -1);
        bookmark->Title = Trim(row.FieldAsString(3));
        bookmark->URL = Trim(row.FieldAsString(4));
        bookmark->ChildCount = static_cast<std::int32_t>(LiveInteger(row, 6, 0));
        bookmark->Parent = LiveInteger(row, 1, 0);
        read.push_back(std::move(bookmark));
      },
      {}, carver.Engine());
  Damage.Merge(reader.Damage);
  // By title without regard to case; of several with the same title and URL the first stays.
  std::stable_sort(read.begin(), read.end(),
                   [](const auto& a, const auto& b) { return AsciiLower(a->Title) < AsciiLower(b->Title); });
  TBookmarkKeys keys(Bookmarks);
  for (auto& bookmark : read)
    if (keys.Add(bookmark->Title, bookmark->URL)) Bookmarks.push_back(std::move(bookmark));
}

void TBookmarkParase::LoadCarvedBookmarks(TParserBookMarks& carver) {
  Damage.Merge(carver.Damage());
  TBookmarkKeys keys(Bookmarks);
  TBookmarkList top;
  for (const TBookMarksRecord& record : carver.Records()) {
    // Judged with the control characters that mark garbage, kept without them.
    std::string title = record.Title;
    std::string url = record.Url;
    if (!KeepReadableTexts({&title, &url})) continue;
    title = StripControlCharacters(title);
    url = StripControlCharacters(url);
    if (Trim(url).empty() || record.Type != 0 || !keys.Add(title, url)) continue;
    auto bookmark = std::make_unique<TBookmarkObject>();
    bookmark->Id = record.RowId;
    bookmark->Title = title;
    bookmark->URL = url;
    bookmark->ChildCount = static_cast<std::int32_t>(record.NumChildren);
    bookmark->Parent = record.Parent;
    bookmark->Deleted = true;
    top.push_back(std::move(bookmark));
  }
  // Each one found goes on top of the list: the last one found first.
  Bookmarks.insert(Bookmarks.begin(), std::make_move_iterator(top.rbegin()), std::make_move_iterator(top.rend()));
}
