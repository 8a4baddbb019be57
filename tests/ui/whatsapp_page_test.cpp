// The WhatsApp page: chats grouped by partner over generated backups (the catch-all partner
// first, carved messages marked deleted and existing ones never), filters and searches, the
// bubble, and the saved "WhatsAppHistory.html"; and the routines that gather the messages.
#include "ui/whatsapp_page.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <variant>

#include "controls/sk_combo_box.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "listview/list_groups.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/paint.h"
#include "recovery/scan_budget.h"
#include "tests/support/hang_limit.h"
#include "tests/ui/own_bars_check.h"
#include "tests/ui/record_page_support.h"
#include "tests/ui/results_page_host.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/table_content.h"
#include "ui/category_pages.h"
#include "ui/category_records.h"
#include "ui/chat_bubble.h"
#include "ui/chat_text.h"
#include "ui/results_page.h"

namespace {

// Markers of the generated messages: existing rows start with "Lwa#", deleted ones with "Dwa#".
bool HasMarker(const std::string& text, char kind) { return text.rfind(std::string(1, kind) + "wa#", 0) == 0; }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files.push_back(name);
  }
  closedir(dir);
  return files;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class WhatsappPageTest : public TRecordPageTest {
 protected:
  static void SetUpTestSuite() {
    backups_ = new ScopedTempFolder();
    for (const TManifestKind kind : {TManifestKind::ManifestDb, TManifestKind::Mbdb}) {
      TBackupBuilder builder(BackupOf(kind), kind);
      AddBasicContent(builder);
      AddWhatsappContent(builder);
      builder.Write();
    }
    TBackupBuilder empty(backups_->Path() + "empty/", TManifestKind::ManifestDb);
    AddBasicContent(empty);
    empty.Write();
    // The database in the app's group container alone.
    for (const TManifestKind kind : {TManifestKind::ManifestDb, TManifestKind::Mbdb}) {
      TBackupBuilder group(GroupBackupOf(kind), kind);
      AddBasicContent(group);
      AddWhatsappDatabase(group, kWhatsappGroupSpot);
      group.Write();
    }
    // Both places: the group container's database and an older one of fewer messages in the app's
    // domain, with the same chats and many of the same messages.
    TBackupBuilder both(backups_->Path() + "both/", TManifestKind::ManifestDb);
    AddBasicContent(both);
    newer_ = new TFixtureBuild(AddWhatsappDatabase(both, kWhatsappGroupSpot));
    older_ = new TFixtureBuild(AddWhatsappDatabase(both, kWhatsappSpot, {.rows = 900}));
    both.Write();
  }
  static void TearDownTestSuite() {
    delete backups_;
    backups_ = nullptr;
    delete newer_;
    newer_ = nullptr;
    delete older_;
    older_ = nullptr;
  }
  static std::string BackupOf(TManifestKind kind) {
    return backups_->Path() + (kind == TManifestKind::ManifestDb ? "db/" : "mbdb/");
  }
  static std::string GroupBackupOf(TManifestKind kind) {
    return backups_->Path() + (kind == TManifestKind::ManifestDb ? "group-db/" : "group-mbdb/");
  }

  void SetUp() override {
    TRecordPageTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    page_ = MakeComponent<TFrameWhatsApp>(form_);
    page_->SetParent(form_);
    page_->SetEvents({}, [this](TObject*, bool) { ++load_ends_; }, {}, {});
    page_->SetLanguage("");
  }
  void TearDown() override {
    if (page_ != nullptr) page_->Free();
    TRecordPageTest::TearDown();
  }
  // Loads through either kind of manifest.
  void Load(const std::string& backup, TManifestKind kind = TManifestKind::ManifestDb,
            std::shared_ptr<TScanBudget> budget = nullptr) {
    manifest_ = std::make_shared<TManifestFile>();
    if (kind == TManifestKind::ManifestDb)
      manifest_->LoadFromManifestDb(backup + "Manifest.db");
    else
      manifest_->LoadFromMbdb(backup + "Manifest.mbdb");
    const int ends = load_ends_;
    page_->StartScan(backup, manifest_, std::move(budget));
    PumpUntil([&] { return load_ends_ > ends; });
    ASSERT_EQ(page_->LoadError(), "");
  }
  void Load(TManifestKind kind = TManifestKind::ManifestDb) { Load(BackupOf(kind), kind); }
  TSkListView* List() { return page_->GetListView(); }
  TkListGroup* Group(int index) { return List()->Groups()->Items(index); }
  // Every message row (not the group rows).
  std::vector<TkListItem*> Rows() {
    std::vector<TkListItem*> rows;
    for (int i = 0; i < List()->AllItems.GetCount(); ++i) {
      TkListItem* item = List()->AllItems.GetItem(i);
      if (!item->GroupItem && item->Data() != nullptr) rows.push_back(item);
    }
    return rows;
  }
  static const TItemInfo& MessageOf(TListItem* item) { return *static_cast<const TItemInfo*>(item->Data()); }
  // Opens the first partner's chat with a long own message and selects that message.
  static void ShowOwnMessage(TSkListView* list) {
    for (int g = 1; g < list->Groups()->Count(); ++g) {
      TkListGroup* group = list->Groups()->Items(g);
      for (int m = 0; m < group->Members.GetCount(); ++m) {
        TkListItem* row = group->Members.GetItem(m);
        if (MessageOf(row).IsFromMe == 0 || MessageOf(row).Text.size() < 60) continue;
        list->Groups()->Items(0)->SetGroupExpand(false);
        group->SetGroupExpand(true);
        list->SetSelected(row);
        return;
      }
    }
  }
  void Filter(int combo, const std::string& search) {
    TRecordPageTest::Filter(page_, combo, search);
    Pump();
  }
  int Export(const std::string& folder) { return OnWorker([&] { return page_->ExportTo(folder); }); }

  static ScopedTempFolder* backups_;
  static TFixtureBuild* newer_;
  static TFixtureBuild* older_;
  ScopedTempFolder out_;
  std::shared_ptr<TManifestFile> manifest_;
  TFrameWhatsApp* page_ = nullptr;
  int load_ends_ = 0;
};

ScopedTempFolder* WhatsappPageTest::backups_ = nullptr;
TFixtureBuild* WhatsappPageTest::newer_ = nullptr;
TFixtureBuild* WhatsappPageTest::older_ = nullptr;

TEST_F(WhatsappPageTest, AScanPastTheBudgetStopsTheChatsAndSaysSo) {
  // The chat database is copied and the copy read in: a budget smaller than the file takes on
  // disk stops the page before either, and everything taken is given back; one that holds both
  // reads the chats.
  auto budget = std::make_shared<TScanBudget>(4096);
  Load(BackupOf(TManifestKind::ManifestDb), TManifestKind::ManifestDb, budget);
  EXPECT_EQ(page_->GetLoadOutcome(), TLoadOutcome::OverBudget);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(budget->Used(), 0u);

  auto enough = std::make_shared<TScanBudget>(64 << 20);
  Load(BackupOf(TManifestKind::ManifestDb), TManifestKind::ManifestDb, enough);
  EXPECT_EQ(page_->GetLoadOutcome(), TLoadOutcome::Read);
  EXPECT_FALSE(Rows().empty());
  EXPECT_GT(enough->Peak(), 0u);
  EXPECT_EQ(enough->Used(), 0u);

  // A budget that holds the copy but not the copy read in as well: the chats stop before their
  // messages, and the page shows none, not the last load's.
  const TMFFileNode* node = manifest_->FindFile(kWhatsappSpot.domain, kWhatsappSpot.path);
  ASSERT_NE(node, nullptr);
  const std::uint64_t size = std::filesystem::file_size(std::string(node->BackupFileName));
  auto copy_only = std::make_shared<TScanBudget>(size + size / 2);
  Load(BackupOf(TManifestKind::ManifestDb), TManifestKind::ManifestDb, copy_only);
  EXPECT_EQ(page_->GetLoadOutcome(), TLoadOutcome::OverBudget);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(page_->GetDeletedCount(), 0);
  EXPECT_EQ(copy_only->Used(), 0u);
}

TEST_F(WhatsappPageTest, ChatsAreGroupedByPartnerWithTheCatchAllPartnerFirst) {
  for (const TManifestKind kind : {TManifestKind::ManifestDb, TManifestKind::Mbdb}) {
    SCOPED_TRACE(kind == TManifestKind::ManifestDb ? "Manifest.db" : "Manifest.mbdb");
    Load(kind);
    // The database is the one of WhatsApp's domain, found by its relative path.
    const TMFFileNode* node = manifest_->FindFile(kWhatsappSpot.domain, kWhatsappSpot.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(page_->ChatStoragePaths(), std::vector<std::string>{std::string(node->BackupFileName)});
    // The partners: the catch-all one, then the 19 chat sessions the database still has.
    ASSERT_EQ(page_->Partners().size(), 20u);
    EXPECT_EQ(page_->Partners()[0]->PartnerName, "UnKnown");
    EXPECT_EQ(page_->Partners()[1]->PartnerName, "Partner 0");
    EXPECT_EQ(page_->Partners()[1]->ContactJid, "4915140000000@s.whatsapp.net");
    // A chat without a name goes by its address.
    EXPECT_EQ(page_->Partners()[19]->PartnerName, "4915140000018@s.whatsapp.net");

    ASSERT_GT(List()->Groups()->Count(), 1);
    EXPECT_EQ(Group(0)->Header(), "UnKnown");
    EXPECT_TRUE(Group(0)->GroupExpand);
    std::set<std::string> headers;
    int deleted = 0, existing = 0;
    for (int g = 0; g < List()->Groups()->Count(); ++g) {
      TkListGroup* group = Group(g);
      EXPECT_TRUE(headers.insert(group->Header()).second) << "one group a partner: " << group->Header();
      EXPECT_GT(group->Members.GetCount(), 0) << "a partner without messages has no group";
      if (g > 0) {
        EXPECT_FALSE(group->GroupExpand);
      }
      for (int m = 0; m < group->Members.GetCount(); ++m) {
        TkListItem* row = group->Members.GetItem(m);
        const TItemInfo& message = MessageOf(row);
        EXPECT_EQ(message.PartnerJid, group->Header());
        EXPECT_EQ(row->Caption(), ChatRowText(message.Text));
        EXPECT_EQ(row->ImageIndex(), message.Deleted ? 0 : 1);
        EXPECT_TRUE(GetItemChecked(row));
        // Deleted means carved: a message the database still holds is never shown deleted.
        if (HasMarker(message.Text, 'L')) {
          EXPECT_FALSE(message.Deleted) << message.Text;
        }
        if (HasMarker(message.Text, 'D')) {
          EXPECT_TRUE(message.Deleted) << message.Text;
        }
        (message.Deleted ? deleted : existing) += 1;
        // A partner's messages were sent to it or came from it.
        if (g > 0) {
          const std::string jid = "@s.whatsapp.net";
          EXPECT_TRUE(message.FromJid.find(jid) != std::string::npos || message.ToJid.find(jid) != std::string::npos);
        }
      }
    }
    EXPECT_TRUE(headers.contains("4915140000018@s.whatsapp.net"));
    EXPECT_GT(deleted, 0);
    EXPECT_GT(existing, 0);
    EXPECT_EQ(page_->GetDeletedCount(), deleted);
    EXPECT_EQ(page_->GetItemCount(), deleted + existing);
    EXPECT_EQ(page_->GetCheckedCount(), deleted + existing);
    // The messages of the chat whose session is gone, existing and deleted, are under "UnKnown".
    bool orphan_existing = false, orphan_deleted = false;
    for (int m = 0; m < Group(0)->Members.GetCount(); ++m) {
      const TItemInfo& message = MessageOf(Group(0)->Members.GetItem(m));
      if (message.ToJid == "4915140000019@s.whatsapp.net") (message.Deleted ? orphan_deleted : orphan_existing) = true;
    }
    EXPECT_TRUE(orphan_existing);
    EXPECT_TRUE(orphan_deleted);
    // The first message of the first group is selected and shown.
    EXPECT_EQ(page_->ShownMessage(), Group(0)->Members.GetItem(0)->Data());
    EXPECT_TRUE(page_->skbtn_msg->Visible() || page_->skbtn_bg2->Visible());
  }
}

TEST_F(WhatsappPageTest, FiltersAndSearchesKeepTheGroupsAndTheCheckMarks) {
  Load();
  const int all = page_->GetItemCount();
  // A message unchecked before a filter is still unchecked after it.
  TkListItem* unchecked = Group(1)->Members.GetItem(0);
  const TItemInfo* kept = &MessageOf(unchecked);
  SetItemChecked(unchecked, false);

  struct TCase {
    const char* name;
    int combo;
    std::string search;
    std::function<bool(const TItemInfo&)> shows;
  };
  std::string marker;
  for (TkListItem* row : Rows())
    if (HasMarker(row->Caption(), 'L')) marker = row->Caption().substr(0, 10);
  ASSERT_FALSE(marker.empty());
  const TCase cases[] = {
      {"deleted", 1, "", [](const TItemInfo& m) { return m.Deleted; }},
      {"existing", 2, "", [](const TItemInfo& m) { return !m.Deleted; }},
      {"partner name, any case", 0, "pARTNER 7", [](const TItemInfo& m) { return m.PartnerJid == "Partner 7"; }},
      {"message text", 0, marker, [&](const TItemInfo& m) { return m.Text.rfind(marker, 0) == 0; }},
      {"deleted of a partner", 1, "Partner 3",
       [](const TItemInfo& m) { return m.Deleted && m.PartnerJid == "Partner 3"; }},
      {"nothing", 0, "no such words anywhere", [](const TItemInfo&) { return false; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Filter(c.combo, c.search);
    int expected = 0;
    for (const auto& partner : page_->Partners())
      for (const TItemInfo* m : partner->Items) expected += c.shows(*m) ? 1 : 0;
    const std::vector<TkListItem*> rows = Rows();
    EXPECT_EQ(static_cast<int>(rows.size()), expected);
    for (TkListItem* row : rows) EXPECT_TRUE(c.shows(MessageOf(row))) << row->Caption();
    for (int g = 0; g < List()->Groups()->Count(); ++g) EXPECT_EQ(Group(g)->GroupExpand, g == 0);
    if (rows.empty()) {
      EXPECT_EQ(page_->ShownMessage(), nullptr);
      EXPECT_FALSE(page_->skbtn_msg->Visible());
      EXPECT_FALSE(page_->skbtn_bg2->Visible());
      EXPECT_TRUE(page_->pnlNoData->Visible());
    } else {
      EXPECT_EQ(page_->ShownMessage(), Group(0)->Members.GetItem(0)->Data());
    }
  }
  Filter(0, "");
  EXPECT_EQ(page_->GetItemCount(), all);
  for (TkListItem* row : Rows()) EXPECT_EQ(GetItemChecked(row), &MessageOf(row) != kept);
}

TEST_F(WhatsappPageTest, TheListFillsASliceAtATimeAndAStopKeepsWhatItListed) {
  Load();
  const int all = page_->GetItemCount();
  ASSERT_GT(all, 100);
  // Every slice adds the fewest rows it can, so the fill takes many turns of the window's thread.
  page_->SetFillSlice(std::chrono::steady_clock::duration::zero());
  manifest_ = std::make_shared<TManifestFile>();
  manifest_->LoadFromManifestDb(BackupOf(TManifestKind::ManifestDb) + "Manifest.db");
  const int ends = load_ends_;
  page_->StartScan(BackupOf(TManifestKind::ManifestDb), manifest_);
  // One queued call at a time: between two slices the window's thread is free, and the list
  // shows the rows of the slices so far.
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  // The last load's rows go first (a slice at a time too); the count is the new load's.
  while (page_->GetItemCount() == 0 && std::chrono::steady_clock::now() < hung) WaitAndPumpMainThreadQueue(10);
  ASSERT_FALSE(Rows().empty());
  EXPECT_EQ(load_ends_, ends) << "the load goes on";
  EXPECT_LT(page_->GetItemCount(), all);
  // The first row is chosen and shown as soon as it is there.
  EXPECT_EQ(page_->ShownMessage(), Group(0)->Members.GetItem(0)->Data());

  // A stop (the results page's, as a user's STOP makes it) ends the fill where it stands.
  EXPECT_FALSE(page_->skCombox->Enabled());
  page_->StopLoad();
  PumpUntil([&] { return page_->GetProgress() == 100; });
  Pump();
  EXPECT_EQ(load_ends_, ends) << "a stopped load raises no end of its own";
  // What it listed can be filtered and searched.
  EXPECT_TRUE(page_->skCombox->Enabled());
  EXPECT_TRUE(page_->editSearch->Enabled());
  const std::vector<TkListItem*> rows = Rows();
  const int listed = static_cast<int>(rows.size());
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, all);
  // Whole rows in their partners' groups, and the page speaks of what it lists, nothing more.
  int deleted = 0;
  for (TkListItem* row : rows) {
    const TItemInfo& message = MessageOf(row);
    ASSERT_NE(row->Group, nullptr);
    EXPECT_EQ(message.PartnerJid, row->Group->Header());
    EXPECT_EQ(row->Caption(), ChatRowText(message.Text));
    EXPECT_EQ(row->SubItems()->Count(), 1);
    EXPECT_TRUE(GetItemChecked(row));
    deleted += message.Deleted ? 1 : 0;
  }
  int gathered = 0;
  for (const auto& partner : page_->Partners()) gathered += partner->GetCount();
  EXPECT_EQ(gathered, listed);
  EXPECT_EQ(page_->GetItemCount(), listed);
  EXPECT_EQ(page_->GetCheckedCount(), listed);
  EXPECT_EQ(page_->GetDeletedCount(), deleted);
  EXPECT_EQ(page_->ShownMessage(), Group(0)->Members.GetItem(0)->Data());
  // Nothing comes later, and a filter shows the same messages again.
  for (int i = 0; i < 5; ++i) {
    WaitAndPumpMainThreadQueue(10);
    Pump();
  }
  EXPECT_EQ(page_->GetItemCount(), listed);
  Filter(0, "");
  EXPECT_EQ(page_->GetItemCount(), listed);
  // The next load lists them all again.
  Load();
  EXPECT_EQ(page_->GetItemCount(), all);
}

TEST_F(WhatsappPageTest, AHeldFillTakesNoRowsAndTheRowsStillToComeTakeACheckAll) {
  // As while the results page asks whether to stop: the load's slices come and go, the list
  // stays as it is; let go, it fills to its end. Unchecking the category meanwhile (the results
  // page's check box of it) reaches the rows that come later too.
  Load();
  const int all = page_->GetItemCount();
  page_->SetFillSlice(std::chrono::steady_clock::duration::zero());
  manifest_ = std::make_shared<TManifestFile>();
  manifest_->LoadFromManifestDb(BackupOf(TManifestKind::ManifestDb) + "Manifest.db");
  const int ends = load_ends_;
  page_->StartScan(BackupOf(TManifestKind::ManifestDb), manifest_);
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  // The last load's rows go first (a slice at a time too); the count is the new load's.
  while (page_->GetItemCount() == 0 && std::chrono::steady_clock::now() < hung) WaitAndPumpMainThreadQueue(10);
  ASSERT_FALSE(Rows().empty());
  page_->HoldFill(true);
  const int held_at = page_->GetItemCount();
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

TEST_F(WhatsappPageTest, TheBubbleShowsOwnAndReceivedMessages) {
  struct TCase {
    const char* name;
    std::int32_t from_me;
    std::uint32_t unknown;
    const char* date;
    bool own_bubble;
  };
  // Message date 500000000 (2016-11-05 00:53:20 UTC), sent date an hour later.
  const TCase cases[] = {
      {"received", 0, 0, "2016-11-5\xE3\x80\x80" "0:53:20", false},
      {"own", 1, 0, "2016-11-5\xE3\x80\x80" "1:53:20", true},
      {"received, date lost", 0, TZwamessage::kMessageDateUnknown, "", false},
      {"own, sent date lost", 1, TZwamessage::kSentDateUnknown, "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TItemInfo message;
    message.MessageDate = 500000000;
    message.SentDate = 500003600;
    message.IsFromMe = c.from_me;
    message.Unknown = c.unknown;
    message.Text = "See you at the station tomorrow morning, the train leaves at seven sharp so please be early";
    page_->ShowBubble(&message);
    EXPECT_EQ(page_->sklbl_date->Caption(), c.date);
    EXPECT_EQ(page_->sklbl_msg->Caption(), message.Text);
    EXPECT_EQ(page_->skbtn_bg2->Visible(), c.own_bubble);
    EXPECT_EQ(page_->skbtn_msg->Visible(), !c.own_bubble);
    const TSkImageButton* bubble = c.own_bubble ? page_->skbtn_bg2 : page_->skbtn_msg;
    // The text in the middle of the bubble, the same room above and below it.
    EXPECT_EQ(page_->sklbl_msg->Top() - bubble->Top(), kBubblePadding);
    EXPECT_EQ(bubble->Top() + bubble->Height() - (page_->sklbl_msg->Top() + page_->sklbl_msg->Height()),
              kBubblePadding);
    EXPECT_GT(page_->sklbl_msg->Height(), 20) << "the long text wraps";
    EXPECT_EQ(bubble->Left(), page_->skbtn_msg->Left());
    EXPECT_EQ(bubble->Top(), page_->skbtn_msg->Top());
    // The text keeps the same room to the bubble's body (the bubble less its tail) on both sides.
    const int body_left = bubble->Left() + (c.own_bubble ? 0 : kBubbleTail);
    const int body_right = bubble->Left() + bubble->Width() - (c.own_bubble ? kBubbleTail : 0);
    EXPECT_EQ(page_->sklbl_msg->Left(), body_left + kBubblePadding);
    EXPECT_LE(page_->sklbl_msg->Left() + page_->sklbl_msg->Width(), body_right - kBubblePadding);
    EXPECT_GT(page_->sklbl_msg->Left() + page_->sklbl_msg->Width(), body_right - kBubblePadding - 40)
        << "the long text fills its lines";
  }
  page_->ShowBubble(nullptr);
  EXPECT_FALSE(page_->skbtn_msg->Visible());
  EXPECT_FALSE(page_->skbtn_bg2->Visible());
  EXPECT_EQ(page_->sklbl_msg->Caption(), "");
  EXPECT_EQ(page_->sklbl_date->Caption(), "");
}

// A message of any length stands whole inside its bubble: a text of many lines, and one word
// longer than a line, which breaks. A bubble taller than the pane scrolls within the pane on its
// own skinned bar, the list and the search box staying where they were; the next message is
// shown from the pane's top.
TEST_F(WhatsappPageTest, ALongMessageStaysInItsBubbleAndScrollsInThePane) {
  Pump();
  const int list_width = List()->Width();
  const int search_left = page_->editSearch->Left();
  const int page_width = page_->ClientWidth();
  std::string words;
  while (words.size() < 3000) words += "the train leaves at seven sharp so please be early ";
  struct TCase {
    const char* name;
    std::string text;
    std::int32_t from_me;
  };
  const TCase cases[] = {
      {"many lines, received", words, 0},
      {"many lines, own", words, 1},
      {"one long word", std::string(1500, 'w'), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TItemInfo message;
    message.MessageDate = 500000000;
    message.IsFromMe = c.from_me;
    message.Text = c.text;
    page_->ShowBubble(&message);
    Pump();
    const TSkImageButton* bubble = c.from_me != 0 ? page_->skbtn_bg2 : page_->skbtn_msg;
    const TSkLabel* text = page_->sklbl_msg;
    const int body_left = bubble->Left() + (c.from_me != 0 ? 0 : kBubbleTail);
    const int body_right = bubble->Left() + bubble->Width() - (c.from_me != 0 ? kBubbleTail : 0);
    // The label takes the width of its widest line: no line reaches past the body's padding.
    EXPECT_EQ(text->Left(), body_left + kBubblePadding);
    EXPECT_LE(text->Left() + text->Width(), body_right - kBubblePadding);
    EXPECT_EQ(bubble->Top() + bubble->Height() - (text->Top() + text->Height()), kBubblePadding);
    // Within the pane, clear of its bar, which shows: the pane scrolls over the whole bubble.
    TSkScrollBox* pane = page_->skscrlbxMsg;
    EXPECT_EQ(bubble->Parent(), pane);
    EXPECT_LE(pane->Left() + bubble->Left() + bubble->Width(), page_->ClientWidth() - pane->VScroll()->Width());
    EXPECT_GT(bubble->Height(), pane->ClientHeight());
    EXPECT_TRUE(pane->VScroll()->Visible()) << "the pane's own bar";
    EXPECT_GE(pane->VertScrollBar()->Range(), bubble->Top() + bubble->Height());
    // The page does not scroll: the list and the search box stay where they were.
    EXPECT_FALSE(page_->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(page_->ClientWidth(), page_width);
    EXPECT_EQ(List()->Width(), list_width);
    EXPECT_EQ(page_->editSearch->Left(), search_left);
    // Scrolled to its end, the pane shows the bubble's bottom; the next message starts at the top.
    pane->VertScrollBar()->SetPosition(pane->VertScrollBar()->Range());
    Pump();
    EXPECT_LE(bubble->Top() + bubble->Height(), pane->ClientHeight());
  }
  TItemInfo short_one;
  short_one.MessageDate = 500000000;
  short_one.Text = "See you";
  page_->ShowBubble(&short_one);
  Pump();
  EXPECT_EQ(page_->skscrlbxMsg->VertScrollBar()->Position(), 0);
  EXPECT_EQ(page_->sklbl_date->Top(), 24) << "the date at its place below the pane's top";
  EXPECT_FALSE(page_->skscrlbxMsg->VScroll()->Visible()) << "nothing to scroll";
}

// Choosing rows again and again (the second, the first, then the second over and over) lays the
// bubble out alike each time a row comes back: the text wraps across the bubble's whole width
// however narrow the text shown before it was.
TEST_F(WhatsappPageTest, ABubbleChosenAgainIsLaidOutAsTheFirstTime) {
  Load();
  // Two rows of one chat: a message that wraps and one that takes part of a line.
  TkListItem* wide = nullptr;
  TkListItem* narrow = nullptr;
  for (int g = 0; g < List()->Groups()->Count() && (wide == nullptr || narrow == nullptr); ++g) {
    TkListGroup* group = Group(g);
    wide = narrow = nullptr;
    for (int m = 0; m < group->Members.GetCount(); ++m) {
      TkListItem* row = group->Members.GetItem(m);
      const std::size_t length = MessageOf(row).Text.size();
      if (wide == nullptr && length > 80) wide = row;
      if (narrow == nullptr && length > 0 && length < 24) narrow = row;
    }
    if (wide != nullptr && narrow != nullptr) {
      List()->Groups()->Items(0)->SetGroupExpand(false);
      group->SetGroupExpand(true);
    }
  }
  ASSERT_TRUE(wide != nullptr && narrow != nullptr) << "no chat with a long message and a short one";
  struct TLayout {
    TRect text, received, own;
    bool operator==(const TLayout&) const = default;
  };
  const auto layout = [&] {
    const auto rect = [](const TControl* c) { return Bounds(c->Left(), c->Top(), c->Width(), c->Height()); };
    return TLayout{rect(page_->sklbl_msg), rect(page_->skbtn_msg), rect(page_->skbtn_bg2)};
  };
  std::map<TkListItem*, TLayout> first;
  const TkListItem* order[] = {narrow, wide, narrow, narrow, wide, narrow, wide, wide, narrow, wide};
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
    SCOPED_TRACE("choice " + std::to_string(i + 1));
    TkListItem* row = const_cast<TkListItem*>(order[i]);
    List()->SetSelected(row);
    Pump();
    ASSERT_EQ(page_->sklbl_msg->Caption(), MessageOf(row).Text);
    const auto [kept, fresh] = first.try_emplace(row, layout());
    if (!fresh) {
      EXPECT_TRUE(layout() == kept->second) << "laid out otherwise than the first time";
    }
  }
  EXPECT_GT(first[wide].text.Height(), first[narrow].text.Height()) << "the long text wraps";
  EXPECT_GT(first[wide].text.Width(), first[narrow].text.Width());
}

// A message of a megabyte of line breaks, or of short lines, stands in its bubble as a text of
// words does: its start, every line of it laid out, and under it the line that says it was saved
// whole (the page keeps it all).
TEST_F(WhatsappPageTest, AMessageOfManyLineBreaksShowsItsStartAndThatItWasSavedWhole) {
  TItemInfo message;
  message.MessageDate = 500000000;
  message.Text = "Begins here";
  page_->ShowBubble(&message);
  Pump();
  const int line_height = page_->sklbl_msg->Height();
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
    message.Text = shape.text;
    page_->ShowBubble(&message);
    Pump();
    const std::string& shown = page_->sklbl_msg->Caption();
    EXPECT_TRUE(shown.starts_with("Begins here")) << shown.substr(0, 40);
    EXPECT_TRUE(shown.ends_with(", saved whole")) << shown.substr(shown.size() - std::min(shown.size(), kTail));
    EXPECT_EQ(page_->sklbl_msg->Height(), shape.lines * line_height);
    const TSkLabel* label = page_->sklbl_msg;
    EXPECT_EQ(page_->skbtn_msg->Top() + page_->skbtn_msg->Height() - (label->Top() + label->Height()), kBubblePadding);
  }
}

TEST_F(WhatsappPageTest, TheBubbleShowsTextsAsTheyAre) {
  TItemInfo message;
  message.MessageDate = 500000000;
  message.Text = "AT&T: your bill is ready";
  page_->ShowBubble(&message);
  EXPECT_EQ(page_->sklbl_msg->Caption(), message.Text);
  // "&" marks no accelerator: "AT&T" is drawn wider than "ATT", with no letter underlined.
  EXPECT_GT(DrawnTextWidth(*page_->sklbl_msg, "AT&T"), DrawnTextWidth(*page_->sklbl_msg, "ATT"));
}

TEST_F(WhatsappPageTest, TheCheckedMessagesAreSavedIntoAFreshFolder) {
  Load();
  page_->CheckAll(false);
  // The messages of two partners: all of the first group, one of the last.
  TkListGroup* first = Group(0);
  TkListGroup* last = Group(List()->Groups()->Count() - 1);
  for (int m = 0; m < first->Members.GetCount(); ++m) SetItemChecked(first->Members.GetItem(m), true);
  SetItemChecked(last->Members.GetItem(0), true);
  const int checked = page_->GetCheckedCount();
  ASSERT_EQ(checked, first->Members.GetCount() + 1);
  int marked = 0;
  for (TkListItem* row : Rows())
    if (GetItemChecked(row) && MessageOf(row).Text.find("wa#") != std::string::npos) ++marked;

  // The recovery's folder is made before the pages save into it.
  const std::string folder = out_.Path() + "fresh/";
  ASSERT_TRUE(ForceDirectories(folder));
  EXPECT_EQ(Export(folder), 0);
  EXPECT_EQ(page_->GetProcessedCount(), checked);
  EXPECT_EQ(page_->GetProgress(), 100);
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"WhatsAppHistory.html"});
  const std::string html = ReadFileToString(folder + "WhatsAppHistory.html");
  EXPECT_NE(html.find("to:" + first->Header()), std::string::npos);
  EXPECT_NE(html.find("to:" + last->Header()), std::string::npos);
  EXPECT_EQ(Occurrences(html, "to:"), 2);
  EXPECT_EQ(Occurrences(html, "wa#"), marked) << "the checked messages and no others";
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // Markup in a message stays text.
  auto* message = static_cast<TItemInfo*>(last->Members.GetItem(0)->Data());
  message->Text = "<script>alert(1)</script><img src=x onerror=alert(2)>";
  const std::string again = out_.Path() + "again/";
  ASSERT_TRUE(ForceDirectories(again));
  EXPECT_EQ(Export(again), 0);
  const std::string escaped = ReadFileToString(again + "WhatsAppHistory.html");
  EXPECT_EQ(escaped.find("<script"), std::string::npos);
  EXPECT_EQ(escaped.find("<img src=x"), std::string::npos);
  EXPECT_NE(escaped.find("&lt;script&gt;"), std::string::npos);
}

TEST_F(WhatsappPageTest, AStoppedExportWritesNothingAndAnUnwritableFolderFails) {
  Load();
  const std::string folder = out_.Path() + "stopped/";
  ForceDirectories(folder);
  ScanAbortFlag = 2;
  Export(folder);
  ScanAbortFlag = 0;
  EXPECT_TRUE(FilesIn(folder).empty());
  // A file where the folder belongs: nothing can be saved.
  const std::string blocked = out_.Path() + "blocked";
  WriteStringToFile(blocked, "a file");
  EXPECT_EQ(Export(blocked + "/"), page_->GetCheckedCount());
}

TEST_F(WhatsappPageTest, ABackupWithoutWhatsappShowsTheNoDataPanel) {
  Load(backups_->Path() + "empty/");
  EXPECT_TRUE(page_->ChatStoragePaths().empty());
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_EQ(List()->Groups()->Count(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
  EXPECT_EQ(page_->lblNoData->Caption(), "No WhatsApp History Found");
  EXPECT_EQ(page_->editSearch->Hint(), "Search whatsapps");
  EXPECT_FALSE(page_->skbtn_msg->Visible());
  // A second load replaces the first.
  Load();
  EXPECT_GT(page_->GetItemCount(), 0);
  EXPECT_FALSE(page_->pnlNoData->Visible());
}

TEST_F(WhatsappPageTest, TheGroupContainersDatabaseIsReadThroughEitherManifest) {
  for (const TManifestKind kind : {TManifestKind::ManifestDb, TManifestKind::Mbdb}) {
    SCOPED_TRACE(kind == TManifestKind::ManifestDb ? "Manifest.db" : "Manifest.mbdb");
    Load(GroupBackupOf(kind), kind);
    const TMFFileNode* node = manifest_->FindFile(kWhatsappGroupSpot.domain, kWhatsappGroupSpot.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(page_->ChatStoragePaths(), std::vector<std::string>{std::string(node->BackupFileName)});
    EXPECT_EQ(page_->Partners().size(), 20u);
    EXPECT_GT(page_->GetItemCount(), 1000);
    EXPECT_GT(page_->GetDeletedCount(), 0);
  }
}

TEST_F(WhatsappPageTest, BothPlacesAreReadAndTheirChatsMergedWithoutRepeats) {
  Load(backups_->Path() + "both/");
  // Both databases, the group container's first.
  ASSERT_EQ(page_->ChatStoragePaths().size(), 2u);
  EXPECT_EQ(page_->ChatStoragePaths()[0],
            std::string(manifest_->FindFile(kWhatsappGroupSpot.domain, kWhatsappGroupSpot.path)->BackupFileName));
  EXPECT_EQ(page_->ChatStoragePaths()[1],
            std::string(manifest_->FindFile(kWhatsappSpot.domain, kWhatsappSpot.path)->BackupFileName));
  // One partner a chat, though both databases hold every chat.
  ASSERT_EQ(page_->Partners().size(), 20u);
  std::set<std::string> names;
  for (const auto& partner : page_->Partners()) EXPECT_TRUE(names.insert(partner->PartnerName).second);

  // Every message either database holds shows once: existing ones of both (the same message in
  // both is one), deleted ones that no existing message repeats.
  const auto marker_of = [](const std::string& text) { return text.substr(0, text.find(' ')); };
  std::map<std::string, int> live_shown, deleted_shown;
  for (const auto& partner : page_->Partners())
    for (const TItemInfo* message : partner->Items) {
      EXPECT_FALSE(message->Deleted && HasMarker(message->Text, 'L')) << message->Text;
      if (HasMarker(message->Text, message->Deleted ? 'D' : 'L'))
        ++(message->Deleted ? deleted_shown : live_shown)[marker_of(message->Text)];
    }
  std::set<std::string> live_held;
  int held_by_both = 0;
  for (const TFixtureBuild* build : {newer_, older_})
    for (const TFixtureRow& row : build->rows) {
      const auto* text = std::get_if<std::string>(&row.values[27]);  // ZTEXT
      if (row.deleted || text == nullptr || !HasMarker(*text, 'L')) continue;
      if (!live_held.insert(row.marker).second) ++held_by_both;
    }
  EXPECT_GT(held_by_both, 300) << "the databases share messages";
  for (const std::string& marker : live_held) EXPECT_EQ(live_shown[marker], 1) << marker;
  EXPECT_EQ(live_shown.size(), live_held.size());
  for (const auto& [marker, count] : deleted_shown) EXPECT_EQ(count, 1) << marker;
  EXPECT_GT(deleted_shown.size(), 0u);
}

TEST_F(WhatsappPageTest, TheListScrollsWithItsOwnVerticalBarOnly) {
  Load();
  // Every chat open, so there are more rows than fit.
  for (int g = 0; g < List()->Groups()->Count(); ++g) Group(g)->SetGroupExpand(true);
  ExpectOwnBarsFollowTheList(List(), false, false);
}

TEST_F(WhatsappPageTest, TheResultsPageMakesTheWhatsappPage) {
  TForm* owner = Application().CreateForm<TForm>();
  TCategoryPageRef ref = CreateCategoryPage(owner, dcWhatsApp);
  EXPECT_NE(dynamic_cast<TFrameWhatsApp*>(ref.Page), nullptr);
  EXPECT_EQ(ref.Frame, dynamic_cast<IHoardexFrame*>(ref.Page));
  owner->Free();
}

// ---- Gathering the messages -------------------------------------------------------------------

TZwamessage Message(const char* text, bool deleted, std::int32_t from_me, double date, const char* from = "",
                    const char* to = "") {
  TZwamessage m;
  m.Text = text;
  m.Deleted = deleted;
  m.IsFromMe = from_me;
  m.MessageDate = date;
  m.SentDate = date + 0.5;
  m.FromJid = from;
  m.ToJid = to;
  return m;
}

TEST(WhatsappChats, RepeatedCarvedMessagesAreDropped) {
  struct TCase {
    const char* name;
    std::vector<TZwamessage> records;
    std::vector<std::string> kept;  // texts, "+" prefixed for deleted ones
  };
  TZwamessage lost_date = Message("ok", true, 0, 0);
  lost_date.Unknown = TZwamessage::kMessageDateUnknown;
  // A carved text cut off after `text`, its receiver's bytes gone with its tail.
  const auto cut = [](const char* text, std::int32_t from_me, double date) {
    TZwamessage m = Message(text, true, from_me, date);
    m.Text += "\u2026";
    m.Unknown = TZwamessage::kTextCut | TZwamessage::kToJidUnknown;
    return m;
  };
  const TCase cases[] = {
      {"carved copy of an existing message, text case aside",
       {Message("Hello", false, 0, 10), Message("HELLO", true, 0, 10)}, {"Hello"}},
      {"same text but another date", {Message("Hello", false, 0, 10), Message("Hello", true, 0, 11)}, {"Hello", "+Hello"}},
      {"same text but own", {Message("Hello", false, 0, 10), Message("Hello", true, 1, 10)}, {"Hello", "+Hello"}},
      {"own messages compare sent dates",
       {Message("Hi", false, 1, 10), [] { auto m = Message("Hi", true, 1, 99); m.SentDate = 10.5; return m; }()},
       {"Hi"}},
      {"two equal carved: the earlier stays",
       {Message("a", true, 0, 5, "x"), Message("b", false, 0, 6), Message("a", true, 0, 5, "y")}, {"+a", "b"}},
      {"carved texts differing in case both stay", {Message("a", true, 0, 5), Message("A", true, 0, 5)}, {"+a", "+A"}},
      {"lost dates are never taken for the same", {lost_date, lost_date}, {"+ok", "+ok"}},
      {"existing messages are never dropped", {Message("x", false, 0, 1), Message("x", false, 0, 1)}, {"x", "x"}},
      {"a cut copy of a carved message, either first",
       {cut("Hello th", 1, 7), Message("Hello there", true, 1, 7, "", "anna"), cut("Hello", 1, 7)},
       {"+Hello there"}},
      {"a cut copy of an existing message, text case aside",
       {Message("Hello there", false, 0, 7), cut("HELLO th", 0, 7)},
       {"Hello there"}},
      {"of two cut copies the longer stays", {cut("Hel", 0, 7), cut("Hello th", 0, 7)}, {"+Hello th\u2026"}},
      {"a cut text that another does not begin with stays",
       {Message("Hello there", true, 0, 7), cut("Hello ba", 0, 7)},
       {"+Hello there", "+Hello ba\u2026"}},
      {"a cut text of another date or flag stays",
       {Message("Hello there", true, 0, 7), cut("Hello", 0, 8), cut("Hello", 1, 7)},
       {"+Hello there", "+Hello\u2026", "+Hello\u2026"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TZwamessage> records = c.records;
    RemoveDuplicateDeleted(records);
    std::vector<std::string> kept;
    for (const TZwamessage& m : records) kept.push_back((m.Deleted ? "+" : "") + m.Text);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(WhatsappChats, TheMessagesOfTwoDatabasesMergeWithoutRepeats) {
  struct TCase {
    const char* name;
    std::vector<TZwamessage> first, second;
    std::vector<std::string> merged;  // texts, "+" prefixed for deleted ones
  };
  const auto to = [](TZwamessage m, const char* jid) {
    m.ToJid = jid;
    return m;
  };
  const auto sent = [](TZwamessage m, double date) {
    m.SentDate = date;
    return m;
  };
  const TZwamessage hello = Message("Hello", false, 0, 10, "anna@s.whatsapp.net");
  const TCase cases[] = {
      {"a message in both is shown once", {hello}, {hello}, {"Hello"}},
      {"each in one", {hello}, {Message("Bye", false, 0, 11, "anna@s.whatsapp.net")}, {"Hello", "Bye"}},
      {"twice in one, once in the other: twice", {hello, hello}, {hello}, {"Hello", "Hello"}},
      {"once in one, twice in the other: twice", {hello}, {hello, hello}, {"Hello", "Hello"}},
      {"another receiver", {hello}, {to(hello, "ben@s.whatsapp.net")}, {"Hello", "Hello"}},
      {"another sent date", {hello}, {sent(hello, 99)}, {"Hello", "Hello"}},
      {"another text case", {hello}, {Message("HELLO", false, 0, 10, "anna@s.whatsapp.net")}, {"Hello", "HELLO"}},
      {"carved ones all come along",
       {hello},
       {Message("Hello", true, 0, 10, "anna@s.whatsapp.net")},
       {"Hello", "+Hello"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TZwamessage> records = c.first;
    MergeMessages(records, c.second);
    std::vector<std::string> merged;
    for (const TZwamessage& m : records) merged.push_back((m.Deleted ? "+" : "") + m.Text);
    EXPECT_EQ(merged, c.merged);
  }
}

TEST(WhatsappChats, TheChatPartnersOfTwoDatabasesMergeByAddress) {
  const auto partners = [](std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<std::unique_ptr<TContactInfo>> out;
    for (const auto& [name, jid] : list) out.push_back(std::make_unique<TContactInfo>(name, jid));
    return out;
  };
  auto merged = partners({{kCatchAllPartner, ""}, {"Anna", "anna@s.whatsapp.net"}, {"Club", ""}});
  MergePartners(merged, partners({{kCatchAllPartner, ""},
                                  {"Anna B.", "ANNA@s.whatsapp.net"},  // the same address: the first name stays
                                  {"Ben", "ben@s.whatsapp.net"},
                                  {"Club", ""},  // no address: the same name is the same
                                  {"Choir", ""}}));
  std::vector<std::string> names;
  for (const auto& partner : merged) names.push_back(partner->PartnerName);
  EXPECT_EQ(names, (std::vector<std::string>{kCatchAllPartner, "Anna", "Club", "Ben", "Choir"}));
}

TEST(WhatsappChats, CarvedTextsThatAreNoTextAreLeftOut) {
  std::vector<TZwamessage> records = {
      Message("T\xEF\xBF\xBD"
              "d$ $$$[$",
              true, 0, 1, "anna@s.whatsapp.net"),                                   // no text: not listed
      Message("Dinner at eight?", true, 0, 2, "\x01\x02$[", "ben@s.whatsapp.net"),  // its sender unknown
      Message("$$$[$", false, 0, 3, "anna@s.whatsapp.net"),  // an existing message stays as it is
      Message("\xE6\x99\x9A\xE5\xAE\x89 \xF0\x9F\x8C\x99", true, 0, 4),
  };
  KeepReadableCarvedMessages(records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Text, "Dinner at eight?");
  EXPECT_EQ(records[0].FromJid, "");
  EXPECT_EQ(records[0].ToJid, "ben@s.whatsapp.net");
  EXPECT_NE(records[0].Unknown & TZwamessage::kFromJidUnknown, 0u);
  EXPECT_EQ(records[0].Unknown & TZwamessage::kToJidUnknown, 0u);
  EXPECT_EQ(records[1].Text, "$$$[$");
  EXPECT_EQ(records[2].Text, "\xE6\x99\x9A\xE5\xAE\x89 \xF0\x9F\x8C\x99");
}

TEST(WhatsappChats, MessagesGatherUnderTheirPartners) {
  TWhatsappChats chats;
  chats.Partners.push_back(std::make_unique<TContactInfo>(kCatchAllPartner, ""));
  chats.Partners.push_back(std::make_unique<TContactInfo>("Anna", "anna@s.whatsapp.net"));
  chats.Partners.push_back(std::make_unique<TContactInfo>("Ben", "ben@s.whatsapp.net"));
  chats.Partners.push_back(std::make_unique<TContactInfo>("No address", ""));
  const std::vector<TZwamessage> records = {
      Message("1", false, 0, 1, "ANNA@s.whatsapp.net"),        // Anna, address case aside
      Message("2", true, 1, 2, "", "ben@s.whatsapp.net"),      // Ben
      Message("3", true, 0, 3, "stranger@s.whatsapp.net"),     // nobody's: catch-all
      Message("4", false, 0, 4, "gone@s.whatsapp.net"),        // nobody's, existing: catch-all too
      Message("5", true, 0, 5),                                // no addresses left: catch-all
      Message("6", false, 0, 6, "anna@s.whatsapp.net", "anna@s.whatsapp.net"),  // Anna once
      Message("7", false, 0, 7, "anna@s.whatsapp.net", "ben@s.whatsapp.net"),   // both
  };
  GroupMessages(records, chats);
  const auto texts = [&](int partner) {
    std::string out;
    for (int i = 0; i < chats.Partners[partner]->GetCount(); ++i) out += chats.Partners[partner]->GetItem(i)->Text;
    return out;
  };
  EXPECT_EQ(texts(0), "345");
  EXPECT_EQ(texts(1), "167");
  EXPECT_EQ(texts(2), "27");
  EXPECT_EQ(texts(3), "") << "a partner without an address claims nothing";
  EXPECT_EQ(chats.Messages.size(), 8u);
  const TItemInfo* carved = chats.Partners[2]->GetItem(0);
  EXPECT_TRUE(carved->Deleted);
  EXPECT_EQ(carved->PartnerJid, "Ben");
  EXPECT_EQ(carved->SentDate, 2.5);
  EXPECT_EQ(chats.Partners[2]->GetItem(chats.Partners[2]->GetCount()), nullptr);
}

TEST(WhatsappChats, SearchesMatchPartnerNameOrTextWithoutCase) {
  TItemInfo m;
  m.PartnerJid = "Anna Berg";
  m.Text = "Dinner at eight?";
  m.FromJid = "4930100@s.whatsapp.net";
  const struct {
    const char* search;
    bool match;
  } cases[] = {{"", true}, {"anna", true}, {"BERG", true}, {"dinner AT", true}, {"4930100", false}, {"lunch", false}};
  for (const auto& c : cases) EXPECT_EQ(WhatsappMatchesSearch(m, c.search), c.match) << c.search;
}

// A picture of the loaded page for a look by eye, written only when TOVALIN_LOOK_DIR names a folder.
TEST_F(WhatsappPageTest, PictureForALook) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  Load();
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/whatsapp.png");
  // A partner's chat opened, an own message shown.
  ShowOwnMessage(List());
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/whatsapp_own.png");
  // A received message.
  for (TkListItem* row : Rows()) {
    if (MessageOf(row).IsFromMe != 0) continue;
    row->Group->SetGroupExpand(true);
    List()->SetSelected(row);
    break;
  }
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/whatsapp_received.png");
  Filter(1, "");
  for (int i = 0; i < 20; ++i) Pump();
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/whatsapp_deleted.png");
}

// The page inside the results page, with the results page's list skin, for a look by eye.
TEST_F(WhatsappPageTest, PictureInTheResultsPage) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const TResultsPageHost host = ShowResultsPage();
  TForm* form = host.form;
  auto* results = host.page;
  results->Scan(BackupOf(TManifestKind::ManifestDb), false);
  PumpUntil([&] { return results->ShowsResults(); });
  results->lblMenuPhotoClick(results->FindCategory(dcWhatsApp)->MenuLabel);
  auto* page = dynamic_cast<TFrameWhatsApp*>(results->FindCategory(dcWhatsApp)->Page);
  ASSERT_NE(page, nullptr);
  const auto picture = [&](const char* file) {
    for (int i = 0; i < 50; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
    SaveWindowToPng(form->Handle(), std::string(dir) + "/" + file);
  };
  picture("results_whatsapp.png");
  // A partner's chat opened and one of its own messages shown.
  TSkListView* list = page->GetListView();
  ShowOwnMessage(list);
  picture("results_whatsapp_own.png");
  results->Free();
  form->Free();
}

}  // namespace
