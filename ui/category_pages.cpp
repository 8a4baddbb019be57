/*
 * Ties each category number to its page class, its menu row and its default texts in one constant
 * table, kPages. CreateCategoryPage finds the entry through FindCategoryPage and calls the
 * function pointer stored in it, an instance of the MakePage template; other code can walk the
 * whole table through CategoryPages. The text arrays stand before the table because its entries
 * hold spans over them. All of it has static storage, so the pointers and spans handed out stay
 * valid while the program runs.
 */
#include "ui/category_pages.h"

#include <string>

#include "export/message_export.h"
#include "platform/base/errors.h"
#include "platform/vcl/classes.h"
#include "ui/bookmark_page.h"
#include "ui/calendar_page.h"
#include "ui/call_history_page.h"
#include "ui/contact_page.h"
#include "ui/messages_page.h"
#include "ui/note_page.h"
#include "ui/photos_page.h"
#include "ui/videos_page.h"
#include "ui/whatsapp_page.h"

namespace {

// One instance for each page class gives the table a plain function pointer of the same type for
// every page.
template <class Page>
TCategoryPageRef MakePage(TComponent* owner) {
  auto* page = MakeComponent<Page>(owner);
  // The one pointer converts to both fields, so a class that is not both a TFrame and an
  // IHoardexFrame does not compile. The two addresses can differ when the interface is a further
  // base, which is why both are stored instead of casting one to the other.
  return {page, page};
}

// The messages of each page.
// The words of the grid's plain pictures (the videos page reads them too): a picture that cannot
// be shown (damaged, or past what decoding it may cost), and a photo a stop came before the
// check of.
constexpr TMessageText kPhotoTexts[] = {
    {"Tovalin_M", "SearchPhoto", "Search photos"},
    {"Tovalin_M", "NO_Photo", "No Photos Found"},
    {"Tovalin_M", "M_CannotShow", "Cannot be shown"},
    {"Tovalin_M", "M_NotChecked", "Not checked"},
};
constexpr TMessageText kVideoTexts[] = {
    {"Tovalin_M", "SearchVideo", "Search videos"},
    {"Tovalin_M", "NO_Video", "No Videos Found"},
    {"Tovalin_M", "LivePhotoMovie", "%s · Live Photo"},
};
// The contact page looks these up by the same section and key: the first two for its search hint
// and its empty list, the other seven in SetLanguage. A key renamed here has to be renamed there
// too.
constexpr TMessageText kContactTexts[] = {
    {"Velmora_FormContactFrame_M", "Searchedit", "Search contacts"},
    {"Velmora_FormContactFrame_M", "No_Contact", "No Contact Found"},
    {"Velmora_FormContactFrame_M", "M_Zip", "Zip"},
    {"Velmora_FormContactFrame_M", "M_birthday", "birthday"},
    {"Velmora_FormContactFrame_M", "M_nickname", "nickname"},
    {"Velmora_FormContactFrame_M", "M_note", "note"},
    // The card's picture when it is not shown.
    {"Velmora_FormContactFrame_M", "M_PhotoTooLarge", "Too large to show"},
    {"Velmora_FormContactFrame_M", "M_PhotoCannotShow", "Cannot be shown"},
    {"Velmora_FormContactFrame_M", "M_EarlierName", "earlier name"},
};
// The last two defaults are shared constants, so their wording is changed where they are defined
// and not here.
constexpr TMessageText kMessageTexts[] = {
    {"Tovalin_M", "SearchMessage", "Search messages"},
    {"Tovalin_M", "NO_Message", "No Messages Found"},
    {"Tovalin_M", "M_Unknown", "unknown"},
    {"Tovalin_M", "M_TextUnreadable", kTextUnreadableText},
    {"Tovalin_M", "M_TextSavedWhole", kTextSavedWholeText},
};
constexpr TMessageText kCallTexts[] = {
    {"Tovalin_M", "SearchCallLog", "Search call logs"},
    {"Tovalin_M", "NO_Calllog", "No Call Logs Found"},
    {"Tovalin_M", "M_Outgoing", "Outgoing"},
    {"Tovalin_M", "M_Incoming", "Incoming"},
};
// The section's prefix, here "Velmora", is the same as the LanguagePrefix of the page's entry in
// kPages. That holds for the other text arrays as well, so the two change together.
constexpr TMessageText kNoteTexts[] = {
    {"Velmora_FormNoteFrame_M", "Searchedit", "Search notes"},
    {"Velmora_FormNoteFrame_M", "No_Note", "No note Found"},
    // The words a note's text shows for its tables, drawings and other attachments, the word
    // that stands for the text of a locked note, and the words that end a text cut at its budget.
    {"Velmora_FormNoteFrame_M", "M_Table", "[table]"},
    {"Velmora_FormNoteFrame_M", "M_Drawing", "[drawing]"},
    {"Velmora_FormNoteFrame_M", "M_Attachment", "[attachment]"},
    {"Velmora_FormNoteFrame_M", "M_Locked", "[locked]"},
    {"Velmora_FormNoteFrame_M", "M_Cut", "[too long: the rest is not shown]"},
};
constexpr TMessageText kCalendarTexts[] = {
    {"Tovalin_M", "SearchCalendar", "Search calendar"},
    {"Tovalin_M", "NO_Calendar", "No Calendar Found"},
    {"Tovalin_M", "M_Completed", "Completed"},  // the reminders' page reads it too
};
constexpr TMessageText kReminderTexts[] = {
    {"Tovalin_M", "SearchReminder", "Search reminders"},
    {"Tovalin_M", "NO_Reminder", "No Reminders Found"},
};
constexpr TMessageText kBookmarkTexts[] = {
    {"Velmora_FormBookmarkFrame_M", "Searchedit", "Search bookmark"},
    {"Velmora_FormBookmarkFrame_M", "No_BookMark", "No Safari Bookmark Found"},
};
constexpr TMessageText kWhatsappTexts[] = {
    {"Tovalin_M", "SearchWhatsapp", "Search whatsapps"},
    {"Tovalin_M", "NO_WhatsApp", "No WhatsApp History Found"},
    {"Tovalin_M", "M_UnknownPartner", "UnKnown"},
};

// The fields are filled by position, and neighbours of the same type (the names, the numbers)
// would still compile if swapped. Photos take 40 percent of the progress bar and videos 20; the
// eight entries with 0 share the remaining 40, which is 5 each. In the number before the texts, 0
// is a real data class (bookmarks), so only -1 means not written to a device. The control names
// are irregular, but they are skin names too and must keep their spelling. Table order is not menu
// order: WhatsApp comes last, yet its top of 249 lies above that of Notes at 318.
constexpr TCategoryPage kPages[] = {
    {dcPhoto, 0, "M_Photo", "Photos", "Photo", "chkMenuPhoto", "lblMenuPhoto", "skbtnPhoto", "ImageNote12", 40,
     "Tovalin", 40, -1, kPhotoTexts, MakePage<TFrameRePhoto>},
    {dcVideo, 0, "M_Video", "Videos", "Video", "chkMenuVideo", "lblMenuVideo", "skbtnapp", "imgMenuVideo", 60,
     "Tovalin", 20, -1, kVideoTexts, MakePage<TFrameVideo>},
    {dcContact, 1, "M_Contact", "Contacts", "Contacts", "chkMenuContact", "lblMenuContact", "skbtncont",
     "imgMenuContact", 189, "Velmora", 0, 2, kContactTexts, MakePage<TFormContactFrame>},
    {dcMessage, 1, "M_Message", "Messages", "Messages", "chkMenuMessage", "lblMenuMessage", "skbtnmess",
     "imgMenuMessage", 149, "Tovalin", 0, -1, kMessageTexts, MakePage<TFrameSMS>},
    {dcCallLog, 1, "M_CallLog", "Call Logs", "CallLog", "chkMenuCallog", "lblMenuCallog", "skbtncalllog",
     "imgMenuCallog", 209, "Tovalin", 0, -1, kCallTexts, MakePage<TFrameCallHistory>},
    {dcNotes, 2, "M_Notes", "Notes", "Notes", "chkMenuNote", "lblMenuNote", "skbtnnotes", "imgMenuNote", 318,
     "Velmora", 0, 3, kNoteTexts, MakePage<TFormNoteFrame>},
    {dcCalendar, 2, "M_Calendar", "Calendar", "Calendar", "chkMenuCalendar", "lblMenuCalendar", "skbtncalender",
     "imgMenuCalendar", 358, "Tovalin", 0, 1, kCalendarTexts, MakePage<TFrameCalendar>},
    {dcReminder, 2, "M_Reminder", "Reminders", "Reminder", "chkMenuReminder", "lblMenuReminder", "skbtnreminder",
     "imgMenuReminder", 378, "Tovalin", 0, -1, kReminderTexts, MakePage<TFrameRemider>},
    {dcBookmark, 2, "M_Bookmark", "Safari Bookmark", "Bookmark", "chkMenuBookmark", "lblMenuBookmark",
     "skbtnbookmark", "imgMenuBookmark", 398, "Velmora", 0, 0, kBookmarkTexts, MakePage<TFormBookmarkFrame>},
    {dcWhatsApp, 2, "M_WhatsApp", "WhatsApp History", "WhatsApp", "chkMenuWhatsapp", "lblMenuWhatsapp",
     "skbtnwhats", "imgMenuWhatsapp", 249, "Tovalin", 0, -1, kWhatsappTexts, MakePage<TFrameWhatsApp>},
};

}  // namespace

std::span<const TCategoryPage> CategoryPages() { return kPages; }

// The result points into kPages and is not to be freed. A plain walk is enough for a table of ten
// entries.
const TCategoryPage* FindCategoryPage(int category) {
  for (const TCategoryPage& page : kPages) {
    if (page.Id == category) return &page;
  }
  return nullptr;
}

TCategoryPageRef CreateCategoryPage(TComponent* owner, int category) {
  const TCategoryPage* page = FindCategoryPage(category);
  // Thrown before any page is made, so a bad number leaves nothing behind with the owner. For 5,
  // which no category uses, the text is "Unknown Item ID 5".
  if (page == nullptr) throw Exception("Unknown Item ID " + std::to_string(category));
  // This calls the entry's function pointer, not the template of the same name.
  return page->MakePage(owner);
}
