#pragma once
// A fixture for the tests of one data page: the page on a 676×455 form, times in UTC, the
// abort flag clear, and the page's load ends counted.
#include <cstdlib>
#include <ctime>

#include "foundation/flags.h"
#include "tests/platform/vcl/vcl_test_support.h"

template <class Page>
class TSinglePageTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    ScanAbortFlag = 0;
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
    page_ = MakeComponent<Page>(form_);
    page_->SetParent(form_);
    page_->SetEvents({}, [this](TObject*, bool) { ++load_ends_; }, {}, {});
    page_->SetLanguage("");
  }
  void TearDown() override {
    if (page_ != nullptr) page_->Free();
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }

  TForm* form_ = nullptr;
  Page* page_ = nullptr;
  int load_ends_ = 0;
};
