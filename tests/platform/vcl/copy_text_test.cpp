// A text handed to a control's caller through a buffer of a given size: cut at a character
// boundary, ended with a zero byte, and a zero byte inside it sent as U+FFFD instead of ending it
// early; only what fits is looked at.
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/common_controls.h"

using namespace std::string_literals;

TEST(CopyTextToBuffer, CutsAtCharactersAndSendsAZeroByteAsItsStandIn) {
  const std::string kStandIn = "\uFFFD";
  const struct {
    std::string text;
    int size;
    std::string copied;
  } cases[] = {
      {"Ann", 16, "Ann"},
      {"", 1, ""},
      {"Ann", 3, "An"},
      {"Caf\xC3\xA9", 5, "Caf"},  // é does not fit whole
      {"Ann\0x"s, 16, "Ann" + kStandIn + "x"},
      {"\0\0"s, 16, kStandIn + kStandIn},
      {"Ann\0x"s, 7, "Ann" + kStandIn},
      {"Ann\0x"s, 6, "Ann"},  // the stand-in does not fit whole
      {"Ann\0x"s, 4, "Ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " in " + std::to_string(c.size));
    std::string buffer(static_cast<std::size_t>(c.size) + 8, '#');
    CopyTextToBuffer(c.text, buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.c_str()), c.copied);
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << "wrote past the buffer";
  }
}

TEST(CopyTextToBuffer, ATextOfMegabytesWithZeroBytesFillsOnlyTheBuffer) {
  std::string huge(std::size_t{10} << 20, '\0');
  char buffer[260];
  CopyTextToBuffer(huge, buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer).size(), 258u);  // 86 stand-ins of three bytes
}
