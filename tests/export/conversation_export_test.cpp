/*
 * Builds the saved pages of Messages and WhatsApp conversations from records made in memory, reads
 * the HTML back as a tree and checks headings, dates, bubbles, attachment copies and links. A
 * Messages test makes rows, hands pointers to them to AddConversation, which copies the
 * attachments into a folder beside the page, then parses what ToHtml gives and walks its bubbles.
 * The attachments' source files and the page's folder are separate temporary folders, so a file
 * found beside the page was put there by the exporter. ScanAbortFlag is shared by the whole
 * process, so the fixture clears it around each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <filesystem>
#include <functional>
#include <map>

#include "export/message_export.h"
#include "export/whatsapp_export.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/export/page_reader.h"
#include "tests/support/hostile_files.h"
#include "tests/support/page_lines.h"
#include "tests/support/test_support.h"

namespace {

// Seconds from the start of 2001 to the given moment, with no time zone applied. The encoded dates
// count in days, so the difference is multiplied by 86400: 2001-01-02 00:00:00 gives 86400.
// Rounding removes the error a fraction of a day carries in a double, which could otherwise show a
// time one second off.
double AppleSeconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return std::round((EncodeDateTime(y, mo, d, h, mi, s, 0) - EncodeDate(2001, 1, 1)) * 86400.0);
}

// A text row with a fixed sender and a fixed moment, 2022-02-03 04:05:06 before any zone is
// applied. Tests that check the shown date rely on this value, so changing it changes what they
// must expect.
TDisplaySMSRecord Text(const std::string& text, int from_me, const std::string& service = "SMS") {
  TDisplaySMSRecord row;
  row.Name = "Bob";
  row.Address = "+15550001";
  row.Text = text;
  row.Date = AppleSeconds(2022, 2, 3, 4, 5, 6);
  row.IsFromMe = from_me;
  row.Service = service;
  return row;
}

// A received attachment row: `name` is what the record calls the file, `file` is the path its
// content is copied from. The text is the single character U+FFFC, which stands in a message where
// an object is embedded.
TDisplaySMSRecord Attachment(const std::string& name, const std::string& file) {
  TDisplaySMSRecord row = Text("\xEF\xBF\xBC", 0);
  row.IsText = false;
  row.AttachName = name;
  row.AttachFile = file;
  return row;
}

// The pointers lead into `rows` itself, so the vector must outlive their use and must not grow
// meanwhile, as growing may move its elements.
std::vector<const TDisplaySMSRecord*> Pointers(const std::vector<TDisplaySMSRecord>& rows) {
  std::vector<const TDisplaySMSRecord*> out;
  for (const auto& row : rows) out.push_back(&row);
  return out;
}

// The bubbles of the page: every p after the separator that is not a date line.
std::vector<const tinyxml2::XMLElement*> Bubbles(const TPage& page) {
  // The elements belong to the page's document, so the TPage must live as long as they are used.
  // Tests keep it in a variable, or use the result within the one expression that parses the page.
  std::vector<const tinyxml2::XMLElement*> out;
  for (const auto* p : FindAll(page.Root(), "p")) {
    const char* cls = p->Attribute("class");
    // A prefix is compared because sent bubbles add "-map2" or "-map3" to the class of received
    // ones. A p without a class gives null here and is passed over.
    if (cls && std::string(cls).starts_with("triangle-isosceles")) out.push_back(p);
  }
  return out;
}

// Gives each test a fixed time zone, a language, a folder for source files and a folder for the
// page. The zone has to be fixed, as the dates on the page are shown in local time.
class MessageExport : public ::testing::Test {
 protected:
  // The flag is global: one left set by an earlier test would change how names are searched for
  // here. Clearing it again in TearDown keeps the abort test from affecting tests outside this
  // fixture.
  void SetUp() override { ScanAbortFlag = 0; }
  void TearDown() override { ScanAbortFlag = 0; }

  // Writes a file for an attachment to be copied from and returns its path. Using a name twice
  // within a test writes to the same path, so tests that need two files give two names.
  std::string Source(const std::string& name, const std::string& content) {
    const std::string path = sources_.Path() + name;
    WriteTestFile(path, content);
    return path;
  }

  ScopedTimeZone tz_{"America/Los_Angeles"};  // UTC-8 outside daylight saving
  TTestLanguage language_{"Tovalin_Export", ""};
  ScopedTempFolder sources_;
  ScopedTempFolder dest_;
};

}  // namespace

// Checks the skeleton of the Messages page: the order of elements in the head, the title, the
// heading with the device's name and the paragraphs of one conversation.
TEST_F(MessageExport, PageStructureAndHeadings) {
  TMessageExport page("Ann's iPhone", dest_.Path(), language_.Make());
  // The first text has blanks and an object character around "hi", and the bubble must show "hi"
  // alone.
  std::vector<TDisplaySMSRecord> rows = {Text("  hi\xEF\xBF\xBC  ", 0), Text("yo", 1, "iMessage")};
  page.AddConversation("Bob", Pointers(rows));
  const TPage p = ParsePage(page.ToHtml());
  const auto* head = p.Root()->FirstChildElement("head");
  EXPECT_EQ(ChildNames(head), (std::vector<std::string>{"meta", "title", "style", "style", "style"}));
  const auto styles = FindAll(head, "style");
  EXPECT_EQ(styles[1]->Attribute("media"), std::string("screen"));
  EXPECT_EQ(styles[2]->Attribute("media"), std::string("print"));
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "title")), "Messages");
  const auto* dl = FindFirst(FindFirst(p.Root(), "div", "detail"), "dl");
  ASSERT_TRUE(dl);
  EXPECT_EQ(TextOf(dl->FirstChildElement("dt")), "Ann's iPhone's Messages");
  const auto* dd = dl->FirstChildElement("dd");
  // Six paragraphs: one holding the h3 heading, three of class "date" (the separator and one for
  // each message) and two bubbles.
  EXPECT_EQ(ChildNames(dd), (std::vector<std::string>{"p", "p", "p", "p", "p", "p"}));
  const auto* h3 = FindFirst(dd, "h3");
  EXPECT_EQ(TextOf(h3), "to: Bob");
  EXPECT_STREQ(h3->Attribute("class"), "word-break:break-all;word-wrap:break-word");
  const auto dates = FindAll(dd, "p", "date");
  ASSERT_EQ(dates.size(), 3u);
  const std::string dashes(27, '-');
  EXPECT_EQ(TextOf(dates[0]), dashes + "Text Messages" + dashes);
  // 04:05:06 on 3 February less eight hours is 20:05:06 on the 2nd. Month and day are written
  // without a leading zero, the time with one.
  EXPECT_EQ(TextOf(dates[1]), "Date: 2022-2-2 20:05:06");
  const auto bubbles = Bubbles(p);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(TextOf(bubbles[0]), "hi");

  // Without a device name the heading is the bare word, with no possessive left over.
  TMessageExport unnamed("", dest_.Path(), language_.Make());
  EXPECT_EQ(TextOf(FindFirst(ParsePage(unnamed.ToHtml()).Root(), "dt")), "Messages");
}

// Direction decides first: a received message gets the plain class whatever its service. A sent
// one gets "-map3" for iMessage and "-map2" for the rest.
TEST_F(MessageExport, BubbleClassesByService) {
  struct Case {
    int from_me;
    const char* service;
    const char* cls;
  };
  // The service is compared whole and without regard to case: "IMESSAGE" counts as iMessage, while
  // "iMessageX" and an empty service do not.
  const std::vector<Case> cases = {{0, "iMessage", "triangle-isosceles"},  {0, "SMS", "triangle-isosceles"},
                                   {1, "iMessage", "triangle-isosceles-map3"}, {1, "IMESSAGE", "triangle-isosceles-map3"},
                                   {1, "imessage", "triangle-isosceles-map3"}, {1, "SMS", "triangle-isosceles-map2"},
                                   {1, "", "triangle-isosceles-map2"},         {1, "iMessageX", "triangle-isosceles-map2"}};
  TMessageExport page("", dest_.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> rows;
  for (const Case& c : cases) rows.push_back(Text("x", c.from_me, c.service));
  page.AddConversation("Bob", Pointers(rows));
  const TPage page_read = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(page_read);
  ASSERT_EQ(bubbles.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_STREQ(bubbles[i]->Attribute("class"), cases[i].cls) << i;
}

// In a group only received bubbles begin with the sender; a sent one holds its text alone. The
// rows carry the Name "Bob", yet the bubble shows no name, so the sender is not taken from that
// field.
TEST_F(MessageExport, GroupChatsNameTheSender) {
  TMessageExport page("", dest_.Path(), language_.Make());
  TDisplaySMSRecord received = Text("hello", 0);
  received.IsGroup = true;
  TDisplaySMSRecord sent = Text("bye", 1);
  sent.IsGroup = true;
  std::vector<TDisplaySMSRecord> rows = {received, sent};
  page.AddConversation("Team", Pointers(rows));
  const TPage page_read = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(page_read);
  ASSERT_EQ(bubbles.size(), 2u);
  // No contact entry: the name is empty and the bubble starts with ":" and a line break.
  EXPECT_EQ(ChildNames(bubbles[0]), (std::vector<std::string>{"#text", "br", "#text"}));
  EXPECT_EQ(TextOf(bubbles[0]), ":hello");
  EXPECT_EQ(ChildNames(bubbles[1]), (std::vector<std::string>{"#text"}));
}

// A message of several lines keeps each line apart in its bubble (a line break between, an empty
// line as two), on both pages; other control characters go; a date the store does not have
// (0, as NULL reads) shows none.
TEST_F(MessageExport, MessagesOfSeveralLinesKeepTheirLinesAndADateOfZeroShowsNone) {
  // One break for CR LF, two for the pair of line feeds, one for U+2028: four in all, matching the
  // four "br" in `shown`. The \x01 and the tab at the end must vanish. The literal is split before
  // "four" because the f would otherwise be read as another hex digit of the escape.
  const std::string lines = "one\r\ntwo\x01\n\nthree\xE2\x80\xA8" "four\t";
  const std::vector<std::string> shown = {"#text", "br", "#text", "br", "br", "#text", "br", "#text"};
  TMessageExport messages("", dest_.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> rows = {Text(lines, 0)};
  rows[0].Date = 0;
  messages.AddConversation("Bob", Pointers(rows));
  const TPage m = ParsePage(messages.ToHtml());
  ASSERT_EQ(Bubbles(m).size(), 1u);
  EXPECT_EQ(ChildNames(Bubbles(m)[0]), shown);
  // Line breaks add nothing to the text read back, so the words run together here; the node names
  // above are what prove the breaks.
  EXPECT_EQ(TextOf(Bubbles(m)[0]), "onetwothreefour");
  const auto message_dates = FindAll(m.Root(), "p", "date");
  // The first paragraph of class "date" is the separator line, the second is the message's own.
  ASSERT_EQ(message_dates.size(), 2u);
  EXPECT_EQ(TextOf(message_dates[1]), "Date: ");

  TWhatsAppExport whatsapp(language_.Make());
  TItemInfo item;
  item.Text = lines;
  TContactInfo partner("Carol", "carol@s.whatsapp.net");
  // The contact holds a pointer to the item, so the item has to stay alive until the conversation
  // has been added.
  partner.Items = {&item};
  whatsapp.AddConversation(partner);
  const TPage w = ParsePage(whatsapp.ToHtml());
  ASSERT_EQ(Bubbles(w).size(), 1u);
  EXPECT_EQ(ChildNames(Bubbles(w)[0]), shown);
  EXPECT_EQ(TextOf(Bubbles(w)[0]), "onetwothreefour");
  const auto whatsapp_dates = FindAll(w.Root(), "p", "date");
  ASSERT_EQ(whatsapp_dates.size(), 2u);
  EXPECT_EQ(TextOf(whatsapp_dates[1]), "Date: ");
}

namespace {

// `first`, `empty` empty lines and `last`.
std::vector<std::string> LinesAround(const std::string& first, std::size_t empty, const std::string& last) {
  // A run of n breaks between two words leaves n - 1 empty lines, so callers pass one less than
  // the breaks they wrote: 20 line feeds give 19. The entries in the middle stay empty, as the
  // vector makes them.
  std::vector<std::string> lines(empty + 2);
  lines.front() = first;
  lines.back() = last;
  return lines;
}

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The nodes below `node`, itself included.
std::size_t CountNodes(const tinyxml2::XMLNode* node) {
  // Starts at one for the node itself, so a leaf counts as 1. It recurses once for each level of
  // depth, while siblings are walked in a loop, so a long list of children does not deepen the
  // stack.
  std::size_t count = 1;
  for (const auto* child = node->FirstChild(); child; child = child->NextSibling()) count += CountNodes(child);
  return count;
}

// A message of one text row on the Messages page and the WhatsApp page, received (the bubble class
// "triangle-isosceles" on both): what `check` is given of each, by the page's name.
void OnBothPages(TTestLanguage& language, const std::string& folder, const std::string& text,
                 const std::function<void(const char* page, TConversationExportBase& exporter)>& check) {
  // Each exporter is checked while its rows or items are still in scope, so `check` may both read
  // the tree being built and save the page. It must not keep the reference, as the exporters end
  // with this function.
  TMessageExport messages("", folder, language.Make());
  std::vector<TDisplaySMSRecord> rows = {Text(text, 0)};
  messages.AddConversation("Bob", Pointers(rows));
  check("Messages", messages);
  TWhatsAppExport whatsapp(language.Make());
  TItemInfo item;
  item.Text = text;
  TContactInfo partner("Carol", "carol@s.whatsapp.net");
  partner.Items = {&item};
  whatsapp.AddConversation(partner);
  check("WhatsApp", whatsapp);
}

// The closing quote is part of the tag, so the tag of a sent bubble, whose class goes on with
// "-map2" or "-map3", does not match it.
constexpr char kReceivedBubble[] = "<p class=\"triangle-isosceles\">";

}  // namespace

// Line breaks of every kind, alone and in runs short and long, among words, show as the same
// lines on both saved pages; breaks at the start and the end go as the blanks there do (as in the
// pane).
TEST_F(MessageExport, LineBreaksOfEveryKindAndRunShowTheSameLines) {
  // Each long run gives one empty line fewer than its breaks: 20 feeds give 19, 12 CR LF pairs
  // give 11 (a pair is one break, not two) and 15 separators give 14.
  const std::string feeds = std::string(20, '\n');
  const std::string pairs = Repeated("\r\n", 12);
  const std::string separators = Repeated("\xE2\x80\xA8", 15);
  const struct {
    const char* shape;
    std::string text;
    std::vector<std::string> lines;
  } kShapes[] = {
      {"a line feed", "one\ntwo", {"one", "two"}},
      {"a short run of line feeds", "one\n\n\ntwo", {"one", "", "", "two"}},
      {"a long run of line feeds", "one" + feeds + "two", LinesAround("one", 19, "two")},
      {"CR LF", "one\r\ntwo\r\n\r\nthree", {"one", "two", "", "three"}},
      {"a long run of CR LF", "one" + pairs + "two", LinesAround("one", 11, "two")},
      {"line separators", "one\xE2\x80\xA8two\xE2\x80\xA8\xE2\x80\xA8three", {"one", "two", "", "three"}},
      {"a long run of line separators", "one" + separators + "two", LinesAround("one", 14, "two")},
      {"mixed with words", "Dinner?\n\nYes, at <8> & then\r\n" + feeds + "home\xE2\x80\xA8ok\r\n\nbye",
       [] {
         // A lambda called on the spot, since the expected lines take several steps to build.
         // After "then" come one CR LF and 20 feeds, 21 breaks in all, hence 20 empty lines before
         // "home".
         std::vector<std::string> lines = {"Dinner?", ""};
         const std::vector<std::string> middle = LinesAround("Yes, at <8> & then", 20, "home");
         lines.insert(lines.end(), middle.begin(), middle.end());
         lines.insert(lines.end(), {"ok", "", "bye"});
         return lines;
       }()},
      {"at the start and the end", "\n\xE2\x80\xA8\r\n" + feeds + "start\nend\xE2\x80\xA8\n\r\n" + feeds,
       {"start", "end"}},
  };
  for (const auto& shape : kShapes) {
    OnBothPages(language_, dest_.Path(), shape.text, [&](const char* page, TConversationExportBase& exporter) {
      // The expected lines hold "<8> &" as typed, so this also checks that the page escapes such
      // characters in a way that reads back to the same text.
      EXPECT_EQ(ShownLines(exporter.ToHtml(), kReceivedBubble), shape.lines) << shape.shape << " on " << page;
    });
  }
}

// A message of a hundred and fifty thousand lines, many of them empty, is held in the page being
// built as one text, whatever its lines, and is saved with every line, in about a byte for each
// empty one.
TEST_F(MessageExport, AMessageOfManyLinesIsHeldAsOneTextAndSavedWithEveryLine) {
  constexpr std::size_t kShortLines = 50000, kEmptyLines = 100000;
  const std::string text = "first" + Repeated("ab\n", kShortLines) + std::string(kEmptyLines, '\n') + "last";
  std::vector<std::string> lines(kShortLines + kEmptyLines + 1);
  lines.front() = "firstab";
  for (std::size_t i = 1; i < kShortLines; ++i) lines[i] = "ab";
  lines.back() = "last";
  OnBothPages(language_, dest_.Path(), text, [&](const char* page, TConversationExportBase& exporter) {
    // The limit is for the whole list in memory, headings and dates included. A node for each
    // break would bring the count to at least 150000.
    EXPECT_LT(CountNodes(exporter.ListElement), 20u) << page;
    const std::string file = dest_.Path() + page + ".html";
    ASSERT_TRUE(exporter.SaveToFile(file)) << page;
    const std::string html = ReadFileToString(file);
    EXPECT_EQ(ShownLines(html, kReceivedBubble), lines) << page;
    // The limit is 600000 bytes. Writing a five-byte "<br/>" for each of the 150000 breaks would
    // take 750000 bytes before any text, so a page written that way fails here.
    EXPECT_LT(html.size(), kShortLines * 8 + kEmptyLines * 2) << page;
  });
}

// Follows seven attachments from their records to the files in the folder and the links on the
// page. Each source has its own content, so reading a copy tells which record it came from.
TEST_F(MessageExport, AttachmentsAreCopiedUnderNamesThatNeverOverwrite) {
  const std::string first = Source("one.jpg", "first picture");
  const std::string second = Source("two.jpg", "second picture");
  const std::string video = Source("clip.mov", "video");
  const std::string third = Source("three.png", "third");
  const std::string fourth = Source("four.png", "fourth");
  TMessageExport page("", dest_.Path(), language_.Make());
  // The two pairs of equal names must get separate files: the later of each pair has "_0" put
  // before its extension. The last two rows have nothing to copy, one because its path leads
  // nowhere, the other because it names no path.
  std::vector<TDisplaySMSRecord> rows = {Attachment("IMG 1.JPG", first), Attachment("IMG 1.JPG", second),
                                         Attachment("clip.mov", video), Attachment("taken.png", third),
                                         Attachment("taken.png", fourth),
                                         Attachment("gone.jpg", sources_.Path() + "missing.jpg"),
                                         Attachment("doc.pdf", "")};
  page.AddConversation("Bob", Pointers(rows));
  const std::string messages = dest_.Path() + "Messages/";
  // The copies are already in place after AddConversation, before any HTML is asked for; the names
  // they got are what the links are built from.
  EXPECT_EQ(ReadFileToString(messages + "IMG 1.JPG"), "first picture");
  EXPECT_EQ(ReadFileToString(messages + "IMG 1_0.JPG"), "second picture");
  EXPECT_EQ(ReadFileToString(messages + "clip.mov"), "video");
  EXPECT_EQ(ReadFileToString(messages + "taken.png"), "third");
  EXPECT_EQ(ReadFileToString(messages + "taken_0.png"), "fourth");
  EXPECT_FALSE(PathExists(messages + "gone.jpg"));
  // A file missing from the backup is not a failed copy; it is counted apart, in Missing().
  EXPECT_EQ(page.AttachmentFailures(), 0);

  const TPage p = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(p);
  ASSERT_EQ(bubbles.size(), rows.size());
  // Each picture links the file written for it, URL-encoded, in double quotes.
  const auto* link0 = bubbles[0]->FirstChildElement("a");
  ASSERT_TRUE(link0);
  EXPECT_STREQ(link0->Attribute("href"), "Messages/IMG%201.JPG");
  EXPECT_STREQ(link0->FirstChildElement("img")->Attribute("src"), "Messages/IMG%201.JPG");
  EXPECT_STREQ(link0->FirstChildElement("img")->Attribute("width"), "160");
  EXPECT_EQ(ChildNames(link0), (std::vector<std::string>{"img", "br", "#text"}));
  EXPECT_EQ(TextOf(link0), "IMG 1.JPG");
  EXPECT_STREQ(bubbles[1]->FirstChildElement("a")->Attribute("href"), "Messages/IMG%201_0.JPG");
  // Looked for in the raw HTML because the parser accepts either kind of quote and would hide
  // which one was written.
  EXPECT_NE(p.html.find("href=\"Messages/IMG%201_0.JPG\""), std::string::npos);
  // Video: the icon and the name, which links the copy.
  EXPECT_EQ(ChildNames(bubbles[2]), (std::vector<std::string>{"img", "br", "a"}));
  EXPECT_STREQ(bubbles[2]->FirstChildElement("img")->Attribute("src"), "Messages/video.png");
  EXPECT_STREQ(bubbles[2]->FirstChildElement("img")->Attribute("height"), "100");
  EXPECT_STREQ(bubbles[2]->FirstChildElement("a")->Attribute("href"), "Messages/clip.mov");
  EXPECT_EQ(TextOf(bubbles[2]->FirstChildElement("a")), "clip.mov");
  EXPECT_STREQ(bubbles[3]->FirstChildElement("a")->Attribute("href"), "Messages/taken.png");
  EXPECT_STREQ(bubbles[4]->FirstChildElement("a")->Attribute("href"), "Messages/taken_0.png");
  // A file the backup does not hold (none at its place, or none named) shows its name, no link,
  // and says it is missing; the folder notes it as missing from the backup.
  EXPECT_EQ(ChildNames(bubbles[5]), (std::vector<std::string>{"#text", "br", "em"}));
  EXPECT_STREQ(bubbles[5]->FirstChild()->Value(), "gone.jpg");
  EXPECT_EQ(ChildNames(bubbles[6]), (std::vector<std::string>{"#text", "br", "em"}));
  for (const int i : {5, 6}) {
    EXPECT_EQ(FindFirst(bubbles[i], "a"), nullptr);
    EXPECT_EQ(TextOf(bubbles[i]->FirstChildElement("em")), kAttachmentMissingText);
  }
  EXPECT_EQ(page.Attachments().Missing(), 2);
  const std::vector<TNotSaved> missing = page.Attachments().Target().NotSaved();
  ASSERT_EQ(missing.size(), 2u);
  for (const TNotSaved& file : missing) EXPECT_EQ(file.error, ENOENT) << file.path;
  // The note names the place the file would have had beside the page, not the source path it was
  // looked for at.
  EXPECT_EQ(missing[0].path, messages + "gone.jpg");
}

// The words that say an attachment is missing come from the user's language file.
TEST_F(MessageExport, AMissingAttachmentIsSaidInTheUsersLanguage) {
  // Only this one text is set in the language section, and it must take the place of
  // kAttachmentMissingText, which the other tests expect.
  const TTestLanguage german("Tovalin_Export", "[Tovalin_Export_M]\nM_AttachMissing=(fehlt im Backup)\n");
  TMessageExport page("", dest_.Path(), german.Make());
  std::vector<TDisplaySMSRecord> rows = {Attachment("gone.mov", sources_.Path() + "missing.mov"),
                                         Attachment("here.jpg", Source("here.jpg", "picture"))};
  page.AddConversation("Bob", Pointers(rows));
  const TPage parsed = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(parsed);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(TextOf(bubbles[0]->FirstChildElement("em")), "(fehlt im Backup)");
  EXPECT_EQ(bubbles[1]->FirstChildElement("em"), nullptr) << "a copied attachment is not missing";
  EXPECT_EQ(page.Attachments().Missing(), 1);
}

// Names a FAT stick or Windows refuses are written in a form every disk takes; two that become
// one are kept apart; the page shows the record's name and links the file as written.
TEST_F(MessageExport, AttachmentNamesAreWrittenPortablyAndLinkedAsWritten) {
  struct Case {
    const char* name;
    // A character such a disk refuses becomes "_", a device name such as CON gets "_" after it,
    // and a dot at the end is dropped. "a:b.png" and "a?b.png" both come to "a_b.png", so the
    // later one is numbered and becomes "a_b_0.png".
    const char* written;
  } cases[] = {{"Meeting: notes.jpg", "Meeting_ notes.jpg"}, {"a:b.png", "a_b.png"}, {"a?b.png", "a_b_0.png"},
               {"clip|1.mov", "clip_1.mov"},                 {"voice*.m4a", "voice_.m4a"}, {"CON.pdf", "CON_.pdf"},
               {"notes.", "notes"}};
  std::vector<TDisplaySMSRecord> rows;
  // The record's name is the content of its source file, so reading a written file back shows
  // which record it holds. The source is named after the expected written name, which is different
  // for each case and can be made on any disk.
  for (const Case& c : cases) rows.push_back(Attachment(c.name, Source(std::string(c.written) + ".src", c.name)));
  TMessageExport page("", dest_.Path(), language_.Make());
  page.AddConversation("Bob", Pointers(rows));
  EXPECT_EQ(page.AttachmentFailures(), 0);
  const TPage p = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(p);
  ASSERT_EQ(bubbles.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ReadFileToString(dest_.Path() + "Messages/" + cases[i].written), cases[i].name);
    const auto* link = FindFirst(bubbles[i], "a");
    ASSERT_TRUE(link);
    // The link must follow the name on disk, encoded for a URL, while the text under it keeps the
    // record's name. Linking the record's name would lead to no file wherever the two differ.
    EXPECT_EQ(link->Attribute("href"), "Messages/" + UrlEncodePathSegment(cases[i].written));
    EXPECT_EQ(TextOf(link), cases[i].name);
  }
}

// What stands at the attachment folder's name beside the page (an earlier folder with a file
// of the same name, a file, a link to elsewhere) is never entered or written: the copies go to
// a folder of their own, and the page links there.
TEST_F(MessageExport, TheAttachmentFolderIsAlwaysMadeAnew) {
  // Where the planted link leads. It must still be empty at the end, which shows that nothing was
  // written through the link.
  const ScopedTempFolder elsewhere;
  const struct {
    const char* what;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"a folder", [](const std::string& at) { WriteTestFile(at + "/IMG 1.JPG", "already there"); }},
      {"a file", [](const std::string& at) { WriteTestFile(at, "a file where the folder should be"); }},
      {"a link", [&](const std::string& at) {
         // The trailing separator is removed so that the link's target is the plain path of the
         // folder.
         ASSERT_EQ(symlink(ExcludeTrailingPathDelimiter(elsewhere.Path()).c_str(), at.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTempFolder dest;
    c.plant(dest.Path() + "Messages");
    TMessageExport page("", dest.Path(), language_.Make());
    std::vector<TDisplaySMSRecord> rows = {Attachment("IMG 1.JPG", Source("one.jpg", "first picture"))};
    page.AddConversation("Bob", Pointers(rows));
    EXPECT_EQ(page.AttachmentFailures(), 0);
    EXPECT_EQ(ReadFileToString(dest.Path() + "Messages (2)/IMG 1.JPG"), "first picture");
    // The link names the numbered folder too, with its space and parentheses encoded: "Messages
    // (2)" becomes "Messages%20%282%29".
    EXPECT_STREQ(FindFirst(Bubbles(ParsePage(page.ToHtml()))[0], "a")->Attribute("href"),
                 "Messages%20%282%29/IMG%201.JPG");
    // symlink_status looks at the entry itself, not at what it leads to, so this holds only in the
    // case of the planted folder. Following the link would find a directory there as well and then
    // look for a file it does not have.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(dest.Path() + "Messages"))) {
      EXPECT_EQ(ReadFileToString(dest.Path() + "Messages/IMG 1.JPG"), "already there");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

// The extension decides what a bubble shows, without regard to case: an audio icon for amr and
// m4a, a video icon for mp4 and m4v, the copied file itself for jpeg and png. A gif gets no image.
TEST_F(MessageExport, AudioAndVideoIconsByExtension) {
  TMessageExport page("", dest_.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> rows;
  for (const char* name : {"a.AMR", "b.m4a", "c.MP4", "d.m4v", "e.jpeg", "f.PNG", "g.gif"}) {
    rows.push_back(Attachment(name, Source(name, name)));
  }
  page.AddConversation("Bob", Pointers(rows));
  const TPage page_read = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(page_read);
  ASSERT_EQ(bubbles.size(), rows.size());
  // Gives an empty string when the bubble has no img, which is what the last check expects for the
  // gif.
  auto src = [](const tinyxml2::XMLElement* bubble) {
    const auto* img = FindFirst(bubble, "img");
    return img ? std::string(img->Attribute("src")) : std::string();
  };
  EXPECT_EQ(src(bubbles[0]), "Messages/amr.png");
  EXPECT_EQ(src(bubbles[1]), "Messages/amr.png");
  EXPECT_EQ(src(bubbles[2]), "Messages/video.png");
  EXPECT_EQ(src(bubbles[3]), "Messages/video.png");
  EXPECT_EQ(src(bubbles[4]), "Messages/e.jpeg");
  EXPECT_EQ(src(bubbles[5]), "Messages/f.PNG");
  EXPECT_EQ(src(bubbles[6]), "");
}

// The icon names count as taken even though no icon is in the folder yet, as the two checks for
// absent files show. An attachment that got "video.png" would otherwise share its name with the
// icon that video bubbles refer to.
TEST_F(MessageExport, AttachmentsNeverTakeTheIconNames) {
  TMessageExport page("", dest_.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> rows = {Attachment("video.png", Source("v.png", "v")),
                                         Attachment("amr.png", Source("a.png", "a"))};
  page.AddConversation("Bob", Pointers(rows));
  EXPECT_FALSE(PathExists(dest_.Path() + "Messages/video.png"));
  EXPECT_FALSE(PathExists(dest_.Path() + "Messages/amr.png"));
  EXPECT_EQ(ReadFileToString(dest_.Path() + "Messages/video_0.png"), "v");
  const TPage p = ParsePage(page.ToHtml());
  EXPECT_STREQ(FindFirst(p.Root(), "a")->Attribute("href"), "Messages/video_0.png");
}

// With the flag set, an attachment whose name is taken is given up rather than numbered, so the
// second "same.jpg" is not written as "same_0.jpg".
TEST_F(MessageExport, AbortDuringTheCopyLoopStopsTheSearchForAFreeName) {
  const std::string a = Source("a.jpg", "a");
  const std::string b = Source("b.jpg", "b");
  TMessageExport page("", dest_.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> first = {Attachment("same.jpg", a)};
  page.AddConversation("Bob", Pointers(first));
  // Set between the two conversations, so the first copy is made as usual and already holds the
  // name when the second asks for it.
  ScanAbortFlag = 1;
  std::vector<TDisplaySMSRecord> second = {Attachment("same.jpg", b), Attachment("free.jpg", b)};
  page.AddConversation("Bob", Pointers(second));
  const std::string messages = dest_.Path() + "Messages/";
  EXPECT_EQ(ReadFileToString(messages + "same.jpg"), "a");
  EXPECT_FALSE(PathExists(messages + "same_0.jpg"));
  // A free name is taken at once, as without the flag.
  EXPECT_EQ(ReadFileToString(messages + "free.jpg"), "b");
  const TPage page_read = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(page_read);
  // The conversations add up on one page: one bubble from the first and two from the second. The
  // attachment that was given up still has its bubble, only without a link.
  ASSERT_EQ(bubbles.size(), 3u);
  EXPECT_EQ(bubbles[1]->FirstChildElement("a"), nullptr);  // never a link to the other picture
}

TEST_F(MessageExport, AFolderThatCannotBeMadeCountsTheFailures) {
  // The page's own folder is not there: no folder can be made in it.
  TMessageExport page("", dest_.Path() + "missing", language_.Make());
  std::vector<TDisplaySMSRecord> rows = {Attachment("x.jpg", Source("x.jpg", "x"))};
  page.AddConversation("Bob", Pointers(rows));
  // The source is there and only the target cannot be written, so this counts as a failure; a
  // missing source would not.
  EXPECT_EQ(page.AttachmentFailures(), 1);
  EXPECT_EQ(FindFirst(Bubbles(ParsePage(page.ToHtml()))[0], "a"), nullptr);
}

// Entries that exist but are not regular files form a third outcome beside failed and missing:
// nothing is copied, neither count goes up and the bubble has no link.
TEST_F(MessageExport, AttachmentsThatAreNoRegularFilesAreNeverCopied) {
  const std::string outside = Source("id_rsa", "PRIVATE KEY outside the backup");
  for (const THostileEntry kind : kHostileEntries) {
    SCOPED_TRACE(HostileEntryName(kind));
    const std::string source = sources_.Path() + "attachment";
    // Not every system can make each kind of entry. One that cannot be made is reported and passed
    // over, so the test still covers the rest.
    if (!MakeHostileEntry(source, kind, outside)) {
      std::printf("skipped: cannot make a %s here\n", HostileEntryName(kind));
      continue;
    }
    const ScopedTempFolder dest;
    TMessageExport page("", dest.Path(), language_.Make());
    std::vector<TDisplaySMSRecord> rows = {Attachment("photo.jpg", source)};
    page.AddConversation("Bob", Pointers(rows));  // ends at once: a FIFO is never opened
    EXPECT_EQ(page.AttachmentFailures(), 0) << "not copied, and not a failed copy";
    EXPECT_EQ(page.Attachments().Missing(), 0) << "a file that is there but refused is not missing";
    EXPECT_EQ(FindFirst(Bubbles(ParsePage(page.ToHtml()))[0], "a"), nullptr);
    EXPECT_FALSE(PathExists(dest.Path() + "Messages/photo.jpg"));
  }
}

// A record's name is cut to what follows the last slash or backslash, control and direction
// characters are dropped, and a byte that is not valid UTF-8 becomes U+FFFD. When nothing usable
// is left, as for "..", "x/" or an empty name, the result is "attachment".
TEST(AttachmentNames, BaseNamesAndUrls) {
  struct Case {
    const char* name;
    const char* base;
  };
  for (const Case& c : {Case{"IMG_1.jpg", "IMG_1.jpg"}, Case{"../x", "x"}, Case{"a/b", "b"}, Case{"..", "attachment"},
                        Case{"", "attachment"}, Case{"dir\\..\\y.png", "y.png"}, Case{"a\nb.jpg", "ab.jpg"},
                        Case{"/etc/passwd", "passwd"}, Case{"x/", "attachment"},
                        // Right-to-left override: "gpj.exe" would show as "exe.jpg".
                        Case{"IMG_\xE2\x80\xAEgpj.exe", "IMG_gpj.exe"}, Case{"a\x7F\xC2\x85" "b.jpg", "ab.jpg"},
                        Case{"\xE2\x81\xA6x\xE2\x81\xA9.png", "x.png"}, Case{"\xE2\x80\xAE", "attachment"},
                        Case{"bad\xFF.jpg", "bad\xEF\xBF\xBD.jpg"}}) {
    EXPECT_EQ(AttachmentBaseName(c.name), c.base) << c.name;
  }
  const std::string long_name = std::string(300, 'a') + ".jpg";
  const std::string cut = AttachmentBaseName(long_name);
  // The limit counts bytes, and the extension has to survive the cut, since it decides how the
  // page shows the file.
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with(".jpg"));
  // Cut between characters, never inside one.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE6\x97\xA5";
  const std::string cut_wide = AttachmentBaseName(wide + ".jpg");
  EXPECT_LE(cut_wide.size(), 200u);
  // The extension takes 4 of the 200 bytes, leaving 196. Each character here is three bytes, so 65
  // of them fit, 195 bytes; a 66th would pass the limit and a cut at 196 would split it.
  EXPECT_EQ(cut_wide, wide.substr(0, 195) + ".jpg");
  // Encoding works byte by byte on the UTF-8 text, so the two bytes of the last letter give
  // %C3%A4. A slash is encoded as well, as the function is for a single path segment and must not
  // add a level.
  EXPECT_EQ(UrlEncodePathSegment("a b'\"<>&%?#/\xC3\xA4.jpg"), "a%20b%27%22%3C%3E%26%25%3F%23%2F%C3%A4.jpg");
}

// Covers the heading from the language file, the choice of date field by direction, and the
// bubbles of one partner.
TEST(WhatsAppExport, PartnersAndTheirMessages) {
  ScopedTimeZone tz("Asia/Tokyo");  // UTC+9
  TTestLanguage language("Tovalin_Export", "[Tovalin_Export_M]\nM_WhatsAppTitle=WhatsApp von %s\n");
  TWhatsAppExport empty(language.Make());
  const TPage e = ParsePage(empty.ToHtml());
  EXPECT_EQ(TextOf(FindFirst(e.Root(), "dt")), "");
  // The empty heading must have a closing tag of its own. HTML has no self-closing dt, so a
  // browser would take "<dt/>" as an open element.
  EXPECT_NE(e.html.find("<dt></dt>"), std::string::npos);
  EXPECT_EQ(TextOf(FindFirst(e.Root(), "title")), "WhatsApp History");

  TWhatsAppExport page(language.Make());
  // The name holds angle brackets, so the heading reads back whole only if it is escaped when put
  // in the place of %s.
  page.SetDeviceName("Pixel <1>");
  TItemInfo received;
  received.Text = "hi";
  // A received message shows MessageDate and a sent one shows SentDate. The other field is 0 in
  // each item, so picking the wrong one would not give the dates expected below.
  received.MessageDate = AppleSeconds(2023, 1, 1, 0, 0, 30);
  received.SentDate = 0;
  TItemInfo sent;
  sent.IsFromMe = 1;
  sent.SentDate = AppleSeconds(2023, 1, 1, 15, 0, 0);  // midnight in Tokyo: the date alone
  sent.MessageDate = 0;
  TContactInfo partner("Carol", "carol@s.whatsapp.net");
  partner.Items = {&received, &sent};
  // The contact has two items, at 0 and 1. An index past the end or below zero gives null rather
  // than reading outside the list.
  EXPECT_EQ(partner.GetItem(2), nullptr);
  EXPECT_EQ(partner.GetItem(-1), nullptr);
  page.AddConversation(partner);
  const TPage p = ParsePage(page.ToHtml());
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "dt")), "WhatsApp von Pixel <1>");
  EXPECT_EQ(TextOf(FindFirst(p.Root(), "h3")), "to:Carol");
  const auto dates = FindAll(p.Root(), "p", "date");
  ASSERT_EQ(dates.size(), 3u);
  // The separator has 29 dashes on each side here, while the one on the Messages page has 27.
  const std::string dashes(29, '-');
  EXPECT_EQ(TextOf(dates[0]), dashes + "Text Messages" + dashes);
  EXPECT_EQ(TextOf(dates[1]), "Date: 2023/01/01 09:00:30");
  // 15:00 plus nine hours is midnight of the next day, and a time of exactly midnight is left out.
  // The date is also padded and written with slashes, unlike on the Messages page.
  EXPECT_EQ(TextOf(dates[2]), "Date: 2023/01/02");
  const auto bubbles = Bubbles(p);
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_STREQ(bubbles[0]->Attribute("class"), "triangle-isosceles");
  EXPECT_STREQ(bubbles[1]->Attribute("class"), "triangle-isosceles-map2");
  EXPECT_EQ(TextOf(bubbles[0]), "hi");
  // A message without text still gets its bubble, so bubbles and dates stay paired.
  EXPECT_EQ(TextOf(bubbles[1]), "");
}

TEST(WhatsAppExport, AppleTimeToLocalUsesTheStandardOffset) {
  ScopedTimeZone tz("Europe/Berlin");
  // Midsummer: daylight saving is ignored, the offset stays one hour.
  const double seconds = AppleSeconds(2020, 7, 1, 12, 0, 0);
  // 12:00 plus the standard hour is 13:00; with daylight saving applied it would be 14:00.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", AppleTimeToLocal(seconds)), "2020-07-01 13:00");
}

// A HEIC picture (which browsers do not show) is copied as it is and shown by a JPEG made of it
// beside the copy, named after the copy's name however it was numbered; the name under it links
// the original. One that does not decode, or with no way to decode it, says so under its name.
TEST_F(MessageExport, HeicPicturesAreShownByAJpegBesideTheOriginal) {
  TMessageExport page("", dest_.Path(), language_.Make());
  std::vector<std::string> decoded;
  // The decoder is given the picture's content, not its path, and an empty result means it could
  // not decode. It notes each call, so the test can tell which files were handed to it and in what
  // order.
  page.MakeJpeg = [&decoded](const std::string& picture) {
    decoded.push_back(picture);
    return picture.starts_with("heic") ? "jpeg of " + picture : std::string();
  };
  std::vector<TDisplaySMSRecord> rows = {
      Attachment("IMG_0066.HEIC", Source("a.heic", "heic one")),
      Attachment("IMG_0066.HEIC", Source("b.heic", "heic two")),  // the same name again
      Attachment("IMG_0066.jpg", Source("c.jpg", "a real jpeg")),   // takes a name after the made ones
      Attachment("IMG_0067.heif", Source("d.heif", "cut")),        // does not decode
      Attachment("IMG_0068.HEIC", sources_.Path() + "gone.heic"),  // not in the backup
  };
  page.AddConversation("Bob", Pointers(rows));
  EXPECT_EQ(page.AttachmentFailures(), 0);
  // The real JPEG and the file missing from the backup are not passed to the decoder.
  EXPECT_EQ(decoded, (std::vector<std::string>{"heic one", "heic two", "cut"}));
  const std::string messages = dest_.Path() + "Messages/";
  // The second HEIC becomes "IMG_0066_0.HEIC" and its JPEG takes the same stem. The real JPEG then
  // finds "IMG_0066.jpg" and "IMG_0066_0.jpg" both taken by made pictures and gets "_1".
  const std::map<std::string, std::string> written = {
      {"IMG_0066.HEIC", "heic one"},      {"IMG_0066.jpg", "jpeg of heic one"},
      {"IMG_0066_0.HEIC", "heic two"},    {"IMG_0066_0.jpg", "jpeg of heic two"},
      {"IMG_0066_1.jpg", "a real jpeg"},  {"IMG_0067.heif", "cut"},
  };
  std::size_t files = 0;
  // Counting the files as well shows that nothing extra was written, such as an empty JPEG for the
  // picture that does not decode.
  for (const auto& entry : std::filesystem::directory_iterator(messages)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, written.size());
  for (const auto& [name, content] : written) EXPECT_EQ(ReadFileToString(messages + name), content) << name;

  const TPage parsed = ParsePage(page.ToHtml());
  const auto bubbles = Bubbles(parsed);
  ASSERT_EQ(bubbles.size(), rows.size());
  struct Shown {
    const char* picture;  // the JPEG the bubble shows and links, or none
    const char* name;     // the file its name links, or none
    const char* note;     // what is said under it
  } const shown[] = {
      {"Messages/IMG_0066.jpg", "Messages/IMG_0066.HEIC", nullptr},
      {"Messages/IMG_0066_0.jpg", "Messages/IMG_0066_0.HEIC", nullptr},
      {"Messages/IMG_0066_1.jpg", nullptr, nullptr},  // a JPEG is its own picture
      {nullptr, "Messages/IMG_0067.heif", kAttachmentUnshownText},
      {nullptr, nullptr, kAttachmentMissingText},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto images = FindAll(bubbles[i], "img");
    const auto links = FindAll(bubbles[i], "a");
    const tinyxml2::XMLElement* note = bubbles[i]->FirstChildElement("em");
    if (shown[i].picture != nullptr) {
      ASSERT_EQ(images.size(), 1u);
      EXPECT_STREQ(images[0]->Attribute("src"), shown[i].picture);
      EXPECT_STREQ(images[0]->Attribute("width"), "160");
      // The first link in the bubble goes with the picture and leads to the file shown, so a click
      // opens something the browser can display.
      EXPECT_STREQ(links[0]->Attribute("href"), shown[i].picture);
    } else {
      EXPECT_TRUE(images.empty());
    }
    if (shown[i].name != nullptr) {
      ASSERT_FALSE(links.empty());
      // The last link is the one under the name and leads to the original. When nothing was
      // decoded it is the only link, so first and last are the same.
      EXPECT_STREQ(links.back()->Attribute("href"), shown[i].name);
      // The text is the name in the record, even where the copy was numbered: the second row reads
      // "IMG_0066.HEIC" but links "IMG_0066_0.HEIC".
      EXPECT_EQ(TextOf(links.back()), rows[i].AttachName);
    }
    if (shown[i].note != nullptr) {
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(TextOf(note), shown[i].note);
    } else {
      EXPECT_EQ(note, nullptr);
    }
  }

  // Without a way to decode pictures the original is still copied, and said not shown.
  const ScopedTempFolder other;
  // MakeJpeg is left unset on this page, so the exporter has to cope with having no decoder at
  // all, not just with one that returns nothing.
  TMessageExport plain("", other.Path(), language_.Make());
  std::vector<TDisplaySMSRecord> one = {Attachment("IMG_0069.HEIC", Source("e.heic", "heic three"))};
  plain.AddConversation("Bob", Pointers(one));
  EXPECT_EQ(ReadFileToString(other.Path() + "Messages/IMG_0069.HEIC"), "heic three");
  const TPage plain_page = ParsePage(plain.ToHtml());
  ASSERT_EQ(Bubbles(plain_page).size(), 1u);
  EXPECT_EQ(TextOf(Bubbles(plain_page)[0]->FirstChildElement("em")), kAttachmentUnshownText);
}
