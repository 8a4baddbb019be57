#include "ui/chat_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/message_export.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/unread_reason.h"

namespace {

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The lines of a text a bubble shows (they are parted by line feeds, the note by a CR).
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = LineBreakLength(text, at); length > 0) {
      lines.emplace_back();
      at += length;
    } else {
      lines.back() += text[at++];
    }
  }
  return lines;
}

}  // namespace

// A text of line breaks of any kind, a megabyte of them, alone or between short words, stands in a
// bubble as a text of words does: its start, no more lines than a bubble takes (each of them laid
// out), then the line that says it was saved whole; in a list row, its start on one line. A text
// of as many lines as a bubble takes, and one of a few line breaks, show whole.
TEST(ChatText, TextsOfManyLineBreaksShowTheirStartInABubbleAndARow) {
  constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  const std::string saved_whole = kTextSavedWholeText;
  const struct {
    const char* shape;
    std::string text;
    // The lines the bubble shows before its note, "" when it shows the text whole.
    std::vector<std::string> start;
  } kShapes[] = {
      {"line feeds", "Begins here" + std::string(kMegabyte, '\n') + "ends here", {"Begins here"}},
      {"CR LF", "Begins here" + Repeated("\r\n", kMegabyte / 2) + "ends here", {"Begins here"}},
      {"line separators", "Begins here" + Repeated("\xE2\x80\xA8", kMegabyte / 3) + "ends here", {"Begins here"}},
      {"short lines", "Begins here\n" + Repeated("ab\n", kMegabyte / 3) + "ends here",
       [] {
         std::vector<std::string> lines(kChatBubbleLines, "ab");
         lines.front() = "Begins here";
         return lines;
       }()},
      {"short lines between runs", Repeated("ab\n\n\r\n\xE2\x80\xA8", kMegabyte / 8),
       [] {
         std::vector<std::string> lines(kChatBubbleLines - 3);
         for (std::size_t i = 0; i < lines.size(); i += 4) lines[i] = "ab";
         return lines;
       }()},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.shape);
    const std::string bubble = ChatBubbleText(shape.text, saved_whole);
    std::vector<std::string> lines = LinesOf(bubble);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "\xE2\x80\xA6 " + SizeText(shape.text.size()) + ", saved whole");
    lines.pop_back();
    EXPECT_EQ(lines, shape.start);
    EXPECT_LE(lines.size(), kChatBubbleLines);
    EXPECT_TRUE(IsValidUtf8(bubble));
    const std::string row = ChatRowText(shape.text);
    EXPECT_LE(row.size(), kChatRowTextBytes);
    EXPECT_TRUE(row.starts_with(shape.start.front())) << row.substr(0, 40);
    EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(row));
  }
  // As many lines as a bubble takes show whole, one more does not.
  const std::string most = "one" + Repeated("\nline", kChatBubbleLines - 1);
  EXPECT_EQ(ChatBubbleText(most, saved_whole), most);
  const std::string bubble = ChatBubbleText(most + "\nmore", saved_whole);
  EXPECT_TRUE(bubble.starts_with(most + "\r\xE2\x80\xA6 ")) << bubble.substr(bubble.size() - 40);
  // A few line breaks of each kind are each a line feed; the blanks and breaks at the ends go.
  EXPECT_EQ(ChatBubbleText("\r\n \xE2\x80\xA8one\r\ntwo\xE2\x80\xA8three\r\rfour\xEF\xBF\xBC \n\n", saved_whole),
            "one\ntwo\nthree\n\nfour");
}
