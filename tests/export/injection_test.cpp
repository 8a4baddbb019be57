// Hostile record texts and attachment names: the page keeps exactly the elements it builds,
// and no file lands outside the target folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "export/bookmark_export.h"
#include "export/calendar_export.h"
#include "export/call_history_export.h"
#include "export/contact_export.h"
#include "export/message_export.h"
#include "export/note_export.h"
#include "export/whatsapp_export.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/export/page_reader.h"
#include "tests/support/test_support.h"

namespace {

// The entries aim at different places a text can land in: element content, single- and
// double-quoted attribute values, and CDATA or comment sections. Others are already escaped, close
// tags the page itself opened, or hold printf directives.
const std::vector<std::string> kHostileTexts = {
    "<script>alert(1)</script>",
    "'onerror=alert(1) x='",
    "\" onerror=\"alert(1)",
    "&lt;b&gt;bold&lt;/b&gt;",
    "<img src=x onerror=alert(1)>",
    "]]><!-- --><![CDATA[",
    "</p></dd></dl><iframe src=//evil>",
    "<br>",
    "%s%n%d",
};

// Every page, built with one text in every field.
std::vector<std::string> BuildAll(const std::string& text, const std::string& dest) {
  ScopedTimeZone tz("UTC");
  // The result holds eight pages in a fixed order: bookmarks, events, reminders, calls, notes,
  // contacts, messages, WhatsApp. Callers compare pages by position, so the order and the shape of
  // the records must not depend on the text.
  std::vector<std::string> pages;
  // Empty language files leave the exporters on their default captions. Page() lends one language
  // object that this variable owns, so it has to outlive the pages built from it, while Make()
  // creates a new object for each exporter.
  TTestLanguage page_language("Velmora", "");
  TTestLanguage export_language("Tovalin_Export", "");
  {
    TBookmarkExport page(page_language.Page());
    TBookmarkObject b;
    b.Title = text;
    b.URL = text;
    page.AddRow(b);
    pages.push_back(page.ToHtml());
  }
  {
    // The first argument chooses the kind of page, 1 for events and 0 for reminders; the same item
    // goes through both.
    TCalendarAndRemiderExport events(1, export_language.Make());
    TCalendarAndRemiderExport reminders(0, export_language.Make());
    TDisplayCalendar item;
    item.Title = text;
    item.CalendarName = text;
    item.Description = text;
    events.AddRow(item);
    reminders.AddRow(item);
    pages.push_back(events.ToHtml());
    pages.push_back(reminders.ToHtml());
  }
  {
    TCallHistoryExport page(export_language.Make());
    TDisplayCallHistory call;
    call.Name = text;
    call.Number = text;
    page.AddRow(call);
    pages.push_back(page.ToHtml());
  }
  {
    TNoteExport page(page_language.Page());
    TNotesObject note;
    note.Title = text;
    note.Content = text;
    page.AddNote(note);
    pages.push_back(page.ToHtml());
  }
  {
    TContactExport page(page_language.Page());
    TContactObject contact;
    contact.FirstName = text;
    contact.Note = text;
    TContactKeyValueObject phone;
    phone.Label = text;
    phone.Value = text;
    contact.Phones = {phone};
    page.AddContact(contact);
    pages.push_back(page.ToHtml());
  }
  {
    TMessageExport page(text, dest, export_language.Make());
    TDisplaySMSRecord row;
    row.Text = text;
    row.Service = text;
    row.Address = text;
    row.IsGroup = true;
    // The copy keeps the hostile text, service and address, so the attachment row differs only in
    // its kind and its file name. No AttachFile is set, so the name is tested without a source
    // file.
    TDisplaySMSRecord attachment = row;
    attachment.IsText = false;
    attachment.AttachName = text + ".jpg";
    const std::vector<const TDisplaySMSRecord*> rows = {&row, &attachment};
    page.AddConversation(text, rows);
    pages.push_back(page.ToHtml());
  }
  {
    TWhatsAppExport page(export_language.Make());
    page.SetDeviceName(text);
    TItemInfo item;
    item.Text = text;
    TContactInfo partner(text, text);
    partner.Items = {&item};
    page.AddConversation(partner);
    pages.push_back(page.ToHtml());
  }
  return pages;
}

// The number of elements of each page, and the attributes other than those the exporters set.
std::vector<int> ElementCounts(const std::vector<std::string>& pages, std::string& unknown_attributes) {
  // Counting elements is not enough: a quote that broke out of an attribute value would add an
  // attribute such as onerror to an existing element and leave the count the same. Names outside
  // this set reveal that. An exporter that starts to write a new attribute needs its name added
  // here.
  static const std::set<std::string> kKnown = {"lang", "charset", "class", "media", "href", "src", "width", "height"};
  std::vector<int> counts;
  for (const std::string& html : pages) {
    const TPage page = ParsePage(html);
    // CountElements needs a real element, so a page without a root is recorded as -1, which no
    // parsed page can give.
    counts.push_back(page.Root() ? CountElements(page.Root()) : -1);
    // The walk uses its own stack; the visiting order does not matter, as names are only gathered.
    // A null root is pushed too and skipped below.
    std::vector<const tinyxml2::XMLElement*> stack = {page.Root()};
    while (!stack.empty()) {
      const auto* e = stack.back();
      stack.pop_back();
      if (!e) continue;
      for (const auto* a = e->FirstAttribute(); a; a = a->Next()) {
        if (!kKnown.contains(a->Name())) unknown_attributes += std::string(a->Name()) + " ";
      }
      for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) stack.push_back(c);
    }
  }
  return counts;
}

}  // namespace

TEST(ExportInjection, RecordTextsNeverBecomeMarkup) {
  ScopedTempFolder dest;
  std::string unknown;
  // The harmless text gives the baseline. The string for unknown attributes is shared by all calls
  // and never cleared, so an attribute found in the baseline or for one text also fails the texts
  // after it.
  const std::vector<int> expected = ElementCounts(BuildAll("plain text", dest.Path()), unknown);
  ASSERT_EQ(expected.size(), 8u);
  for (const std::string& text : kHostileTexts) {
    const std::vector<std::string> pages = BuildAll(text, dest.Path());
    EXPECT_EQ(ElementCounts(pages, unknown), expected) << text;
    EXPECT_EQ(unknown, "") << text;
    for (const std::string& html : pages) {
      // Comments and CDATA sections are not elements, so the counts above would miss them; the
      // search in the raw page finds them.
      for (const char* bad : {"<script", "<iframe", "<img src=x", "<!--", "<![CDATA["}) {
        EXPECT_EQ(html.find(bad), std::string::npos) << text << " gave " << bad;
      }
    }
  }
  // A note body never turns into markup, also when it holds escaped markup.
  TTestLanguage language("Velmora", "");
  TNoteExport notes(language.Page());
  TNotesObject note;
  note.Title = "t";
  // The body arrives already escaped. The page must show it as the literal text <b>x</b>, escaped
  // exactly once in the source: a second escaping would give &amp;lt; and fail the last check, and
  // a plain decoding would create a b element and fail the first.
  note.Content = "&lt;b&gt;x&lt;/b&gt;";
  notes.AddNote(note);
  const TPage p = ParsePage(notes.ToHtml());
  EXPECT_TRUE(FindAll(p.Root(), "b").empty());
  // The last cite element of the page holds the note's body.
  EXPECT_EQ(TextOf(FindAll(p.Root(), "cite").back()), "<b>x</b>");
  EXPECT_NE(p.html.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
}

TEST(ExportInjection, AttachmentNamesStayInTheTargetFolder) {
  ScopedTempFolder root;
  // The target lies one level below the temporary root, so that a climbing name still lands where
  // the walk below sees it: from export/Messages/, "../x.jpg" would reach export/ and
  // "../../escape.jpg" the root.
  const std::string dest = root.Path() + "export/";
  ForceDirectories(dest);
  WriteTestFile(root.Path() + "source.jpg", "picture");
  TTestLanguage language("Tovalin_Export", "");
  TMessageExport page("", dest, language.Make());
  std::vector<TDisplaySMSRecord> rows;
  for (const char* name : {"../x.jpg", "a/b.jpg", "../../escape.jpg", "..", "/abs.jpg", "..\\win.jpg",
                           "\" onerror=\"alert(1).jpg", "it's <me>.jpg"}) {
    TDisplaySMSRecord row;
    row.IsText = false;
    row.AttachName = name;
    // All rows share one source file, so the copies differ by name only and each row has to give
    // its own.
    row.AttachFile = root.Path() + "source.jpg";
    rows.push_back(row);
  }
  // Pointers are taken only once the vector is complete, because a later push_back could move the
  // rows and leave them dangling.
  std::vector<const TDisplaySMSRecord*> pointers;
  for (const auto& row : rows) pointers.push_back(&row);
  page.AddConversation("Bob", pointers);
  ASSERT_TRUE(page.SaveToFile(dest + "Messages.html"));

  // Only the source, the page and the copies in the attachment folder exist.
  std::vector<std::string> outside;
  int copies = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path == root.Path() + "source.jpg" || path == dest + "Messages.html") continue;
    // The parent must be the attachment folder itself. A copy at Messages/a/b.jpg is under it too,
    // but has the parent Messages/a and counts as outside.
    if (IsPathUnder(dest + "Messages/", path) && entry.path().parent_path().string() + "/" == dest + "Messages/") {
      ++copies;
    } else {
      outside.push_back(path);
    }
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(outside.empty()) << outside.front();
  // This also catches what the walk cannot see: a name written to an absolute path beyond the
  // root, one that was dropped, or two that overwrote each other would leave fewer than eight
  // copies.
  EXPECT_EQ(copies, static_cast<int>(rows.size()));
  // Of a name with folders only the last part is kept: "../x.jpg" gives x.jpg and "a/b.jpg" gives
  // b.jpg.
  EXPECT_TRUE(FileExists(dest + "Messages/x.jpg"));
  EXPECT_TRUE(FileExists(dest + "Messages/b.jpg"));
  EXPECT_TRUE(FileExists(dest + "Messages/attachment"));

  const TPage p = ParsePage(ReadFileToString(dest + "Messages.html"));
  const auto links = FindAll(p.Root(), "a");
  ASSERT_EQ(links.size(), rows.size());  // every copy is linked, ".." (saved as "attachment") too
  for (const auto* link : links) {
    const std::string href = link->Attribute("href");
    EXPECT_TRUE(href.starts_with("Messages/")) << href;
    // The search starts at 9, the length of "Messages/", so the folder's own slash is passed over
    // and any later one fails. The parser has decoded entities by now, so a quote written as
    // &quot; is found as well.
    EXPECT_EQ(href.find_first_of("\"'<> /\\", 9), std::string::npos) << href;
    EXPECT_EQ(href.find(".."), std::string::npos) << href;
  }
}
