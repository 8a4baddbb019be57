// The repair pipe's messages as the wrapper writes them and the page reads them.
#include "platform/tools/restorewrapper/repair_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a message by hand, independent of the encoder: three 32-bit fields, lowest byte first,
// then the tail with no zero added. A flag of 5 becomes 05 00 00 00, and an empty tail gives 12
// bytes. The cast to unsigned keeps the shifts well defined for negative fields.
std::vector<std::uint8_t> Bytes(std::int32_t type, std::int32_t flag, std::int32_t value, const std::string& tail) {
  std::vector<std::uint8_t> out;
  for (std::int32_t field : {type, flag, value}) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(field) >> shift));
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

struct TParseCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<TMsgRecord> expected;
};

}  // namespace

TEST(RepairMessage, ParsesOnlyWhatItCanTrust) {
  const std::string long_text(3000, 'a');
  // Fewer than 12 bytes are refused, and a single byte behind the header is ignored. For type 2
  // the flag is a stage, refused outside 0 to 6, while the value is a percentage and is clamped:
  // 1000 becomes 100 and -7 becomes 0. Texts with a zero inside give their length, since the
  // constructor would otherwise stop at that zero.
  const TParseCase cases[] = {
      {"empty", {}, std::nullopt},
      {"eleven bytes", std::vector<std::uint8_t>(11, 0), std::nullopt},
      {"header only", Bytes(0, 0, 0, ""), TMsgRecord{0, 0, 0, ""}},
      {"13 bytes carry no text", Bytes(3, 0, 0, "A"), TMsgRecord{3, 0, 0, ""}},
      {"14 bytes carry a text", Bytes(3, 1, 0, std::string("AB")), TMsgRecord{3, 1, 0, "AB"}},
      {"text ends at its zero", Bytes(3, 0, 0, std::string("Done\0junk", 9)), TMsgRecord{3, 0, 0, "Done"}},
      {"line breaks removed", Bytes(3, 0, 0, std::string("one\r\ntwo\n\0", 10)), TMsgRecord{3, 0, 0, "onetwo"}},
      {"invalid UTF-8 replaced", Bytes(3, 0, 0, std::string("a\xff\xfe" "b")), TMsgRecord{3, 0, 0, "a??b"}},
      {"finished with an error", Bytes(1, 5, 0, ""), TMsgRecord{1, 5, 0, ""}},
      {"stage 2 at half", Bytes(2, 2, 50, ""), TMsgRecord{2, 2, 50, ""}},
      {"the extra stage", Bytes(2, 6, 10, ""), TMsgRecord{2, 6, 10, ""}},
      {"percentage above 100", Bytes(2, 1, 1000, ""), TMsgRecord{2, 1, 100, ""}},
      {"negative percentage", Bytes(2, 1, -7, ""), TMsgRecord{2, 1, 0, ""}},
      {"negative stage", Bytes(2, -1, 10, ""), std::nullopt},
      {"most negative stage", Bytes(2, INT32_MIN, 10, ""), std::nullopt},
      {"unknown stage", Bytes(2, 7, 10, ""), std::nullopt},
      {"negative type", Bytes(-1, 0, 0, ""), std::nullopt},
      {"unknown type", Bytes(4, 0, 0, ""), std::nullopt},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseRepairMessage(c.bytes), c.expected);
  }
  const auto capped = ParseRepairMessage(Bytes(3, 0, 0, long_text));
  ASSERT_TRUE(capped);
  // An overlong text is cut, not refused.
  EXPECT_EQ(capped->Text.size(), kRepairTextMax);
}

TEST(RepairMessage, WhatIsWrittenReadsBack) {
  const TMsgRecord messages[] = {{0, 0, 0, ""}, {2, 3, 45, ""}, {3, 1, 0, "Unable to send iBEC"}, {1, 255, 0, ""}};
  // The texts here are short and free of line breaks; longer or broken ones would not come back
  // equal.
  for (const TMsgRecord& message : messages) EXPECT_EQ(ParseRepairMessage(EncodeRepairMessage(message)), message);
  // A text of one character still travels (13 bytes and the zero).
  EXPECT_EQ(ParseRepairMessage(EncodeRepairMessage({3, 0, 0, "x"}))->Text, "x");
  // The sum is the header of 12 bytes, the text cut to its limit, and the closing zero.
  EXPECT_EQ(EncodeRepairMessage({3, 0, 0, std::string(5000, 'b')}).size(), 12 + kRepairTextMax + 1);
}
