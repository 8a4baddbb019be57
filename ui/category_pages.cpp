#include "ui/category_pages.h"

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

TCategoryPageRef CreateCategoryPage(TComponent* owner, int category) {
  switch (category) {
    case dcPhoto: {
      auto* page = MakeComponent<TFrameRePhoto>(owner);
      return {page, page};
    }
    case dcVideo: {
      auto* page = MakeComponent<TFrameVideo>(owner);
      return {page, page};
    }
    case dcWhatsApp: {
      auto* page = MakeComponent<TFrameWhatsApp>(owner);
      return {page, page};
    }
    case dcMessage: {
      auto* page = MakeComponent<TFrameSMS>(owner);
      return {page, page};
    }
    case dcCalendar: {
      auto* page = MakeComponent<TFrameCalendar>(owner);
      return {page, page};
    }
    case dcReminder: {
      auto* page = MakeComponent<TFrameRemider>(owner);
      return {page, page};
    }
    case dcCallLog: {
      auto* page = MakeComponent<TFrameCallHistory>(owner);
      return {page, page};
    }
    case dcContact: {
      auto* page = MakeComponent<TFormContactFrame>(owner);
      return {page, page};
    }
    case dcNotes: {
      auto* page = MakeComponent<TFormNoteFrame>(owner);
      return {page, page};
    }
    case dcBookmark: {
      auto* page = MakeComponent<TFormBookmarkFrame>(owner);
      return {page, page};
    }
    default: throw Exception("Unknown Item ID " + std::to_string(category));
  }
}
