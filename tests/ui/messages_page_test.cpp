// The messages page: conversations as groups of rows over a generated backup, the detail pane for
// each kind of message, and the saved "Messages.html" with its attachments.
#include "ui/messages_page.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "controls/skin_pictures.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/target_folder.h"
#include "listview/list_columns.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/skin_parts.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/jpeg_image.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "platform/base/text.h"
#include "platform/win/paint.h"
#include "recovery/scan_budget.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"
#include "tests/ui/single_page_test.h"
#include "tests/ui/own_bars_check.h"
#include "tests/ui/record_page_support.h"
#include "tests/ui/scaled_screen.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/mediagen/image_files.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/jpeg_shapes.h"
#include "ui/chat_bubble.h"
#include "ui/chat_text.h"
#include "ui/message_export_save.h"

namespace {

// Every file below a folder, as paths relative to it.
void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (DirectoryExists(folder + name))
      ListFiles(folder + name + "/", prefix + name + "/", files);
    else
      files.push_back(prefix + name);
  }
  closedir(dir);
}

class MessagesPageTest : public TSinglePageTest<TFrameSMS> {
 protected:
  void Load(TManifestKind kind = TManifestKind::ManifestDb, std::shared_ptr<TScanBudget> budget = nullptr) {
    backup_ = root_.Path() + "backup/";
    TBackupBuilder builder(backup_, kind);
    AddBasicContent(builder);
    AddMessagesContent(builder);
    builder.Write();
    auto manifest = std::make_shared<TManifestFile>();
    if (kind == TManifestKind::ManifestDb)
      manifest->LoadFromManifestDb(backup_ + "Manifest.db");
    else
      manifest->LoadFromMbdb(backup_ + "Manifest.mbdb");
    page_->StartScan(backup_, manifest, std::move(budget));
    PumpUntil([&] { return load_ends_ > 0; });
  }
  TSkListView* List() { return page_->GetListView(); }
  int Export(const std::string& folder) {
    int failures = -1;
    bool ended = false;
    std::thread saver([&] {
      failures = page_->ExportTo(folder);
      QueueOnMainThread([&ended] { ended = true; });
    });
    PumpUntil([&] { return ended; });
    saver.join();
    return failures;
  }
  void Filter(int index) {
    page_->skCombox->SetItemIndex(index);
    page_->skComboxChange(page_->skCombox);
    Pump();
  }

  ScopedTempFolder root_;
  std::string backup_;
};

TEST_F(MessagesPageTest, AScanPastTheBudgetStopsTheMessagesAndSaysSo) {
  // The message database is read in and copied for its joins: a budget smaller than it takes on
  // disk stops the page, which shows nothing and says why, and everything taken is given back.
  auto budget = std::make_shared<TScanBudget>(4096);
  Load(TManifestKind::ManifestDb, budget);
  EXPECT_EQ(page_->GetLoadOutcome(), TLoadOutcome::OverBudget);
  EXPECT_EQ(page_->LoadError(), "");
  EXPECT_TRUE(page_->Records().empty());
  EXPECT_EQ(budget->Used(), 0u);
}

TEST_F(MessagesPageTest, ConversationsAreGroupsInRecordOrderWithTheUnknownOneFirst) {
  Load();
  const std::span<const TDisplaySMSRecord> records = page_->Records();
  ASSERT_FALSE(records.empty());
  // The expected conversations: "unknown" first when a message has no party, then by first record.
  std::vector<std::string> expected;
  int shown = 0, deleted_with_text = 0;
  for (const TDisplaySMSRecord& r : records) {
    if (r.Deleted && !Trim(r.Text).empty()) ++deleted_with_text;
    if (MessageRowText(r).empty()) continue;
    ++shown;
    if (r.Name.empty() && r.Address.empty() && (expected.empty() || expected.front() != "unknown"))
      expected.insert(expected.begin(), "unknown");
  }
  for (const TDisplaySMSRecord& r : records) {
    if (MessageRowText(r).empty() || (r.Name.empty() && r.Address.empty())) continue;
    if (std::find(expected.begin(), expected.end(), MessageConversation(r)) == expected.end())
      expected.push_back(MessageConversation(r));
  }
  ASSERT_EQ(List()->Groups()->Count(), static_cast<int>(expected.size()));
  for (int g = 0; g < List()->Groups()->Count(); ++g) {
    auto* group = static_cast<TkListGroup*>(List()->Groups()->Items(g));
    EXPECT_EQ(group->Header(), expected[g]);
    EXPECT_EQ(group->GroupExpand, g == 0) << "only the first conversation is open";
    for (int m = 0; m < group->Members.GetCount(); ++m) {
      const auto& r = *static_cast<const TDisplaySMSRecord*>(group->Members.GetItem(m)->Data());
      EXPECT_EQ(r.Name.empty() && r.Address.empty() ? "unknown" : MessageConversation(r), group->Header());
      EXPECT_EQ(group->Members.GetItem(m)->Caption(), MessageRowText(r));
    }
  }
  EXPECT_EQ(page_->GetItemCount(), shown);
  EXPECT_EQ(page_->GetCheckedCount(), shown);
  EXPECT_EQ(page_->GetDeletedCount(), deleted_with_text);
  EXPECT_GT(deleted_with_text, 0);
  // The pane shows the first row of the first conversation.
  auto* first = static_cast<TkListGroup*>(List()->Groups()->Items(0))->Members.GetItem(0);
  EXPECT_EQ(page_->CurrentRecord(), first->Data());
  EXPECT_TRUE(page_->Label_content->Visible());

  Filter(1);  // only the deleted: the rows shown are deleted ones, the deleted count stays
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
    TkListItem* item = List()->AllItems.GetItem(i);
    if (!item->GroupItem) EXPECT_TRUE(static_cast<const TDisplaySMSRecord*>(item->Data())->Deleted);
  }
  EXPECT_EQ(page_->GetDeletedCount(), deleted_with_text);
  EXPECT_EQ(page_->GetCheckedDeletedCount(), page_->GetItemCount());
}

// Starts a load of the backup loaded before.
void Rescan(TFrameSMS& page, const std::string& backup) {
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(backup + "Manifest.db");
  page.StartScan(backup, manifest);
}

// The same, each slice of the fill adding the fewest rows it can, until the list shows rows
// while the load goes on.
void StartSlicedLoad(TFrameSMS& page, const std::string& backup) {
  page.SetFillSlice(std::chrono::steady_clock::duration::zero());
  Rescan(page, backup);
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  // The last load's rows go first (a slice at a time too); the count is the new load's.
  while (page.GetItemCount() == 0 && std::chrono::steady_clock::now() < hung)
    WaitAndPumpMainThreadQueue(10);
}

TEST_F(MessagesPageTest, TheListFillsASliceAtATimeAndAStopKeepsWhatItListed) {
  Load();
  const int all = page_->GetItemCount();
  const int conversations = List()->Groups()->Count();
  ASSERT_GT(all, 2 * kMembersBetweenLooks);
  ASSERT_GT(conversations, 2);
  const std::string last_conversation = List()->Groups()->Items(conversations - 1)->Header();
  const int ends = load_ends_;
  StartSlicedLoad(*page_, backup_);
  // Between two slices the window's thread is free and the list shows the rows so far, the
  // first of them in the pane.
  ASSERT_GT(List()->AllItems.GetCount(), 0);
  EXPECT_EQ(load_ends_, ends) << "the load goes on";
  EXPECT_LT(page_->GetItemCount(), all);
  EXPECT_EQ(page_->CurrentRecord(), List()->Groups()->Items(0)->Members.GetItem(0)->Data());
  EXPECT_TRUE(page_->Label_content->Visible());

  // A stop (the results page's, as a user's STOP makes it) ends the fill where it stands.
  EXPECT_FALSE(page_->skCombox->Enabled());
  page_->StopLoad();
  PumpUntil([&] { return page_->GetProgress() == 100; });
  Pump();
  EXPECT_EQ(load_ends_, ends) << "a stopped load raises no end of its own";
  EXPECT_TRUE(page_->skCombox->Enabled());
  EXPECT_TRUE(page_->editSearch->Enabled());
  const int listed = page_->GetItemCount();
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, all);
  // Whole rows in their conversations' groups, and the page holds the records it lists, no more.
  const std::span<const TDisplaySMSRecord> records = page_->Records();
  int rows = 0, deleted = 0, deleted_rows = 0;
  for (int g = 0; g < List()->Groups()->Count(); ++g) {
    TkListGroup* group = List()->Groups()->Items(g);
    for (int m = 0; m < group->Members.GetCount(); ++m) {
      TListItem* row = group->Members.GetItem(m);
      const auto* record = static_cast<const TDisplaySMSRecord*>(row->Data());
      ASSERT_TRUE(record >= records.data() && record < records.data() + records.size()) << row->Caption();
      EXPECT_EQ(record->Name.empty() && record->Address.empty() ? "unknown" : MessageConversation(*record), group->Header());
      EXPECT_EQ(row->Caption(), MessageRowText(*record));
      EXPECT_TRUE(GetItemChecked(row));
      ++rows;
      deleted_rows += record->Deleted ? 1 : 0;
      deleted += record->Deleted && !Trim(record->Text).empty() ? 1 : 0;
    }
  }
  EXPECT_EQ(rows, listed);
  EXPECT_EQ(static_cast<int>(records.size()), listed);
  EXPECT_EQ(page_->GetCheckedCount(), listed);
  EXPECT_EQ(page_->GetDeletedCount(), deleted);
  EXPECT_EQ(page_->CurrentRecord(), List()->Groups()->Items(0)->Members.GetItem(0)->Data());
  // Nothing comes later; a filter and a search show what was listed; the export saves it alone.
  for (int i = 0; i < 5; ++i) {
    WaitAndPumpMainThreadQueue(10);
    Pump();
  }
  EXPECT_EQ(page_->GetItemCount(), listed);
  Filter(1);
  EXPECT_EQ(page_->GetItemCount(), deleted_rows);
  Filter(0);
  EXPECT_EQ(page_->GetItemCount(), listed);
  const std::string folder = root_.Path() + "stopped/";
  ForceDirectories(folder);
  EXPECT_EQ(Export(folder), 0);
  EXPECT_EQ(page_->GetProcessedCount(), listed);
  EXPECT_EQ(ReadFileToString(folder + "Messages.html").find(last_conversation), std::string::npos) << last_conversation;
  // The next load lists them all again.
  page_->SetFillSlice(kFillSlice);
  Rescan(*page_, backup_);
  PumpUntil([&] { return load_ends_ > ends; });
  EXPECT_EQ(page_->GetItemCount(), all);
  EXPECT_EQ(List()->Groups()->Count(), conversations);
}

TEST_F(MessagesPageTest, AHeldFillTakesNoRowsAndTheRowsStillToComeTakeACheckAll) {
  // As while the results page asks whether to stop: the list stays as it is; let go, it fills to
  // its end, and an uncheck of the category meanwhile reaches the rows that came later too.
  Load();
  const int all = page_->GetItemCount();
  const int ends = load_ends_;
  StartSlicedLoad(*page_, backup_);
  ASSERT_GT(List()->AllItems.GetCount(), 0);
  page_->HoldFill(true);
  const int held_at = page_->GetItemCount();
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  int calls = 0;
  while (calls < 20 && std::chrono::steady_clock::now() < hung) calls += static_cast<int>(WaitAndPumpMainThreadQueue(50));
  EXPECT_EQ(page_->GetItemCount(), held_at);
  EXPECT_EQ(load_ends_, ends);
  page_->CheckAll(false);
  page_->HoldFill(false);
  PumpUntil([&] { return load_ends_ > ends; });
  EXPECT_EQ(page_->GetItemCount(), all);
  EXPECT_EQ(page_->GetCheckedCount(), 0);
}

// The page with a language folder of the test's own.
class TMessagesPageInFolder : public TFrameSMS {
 public:
  using TFrameSMS::TFrameSMS;
  void UseLanguageFolder(const std::string& folder) { Language->ScanFolder(folder, false); }
};

TEST_F(MessagesPageTest, TheConversationOfMessagesWithoutAPartyIsCalledInTheChosenLanguage) {
  const ScopedTempFolder languages;
  WriteTestFile(languages.Path() + "English.lng", "[Main]\nDisplayName=English\n");
  WriteTestFile(languages.Path() + "Deutsch.lng", "[Main]\nDisplayName=Deutsch\n[Tovalin_M]\nM_Unknown=unbekannt\n");
  page_->Free();
  auto* page = MakeComponent<TMessagesPageInFolder>(form_);
  page_ = page;
  page->SetParent(form_);
  page->SetEvents({}, [this](TObject*, bool) { ++load_ends_; }, {}, {});
  page->UseLanguageFolder(languages.Path());
  page->SetLanguage("English");
  Load();
  ASSERT_GT(List()->Groups()->Count(), 1);
  const auto header = [&](int g) { return static_cast<TkListGroup*>(List()->Groups()->Items(g))->Header(); };
  ASSERT_EQ(header(0), "unknown");
  const std::string second = header(1);
  // A language change names it anew; the other conversations keep their names.
  page->SetLanguage("Deutsch");
  EXPECT_EQ(header(0), "unbekannt");
  EXPECT_EQ(header(1), second);
  // So does a refill in the new language.
  Filter(1);
  Filter(0);
  EXPECT_EQ(header(0), "unbekannt");
  page->SetLanguage("English");
  EXPECT_EQ(header(0), "unknown");
}

TEST(MessageRows, TextsSearchesAndAttachmentKinds) {
  TDisplaySMSRecord text;
  text.Name = "Anna";
  text.Address = "+4930100";
  text.Text = "  Dinner at \x01" "eight?\xEF\xBF\xBC ";
  EXPECT_EQ(MessageRowText(text), "Dinner at eight?");
  TDisplaySMSRecord blank = text;
  blank.Text = "  \t ";
  EXPECT_EQ(MessageRowText(blank), "");
  TDisplaySMSRecord attachment = text;
  attachment.IsText = false;
  attachment.AttachName = "IMG_0001.JPG";
  EXPECT_EQ(MessageRowText(attachment), "IMG_0001.JPG");
  // The attachment of a message whose text is blank or unknown is listed by its name.
  TDisplaySMSRecord textless_attachment = attachment;
  textless_attachment.Text.clear();
  textless_attachment.Unknown = kUnknownText;
  EXPECT_EQ(MessageRowText(textless_attachment), "IMG_0001.JPG");
  // A message whose text is unknown (its table lost the column) is told by its date; without
  // that too, it has no row.
  setenv("TZ", "UTC", 1);
  tzset();
  TDisplaySMSRecord unknown_text = text;
  unknown_text.Text.clear();
  unknown_text.Unknown = kUnknownText;
  unknown_text.Date = 347112000;  // 2012-01-01 12:00 UTC
  EXPECT_EQ(MessageRowText(unknown_text), "2012-1-1\xE3\x80\x80" "12:00:00");
  unknown_text.Unknown |= kUnknownDate;
  EXPECT_EQ(MessageRowText(unknown_text), "");
  // A message whose body cannot be read says so, in the page's words, in its row and its bubble.
  TDisplaySMSRecord unreadable = text;
  unreadable.Text.clear();
  unreadable.Unknown = kUnreadableText | kUnknownDate;
  EXPECT_EQ(MessageRowText(unreadable), "[this message's text cannot be read]");
  EXPECT_EQ(MessageRowText(unreadable, "[unlesbar]"), "[unlesbar]");
  EXPECT_EQ(MessageBubbleText(unreadable, "[unlesbar]", kTextSavedWholeText), "[unlesbar]");
  // A text of tens of megabytes: its row and its bubble show its start alone (never a character
  // cut in two), the bubble then its whole size; a search still looks through all of it.
  TDisplaySMSRecord huge = text;
  std::string words = "Begins here ";
  while (words.size() < (std::size_t{52} << 20)) words += "\xC3\xA9t\xC3\xA9 line\n";
  words += "the very end";
  huge.Text = words;
  const std::string row = MessageRowText(huge);
  EXPECT_TRUE(row.starts_with("Begins here ")) << row.substr(0, 40);
  EXPECT_LE(row.size(), kMessageRowTextBytes);
  EXPECT_TRUE(IsValidUtf8(row));
  const std::string bubble = MessageBubbleText(huge, "", kTextSavedWholeText);
  EXPECT_TRUE(bubble.starts_with("Begins here ")) << bubble.substr(0, 40);
  EXPECT_LE(bubble.size(), kMessageBubbleTextBytes + 40);
  EXPECT_TRUE(bubble.ends_with("\r\xE2\x80\xA6 52.0 MB, saved whole")) << bubble.substr(bubble.size() - 40);
  EXPECT_TRUE(IsValidUtf8(bubble));
  EXPECT_TRUE(MessageMatchesSearch(huge, "THE VERY END"));
  EXPECT_EQ(MessageBubbleText(text, "", kTextSavedWholeText), "Dinner at eight?");

  struct TSearch {
    const char* text;
    bool match;
  } searches[] = {{"", true}, {"anna", true}, {"4930", true}, {"DINNER", true}, {"img_0001", true}, {"xyz", false}};
  for (const TSearch& s : searches) EXPECT_EQ(MessageMatchesSearch(attachment, s.text), s.match) << s.text;

  struct TKind {
    const char* name;
    TAttachmentKind kind;
  } kinds[] = {{"a.JPG", TAttachmentKind::Picture}, {"a.png", TAttachmentKind::Picture},
               {"a.jpeg", TAttachmentKind::Picture}, {"a.HEIC", TAttachmentKind::Picture},
               {"a.heif", TAttachmentKind::Picture}, {"a.MOV", TAttachmentKind::Video},
               {"a.mp4", TAttachmentKind::Video}, {"a.m4v", TAttachmentKind::Video},
               {"a.amr", TAttachmentKind::Audio}, {"a.M4A", TAttachmentKind::Audio},
               {"a.pdf", TAttachmentKind::Other}, {"noext", TAttachmentKind::Other}};
  for (const TKind& k : kinds) EXPECT_EQ(AttachmentKindOf(k.name), k.kind) << k.name;
  TDisplaySMSRecord anonymous;
  EXPECT_EQ(MessageConversation(anonymous), "unknown");
  anonymous.Address = "+1";
  EXPECT_EQ(MessageConversation(anonymous), "+1");
}

TEST(MessageRows, IconsAndSortOrder) {
  struct TIcon {
    bool deleted;
    bool is_text;
    const char* attachment;
    int icon;
  } icons[] = {{false, true, "", 0},          {true, true, "", 1},           {true, false, "a.jpg", 1},
               {false, false, "a.JPG", 2},    {false, false, "a.png", 2},    {false, false, "a.jpeg", 2},
               {false, false, "a.mov", 3},    {false, false, "a.MP4", 3},    {false, false, "a.m4v", 3},
               {false, false, "a.amr", 4},    {false, false, "a.m4a", 4},    {false, false, "a.pdf", 0},
               {false, false, "", 0},         {false, true, "a.jpg", 0}};
  for (const TIcon& c : icons) {
    TDisplaySMSRecord record;
    record.Deleted = c.deleted;
    record.IsText = c.is_text;
    record.AttachName = c.attachment;
    EXPECT_EQ(MessageRecordIcon(&record), c.icon) << c.deleted << c.is_text << c.attachment;
  }
  EXPECT_EQ(MessageRecordIcon(nullptr), 0);

  struct TOrder {
    bool a_deleted;
    double a_date;
    bool b_deleted;
    double b_date;
    int sign;
  } orders[] = {{false, 900, true, 100, -1}, {true, 100, false, 900, 1}, {false, 100, false, 200, -1},
                {true, 300, true, 200, 1},   {false, 50, false, 50, 0}};
  for (const TOrder& o : orders) {
    TDisplaySMSRecord a;
    TDisplaySMSRecord b;
    a.Deleted = o.a_deleted;
    a.Date = o.a_date;
    b.Deleted = o.b_deleted;
    b.Date = o.b_date;
    const int compare = CompareMessageRows(a, b);
    EXPECT_EQ((compare > 0) - (compare < 0), o.sign) << o.a_deleted << o.a_date << " / " << o.b_deleted << o.b_date;
  }
}

TEST_F(MessagesPageTest, RowsShowTheirIconsHoverColoursAndSortWithinTheirConversation) {
  Load();
  ASSERT_NE(List()->IconImgList(), nullptr);
  EXPECT_EQ(List()->IconImgList()->Count(), 5) << "text, deleted, picture, video, audio";
  EXPECT_EQ(List()->Column(0)->ColumnType(), ltNormalIconCaption);
  std::set<int> kinds;
  for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
    TkListItem* item = List()->AllItems.GetItem(i);
    if (item->GroupItem) continue;
    const auto* record = static_cast<const TDisplaySMSRecord*>(item->Data());
    EXPECT_EQ(item->ImageIndex(), MessageRecordIcon(record)) << item->Caption();
    kinds.insert(item->ImageIndex());
  }
  EXPECT_GE(kinds.size(), 3u) << "the generated messages hold texts, deleted rows and attachments";

  // Every conversation open, then sorted: within one, existing rows first, each part oldest first.
  for (int g = 0; g < List()->Groups()->Count(); ++g) static_cast<TkListGroup*>(List()->Groups()->Items(g))->SetGroupExpand(true);
  ASSERT_TRUE(List()->AlphaSort());
  int compared = 0;
  for (int i = 1; i < List()->Items()->Count(); ++i) {
    auto* before = static_cast<TkListItem*>(List()->Items()->Item(i - 1));
    auto* item = static_cast<TkListItem*>(List()->Items()->Item(i));
    if (before->GroupItem || item->GroupItem) continue;
    ASSERT_EQ(GetItemGroupID(before), GetItemGroupID(item)) << "a group row comes before its members";
    EXPECT_LE(CompareMessageRows(*static_cast<const TDisplaySMSRecord*>(before->Data()),
                                 *static_cast<const TDisplaySMSRecord*>(item->Data())),
              0)
        << before->Caption() << " / " << item->Caption();
    ++compared;
  }
  EXPECT_GT(compared, 0);

  // The mouse over the rows on show: a label takes the colour of its record's kind.
  const int on_show = std::min(List()->Items()->Count(), 7);
  int hovered = 0;
  TkListItem* header = nullptr;
  for (int i = 0; i < on_show; ++i) {
    auto* item = static_cast<TkListItem*>(List()->Items()->Item(i));
    if (item->GroupItem) {
      if (header == nullptr) header = item;
      continue;
    }
    const TRect rect = item->DisplayRect(drBounds);
    MoveTo(List(), 10, (rect.Top + rect.Bottom) / 2);
    Pump();
    const bool deleted = static_cast<const TDisplaySMSRecord*>(item->Data())->Deleted;
    EXPECT_EQ(List()->AllSkinItem()->LabelHoverColor(), deleted ? kDeletedRowHoverColor : kExistingRowColor) << i;
    ++hovered;
  }
  EXPECT_GT(hovered, 1);

  // A press on a conversation's header row gives it the icon of its check state.
  ASSERT_NE(header, nullptr);
  for (const bool checked : {false, true}) {
    SetItemChecked(header, checked);
    header->SetImageIndex(9);
    const TRect rect = header->DisplayRect(drBounds);
    // The press and the release arrive together: the control waits for the release.
    const TPoint point = List()->ClientToScreen({200, (rect.Top + rect.Bottom) / 2});
    InjectMouseMove(point);
    InjectMouseButton(TInputButton::Left, true, point);
    InjectMouseButton(TInputButton::Left, false, point);
    Pump();
    EXPECT_EQ(header->ImageIndex(), checked ? 1 : 0);
  }
}

TEST_F(MessagesPageTest, TheDetailPaneShowsEachKindOfMessage) {
  const std::string picture = SkinPicturePath("FrameSMS/img_amr");
  ASSERT_TRUE(FileExists(picture));
  const std::string video = root_.Path() + "clip.mov";
  WriteStringToFile(video, "not really a clip");
  const std::string heic = root_.Path() + "IMG_3.HEIC";
  WriteStringToFile(heic, MakePatternHeic(640, 480, 3, 320, true));
  const std::string cut_heic = root_.Path() + "IMG_4.HEIC";
  WriteStringToFile(cut_heic, ReadFileToString(heic).substr(0, 900));
  // A photo of thousands of empty scans: given up at its budget, the pane shows the plain picture.
  const std::string slow = root_.Path() + "slow.jpg";
  WriteStringToFile(slow, MakeManyScanJpeg(1600, 1200, 5000));
  std::string cut_from;
  page_->SetVideoStillCutter([&](const std::string& file, const std::string&) {
    cut_from = file;
    return file == video ? ReadFileToString(SkinPicturePath("FrameSMS/img_defaul2")) : std::string();
  });
  struct TCase {
    const char* name;
    bool is_text, from_me, group;
    const char* attach_name;
    std::string attach_file;
    const char* content;  // what the content label starts with
    TImage* TFrameSMS::*picture;  // the picture shown, or none
  };
  const TCase cases[] = {
      {"received text", true, false, false, "", "", "Hello there", nullptr},
      {"sent text", true, true, false, "", "", "Hello there", nullptr},
      {"received in a group chat", true, false, true, "", "", "+4930100:\rHello there", nullptr},
      {"picture", false, false, false, "IMG_1.PNG", picture, "IMG_1.PNG", &TFrameSMS::img_1},
      {"picture past its budget", false, false, false, "IMG_3.JPG", slow, "IMG_3.JPG", &TFrameSMS::img_1},
      {"missing picture", false, false, false, "IMG_2.jpg", root_.Path() + "gone.jpg", "IMG_2.jpg", nullptr},
      {"HEIC picture", false, true, false, "IMG_3.HEIC", heic, "IMG_3.HEIC", &TFrameSMS::img_1},
      // A cut one shows the attachment icon in the picture's place, with its name.
      {"cut HEIC picture", false, false, false, "IMG_4.HEIC", cut_heic, "IMG_4.HEIC", &TFrameSMS::img_1},
      {"video", false, true, false, "clip.mov", video, "clip.mov", &TFrameSMS::img_default},
      {"missing video", false, false, false, "gone.mp4", root_.Path() + "gone.mp4", "gone.mp4", &TFrameSMS::img_default},
      {"audio", false, false, false, "voice.amr", "", "voice.amr", &TFrameSMS::img_amr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDisplaySMSRecord r;
    r.Address = "+4930100";
    r.Date = 500000000;  // 2016-11-05 00:53:20
    r.IsText = c.is_text;
    r.IsFromMe = c.from_me ? 1 : 0;
    r.IsGroup = c.group;
    r.Text = c.is_text ? "Hello there" : "\xEF\xBF\xBC";
    r.AttachName = c.attach_name;
    r.AttachFile = c.attach_file;
    page_->ShowRecord(&r);
    page_->ShowDetailLabels(true);
    // A picture or a still is made off the window's thread and lands when ready.
    PumpUntil([&] { return !page_->PanePicturePending(); });
    EXPECT_EQ(page_->Label_Date->Caption(), "2016-11-5\xE3\x80\x80" "0:53:20");
    EXPECT_EQ(page_->Label_content->Caption(), c.content);
    EXPECT_EQ(page_->skbtn_bg2->Visible(), c.from_me);
    EXPECT_EQ(page_->Image_bg->Visible(), !c.from_me);
    for (TImage* TFrameSMS::*box : {&TFrameSMS::img_1, &TFrameSMS::img_amr, &TFrameSMS::img_default}) {
      EXPECT_EQ((page_->*box)->Visible(), box == c.picture) << (page_->*box)->Name();
    }
    if (c.picture != nullptr) {
      EXPECT_GT((page_->*c.picture)->Picture()->Width(), 0);
      // A picture that decodes shows itself, one that does not (cut short, past its budget) the
      // attachment icon.
      if (c.picture == &TFrameSMS::img_1) {
        TBitmap shown;
        shown.Assign((page_->*c.picture)->Picture()->Graphic());
        TBitmap icon;
        icon.Assign(page_->img_amr->Picture()->Graphic());
        const bool is_icon = shown.Width() == icon.Width() && shown.Height() == icon.Height() &&
                             shown.ScanLine(shown.Height() / 2)[shown.Width() / 2] ==
                                 icon.ScanLine(icon.Height() / 2)[icon.Width() / 2];
        EXPECT_EQ(is_icon, c.attach_file == cut_heic || c.attach_file == slow);
      }
      // The bubble holds the picture and the name below it, in its middle: the same room above
      // the picture as below the name.
      const TSkImageButton* bubble = c.from_me ? page_->skbtn_bg2 : page_->Image_bg;
      EXPECT_GE(bubble->Top() + bubble->Height(), page_->Label_content->Top() + page_->Label_content->Height());
      EXPECT_GT(page_->Label_content->Top(), (page_->*c.picture)->Top() + (page_->*c.picture)->Height() - 1);
      EXPECT_EQ((page_->*c.picture)->Top() - bubble->Top(), kBubblePadding);
      EXPECT_EQ(bubble->Top() + bubble->Height() - (page_->Label_content->Top() + page_->Label_content->Height()),
                kBubblePadding);
    }
  }
  EXPECT_EQ(cut_from, root_.Path() + "gone.mp4") << "the video's own file is handed to the cutter";
  page_->ShowDetailLabels(false);
  EXPECT_FALSE(page_->Label_content->Visible());
  EXPECT_FALSE(page_->Image_bg->Visible());
  EXPECT_FALSE(page_->img_default->Visible());
}

// A picture that takes long to make never holds the window: the pane shows its message at once
// with a placeholder, a message chosen meanwhile shows at once, and the picture made for the one
// left never lands in the pane. The still is held until the second choice was shown.
TEST_F(MessagesPageTest, APictureBeingMadeHoldsNeitherThePaneNorTheNextChoice) {
  std::mutex gate_lock;
  std::condition_variable gate;
  bool open = false;
  std::atomic<int> cuts{0};
  page_->SetVideoStillCutter([&](const std::string&, const std::string&) {
    ++cuts;
    std::unique_lock lock(gate_lock);
    gate.wait(lock, [&] { return open; });
    return MakePatternPng(320, 240, 9);
  });
  TDisplaySMSRecord video;
  video.Address = "+4930100";
  video.IsText = false;
  video.Text = "\xEF\xBF\xBC";
  video.AttachName = "clip.mov";
  video.AttachFile = root_.Path() + "clip.mov";
  TDisplaySMSRecord text = video;
  text.IsText = true;
  text.Text = "The next one";
  page_->ShowRecord(&video);
  page_->ShowDetailLabels(true);
  EXPECT_TRUE(page_->PanePicturePending());
  ASSERT_TRUE(page_->img_default->Visible());
  EXPECT_EQ(page_->img_default->Picture()->Width(), page_->img_defaul2->Picture()->Width()) << "the placeholder";
  PumpUntil([&] { return cuts.load() == 1; });
  page_->ShowRecord(&text);
  EXPECT_FALSE(page_->PanePicturePending());
  EXPECT_EQ(page_->Label_content->Caption(), "The next one");
  EXPECT_FALSE(page_->img_default->Visible());
  {
    const std::lock_guard lock(gate_lock);
    open = true;
  }
  gate.notify_all();
  // The video again: its still is made anew (the thread made the first one's before it) and lands.
  page_->ShowRecord(&video);
  PumpUntil([&] { return !page_->PanePicturePending(); });
  EXPECT_EQ(cuts.load(), 2);
  EXPECT_EQ(page_->Label_content->Caption(), "clip.mov");
  EXPECT_NE(page_->img_default->Picture()->Graphic(), nullptr);
  EXPECT_EQ(page_->img_default->Picture()->Width(), page_->img_default->Width()) << "the still at the box's size";
}

// The pane lays each message out afresh for its own width: shown again after other messages
// (narrower texts, attachments, the other bubble), a message looks as it did the first time. The
// bubble lies whole in the pane with its text the same room from the bubble's body (the bubble
// less its tail) on both sides, and the pane's background reaches its right edge.
TEST_F(MessagesPageTest, AMessageShownAgainIsLaidOutAsTheFirstTimeWithinThePane) {
  const auto record = [](bool from_me, const std::string& text, const char* attachment = "") {
    TDisplaySMSRecord r;
    r.Address = "+4930100";
    r.Date = 500000000;
    r.IsText = *attachment == '\0';
    r.IsFromMe = from_me ? 1 : 0;
    r.Text = r.IsText ? text : "\xEF\xBF\xBC";
    r.AttachName = attachment;
    return r;
  };
  const std::string long_text =
      "See you at the station tomorrow morning, the train leaves at seven sharp so please be early "
      "and bring the tickets we bought last week";
  const TDisplaySMSRecord records[] = {record(false, long_text), record(true, long_text), record(false, "Ok"),
                                       record(true, "Fine by me"), record(false, "", "voice.amr")};
  struct TLayout {
    TRect text, bubble, date;
    bool operator==(const TLayout&) const = default;
  };
  const auto rect = [](const TControl* c) { return Bounds(c->Left(), c->Top(), c->Width(), c->Height()); };
  std::map<int, TLayout> first;
  const int order[] = {2, 0, 2, 0, 0, 3, 1, 4, 1, 0};
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
    SCOPED_TRACE("choice " + std::to_string(i + 1) + ", record " + std::to_string(order[i]));
    const TDisplaySMSRecord& r = records[order[i]];
    page_->ShowRecord(&r);
    page_->ShowDetailLabels(true);
    Pump();
    const TSkImageButton* bubble = r.IsFromMe != 0 ? page_->skbtn_bg2 : page_->Image_bg;
    ASSERT_TRUE(bubble->Visible());
    const TLayout now{rect(page_->Label_content), rect(bubble), rect(page_->Label_Date)};
    const auto [kept, fresh] = first.try_emplace(order[i], now);
    if (!fresh) {
      EXPECT_TRUE(now == kept->second) << "laid out otherwise than the first time";
    }
    // Whole in the pane, clear of its scroll bar's room at the right.
    EXPECT_GE(bubble->Left(), 0);
    EXPECT_LE(bubble->Left() + bubble->Width(), page_->pnl2->ClientWidth() - page_->skscrlbxText->VScroll()->Width());
    const int body_left = bubble->Left() + (r.IsFromMe != 0 ? 0 : kBubbleTail);
    const int body_right = bubble->Left() + bubble->Width() - (r.IsFromMe != 0 ? kBubbleTail : 0);
    const int text_left = page_->Label_content->Left();
    const int text_right = text_left + page_->Label_content->Width();
    if (r.IsText) {
      EXPECT_EQ(text_left, body_left + kBubblePadding);
      EXPECT_LE(text_right, body_right - kBubblePadding);
    } else {
      // An attachment's name is centred on the body.
      EXPECT_LE(std::abs((text_left - body_left) - (body_right - text_right)), 1);
    }
  }
  EXPECT_GT(first[0].text.Height(), first[2].text.Height()) << "the long text wraps";
  EXPECT_GT(first[0].text.Width(), first[2].text.Width() + 100) << "the long text fills its lines";
  EXPECT_EQ(first[0].bubble.Width(), first[1].bubble.Width());
  // The pane's background covers the panel while the pane's own bar is hidden.
  EXPECT_FALSE(page_->skscrlbxText->VScroll()->Visible());
  EXPECT_EQ(page_->Image_bg1->Left() + page_->Image_bg1->Width(), page_->pnl2->ClientWidth());
  // A message taller than the pane: its bar shows at the panel's right edge, beside the bubble,
  // which keeps its width.
  std::string tall;
  for (int i = 0; i < 60; ++i) tall += long_text + " ";
  const TDisplaySMSRecord taller = record(true, tall);
  page_->ShowRecord(&taller);
  Pump();
  const TSkScrollBar* bar = page_->skscrlbxText->VScroll();
  ASSERT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Left() + bar->Width(), page_->pnl2->ClientWidth());
  EXPECT_LE(page_->skbtn_bg2->Left() + page_->skbtn_bg2->Width(), bar->Left());
  EXPECT_EQ(page_->skbtn_bg2->Width(), first[1].bubble.Width());
}

// A message of a megabyte of line breaks, or of short lines, stands in the pane's bubble as a text
// of words does: its start, every line of it laid out, and under it the line that says it was
// saved whole.
TEST_F(MessagesPageTest, AMessageOfManyLineBreaksShowsItsStartAndThatItWasSavedWhole) {
  TDisplaySMSRecord r;
  r.Date = 500000000;
  r.Text = "Begins here";
  page_->ShowRecord(&r);
  Pump();
  const int line_height = page_->Label_content->Height();
  constexpr std::size_t kTail = 40;  // of a text shown where it fails
  std::string short_lines = "Begins here\n";
  while (short_lines.size() < (std::size_t{1} << 20)) short_lines += "ab\n";
  const struct {
    const char* shape;
    std::string text;
    int lines;  // in the bubble, its note included
  } kShapes[] = {
      {"line feeds", "Begins here" + std::string(std::size_t{1} << 20, '\n') + "ends here", 2},
      {"carriage returns and a line separator",
       "Begins here" + std::string(std::size_t{1} << 19, '\r') + "\xE2\x80\xA8" "ends", 2},
      {"short lines", short_lines + "ends here", static_cast<int>(kChatBubbleLines) + 1},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.shape);
    r.Text = shape.text;
    page_->ShowRecord(&r);
    Pump();
    const std::string& shown = page_->Label_content->Caption();
    EXPECT_TRUE(shown.starts_with("Begins here")) << shown.substr(0, 40);
    EXPECT_TRUE(shown.ends_with(", saved whole")) << shown.substr(shown.size() - std::min(shown.size(), kTail));
    EXPECT_EQ(page_->Label_content->Height(), shape.lines * line_height);
    EXPECT_GE(page_->Image_bg->Top() + page_->Image_bg->Height(),
              page_->Label_content->Top() + page_->Label_content->Height());
  }
}

TEST_F(MessagesPageTest, TheDetailPaneShowsTextsAsTheyAre) {
  TDisplaySMSRecord r;
  r.Address = "AT&T";
  r.Date = 500000000;
  r.Text = "AT&T: your bill is ready";
  page_->ShowRecord(&r);
  page_->ShowDetailLabels(true);
  EXPECT_EQ(page_->Label_content->Caption(), "AT&T: your bill is ready");
  // "&" marks no accelerator: "AT&T" is drawn wider than "ATT", with no letter underlined.
  EXPECT_GT(DrawnTextWidth(*page_->Label_content, "AT&T"), DrawnTextWidth(*page_->Label_content, "ATT"));
}

// On a screen of scale 2 the pane's picture of an attachment, and a video's still, are made at
// the screen's resolution: the box's logical size holding two pixels across and down for each,
// sharp instead of doubled.
class ScaledMessagesPageTest : public MessagesPageTest {
 protected:
  void SetUp() override {
    const bool scaled = UseScaledHeadlessScreen(2);
    MessagesPageTest::SetUp();
    if (!scaled) GTEST_SKIP() << "this process drew on a screen of scale 1 already";
  }
};

TEST_F(ScaledMessagesPageTest, AttachmentPicturesAreShownAtTheScreensResolution) {
  const std::string picture = root_.Path() + "pattern.jpg";
  WriteStringToFile(picture, MakePatternJpeg(640, 480, 7));
  // A camera's HEIC photo: shown from its own thumbnail (320 x 240), three quarters of the box at
  // scale 2, without decoding its twelve megapixels.
  const std::string heic = root_.Path() + "pattern.HEIC";
  WriteStringToFile(heic, MakePatternHeic(640, 480, 7, 320));
  const std::string video = root_.Path() + "clip.mov";
  WriteStringToFile(video, "not really a clip");
  page_->SetVideoStillCutter([](const std::string&, const std::string&) { return MakePatternPng(320, 240, 9); });
  struct TCase {
    const char* attach_name;
    std::string attach_file;
    TImage* TFrameSMS::*box;
  } cases[] = {{"pattern.jpg", picture, &TFrameSMS::img_1},
               {"pattern.HEIC", heic, &TFrameSMS::img_1},
               {"clip.mov", video, &TFrameSMS::img_default}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attach_name);
    TDisplaySMSRecord r;
    r.Address = "+4930100";
    r.IsText = false;
    r.Text = "\xEF\xBF\xBC";
    r.AttachName = c.attach_name;
    r.AttachFile = c.attach_file;
    page_->ShowRecord(&r);
    PumpUntil([&] { return !page_->PanePicturePending(); });
    TImage* box = page_->*c.box;
    ASSERT_TRUE(box->Visible());
    TGraphic* graphic = box->Picture()->Graphic();
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Width(), box->Width());
    EXPECT_EQ(graphic->Height(), box->Height());
    EXPECT_EQ(graphic->PictureScale(), 2);
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    ASSERT_NE(bitmap, nullptr);
    const TSharpEdges found = SharpEdgesOf(*bitmap);
    EXPECT_GT(found.edges, 100);
    EXPECT_GT(found.sharp, found.edges / 8) << "the picture is doubled: " << found.sharp << " of " << found.edges;
  }
}

TEST_F(MessagesPageTest, TheCheckedMessagesAreSavedWithTheirAttachmentsInsideTheFolder) {
  Load();
  // Keep the rows of one conversation only.
  page_->CheckAll(false);
  auto* group = static_cast<TkListGroup*>(List()->Groups()->Items(List()->Groups()->Count() - 1));
  for (int m = 0; m < group->Members.GetCount(); ++m) SetItemChecked(group->Members.GetItem(m), true);
  const int checked = page_->GetCheckedCount();
  ASSERT_GT(checked, 0);
  const std::string folder = root_.Path() + "out/";
  ForceDirectories(folder);
  EXPECT_EQ(Export(folder), 0);
  EXPECT_EQ(page_->GetProcessedCount(), checked);
  EXPECT_EQ(page_->GetProgress(), 100);
  const std::string html = ReadFileToString(folder + "Messages.html");
  EXPECT_NE(html.find(group->Header()), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  std::vector<std::string> files;
  ListFiles(folder, "", files);
  for (const std::string& file : files) {
    EXPECT_TRUE(file == "Messages.html" || file.rfind("Messages/", 0) == 0) << file;
    EXPECT_EQ(file.find(".."), std::string::npos) << file;
  }
}

TEST_F(MessagesPageTest, AllAttachmentsOfTheBackupAreCopiedAndAMissingFolderFailsEveryRow) {
  Load();
  const std::string folder = root_.Path() + "all/";
  ForceDirectories(folder);
  EXPECT_EQ(Export(folder), 0);
  int attachments = 0;
  for (const TDisplaySMSRecord& r : page_->Records())
    if (!r.IsText && !MessageRowText(r).empty() && !r.AttachFile.empty()) ++attachments;
  std::vector<std::string> copied;
  ListFiles(folder + "Messages/", "", copied);
  EXPECT_GE(static_cast<int>(copied.size()), attachments);

  EXPECT_EQ(Export(root_.Path() + "missing/"), page_->GetCheckedCount());
  EXPECT_FALSE(FileExists(root_.Path() + "missing/Messages.html"));
}

// A HEIC attachment is saved as it is, with a JPEG of the whole picture (as it is shown, turned
// upright) beside it; the page shows and links that JPEG.
TEST_F(MessagesPageTest, AHeicAttachmentIsSavedAsItIsWithAJpegOfItBeside) {
  const std::string heic = root_.Path() + "IMG_0066.HEIC";
  WriteStringToFile(heic, MakePatternHeic(640, 480, 5, 320, true));
  TDisplaySMSRecord r;
  r.Name = "Anna";
  r.IsText = false;
  r.Text = "\xEF\xBF\xBC";
  r.AttachName = "IMG_0066.HEIC";
  r.AttachFile = heic;
  const TDisplaySMSRecord* rows[] = {&r};
  const std::string folder = root_.Path() + "saved/";
  ForceDirectories(folder);
  EXPECT_EQ(SaveMessagesHtml(TTargetFolder::Open(folder), "", rows), 0);
  EXPECT_EQ(ReadFileToString(folder + "Messages/IMG_0066.HEIC"), ReadFileToString(heic));
  const std::string jpeg = ReadFileToString(folder + "Messages/IMG_0066.jpg");
  int width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()}, width, height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const std::string html = ReadFileToString(folder + "Messages.html");
  EXPECT_NE(html.find("src=\"Messages/IMG_0066.jpg\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"Messages/IMG_0066.HEIC\""), std::string::npos) << html;
}

// The save tells how many rows are written as each is (its attachment copied, its JPEG made),
// so the recovery's bar moves while the page is written.
TEST_F(MessagesPageTest, SavingThePageTellsHowManyRowsAreWrittenAsEachIs) {
  const std::string heic = root_.Path() + "IMG_0066.HEIC";
  WriteStringToFile(heic, MakePatternHeic(64, 48, 5, 0));
  std::vector<TDisplaySMSRecord> records(3);
  std::vector<const TDisplaySMSRecord*> rows;
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].Name = i == 2 ? "Ben" : "Anna";
    records[i].Text = "text " + std::to_string(i);
    records[i].IsText = i != 1;
    if (i == 1) {
      records[i].Text = "\xEF\xBF\xBC";
      records[i].AttachName = "IMG_0066.HEIC";
      records[i].AttachFile = heic;
    }
    rows.push_back(&records[i]);
  }
  const std::string folder = root_.Path() + "saved/";
  ForceDirectories(folder);
  std::vector<std::pair<std::size_t, std::size_t>> told;
  EXPECT_EQ(SaveMessagesHtml(TTargetFolder::Open(folder), "", rows, {},
                             [&](std::size_t done, std::size_t count) {
                               // The JPEG of the second row is there once it is told.
                               if (done == 2) EXPECT_TRUE(FileExists(folder + "Messages/IMG_0066.jpg"));
                               told.emplace_back(done, count);
                             }),
            0);
  const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(told, expected);
}

// HEIC attachments of an iPhone on iOS 18 and of the hostile shapes: each saved as it is; the
// JPEG beside it made only of a picture that is what it declares, within the page's budget (a
// grid that asks a canvas of 8192 x 8192 in a few hundred bytes, a picture coded larger than it
// declares are refused before their pixels are allocated).
TEST_F(MessagesPageTest, HostileHeicAttachmentsAreSavedAsTheyAreWithAJpegOnlyOfAnHonestPicture) {
  std::vector<THostileHeic> files = MakeHostileHeics();
  files.push_back({"ios18", MakeIos18Heic(320, 240, 160)});
  std::vector<TDisplaySMSRecord> records(files.size());
  std::vector<const TDisplaySMSRecord*> rows;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = "IMG_" + std::to_string(100 + i) + ".HEIC";
    WriteStringToFile(root_.Path() + name, std::string(files[i].Bytes.begin(), files[i].Bytes.end()));
    records[i].Name = "Anna";
    records[i].IsText = false;
    records[i].Text = "\xEF\xBF\xBC";
    records[i].AttachName = name;
    records[i].AttachFile = root_.Path() + name;
    rows.push_back(&records[i]);
  }
  const std::string folder = root_.Path() + "saved/";
  ForceDirectories(folder);
  SaveMessagesHtml(TTargetFolder::Open(folder), "", rows);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].Name);
    const std::string stem = folder + "Messages/IMG_" + std::to_string(100 + i);
    EXPECT_EQ(ReadFileToString(stem + ".HEIC"), std::string(files[i].Bytes.begin(), files[i].Bytes.end()));
    const bool honest = files[i].Name == "ios18" || files[i].Name == "lying_exif" ||
                        files[i].Name == "thumbnail_declares_160x120_holds_8192";
    EXPECT_EQ(FileExists(stem + ".jpg"), honest);
  }
}

TEST_F(MessagesPageTest, AStoppedExportWritesNoPage) {
  Load();
  const std::string folder = root_.Path() + "out/";
  ForceDirectories(folder);
  ScanAbortFlag = 2;
  Export(folder);
  ScanAbortFlag = 0;
  EXPECT_FALSE(FileExists(folder + "Messages.html"));
}

TEST_F(MessagesPageTest, TheListScrollsWithItsOwnVerticalBarOnly) {
  Load();
  ExpectOwnBarsFollowTheList(List(), false, true);
}

// A picture of the loaded page for a look by eye, written only when TOVALIN_LOOK_DIR names a folder.
TEST_F(MessagesPageTest, PictureForALook) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  Load();
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/messages.png");
  // An existing conversation opened, its last message shown.
  auto* group = static_cast<TkListGroup*>(List()->Groups()->Items(1));
  List()->Groups()->Items(0)->SetGroupExpand(false);
  group->SetGroupExpand(true);
  TkListItem* last = group->Members.GetItem(group->Members.GetCount() - 1);
  last->SetSelected(true);
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/messages_existing.png");
  Filter(1);
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/messages_deleted.png");
}

}  // namespace
