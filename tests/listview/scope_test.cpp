// The list view's scope guards: clean-up that runs on every way out of a scope, and the canvas
// state a painter changes put back as it was.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "listview/canvas_state_scope.h"
#include "listview/scope_exit.h"
#include "platform/gfx/dc.h"
#include "platform/vcl/bitmap.h"

namespace {

// A scope left normally, by an exception of its work, by a failing clean-up, and by both.
TEST(ScopeExitTest, CleanUpRunsOnEveryWayOutAndTheFirstFailureIsTheOneSeen) {
  struct Case {
    const char* name;
    bool work_fails;
    bool cleanup_fails;
    const char* seen;  // the message of what reaches the caller ("" for nothing)
  };
  const std::vector<Case> cases = {
      {"normal way out", false, false, ""},
      {"work fails", true, false, "work"},
      {"clean-up fails on the normal way out", false, true, "cleanup"},
      {"both fail: the work's failure goes on", true, true, "work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int runs = 0;
    std::string seen;
    try {
      TScopeExit done([&] {
        ++runs;
        if (c.cleanup_fails) throw std::runtime_error("cleanup");
      });
      if (c.work_fails) throw std::runtime_error("work");
    } catch (const std::exception& error) {
      seen = error.what();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, c.seen);
  }
}

// Scopes inside a clean-up that runs while an exception passes see that exception as theirs
// to keep going, not as a failure of their own.
TEST(ScopeExitTest, NestedCleanUpsAllRunWhileAnExceptionPasses) {
  std::vector<std::string> order;
  try {
    TScopeExit outer([&] {
      TScopeExit inner([&] { order.push_back("inner"); });
      order.push_back("outer");
    });
    TScopeExit last([&] { order.push_back("last"); });
    throw std::runtime_error("work");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "work");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"last", "outer", "inner"}));
}

class CanvasStateScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bitmap_.SetSize(40, 20);
    canvas_ = bitmap_.Canvas();
    canvas_->Font()->SetName("DejaVu Sans");
    canvas_->Font()->SetHeight(-12);
    canvas_->Font()->SetColor(clBlack);
    canvas_->Brush()->SetColor(clWhite);
    canvas_->Pen()->SetColor(clBlack);
  }

  // What a painter does to every part of the canvas.
  void Paint() {
    canvas_->Font()->SetName("DejaVu Serif");
    canvas_->Font()->SetStyle(TFontStyles{fsBold});
    canvas_->Font()->SetColor(clRed);
    canvas_->Brush()->SetStyle(bsClear);
    canvas_->Brush()->SetColor(clBlue);
    canvas_->Pen()->SetColor(clGreen);
    canvas_->Pen()->SetWidth(3);
    const HDC dc = canvas_->Handle();
    IntersectClipRect(dc, 5, 5, 10, 10);
    SetTextColor(dc, RGB(1, 2, 3));
  }

  TRect ClipBox() {
    TRect box;
    GetClipBox(canvas_->Handle(), &box);
    return box;
  }

  TBitmap bitmap_;
  TCanvas* canvas_ = nullptr;
};

TEST_F(CanvasStateScopeTest, EveryPartComesBackAlsoWhenThePainterFails) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "painter fails" : "painter ends");
    TFont font;
    font.Assign(canvas_->Font());
    const TRect clip = ClipBox();
    const COLORREF text = GetTextColor(canvas_->Handle());
    try {
      TCanvasStateScope kept(canvas_);
      EXPECT_TRUE(kept.SavedFont()->Equals(font));
      Paint();
      EXPECT_NE(ClipBox(), clip);
      if (fails) throw std::runtime_error("painter");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(canvas_->Font()->Equals(font));
    EXPECT_EQ(canvas_->Brush()->Color(), clWhite);
    EXPECT_EQ(canvas_->Brush()->Style(), bsSolid);
    EXPECT_EQ(canvas_->Pen()->Color(), clBlack);
    EXPECT_EQ(canvas_->Pen()->Width(), 1);
    EXPECT_EQ(ClipBox(), clip);
    EXPECT_EQ(GetTextColor(canvas_->Handle()), text);
  }
}

TEST_F(CanvasStateScopeTest, OnlyThePartsAskedForComeBack) {
  {
    TCanvasStateScope kept(canvas_, cspFont);
    Paint();
  }
  EXPECT_EQ(canvas_->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(canvas_->Font()->Color(), clBlack);
  EXPECT_EQ(canvas_->Brush()->Color(), clBlue);
  EXPECT_EQ(canvas_->Pen()->Width(), 3);
  EXPECT_EQ(ClipBox(), (TRect{5, 5, 10, 10}));
}

// A font whose colour alone changed gets its colour back and keeps its handle; one that did
// not change is not touched (its change handlers hear nothing).
TEST_F(CanvasStateScopeTest, AFontThatDiffersOnlyInColourKeepsItsHandle) {
  TFont* font = canvas_->Font();
  const HFONT handle = font->Handle();
  int changes = 0;
  const TNotifyEvent previous = font->OnChange;
  font->OnChange = [&](TObject* sender) {
    ++changes;
    if (previous) previous(sender);
  };
  {
    TCanvasStateScope kept(canvas_, cspFont);
  }
  EXPECT_EQ(changes, 0);
  {
    TCanvasStateScope kept(canvas_, cspFont);
    font->SetColor(clRed);
  }
  EXPECT_EQ(font->Color(), clBlack);
  EXPECT_EQ(font->Handle(), handle);
  {
    TCanvasStateScope kept(canvas_, cspFont);
    font->SetStyle(TFontStyles{fsUnderline});
  }
  EXPECT_EQ(font->Style(), TFontStyles{});
  font->OnChange = previous;
}

}  // namespace
