#include "export/note_export.h"

#include "export/style_sheets.h"
#include "recovery/note_text.h"

namespace {
constexpr const char* kSection = "Velmora_FormNoteFrame_M";
}

TNoteExport::TNoteExport(TLanguage& language)
    : Language(language),
      NoSubjectCaption(language.ReadString(kSection, "E_NoSubject", "No Subject")),
      DateCaption(language.ReadString(kSection, "E_Date", "Date")),
      ContentCaption(language.ReadString(kSection, "E_Content", "Content")) {
  Create(DetailStyleSheet(TDetailStyle::Notes), Language.ReadString(kSection, "E_Notes", "Notes"));
}

void TNoteExport::AddNote(const TNotesObject& note) {
  const std::string title = HtmlToPlainText(note.Title);
  const std::string body = HtmlToPlainText(note.Content);
  AddDetailBlock(!title.empty() && title != body ? title : NoSubjectCaption);
  // A recovered note whose record gives no date shows none.
  AddDetailRow(note.DateUnknown ? std::string() : FormatDateTime("mm-dd-yyyy hh:nn", note.LocalModificationDate),
               DateCaption);
  AddDetailRow(body, ContentCaption);
}
