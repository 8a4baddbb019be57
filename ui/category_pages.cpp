#include "ui/category_pages.h"

#include "platform/base/errors.h"
#include "platform/vcl/classes.h"
#include "ui/category_page.h"
#include "ui/photos_page.h"
#include "ui/videos_page.h"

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
    case dcContact:
    case dcMessage:
    case dcCallLog:
    case dcNotes:
    case dcCalendar:
    case dcReminder:
    case dcBookmark:
    case dcWhatsApp: {
      auto* page = MakeComponent<TCategoryPage>(owner, category);
      return {page, page};
    }
    default: throw Exception("Unknown Item ID " + std::to_string(category));
  }
}
