/*
 * Builds a two-column table page: the constructor reads the captions and creates the page, after
 * which each AddRow call appends one bookmark, its cells in the order of the captions.
 */
#include "export/bookmark_export.h"

#include "export/style_sheets.h"

namespace {
constexpr const char* kSection = "Velmora_FormBookmarkFrame_M";
}

TBookmarkExport::TBookmarkExport(TLanguage& language)
    : TTableExportBase({language.ReadString(kSection, "E_Title", "Title"), language.ReadString(kSection, "E_URL", "URL")}),
      Language(language) {
  Create(TableStyleSheet(TTableStyle::Bookmarks), Language.ReadString(kSection, "E_Bookmark", "Bookmark"));
}

void TBookmarkExport::AddRow(const TBookmarkObject& bookmark) {
  TXmlElement* row = AddRowElement();
  AddCell(row, bookmark.Title);
  AddCell(row, bookmark.URL);
}
