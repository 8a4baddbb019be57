#pragma once
// Whether a text carved out of free space is text at all. A carver reads a text column out of
// bytes that need not have been one (a record misread, a column overwritten by what came later):
// such bytes decode to control characters, U+FFFD where they were no UTF-8, and noncharacters.
// Where carved records become the records a page shows, each category keeps only the carved
// texts that read as text. Live records are shown as the database holds them, never judged.
//
// A short text of punctuation, signs or symbols alone is a text: people answer "?", ":)", "…" or
// "€", and send the private-use logo of their phone's maker alone. What marks garbage is only
// what no text holds.
#include <initializer_list>
#include <string>
#include <string_view>

// Whether the text reads as text: it holds a character of its own (a letter or digit of any
// script, a pictograph, punctuation, a sign or symbol, a private-use character), and no broken
// ones (controls other than tab and line breaks, U+FFFD, noncharacters, bytes that are no
// UTF-8), unless they are few among many word characters: four letters or digits or more for
// each, and no fewer than the punctuation and symbols (so one broken byte in a sentence leaves it
// a text, and garbage such as "T\uFFFDd$ $$$[$" or "\x1B[0m" is none). A word in which bytes
// that were no UTF-8 stand twice or more with a letter or digit between them is scrambled (a
// record's numbers run into the text after them: "pA\uFFFDA;#\uFFFDauthor4@example"): then
// the text is one only by what stands beside its scrambled words, which must read as text with
// a letter or digit of its own. Spaces, joiners, combining marks and the attachment placeholder U+FFFC count for
// nothing. Empty or blank: false.
bool ReadsAsText(std::string_view text);

// The texts of one carved record, judged together: each that holds something but does not read
// as text is emptied (its value is unknown). Where one of them is garbage, the record's bytes
// were not all read where its layout says: a text of signs alone beside it (no letter, digit or
// pictograph: "$$$[$") is no evidence of text either, and is emptied too. False when every one
// that held something was emptied, so the record has no text of its own and is not listed; true
// when one is left, or when none held anything (then the category's own rules decide). The texts
// are judged as carved: control characters are stripped, where a category strips them, after.
bool KeepReadableTexts(std::initializer_list<std::string*> texts);
