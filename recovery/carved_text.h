#pragma once
// Whether a text carved out of free space is text at all. A carver reads a text column out of
// bytes that need not have been one (a record misread, a column overwritten by what came later):
// such bytes decode to control characters, U+FFFD where they were no UTF-8, private-use
// characters, and punctuation and symbols with hardly a letter among them. Where carved records
// become the records a page shows, each category keeps only the carved texts that read as text.
// Live records are shown as the database holds them, never judged.
#include <initializer_list>
#include <string>
#include <string_view>

// Whether the text reads as text. It must hold a word character: a letter or digit of any
// script, or a pictograph (emoji count). Broken characters (controls other than tab and line
// breaks, U+FFFD, private-use characters, noncharacters, bytes that are no UTF-8) must be fewer
// than all the others together; and where there is a broken one, the word characters must not be
// fewer than the punctuation and symbols (garbage shows both at once: "T\uFFFDd$ $$$[$").
// Spaces, joiners and combining marks count for nothing. Empty or blank: false.
bool ReadsAsText(std::string_view text);

// The texts of one carved record, judged together: each that holds something but does not read
// as text is emptied (its value is unknown). False when every one that held something was
// emptied, so the record has no text of its own and is not listed; true when one is left, or
// when none held anything (then the category's own rules decide).
bool KeepReadableTexts(std::initializer_list<std::string*> texts);
