// The usage counts of the data pages' filter changes: each page sends its own pair of counters,
// one pair while the records come from a device and another while they come from a backup, and
// only for the change it counts (a click on a hidden check image, or a change of the filter combo
// on the pages whose filter is the combo alone).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "foundation/flags.h"
#include "foundation/usage_statistics.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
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

template <class Page>
TRestoreFrameTemplate* Make(TComponent* owner) {
  return MakeComponent<Page>(owner);
}

struct TPageCounters {
  const char* page;
  TRestoreFrameTemplate* (*make)(TComponent*);
  bool combo;       // the page counts its combo's changes, not its check images' clicks
  int from_device;  // counters n and n + 1 while the records come from a device
  int from_backup;  // ... and while they come from a backup
};

const TPageCounters kPages[] = {
    {"photos", Make<TFrameRePhoto>, false, 74, 352},
    {"videos", Make<TFrameVideo>, false, 76, 354},
    {"contacts", Make<TFormContactFrame>, false, 78, 356},
    {"messages", Make<TFrameSMS>, true, 80, 358},
    {"call history", Make<TFrameCallHistory>, true, 82, 360},
    {"notes", Make<TFormNoteFrame>, false, 86, 364},
    {"calendar", Make<TFrameCalendar>, true, 88, 366},
    {"reminders", Make<TFrameRemider>, true, 90, 368},
    {"bookmarks", Make<TFormBookmarkFrame>, false, 92, 370},
    {"whatsapp", Make<TFrameWhatsApp>, false, 94, 372},
};

std::string Counted(int counter) {
  return "DoStatistic|tovalinpc|" + std::to_string(counter) + "|0|0|0|0\n" + "DoStatistic|tovalinpc|" +
         std::to_string(counter + 1) + "|7|0|0|0\n";
}

class FilterUsage : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    ASSERT_TRUE(LoadStatisticLib(TestBinDir() + kTestStatisticLibrary));
    TakeUsageStubCalls();
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
  }
  void TearDown() override {
    ScanFromDevice = false;
    FreeStatisticLib();
    VclTest::TearDown();
  }

  TForm* form_ = nullptr;
};

TEST_F(FilterUsage, EachPageCountsItsFilterChangesWithItsOwnCounters) {
  for (const TPageCounters& c : kPages) {
    SCOPED_TRACE(c.page);
    TRestoreFrameTemplate* page = c.make(form_);
    page->SetParent(form_);
    Pump();
    TakeUsageStubCalls();
    for (const bool device : {true, false}) {
      ScanFromDevice = device;
      const std::string expected = Counted(device ? c.from_device : c.from_backup);
      // The change the page counts sends one pair ...
      page->skCombox->SetItemIndex(1);
      page->skComboxChange(page->skCombox);
      EXPECT_EQ(TakeUsageStubCalls(), c.combo ? expected : "") << "combo, device " << device;
      // ... the other one none.
      page->chkShowAllClick(page->chkShowDelete);
      EXPECT_EQ(TakeUsageStubCalls(), c.combo ? "" : expected) << "check image, device " << device;
    }
    page->Free();
    Pump();
  }
}

}  // namespace
