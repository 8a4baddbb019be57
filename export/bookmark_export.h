#pragma once
// "Bookmark.html": bookmarks and history entries as a table of title and URL.
#include "export/table_export.h"
#include "foundation/language.h"
#include "recovery/bookmarks_source.h"

class TBookmarkExport final : public TTableExportBase {
 public:
  // Captions come from the bookmarks page's language object (section
  // "Velmora_FormBookmarkFrame_M"), which must outlive the exporter.
  explicit TBookmarkExport(TLanguage& language);
  void AddRow(const TBookmarkObject& bookmark);

  TLanguage& Language;
};
