/*
 * Adds Safari's bookmarks, history and open tabs to a backup. The two databases are fixtures built
 * in a temporary folder, while the open tabs are put together as property-list XML.
 * AddSafariContent picks the first live bookmark from the rows that the bookmark build reports,
 * SuspendStatePages places it after three fixed pages, and MakeSuspendStatePlist spreads the pages
 * over two tabs.
 */
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/personal_schemas.h"

std::vector<std::pair<std::string, std::string>> SuspendStatePages(const std::string& bookmark_title,
                                                                   const std::string& bookmark_url) {
  // The bookmark has to stay last, since the plist gives the last page a tab of its own. The "&"
  // in the first URL relies on XmlEscape to keep the XML well formed.
  return {{"Open tab: weather today", "https://tabs.example.com/weather?city=Oslo&units=metric"},
          {"Open tab: train times", "https://tabs.example.com/trains"},
          {"", "https://tabs.example.com/untitled"},
          {bookmark_title, bookmark_url}};
}

std::string MakeSuspendStatePlist(const std::vector<std::pair<std::string, std::string>>& pages) {
  // Two tabs: the first with all pages but the last in its back-and-forward list, the second
  // with the last one.
  const auto entry = [](const std::pair<std::string, std::string>& page) {
    return "\t\t\t\t<dict>\n\t\t\t\t\t<key></key>\n\t\t\t\t\t<string>" + XmlEscape(page.second) +
           "</string>\n\t\t\t\t\t<key>title</key>\n\t\t\t\t\t<string>" + XmlEscape(page.first) +
           "</string>\n\t\t\t\t</dict>\n";
  };
  // Takes the pages from first up to, but not including, last and names the tab after page last -
  // 1, so the range must not be empty. Four pages give tab(0, 3), with the empty title of page 2,
  // and tab(3, 4), with the bookmark's title. The list therefore needs at least two pages.
  const auto tab = [&](std::size_t first, std::size_t last) {
    std::string entries;
    for (std::size_t i = first; i < last; ++i) entries += entry(pages[i]);
    return "\t\t<dict>\n\t\t\t<key>SafariStateDocumentBackForwardList</key>\n\t\t\t<dict>\n"
           "\t\t\t\t<key>current</key>\n\t\t\t\t<integer>0</integer>\n\t\t\t\t<key>entries</key>\n\t\t\t\t<array>\n" +
           entries + "\t\t\t\t</array>\n\t\t\t</dict>\n\t\t\t<key>SafariStateDocumentTitle</key>\n\t\t\t<string>" +
           XmlEscape(pages[last - 1].first) + "</string>\n\t\t</dict>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n\t<key>SafariStateDocuments</key>\n\t<array>\n" +
         tab(0, pages.size() - 1) + tab(pages.size() - 1, pages.size()) + "\t</array>\n</dict>\n</plist>\n";
}

// Safari's bookmarks, history and open tabs.
void AddSafariContent(TBackupBuilder& b) {
  const ScopedTempFolder dir;
  b.AddFolder("HomeDomain", "Library/Safari");
  const TFixtureBuild bookmarks = BuildFixture(BookmarksFixture({}), dir.Path() + "Bookmarks.db");
  b.AddFileFrom(kBookmarksSpot.domain, kBookmarksSpot.path, bookmarks.path);
  const TFixtureBuild history = BuildFixture(SafariHistoryFixture({}), dir.Path() + "History.db");
  b.AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path, history.path);
  // An open tab shows a live bookmark again: it is listed once.
  std::string title, url;
  // Deleted rows and rows of other kinds are passed over. If no live bookmark turns up, both
  // strings stay empty and so does the last page.
  for (const TFixtureRow& row : bookmarks.rows) {
    if (row.deleted || FixtureBookmarkKind(row.number) != TBookmarkRowKind::Bookmark) continue;
    title = FixtureBookmarkTitle(row.number, row.marker);
    url = FixtureBookmarkUrl(row.number, row.marker);
    break;
  }
  b.AddFile(kSuspendStateSpot.domain, kSuspendStateSpot.path, MakeSuspendStatePlist(SuspendStatePages(title, url)));
}
