// The categories' tables: the pages' table follows the scanning side's one for one, each number
// makes its own page class (and any other number none), only contacts, notes, calendar and
// bookmarks are written to a device, and the titles and page messages reach the message table
// once each.
#include "ui/category_pages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/base/errors.h"
#include "platform/vcl/forms.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "ui/message_texts.h"
#include "ui/page_interface.h"

namespace {

using CategoryPagesTest = VclTest;

// Both tables must list the same ids in the same order; a category added to one needs its entry at
// the same place in the other.
TEST_F(CategoryPagesTest, PagesFollowTheCategoriesOneForOne) {
  const auto sources = CategorySources();
  const auto pages = CategoryPages();
  // Fatal, because the loop uses one index for both tables.
  ASSERT_EQ(sources.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(sources[i].Id, pages[i].Id) << i;
    // Addresses are compared: the look-ups must return the table's own entry, not a copy or
    // another entry with the same id.
    EXPECT_EQ(FindCategoryPage(pages[i].Id), &pages[i]);
    EXPECT_EQ(FindCategorySource(pages[i].Id), &sources[i]);
  }
  int own_shares = 0;
  for (const TCategoryPage& page : pages) own_shares += page.ProgressShare;
  EXPECT_LT(own_shares, 100) << "the categories without a share of their own get nothing";
}

TEST_F(CategoryPagesTest, EachNumberMakesItsOwnPage) {
  // The pages are made with this form as their owner and are released with it at the end.
  TForm* owner = Application().CreateForm<TForm>();
  const std::pair<TDataCategory, const char*> cases[] = {
      {dcPhoto, "TFrameRePhoto"},         {dcVideo, "TFrameVideo"},       {dcContact, "TFormContactFrame"},
      {dcMessage, "TFrameSMS"},           {dcCallLog, "TFrameCallHistory"}, {dcNotes, "TFormNoteFrame"},
      {dcCalendar, "TFrameCalendar"},     {dcReminder, "TFrameRemider"},  {dcBookmark, "TFormBookmarkFrame"},
      {dcWhatsApp, "TFrameWhatsApp"},
  };
  for (const auto& [category, class_name] : cases) {
    const TCategoryPageRef ref = CreateCategoryPage(owner, category);
    ASSERT_NE(ref.Page, nullptr) << category;
    EXPECT_EQ(ref.Page->ClassName(), class_name);
    // Page and Frame must be two views of one object. A page class that does not implement the
    // interface gives null here.
    EXPECT_EQ(ref.Frame, dynamic_cast<IHoardexFrame*>(ref.Page)) << category;
  }
  // None of these numbers is a category's id. Creating a page for one throws with the number in
  // the message, while looking one up answers null.
  for (const int none : {-1, 5, 11}) {
    try {
      CreateCategoryPage(owner, none);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << none << " made a page";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown Item ID " + std::to_string(none));
    }
    EXPECT_EQ(FindCategoryPage(none), nullptr);
  }
  owner->Free();
}

TEST_F(CategoryPagesTest, OnlyContactsNotesCalendarAndBookmarksAreWrittenToADevice) {
  // The iCloud data class asked for each category written to a device.
  const std::pair<TDataCategory, int> cases[] = {
      {dcPhoto, -1},   {dcVideo, -1},    {dcContact, 2},  {dcMessage, -1}, {dcCallLog, -1},
      {dcNotes, 3},    {dcCalendar, 1},  {dcReminder, -1}, {dcBookmark, 0}, {dcWhatsApp, -1},
  };
  // -1 stands for a category that is not written. 0 is a real class, that of bookmarks, so code
  // that uses this field must compare with -1 and not test for zero.
  for (const auto& [category, data_class] : cases) EXPECT_EQ(FindCategoryPage(category)->DeviceDataClass, data_class) << category;
}

TEST_F(CategoryPagesTest, TitlesAndPageMessagesAreInTheMessageTableOnce) {
  // Section and key together form the identity, so the same key may stand in two sections. emplace
  // answers false for a pair seen before.
  std::set<std::pair<std::string, std::string>> seen;
  for (const TMessageText& m : MessageDefaults())
    EXPECT_TRUE(seen.emplace(m.section, m.key).second) << m.section << " / " << m.key << " twice";
  for (const TCategoryPage& page : CategoryPages()) {
    EXPECT_EQ(MessageDefault("Velmora_Show_M", page.TitleKey), page.Title);
    EXPECT_FALSE(page.Messages.empty()) << page.Key;
    for (const TMessageText& m : page.Messages) EXPECT_EQ(MessageDefault(m.section, m.key), m.text) << m.key;
  }
  // Fixed texts, because the loop above compares one table with the other and would not notice a
  // text changed in both.
  EXPECT_EQ(MessageDefault("Tovalin_M", "NO_WhatsApp"), "No WhatsApp History Found");
  EXPECT_EQ(MessageDefault("Velmora_Show_M", "CallLog"), "Call Logs");
}

}  // namespace
