#pragma once
// A form on the virtual clock for the scroll-bar tests, with pictures of one colour for skins.
#include <vector>

#include "controls/sk_scroll_bar.h"
#include "tests/platform/vcl/vcl_test_support.h"

// Fills the picture with a w x h PNG picture of one colour (0x00BBGGRR).
void SolidPicture(TPicture& picture, int w, int h, COLORREF color);

// One change as OnScroll reports it.
struct TScrollRecord {
  bool start_change;
  TIScrollCode code;
  TScrollMode mode;
  int change_value;
  int position;
  friend bool operator==(const TScrollRecord&, const TScrollRecord&) = default;
};

class ScrollBarTest : public VclTest {
 protected:
  static constexpr COLORREF kFormColor = 0x204060;

  void SetUp() override;
  // A bar on the form at (left, top), its size given (AutoSize keeps the thickness it gets).
  TSkScrollBar* AddBar(TScrollBarKind kind, int left, int top, int width, int height);
  // Records the bar's OnScroll in `scrolls`.
  void Record(TSkScrollBar* bar);

  TForm* form_ = nullptr;
  std::vector<TScrollRecord> scrolls;
};
