#pragma once
// The style sheets of the exported pages.
#include <string>

enum class TTableStyle { CalendarEvents, Reminders, Bookmarks, CallLog };
enum class TDetailStyle { Notes, Contacts };

// The table pages: rules separated by CR LF.
std::string TableStyleSheet(TTableStyle kind);
// The pages of captioned values (notes, contacts; the notes one also serves the chats).
std::string DetailStyleSheet(TDetailStyle kind);
// The speech bubbles of the chat pages, one line; the print variant hides the .imgdic block.
std::string BubbleStyleSheet(bool print);
