// Text from a backup in the skinned controls: a NUL byte or another control character shows as
// its stand-in in every kind of caption (with a real font, where Pango once aborted on it), and a
// caption of megabytes paints like one merely too long for its control while shaping little.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/sk_htm_label.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "platform/gfx/drawable_text.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/text_face.h"
#include "tests/controls/outside_text_cases.h"
#include "tests/controls/painted_control.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

void RealFont(TControl* control) {
  control->Font()->SetName("Tahoma");
  control->Font()->SetHeight(-12);
  control->Font()->SetColor(static_cast<TColor>(0x602010));
}

// One kind of control that shows a caption, made on the form with that caption.
struct TKind {
  const char* name;
  TControl* (*make)(TForm* form, const std::string& caption);
  bool fixed_size;  // sized by the test, not by its caption
};

TSkLabel* Label(TForm* form, const std::string& caption, int width, int height) {
  auto* label = MakeComponent<TSkLabel>(form);
  RealFont(label);
  label->SetAutoSize(false);
  label->SetBounds(0, 0, width, height);
  label->SetCaption(caption);
  return label;
}

const TKind kKinds[] = {
    {"label", [](TForm* f, const std::string& c) -> TControl* { return Label(f, c, 160, 20); }, true},
    {"wrapped label with an end ellipsis",
     [](TForm* f, const std::string& c) -> TControl* {
       TSkLabel* label = Label(f, c, 120, 44);
       label->SetWordWrap(true);
       label->SetEllipsisPosition(epEndEllipsis);
       return label;
     },
     true},
    {"wrapped label",
     [](TForm* f, const std::string& c) -> TControl* {
       TSkLabel* label = Label(f, c, 120, 44);
       label->SetWordWrap(true);
       return label;
     },
     true},
    {"auto-sized label",
     [](TForm* f, const std::string& c) -> TControl* {
       TSkLabel* label = Label(f, c, 10, 10);
       label->SetAutoSize(true);
       return label;
     },
     false},
    {"HTML label",
     [](TForm* f, const std::string& c) -> TControl* {
       auto* label = MakeComponent<TSkHtmLabel>(f);
       RealFont(label);
       label->SetBounds(0, 0, 160, 40);
       label->SetCaption(c);
       return label;
     },
     true},
    {"image button",
     [](TForm* f, const std::string& c) -> TControl* {
       auto* button = MakeComponent<TSkImageButton>(f);
       RealFont(button);
       button->SetBounds(0, 0, 120, 30);
       button->SetCaption(c);
       return button;
     },
     true},
};

class OutsideTextTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form_ = Application().CreateForm<TForm>();
    form_->SetBounds(0, 0, 400, 200);
  }
  struct TPaint {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    std::size_t shaped = 0;  // bytes the control's face shaped for it
  };
  TPaint Paint(const TKind& kind, const std::string& caption) {
    LOGFONT font;
    TControl* control = nullptr;
    {
      // Made, sized and painted: everything it measures counts.
      TSkLabel* measure = Label(form_, "", 1, 1);
      GetObject(measure->Font()->Handle(), font);
      delete measure;
    }
    const std::shared_ptr<const TTextFace> face = ResolveTextFace(font);
    const std::size_t before = face->ShapedBytes();
    control = kind.make(form_, caption);
    control->SetParent(form_);
    TPainted painted(control);
    TPaint out;
    out.width = control->Width();
    out.height = control->Height();
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < std::min(out.width, 400); ++x) out.pixels.push_back(painted.At(x, y));
    }
    out.shaped = face->ShapedBytes() - before;
    delete control;
    return out;
  }
  TForm* form_ = nullptr;
};

}  // namespace

TEST_F(OutsideTextTest, ControlCharactersShowAsTheirStandInsInEveryCaption) {
  for (const TKind& kind : kKinds) {
    for (const TOutsideTextCase& c : OutsideTextCases()) {
      SCOPED_TRACE(std::string(kind.name) + " / " + ::testing::PrintToString(c.text));
      const TPaint hostile = Paint(kind, c.text);
      const TPaint shown = Paint(kind, c.shown);
      EXPECT_EQ(hostile.width, shown.width);
      EXPECT_EQ(hostile.height, shown.height);
      EXPECT_TRUE(hostile.pixels == shown.pixels);
    }
  }
}

TEST_F(OutsideTextTest, ACaptionOfMegabytesPaintsLikeOneTooLongForItsControl) {
  const std::string huge = MegabyteCaption();
  const std::string too_long(LeadingCharacters(huge, 300));
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const TPaint big = Paint(kind, huge);
    EXPECT_LE(big.shaped, kMostShapedForACaption);
    if (!kind.fixed_size) {
      EXPECT_LE(big.width, 65536);  // as wide as one line of a few thousand characters at most
      continue;
    }
    const TPaint merely = Paint(kind, too_long);
    EXPECT_TRUE(big.pixels == merely.pixels);
  }
}
