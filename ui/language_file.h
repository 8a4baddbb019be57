#pragma once
// The English language file, written from what the program reads: every form's component texts
// (the keys its translation looks up, with the texts the form is built with) and the table of
// message defaults. Other languages are files of the same form.
#include <functional>
#include <string>
#include <vector>

class TComponent;

// Makes each of the program's forms in turn and hands it to `visit` (with its language prefix);
// the form is freed afterwards.
void ForEachProgramForm(const std::function<void(TComponent& form, const std::string& prefix)>& visit);

// The lines of English.lng, without byte-order mark.
std::vector<std::string> EnglishLanguageLines();
// Writes English.lng (UTF-8 with a byte-order mark); false when it cannot be written.
bool WriteEnglishLanguageFile(const std::string& path);
