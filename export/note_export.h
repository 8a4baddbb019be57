#pragma once
// "Notes.html": one block per note with its title, date and text.
#include <string>

#include "export/detail_export.h"
#include "foundation/language.h"
#include "recovery/notes_source.h"

class TNoteExport final : public TDetailExportBase {
 public:
  // Captions come from the notes page's language object (section "Velmora_FormNoteFrame_M").
  explicit TNoteExport(TLanguage& language);
  // The note's text goes in as plain text: markup of the stored body is stripped, never
  // written as markup.
  void AddNote(const TNotesObject& note);

  TLanguage& Language;
  std::string NoSubjectCaption;
  std::string DateCaption;
  std::string ContentCaption;
};
