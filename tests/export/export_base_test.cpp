/*
 * Checks the page builder that the exports share: its skeleton, style sheets, escaping and two
 * ways of saving. Structure is checked on the parsed page, while raw text is searched for what
 * parsing hides, such as escapes and the way an empty element is closed. SaveToFile writes a
 * finished page; SaveToFileWhileBuilding runs a callback that adds content and may call flush to
 * write it out and release it. Both must give the same bytes as ToHtml on a page built whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/export_base.h"
#include "export/style_sheets.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/export/page_reader.h"
#include "tests/support/test_support.h"

namespace {

// Gives the tests a bare page whose content element starts empty. Create takes the style before
// the title; both are strings, so swapping them would still compile.
class TPlainExport : public TInfoExportBase {
 public:
  TPlainExport(const std::string& style, const std::string& title) { Create(style, title); }
};

}  // namespace

// The title is expected twice, in the head and in the heading's span, and the child lists are
// compared whole so that an extra element fails too.
TEST(ExportBase, BuildsTheSkeletonInOrder) {
  TPlainExport page("body {color: red;}", "Calls & more");
  const TPage p = ParsePage(page.ToHtml());
  const auto* html = p.Root();
  // EXPECT_STREQ accepts a null pointer, so a missing attribute is reported as a failure instead
  // of crashing the test.
  EXPECT_STREQ(html->Attribute("lang"), "en");
  EXPECT_EQ(ChildNames(html), (std::vector<std::string>{"head", "body"}));
  const auto* head = html->FirstChildElement("head");
  EXPECT_EQ(ChildNames(head), (std::vector<std::string>{"meta", "title", "style"}));
  EXPECT_STREQ(head->FirstChildElement("meta")->Attribute("charset"), "UTF-8");
  EXPECT_EQ(TextOf(head->FirstChildElement("title")), "Calls & more");
  EXPECT_EQ(TextOf(head->FirstChildElement("style")), "body {color: red;}");
  const auto* body = html->FirstChildElement("body");
  EXPECT_EQ(ChildNames(body), (std::vector<std::string>{"h1", "div"}));
  const auto* h1 = body->FirstChildElement("h1");
  EXPECT_STREQ(h1->Attribute("class"), "head");
  // The heading's span is an element, not the text "<span>".
  EXPECT_EQ(ChildNames(h1), (std::vector<std::string>{"span"}));
  EXPECT_EQ(TextOf(h1->FirstChildElement("span")), "Calls & more");
  EXPECT_STREQ(body->FirstChildElement("div")->Attribute("class"), "content");
  // The parser turns the entity back into a plain ampersand, so only the raw page shows that it
  // was escaped.
  EXPECT_NE(p.html.find("Calls &amp; more"), std::string::npos);
}

TEST(ExportBase, EmptyStyleAndTitleStillCloseTheirElements) {
  TPlainExport page("", "");
  const std::string html = page.ToHtml();
  ParsePage(html);
  // An HTML reader takes "<title/>" or "<style/>" for a start tag that swallows the page.
  for (const char* tag : {"<title></title>", "<style></style>", "<span></span>", "<div class=\"content\"></div>"}) {
    EXPECT_NE(html.find(tag), std::string::npos) << tag << "\n" << html;
  }
  // meta is a void element, has no end tag in HTML and may therefore stay self-closed.
  EXPECT_NE(html.find("<meta charset=\"UTF-8\"/>"), std::string::npos);
}

// Pins single rules of each sheet, including some line ends, rather than whole sheets.
TEST(ExportBase, StyleSheetsHoldTheirRules) {
  const std::string calendar = TableStyleSheet(TTableStyle::CalendarEvents);
  EXPECT_NE(calendar.find("line-height: 18px;"), std::string::npos);
  // The leading CR LF pins the line end in front of this rule as well as its text.
  EXPECT_NE(calendar.find("\r\n.content table tbody tr td {min-width: 100px;"), std::string::npos);
  EXPECT_NE(TableStyleSheet(TTableStyle::Reminders).find("this.width < 150 ? 150"), std::string::npos);
  EXPECT_NE(TableStyleSheet(TTableStyle::Bookmarks).find("{min-width: 300px;}"), std::string::npos);
  const std::string calls = TableStyleSheet(TTableStyle::CallLog);
  EXPECT_NE(calls.find("line-height: 40px;"), std::string::npos);
  // The last rule must end the sheet, with no line break after it.
  EXPECT_TRUE(calls.ends_with(".content table tbody tr.even {background: #fff;}"));
  EXPECT_NE(DetailStyleSheet(TDetailStyle::Notes).find("li:hover {background: #d9eaf7;}\r\n\r\n.content .detail"),
            std::string::npos);
  EXPECT_NE(DetailStyleSheet(TDetailStyle::Contacts).find("margin-left: 130px;"), std::string::npos);
  // The flag selects the print variant. Only that one may hide elements with display:none, and the
  // screen variant has no line feed at all.
  const std::string screen = BubbleStyleSheet(false), print = BubbleStyleSheet(true);
  EXPECT_EQ(screen.find('\n'), std::string::npos);
  EXPECT_NE(print.find(".imgdic {left:170px; position:relative;display:none;}"), std::string::npos);
  EXPECT_EQ(screen.find("display:none"), std::string::npos);
  EXPECT_NE(screen.find(".triangle-isosceles-map3 {background:#90c6f4;word-break:break-all;width:220px;left:170px;"),
            std::string::npos);
}

// ToHtml is called again after saving, so writing the file must leave the page's content as it
// was.
TEST(ExportBase, SaveToFileWritesThePageAndReportsFailure) {
  ScopedTempFolder folder;
  TPlainExport page("", "Notes");
  // Path ends with its separator, which is why names are appended directly.
  const std::string target = folder.Path() + "Notes.html";
  ASSERT_TRUE(page.SaveToFile(target));
  EXPECT_EQ(ReadFileToString(target), page.ToHtml());

  // A folder that cannot exist: its parent is a regular file.
  WriteTestFile(folder.Path() + "plain", "x");
  EXPECT_FALSE(page.SaveToFile(folder.Path() + "plain/Notes.html"));
  EXPECT_FALSE(page.LastError().empty());
  // A missing folder is not created on the way; saving into it fails.
  EXPECT_FALSE(page.SaveToFile(folder.Path() + "missing/Notes.html"));
}

TEST(ExportBase, TextsWithNulAndControlCharactersStayReadable) {
  // The explicit length is needed because the literal holds a NUL, at which the plain constructor
  // would stop after "a". NUL is dropped from the page, while the byte 01 is kept.
  TPlainExport page("", std::string("a\0b\x01", 4));
  const TPage p = ParsePage(page.ToHtml());
  EXPECT_EQ(TextOf(p.Root()->FirstChildElement("head")->FirstChildElement("title")), "ab\x01");
}

namespace {

// Counts nodes of every kind, text included, so nothing left behind by a flush is overlooked.
int Children(const TXmlElement* element) {
  int count = 0;
  for (const TXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) ++count;
  return count;
}

// One piece of content: nested elements, an empty one, a void one, texts to escape.
void AddPiece(TInfoExportBase& page, TXmlElement* container, int i) {
  TXmlElement* piece = page.AddElement(container, "dd");
  // Both kinds of quote and an ampersand test the escaping in attributes. The number makes each
  // piece different, so a lost, repeated or swapped one changes the page.
  page.SetAttribute(piece, "class", "piece \"" + std::to_string(i) + "\" & 'more'");
  page.AddTextElement(piece, "h3", "to: <Bob> & " + std::to_string(i));
  // Stays empty, so both ways of writing must close it alike.
  page.AddElement(piece, "p");
  TXmlElement* bubble = page.AddElement(piece, "p");
  page.AddText(bubble, "line one");
  page.AddElement(bubble, "br");
  page.AddText(bubble, "line two\xC3\xA4");
}

}  // namespace

// Builds the same page twice: "whole" is never flushed and serves as the reference, while "built"
// goes to the file piece by piece.
TEST(ExportBase, APageWrittenWhileBuiltIsThePageBuiltWhole) {
  struct TCase {
    const char* name;
    int pieces;
    int per_flush;     // pieces added between two flushes (0: no flush of the builder's own)
    bool earlier;      // the container holds a child before the build starts
  };
  // Seven pieces at two a flush are flushed after the second, fourth and sixth; the seventh is
  // left for the save itself to write.
  const std::vector<TCase> cases = {
      {"no content", 0, 0, false},     {"one piece, no flush", 1, 0, false}, {"a flush per piece", 5, 1, false},
      {"two pieces a flush", 7, 2, true}, {"an earlier child only", 0, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempFolder folder;
    TPlainExport whole("p {color: red;}", "Messages");
    TPlainExport built("p {color: red;}", "Messages");
    for (TPlainExport* page : {&whole, &built}) {
      // Added to both pages before saving starts, so it must be in the file and also stay in
      // memory after every flush.
      if (c.earlier) page->AddTextElement(page->ContentElement, "dt", "Ann's <iPhone>");
    }
    for (int i = 0; i < c.pieces; ++i) AddPiece(whole, whole.ContentElement, i);
    const std::string target = folder.Path() + "Messages.html";
    std::vector<int> held_after_flush;
    ASSERT_TRUE(built.SaveToFileWhileBuilding(target, built.ContentElement, [&](const std::function<void()>& flush) {
      for (int i = 0; i < c.pieces; ++i) {
        AddPiece(built, built.ContentElement, i);
        // Testing per_flush first also keeps the remainder from dividing by zero.
        if (c.per_flush > 0 && (i + 1) % c.per_flush == 0) {
          flush();
          held_after_flush.push_back(Children(built.ContentElement));
        }
      }
    }));
    EXPECT_EQ(ReadFileToString(target), whole.ToHtml());
    // What was written is no longer held: only the child from before stays.
    for (int held : held_after_flush) EXPECT_EQ(held, c.earlier ? 1 : 0);
    // Pieces added after the last flush are released too, so afterwards the page in memory no
    // longer holds its full content.
    EXPECT_EQ(Children(built.ContentElement), c.earlier ? 1 : 0);
  }
}

// An exception from the callback does not reach the caller: the save returns false, keeps the
// message in LastError and removes what it had begun.
TEST(ExportBase, APageWhoseBuildFailsLeavesNoFile) {
  ScopedTempFolder folder;
  TPlainExport page("", "Messages");
  const std::string target = folder.Path() + "Messages.html";
  EXPECT_FALSE(page.SaveToFileWhileBuilding(target, page.ContentElement, [&](const std::function<void()>& flush) {
    AddPiece(page, page.ContentElement, 1);
    // Flushing before the throw means content has already been handed over for writing when the
    // build fails.
    flush();
    throw Exception("the records went away");
  }));
  EXPECT_EQ(page.LastError(), "the records went away");
  EXPECT_FALSE(FileExists(target));
  WriteTestFile(folder.Path() + "plain", "x");
  // The callback does nothing, so the failure can come only from the target, whose parent is a
  // regular file.
  EXPECT_FALSE(page.SaveToFileWhileBuilding(folder.Path() + "plain/Messages.html", page.ContentElement,
                                            [](const std::function<void()>&) {}));
}
