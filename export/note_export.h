#pragma once
// "Notes.html": one block per note with its title, date and text.
#include <string>

#include "export/detail_export.h"
#include "foundation/language.h"
#include "recovery/notes_source.h"

// The words a note's text shows for its objects that have no text of their own ("[table]") and
// for the text of a locked note ("[locked]"), from the notes page's messages (section
// "Velmora_FormNoteFrame_M"); English where the language has none.
TNoteObjectWords ReadNoteObjectWords(TLanguage& language);

class TNoteExport final : public TDetailExportBase {
 public:
  // Captions come from the notes page's language object (section "Velmora_FormNoteFrame_M").
  explicit TNoteExport(TLanguage& language);
  // The note's text goes in as plain text: markup of the stored body is stripped, never
  // written as markup. A note of the note store keeps its lines (each break a br element) and
  // shows its objects' texts and words.
  void AddNote(const TNotesObject& note);

  TLanguage& Language;
  std::string NoSubjectCaption;
  std::string DateCaption;
  std::string ContentCaption;
  TNoteObjectWords ObjectWords;
};
