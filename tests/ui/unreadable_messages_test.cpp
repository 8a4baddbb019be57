// Deleted messages whose words cannot be read (a body damaged in any way, a record cut before its
// words by a later message) on the messages page of a backup of iOS 16: each listed in its
// conversation as deleted, its row saying its words cannot be read, counted among the deleted,
// and saved in Messages.html saying so in a bubble of its own.
#include <gtest/gtest.h>

#include <string>

#include "device/manifest_file.h"
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/ui/single_page_test.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/table_content.h"
#include "tools/fixturegen/schemas.h"
#include "tools/fixturegen/sms_ios16.h"
#include "ui/message_export_save.h"
#include "ui/messages_page.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class UnreadableMessagesTest : public TSinglePageTest<TFrameSMS> {
 protected:
  void Load() {
    const std::string backup = root_.Path() + "backup/";
    const std::string database = root_.Path() + "sms.db";
    WriteFixtureDatabase("sms-16-deleted-unreadable", database);
    TBackupBuilder builder(backup, TManifestKind::ManifestDb);
    AddBasicContent(builder);
    AddMessagesDatabase(builder, database);
    builder.Write();
    auto manifest = std::make_shared<TManifestFile>();
    manifest->LoadFromManifestDb(backup + "Manifest.db");
    page_->StartScan(backup, manifest, nullptr);
    PumpUntil([&] { return load_ends_ > 0; });
  }

  ScopedTempFolder root_;
};

TEST_F(UnreadableMessagesTest, DeletedOnesAreListedCountedAndSavedSayingTheirWordsCannotBeRead) {
  Load();
  // As many as the fixture holds whose record survives to its body (all but the one cut inside a
  // body that is no archive, with its date).
  int fixture_deleted = 0;
  for (int n = 0; n < FixtureIos16Rows(TIos16Set::DeletedUnreadable); ++n) {
    const TIos16Message m = FixtureIos16Message(TIos16Set::DeletedUnreadable, n);
    fixture_deleted += m.deleted && m.cut != TIos16Cut::InBody && m.cut != TIos16Cut::InString ? 1 : 0;
  }
  TSkListView* list = page_->GetListView();
  int unreadable_rows = 0, deleted_unreadable = 0, deleted = 0;
  for (int g = 0; g < list->Groups()->Count(); ++g) {
    TkListGroup* group = list->Groups()->Items(g);
    for (int m = 0; m < group->Members.GetCount(); ++m) {
      TListItem* row = group->Members.GetItem(m);
      const auto& record = *static_cast<const TDisplaySMSRecord*>(row->Data());
      deleted += record.Deleted ? 1 : 0;
      if ((record.Unknown & kUnreadableText) == 0) continue;
      EXPECT_EQ(row->Caption(), "[this message's text cannot be read]");
      EXPECT_EQ(group->Header(), MessageConversation(record)) << "in its party's conversation";
      ++unreadable_rows;
      deleted_unreadable += record.Deleted ? 1 : 0;
    }
  }
  EXPECT_EQ(deleted_unreadable, fixture_deleted);
  EXPECT_EQ(unreadable_rows, deleted_unreadable) << "no kept message of this backup is unreadable";
  // Counted among the deleted, as the deleted with words are.
  EXPECT_EQ(page_->GetDeletedCount(), deleted);

  const std::string folder = root_.Path() + "saved/";
  ForceDirectories(folder);
  EXPECT_EQ(page_->ExportTo(folder), 0);
  const std::string html = ReadFileToString(folder + "Messages.html");
  EXPECT_EQ(Count(html, "<em class=\"unreadable\">[this message's text cannot be read]</em>"), deleted_unreadable);
  EXPECT_EQ(Count(html, "\"></p>"), 0) << "no empty bubble";
}

}  // namespace
