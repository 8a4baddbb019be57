#include "export/note_export.h"

#include <algorithm>

#include "export/style_sheets.h"
#include "recovery/note_text.h"

namespace {
constexpr const char* kSection = "Velmora_FormNoteFrame_M";
}

TNoteObjectWords ReadNoteObjectWords(TLanguage& language) {
  const TNoteObjectWords english;
  TNoteObjectWords words;
  words.Table = language.ReadString(kSection, "M_Table", english.Table);
  words.Drawing = language.ReadString(kSection, "M_Drawing", english.Drawing);
  words.Attachment = language.ReadString(kSection, "M_Attachment", english.Attachment);
  words.Locked = language.ReadString(kSection, "M_Locked", english.Locked);
  words.Cut = language.ReadString(kSection, "M_Cut", english.Cut);
  return words;
}

TNoteExport::TNoteExport(TLanguage& language)
    : Language(language),
      NoSubjectCaption(language.ReadString(kSection, "E_NoSubject", "No Subject")),
      DateCaption(language.ReadString(kSection, "E_Date", "Date")),
      ContentCaption(language.ReadString(kSection, "E_Content", "Content")),
      ObjectWords(ReadNoteObjectWords(language)) {
  Create(DetailStyleSheet(TDetailStyle::Notes), Language.ReadString(kSection, "E_Notes", "Notes"));
}

void TNoteExport::AddNote(const TNotesObject& note) {
  const std::string title = NoteShownTitle(note, ObjectWords);
  const std::string body = NoteShownText(note, ObjectWords);
  // A note store's title is its text's first line: it is the heading unless it is all the text
  // (a note of one line). A locked note, or one whose text is gone, is headed by its title.
  std::string body_line = body;
  if (note.PlainText) std::replace(body_line.begin(), body_line.end(), '\n', ' ');
  const bool one_line = !note.Locked && title == body_line;
  AddDetailBlock(!title.empty() && !one_line ? title : NoSubjectCaption);
  // A recovered note whose record gives no date shows none.
  AddDetailRow(note.DateUnknown ? std::string() : FormatDateTime("mm-dd-yyyy hh:nn", note.LocalModificationDate),
               DateCaption);
  if (note.PlainText) {
    AddDetailLinesRow(body, ContentCaption);
  } else {
    AddDetailRow(body, ContentCaption);
  }
}
