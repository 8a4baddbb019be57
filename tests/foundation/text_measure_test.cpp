#include <gtest/gtest.h>

#include "foundation/gui/text_measure.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/bitmap.h"

TEST(GetTextWidth, MeasuresInTheFontAndLeavesItOnTheCanvas) {
  TBitmap bitmap(10, 10);
  TFont font;
  font.SetName(std::string(kFixedMetricsFaceName));
  font.SetHeight(-10);  // every character 5 pixels wide
  EXPECT_EQ(GetTextWidth(bitmap.Canvas(), &font, "Recover"), 35);
  EXPECT_TRUE(bitmap.Canvas()->Font()->Equals(font));
  EXPECT_EQ(GetTextWidth(bitmap.Canvas(), &font, ""), 0);
  // Lines are measured one by one: the widest counts.
  EXPECT_EQ(GetTextWidth(bitmap.Canvas(), &font, "ab\r\nabcd"), 20);
  font.SetHeight(-20);
  EXPECT_EQ(GetTextWidth(bitmap.Canvas(), &font, "ab"), 20);
}
