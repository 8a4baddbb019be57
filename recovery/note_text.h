#pragma once
// Note texts: the plain text of a note's HTML, the text of a note store's note as shown, and the
// lines of a carved body.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/shared_text.h"

// What an object of a note store's text is. Each stands in the text as U+FFFC.
enum class TNoteObjectKind {
  Text,        // an inline text: a hashtag, a mention, a link to another note ("#travel")
  Table,
  Drawing,
  Attachment,  // a picture, a scan, a file, a link's preview, or an object of no known kind
};

struct TNoteObject {
  TNoteObjectKind Kind = TNoteObjectKind::Attachment;
  // An inline text's own text, as the store keeps it (the objects of one row share it); empty
  // for the others.
  TSharedText Text;
};

// The kind of an object by its type identifier ("com.apple.notes.inlinetextattachment.hashtag",
// "com.apple.notes.table", "com.apple.drawing.2", "public.jpeg" ...).
TNoteObjectKind NoteObjectKindOf(std::string_view type_uti);

// The words a note's text shows for the objects that have no text of their own, the word that
// stands for the text of a locked note, and the words that end a text cut at its budget.
struct TNoteObjectWords {
  std::string Table = "[table]";
  std::string Drawing = "[drawing]";
  std::string Attachment = "[attachment]";
  std::string Locked = "[locked]";
  std::string Cut = "[too long: the rest is not shown]";
};

// The most bytes a note's text as shown may take: its own characters and every appearance of an
// object's text count against it (however often its runs name one object).
constexpr std::size_t kNoteTextBudget = 8u << 20;

// A note store's text as shown, its lines kept: "\r\n", "\r", U+2028 and U+2029 become "\n";
// the other control characters but tab (NUL and DEL too) are removed; each U+FFFC becomes the
// text of its object (the objects stand in the text's order), an inline text as it is (on one
// line) and any other object as its word; one beyond the objects, or an inline text without
// text, is named as an attachment. Blanks and line breaks around the whole text are trimmed. A
// text that would pass `budget` bytes ends at the last whole character within it with "…" and,
// on a line of its own, the words that say it was cut.
std::string NoteStoreShownText(std::string_view text, std::span<const TNoteObject> objects,
                               const TNoteObjectWords& words, std::size_t budget = kNoteTextBudget);

// The text without markup, in this order: the characters 1 to 31 removed (the text cut at a
// character 0); every "<div>", then every "<table>", replaced by a carriage return; every "<"
// with a later ">" removed with everything up to that ">"; "&nbsp;" removed, "&lt;" and
// "&gt;" decoded; two carriage returns in a row made one; a leading carriage return (then a
// leading line feed) removed. A "<" without a later ">" stays.
std::string HtmlToPlainText(std::string_view text);

// The text without markup, its lines kept, for a device that takes notes as plain text: line
// breaks of the text ("\r\n", "\r", "\n") and of its markup ("<div>", "<p>", "<table>",
// "<tr>", "<br>"; the "<br>" that only fills an empty "<div>" counts once) become "\n"; other
// tags are removed; "&nbsp;" becomes a blank and "&lt;", "&gt;", "&amp;" are decoded; other
// control characters are removed (the text cut at a character 0); blanks and line breaks
// around the whole text are trimmed.
std::string HtmlToPlainLines(std::string_view text);

// The text of a note body carved out of free space without the tail that was written over after
// the note was deleted: the characters no text holds at its end (controls other than tab and
// line breaks, U+FFFD, noncharacters, bytes that are no UTF-8) go, and with them the tag they
// cut short (a "<" at the end without a later ">"). A text that ends with the fragment mark (its
// record cut off) loses the tag cut short there too and keeps the mark after what is left. A text
// whose end is whole stays as it is.
std::string WithoutOverwrittenTail(std::string_view text);

// Splits the text into lines at every character of code 10 or less (a carriage return stays
// inside its line); lines of more than 3 characters are added to the list, the last one only
// when the list does not hold it yet.
void SplitTextLines(std::string_view text, std::vector<std::string>& lines);
