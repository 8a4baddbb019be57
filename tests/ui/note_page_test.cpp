// The notes page over a generated backup: the list with its deleted rows, filter and search,
// the detail pane, check marks kept across filters, the export and the write-back to a device.
#include "ui/note_page.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "controls/sk_combo_box.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "foundation/check_helpers.h"
#include "foundation/flags.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/data_category.h"
#include "recovery/note_text.h"
#include "recovery/notes_source.h"
#include "tests/ui/record_page_support.h"
#include "tools/fixturegen/personal_schemas.h"
#include "ui/category_records.h"

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

constexpr char kObjectCharacter[] = "\xEF\xBF\xBC";

// The row number of a note store fixture's note from its title's marker ("...store#000123").
int StoreRowNumber(const std::string& title) {
  const std::size_t at = title.find("store#");
  return at == std::string::npos ? -1 : std::stoi(title.substr(at + 6, 6));
}

class NotePageTest : public TRecordPageTest {
 protected:
  void SetUp() override {
    TRecordPageTest::SetUp();
    page_ = MakeComponent<TFormNoteFrame>(form_);
    page_->SetParent(form_);
    // The notes as the source reads them, apart from the page.
    source_.LoadFromFile(BackupFileOfId(Backup(), SourceOf(dcNotes).FileId),
                         BackupFileOfId(Backup(), SourceOf(dcNotes).CompanionFileId));
  }
  void Load(const std::string& backup) { TRecordPageTest::Load(page_, backup); }
  void Filter(int combo, const std::string& search) { TRecordPageTest::Filter(page_, combo, search); }
  int DeletedInSource() const {
    int n = 0;
    for (const auto& note : source_.Notes()) n += note->Deleted ? 1 : 0;
    return n;
  }
  TNotesObject* NoteOf(TListItem* item) { return static_cast<TNotesObject*>(item->Data()); }
  // The texts of the pane's pairs, caption and value.
  std::vector<std::pair<std::string, std::string>> Pane() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& item : page_->DetailItems()) {
      const TSkLabel* caption = item->CaptionLabel();
      const TSkLabel* value = item->ValueLabel();
      pairs.emplace_back(caption != nullptr && caption->Visible() ? caption->Caption() : "",
                         value != nullptr && value->Visible() ? value->Caption() : "");
    }
    return pairs;
  }

  TFormNoteFrame* page_ = nullptr;
  TNotesParase source_;
};

TEST_F(NotePageTest, ListsEveryNoteCheckedWithDeletedOnesMarkedAndLineBreaksRemoved) {
  Load(Backup());
  ASSERT_GT(source_.GetCount(), 0);
  ASSERT_GT(DeletedInSource(), 0);
  EXPECT_EQ(page_->GetItemCount(), source_.GetCount());
  EXPECT_EQ(page_->GetDeletedCount(), DeletedInSource());
  EXPECT_EQ(page_->GetCheckedCount(), source_.GetCount());
  EXPECT_EQ(page_->GetCheckedDeletedCount(), DeletedInSource());
  EXPECT_FALSE(page_->pnlNoData->Visible());
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    TListItem* item = page_->lv->Items()->Item(i);
    const TNotesObject& expected = *source_.Notes()[i];
    SCOPED_TRACE(expected.Title);
    EXPECT_EQ(NoteOf(item)->Deleted, expected.Deleted);
    EXPECT_FALSE(HasLineBreak(item->Caption()));
    EXPECT_FALSE(HasLineBreak(item->SubItems()->Strings(1)));
    EXPECT_EQ(item->Caption(), TFormNoteFrame::ListTitle(expected));
    EXPECT_EQ(item->SubItems()->Strings(1), TFormNoteFrame::ListContent(expected));
    EXPECT_EQ(item->SubItems()->Strings(0), TFormNoteFrame::ListDate(expected));
    EXPECT_NE(item->SubItems()->Strings(1).find(Trim(HtmlToPlainText(expected.Content)).substr(0, 4)),
              std::string::npos);
  }
}

TEST_F(NotePageTest, TheSelectedNoteShowsInThePaneWithItsLineBreaksKept) {
  Load(Backup());
  ASSERT_NE(page_->lv->Selected(), nullptr);
  EXPECT_EQ(page_->lv->Selected(), page_->lv->Items()->Item(0));
  EXPECT_TRUE(page_->SkSB->Visible());
  // The note whose text runs over several lines.
  int multi_line = -1;
  for (int i = 0; i < source_.GetCount() && multi_line < 0; ++i) {
    if (HasLineBreak(Trim(HtmlToPlainText(source_.Notes()[i]->Content)))) multi_line = i;
  }
  ASSERT_GE(multi_line, 0);
  page_->lv->SetSelected(page_->lv->Items()->Item(multi_line));
  const TNotesObject& note = *source_.Notes()[multi_line];
  ASSERT_EQ(page_->DetailNote(), NoteOf(page_->lv->Items()->Item(multi_line)));
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 2u);
  EXPECT_EQ(pane[0], std::make_pair(std::string("Title"), Trim(HtmlToPlainText(note.Title))));
  EXPECT_EQ(pane[1], std::make_pair(std::string("Content"), Trim(HtmlToPlainText(note.Content))));
  EXPECT_TRUE(HasLineBreak(pane[1].second));
  // The pane's scroll range reaches below the content.
  EXPECT_GT(page_->lblBottom->Height(), page_->DetailItems().back()->GetBottom());

  // A click on empty space keeps the row and its note.
  TListItem* selected = page_->lv->Selected();
  page_->lv->ClearSelection();
  page_->lvClick(page_->lv);
  EXPECT_EQ(page_->lv->Selected(), selected);
  EXPECT_EQ(page_->DetailNote(), NoteOf(selected));
  EXPECT_TRUE(page_->SkSB->Visible());
}

TEST_F(NotePageTest, ThePaneShowsTextsAsTheyAre) {
  Load(Backup());
  ASSERT_GT(page_->lv->Items()->Count(), 1);
  TNotesObject* note = NoteOf(page_->lv->Items()->Item(0));
  note->Title = "AT&T";
  note->Content = "Call AT&T & ask";
  page_->lv->SetSelected(page_->lv->Items()->Item(1));
  page_->lv->SetSelected(page_->lv->Items()->Item(0));
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 2u);
  EXPECT_EQ(pane[0].second, "AT&T");
  EXPECT_EQ(pane[1].second, "Call AT&T & ask");
  // "&" marks no accelerator: "AT&T" is drawn wider than "ATT".
  for (const auto& item : page_->DetailItems())
    for (TSkLabel* label : {item->CaptionLabel(), item->ValueLabel()})
      if (label != nullptr) {
        EXPECT_GT(DrawnTextWidth(*label, "AT&T"), DrawnTextWidth(*label, "ATT"));
      }
}

TEST_F(NotePageTest, TheNoteStoreIsListedWithoutTheOldDatabase) {
  // The note store of iOS 14/15 in a backup without notes.sqlite.
  Load(PartialBackup());
  TNotesParase source;
  source.LoadFromFile(BackupFileOfId(PartialBackup(), SourceOf(dcNotes).FileId),
                      BackupFileOfId(PartialBackup(), SourceOf(dcNotes).CompanionFileId));
  EXPECT_GT(source.GetCount(), 100);
  EXPECT_EQ(page_->GetItemCount(), source.GetCount());
  EXPECT_FALSE(page_->pnlNoData->Visible());
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    const TNotesObject& note = *NoteOf(page_->lv->Items()->Item(i));
    EXPECT_FALSE(note.Title.empty());
    EXPECT_NE(NoteCreationUnixTime(note), 0) << note.Title;
  }
}

TEST_F(NotePageTest, NoteStoreNotesShowTheirLinesAndObjectsInThePaneTheRowAndItsTip) {
  // The note store of iOS 14/15: each note's lines, hashtags and mentions by their texts,
  // tables by a word, no object character anywhere.
  Load(PartialBackup());
  int row = -1;
  for (int i = 0; i < page_->lv->Items()->Count() && row < 0; ++i)
    if (NoteOf(page_->lv->Items()->Item(i))->Content.find("Packing for") != std::string::npos) row = i;
  ASSERT_GE(row, 0);
  TListItem* item = page_->lv->Items()->Item(row);
  const TNotesObject& note = *NoteOf(item);
  page_->lv->SetSelected(item);
  ASSERT_EQ(page_->DetailNote(), &note);
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 2u);
  EXPECT_EQ(pane[1].second.substr(0, 19), "Store note S" + note.Content.substr(12, 6) + "\n");
  EXPECT_NE(pane[1].second.find("\nPacking for #travel with @Anna\n[table]\nLast line"), std::string::npos)
      << pane[1].second;
  // The row: one line, the cells' separator where a line ended.
  const std::string cell = item->SubItems()->Strings(1);
  EXPECT_FALSE(HasLineBreak(cell));
  const std::string sep = kCellLineSeparator;
  EXPECT_NE(cell.find(sep + "Packing for #travel with @Anna" + sep + "[table]" + sep + "Last line"), std::string::npos)
      << cell;
  // Its tip, when the cell cuts it: the lines.
  ASSERT_TRUE(page_->lv->OnCellTipText);
  std::string tip;
  page_->lv->OnCellTipText(item, 2, tip);
  EXPECT_EQ(tip, Trim(NoteShownText(note)));
  std::string title_tip;
  page_->lv->OnCellTipText(item, 0, title_tip);
  EXPECT_EQ(title_tip, "") << "the title's tip is its cell's text";
  for (const std::string& text : {pane[0].second, pane[1].second, cell, tip, item->Caption()})
    EXPECT_EQ(text.find(kObjectCharacter), std::string::npos) << text;
  // Searching finds the hashtag.
  Filter(0, "#travel");
  EXPECT_GT(page_->GetItemCount(), 0);
}

TEST_F(NotePageTest, ANoteStoresLinesReachThePaneButNoOtherControlCharacter) {
  // The pane's labels draw each line on its own; other control characters of the stored text
  // never reach them (and the text layer would show any as U+FFFD).
  Load(PartialBackup());
  ASSERT_GT(page_->lv->Items()->Count(), 1);
  TNotesObject* note = NoteOf(page_->lv->Items()->Item(0));
  ASSERT_TRUE(note->PlainText);
  note->Title = "Alarm\x07";
  note->Content = std::string("Alarm\x07\r\n\x1B[31mred\x01\nlast\0line", 27);
  note->Objects.clear();
  page_->lv->SetSelected(page_->lv->Items()->Item(1));
  page_->lv->SetSelected(page_->lv->Items()->Item(0));
  const auto pane = Pane();
  ASSERT_EQ(pane.size(), 2u);
  EXPECT_EQ(pane[0].second, "Alarm");
  EXPECT_EQ(pane[1].second, "Alarm\n[31mred\nlastline");
  const TSkLabel* value = page_->DetailItems()[1]->ValueLabel();
  ASSERT_NE(value, nullptr);
  EXPECT_GT(value->Height(), 2 * page_->DetailItems()[0]->ValueLabel()->Height()) << "three lines, drawn as lines";
}

TEST_F(NotePageTest, NotesInRecentlyDeletedAreListedAsDeleted) {
  Load(PartialBackup());
  TNotesParase source;
  source.LoadFromFile(BackupFileOfId(PartialBackup(), SourceOf(dcNotes).FileId),
                      BackupFileOfId(PartialBackup(), SourceOf(dcNotes).CompanionFileId));
  int deleted = 0, recently_deleted = 0;
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    const TNotesObject& note = *NoteOf(page_->lv->Items()->Item(i));
    deleted += note.Deleted ? 1 : 0;
    const int n = StoreRowNumber(note.Title);
    if (n >= 0 && FixtureNoteStoreRecentlyDeleted(n, TNoteStoreLayout::Ios15)) {
      ++recently_deleted;
      EXPECT_TRUE(note.Deleted) << note.Title;
    }
  }
  EXPECT_GT(recently_deleted, 0);
  EXPECT_EQ(page_->GetDeletedCount(), deleted);
  Filter(1, "");
  EXPECT_EQ(page_->GetItemCount(), deleted);
}

TEST_F(NotePageTest, ALockedNoteAndOneWhoseTextIsGoneShowTheirTitlesNotAsText) {
  // A locked note: its title, and the word that says it is locked as its content, in its row,
  // its tip and the pane. A note whose text is gone: its title, no content.
  Load(PartialBackup());
  int locked = 0, without_text = 0;
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    TListItem* item = page_->lv->Items()->Item(i);
    const TNotesObject& note = *NoteOf(item);
    const int n = StoreRowNumber(note.Title);
    ASSERT_GE(n, 0) << note.Title;
    const TNoteStoreBody body = FixtureNoteStoreBody(n, TNoteStoreLayout::Ios15);
    if (body == TNoteStoreBody::Text) continue;
    SCOPED_TRACE(note.Title);
    const std::string content = body == TNoteStoreBody::Locked ? "[locked]" : "";
    locked += body == TNoteStoreBody::Locked ? 1 : 0;
    without_text += body == TNoteStoreBody::Locked ? 0 : 1;
    EXPECT_EQ(item->Caption(), note.Title);
    EXPECT_EQ(item->SubItems()->Strings(1), content);
    std::string tip;
    page_->lv->OnCellTipText(item, 2, tip);
    EXPECT_EQ(tip, content);
    page_->lv->SetSelected(item);
    ASSERT_EQ(page_->DetailNote(), &note);
    const auto pane = Pane();
    ASSERT_EQ(pane.size(), 2u);
    EXPECT_EQ(pane[0], std::make_pair(std::string("Title"), note.Title));
    EXPECT_EQ(pane[1], std::make_pair(std::string("Content"), content));
  }
  EXPECT_GT(locked, 3);
  EXPECT_GT(without_text, 3);
  // Searching for the word finds the locked notes.
  Filter(0, "[locked]");
  EXPECT_EQ(page_->GetItemCount(), locked);
}

TEST_F(NotePageTest, TheTipOfANoteStoreTextIsBounded) {
  TNotesObject note;
  note.PlainText = true;
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
  note.Content = lines;
  const std::string tip = TFormNoteFrame::ContentTip(note);
  EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), static_cast<long>(TFormNoteFrame::kTipLines) - 1);
  EXPECT_TRUE(tip.ends_with("line 14\xE2\x80\xA6")) << tip;
  note.Content = std::string(9000, 'y');
  EXPECT_EQ(TFormNoteFrame::ContentTip(note), std::string(TFormNoteFrame::kTipCharacters, 'y') + "\xE2\x80\xA6");
  note.Content = "short\ntext";
  EXPECT_EQ(TFormNoteFrame::ContentTip(note), "short\ntext");
  // A note of the old database keeps its cell's text as tip.
  note.PlainText = false;
  note.Content = "<div>one</div><div>two</div>";
  EXPECT_EQ(TFormNoteFrame::ContentTip(note), "");
}

TEST_F(NotePageTest, FilterAndSearchShowTheirNotes) {
  Load(Backup());
  const int all = source_.GetCount();
  const int deleted = DeletedInSource();
  // A word of a deleted note's title that only some notes share.
  const TNotesObject* sample = nullptr;
  for (const auto& note : source_.Notes()) {
    if (note->Deleted && !Trim(note->Title).empty()) sample = note.get();
  }
  ASSERT_NE(sample, nullptr);
  const std::string word = AsciiUpper(Trim(HtmlToPlainText(sample->Title)));
  int matching = 0, matching_deleted = 0;
  for (const auto& note : source_.Notes()) {
    const std::string text = AsciiUpper(HtmlToPlainText(note->Title) + "\n" + HtmlToPlainText(note->Content));
    if (text.find(word) == std::string::npos) continue;
    ++matching;
    matching_deleted += note->Deleted ? 1 : 0;
  }
  ASSERT_GT(matching, 0);
  struct Case {
    int combo;
    std::string search;
    int rows;
  } cases[] = {
      {0, "", all},           {1, "", deleted},          {2, "", all - deleted},
      {0, word, matching},    {1, word, matching_deleted}, {2, word, matching - matching_deleted},
      {0, "no such note anywhere", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " '" + c.search + "'");
    Filter(c.combo, c.search);
    EXPECT_EQ(page_->GetItemCount(), c.rows);
    EXPECT_EQ(page_->pnlNoData->Visible(), c.rows == 0);
    if (c.rows == 0) EXPECT_EQ(page_->lblNoData->Caption(), "No note Found");
    // Each shown row is of the filter's kind, and the first one's note is in the pane.
    for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
      const bool is_deleted = NoteOf(page_->lv->Items()->Item(i))->Deleted;
      if (c.combo == 1) EXPECT_TRUE(is_deleted);
      if (c.combo == 2) EXPECT_FALSE(is_deleted);
    }
    EXPECT_EQ(page_->SkSB->Visible(), c.rows > 0);
  }
}

// The Title and Content columns share the list's room as the text columns of the other pages do;
// a Date column with no date in it (notes recovered without one) is as narrow as its heading, and
// the text columns take what it gives up, until a dated note is listed again.
TEST_F(NotePageTest, AnEmptyDateColumnTakesNoMoreThanItsHeading) {
  Load(Backup());
  TListColumns* columns = page_->lv->Columns();
  ASSERT_EQ(columns->Count(), 3);
  const auto widths = [&] {
    // Once the list has laid out its columns for its own bar, come or gone with the rows.
    for (int i = 0; i < 3; ++i) Pump();
    return std::vector<int>{columns->Items(0)->Width(), columns->Items(1)->Width(), columns->Items(2)->Width()};
  };
  const std::vector<int> dated = widths();
  EXPECT_EQ(dated[1], 120);
  // A text that only notes recovered without a date hold (the title of one of them that no note
  // with a date shares).
  std::string undated_text;
  const auto shown_text = [](const TNotesObject& note) {
    return AsciiLower(HtmlToPlainText(note.Title) + "\n" + HtmlToPlainText(note.Content));
  };
  for (const auto& candidate : source_.Notes()) {
    const std::string title = AsciiLower(Trim(HtmlToPlainText(candidate->Title)));
    if (!candidate->DateUnknown || title.size() < 8) continue;
    bool only_undated = true;
    for (const auto& note : source_.Notes())
      if (!note->DateUnknown && shown_text(*note).find(title) != std::string::npos) only_undated = false;
    if (only_undated) {
      undated_text = title;
      break;
    }
  }
  ASSERT_FALSE(undated_text.empty()) << "the backup has notes recovered without a date";
  Filter(0, undated_text);
  ASSERT_GT(page_->GetItemCount(), 0);
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    ASSERT_TRUE(NoteOf(page_->lv->Items()->Item(i))->DateUnknown) << "only notes without a date are listed";
    EXPECT_EQ(page_->lv->Items()->Item(i)->SubItems()->Strings(0), "");
  }
  const std::vector<int> undated = widths();
  EXPECT_EQ(undated[1], page_->lv->HeadingWidth(1)) << "the empty Date column is as wide as its heading";
  EXPECT_LT(undated[1], 60);
  EXPECT_GT(undated[0], dated[0]) << "Title takes part of the room";
  EXPECT_GT(undated[2], dated[2]) << "Content takes part of the room";
  const int room = page_->lv->ClientWidth();
  EXPECT_LE(dated[0] + dated[1] + dated[2], room) << "no column past the list's edge";
  EXPECT_GE(undated[0] + undated[1] + undated[2], dated[0] + dated[1] + dated[2]) << "the room is all given out";
  EXPECT_LE(undated[0] + undated[1] + undated[2], room) << "no column past the list's edge";
  Filter(0, "");
  EXPECT_EQ(widths(), dated) << "with dates listed again, the columns are as before";
}

TEST_F(NotePageTest, RefilteringKeepsEveryNotesCheckMark) {
  Load(Backup());
  // Uncheck the first deleted and the first existing note.
  std::vector<const TNotesObject*> unchecked;
  for (bool deleted : {true, false}) {
    for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
      TListItem* item = page_->lv->Items()->Item(i);
      if (NoteOf(item)->Deleted != deleted) continue;
      SetItemChecked(item, false);
      unchecked.push_back(NoteOf(item));
      break;
    }
  }
  ASSERT_EQ(unchecked.size(), 2u);
  for (int combo : {1, 2, 0}) Filter(combo, "");
  EXPECT_EQ(page_->GetCheckedCount(), source_.GetCount() - 2);
  for (int i = 0; i < page_->lv->Items()->Count(); ++i) {
    TListItem* item = page_->lv->Items()->Item(i);
    const bool expected = std::find(unchecked.begin(), unchecked.end(), NoteOf(item)) == unchecked.end();
    EXPECT_EQ(GetItemChecked(item), expected);
  }
}

TEST_F(NotePageTest, ABackupWithoutNotesShowsTheEmptyListText) {
  Load(EmptyBackup());
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
  EXPECT_EQ(page_->lblNoData->Caption(), "No note Found");
  EXPECT_FALSE(page_->SkSB->Visible());
}

TEST_F(NotePageTest, ExportSavesTheCheckedNotesAsNotesHtml) {
  Load(Backup());
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(0), true);
  SetItemChecked(page_->lv->Items()->Item(1), true);
  ScopedTempFolder out;
  int failures = OnWorker([&] { return page_->ExportTo(out.Path()); });
  EXPECT_EQ(failures, 0);
  const std::string html = ReadFileToString(out.Path() + "Notes.html");
  const auto title_of = [&](int i) { return UnescapedPart(Trim(HtmlToPlainText(source_.Notes()[i]->Title))); };
  for (int i : {0, 1}) {
    if (!title_of(i).empty()) EXPECT_NE(html.find(title_of(i)), std::string::npos) << title_of(i);
  }
  if (!title_of(2).empty()) EXPECT_EQ(html.find(title_of(2)), std::string::npos) << title_of(2);

  // A folder that is not there: nothing is saved and the notes count as failed.
  failures = OnWorker([&] { return page_->ExportTo(out.Path() + "missing/"); });
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(FileExists(out.Path() + "missing/Notes.html"));
}

TEST_F(NotePageTest, NotesHtmlShowsANoteStoresLinesAsBreaksAndItsObjectsAsText) {
  Load(PartialBackup());
  CheckAllItems(page_->lv, false);
  int row = -1;
  for (int i = 0; i < page_->lv->Items()->Count() && row < 0; ++i)
    if (NoteOf(page_->lv->Items()->Item(i))->Content.find("Packing for") != std::string::npos) row = i;
  ASSERT_GE(row, 0);
  SetItemChecked(page_->lv->Items()->Item(row), true);
  ScopedTempFolder out;
  EXPECT_EQ(OnWorker([&] { return page_->ExportTo(out.Path()); }), 0);
  const std::string html = ReadFileToString(out.Path() + "Notes.html");
  EXPECT_NE(html.find("Packing for #travel with @Anna<br/>[table]<br/>Last line"), std::string::npos) << html;
  EXPECT_EQ(html.find(kObjectCharacter), std::string::npos);
}

// Writing notes back to a virtual device.// Writing notes back to a virtual device.
class NoteDeviceTest : public NotePageTest {
 protected:
  int Restore(TAMoblieDevice* device) {
    return OnWorker([&] { return page_->RestoreToDevice(device); });
  }
  TWriteDevice device_;
};

TEST_F(NoteDeviceTest, ANoteGoesAsHtmlBeforeSystemNineAndAsPlainTextFromIt) {
  Load(Backup());
  // The first existing note whose stored text is markup.
  int row = -1;
  for (int i = 0; i < page_->lv->Items()->Count() && row < 0; ++i) {
    const TNotesObject* note = NoteOf(page_->lv->Items()->Item(i));
    if (!note->Deleted && note->Content.find("<div>") != std::string::npos) row = i;
  }
  ASSERT_GE(row, 0);
  const TNotesObject& note = *NoteOf(page_->lv->Items()->Item(row));
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(row), true);
  struct Case {
    std::string version;
    const char* content_type;
    bool markup_kept;
  } cases[] = {{"8.4.1", "text/html", true}, {"9.0", "text/plain", false}, {"14.2", "text/plain", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TAMoblieDevice* device = device_.Plug(c.version);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Restore(device), 0);
    const std::string written = device_.Written();
    EXPECT_NE(written.find(c.content_type), std::string::npos);
    EXPECT_NE(written.find(device->DetailInfo().UniqueDeviceID), std::string::npos);
    EXPECT_EQ(written.find("&lt;div&gt;") != std::string::npos, c.markup_kept) << written;
    EXPECT_NE(written.find(UnescapedPart(Trim(HtmlToPlainText(note.Title)))), std::string::npos);
  }
}

// A date as the device's record file (an XML property list) holds it.
std::string PlistDate(std::int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "<date>%Y-%m-%dT%H:%M:%SZ</date>", &tm);
  return text;
}

// The first date after the key in the record file ("" when there is none).
std::string DateAfterKey(const std::string& written, const std::string& key) {
  const std::size_t at = written.find("<key>" + key + "</key>");
  if (at == std::string::npos) return {};
  const std::size_t begin = written.find("<date>", at);
  const std::size_t end = written.find("</date>", begin);
  return begin == std::string::npos || end == std::string::npos ? std::string() : written.substr(begin, end + 7 - begin);
}

TEST_F(NoteDeviceTest, ANoteKeepsItsLinesAndTheDatesItWasFoundWith) {
  Load(Backup());
  // An existing note of several lines whose dates are known.
  int row = -1;
  for (int i = 0; i < page_->lv->Items()->Count() && row < 0; ++i) {
    const TNotesObject* note = NoteOf(page_->lv->Items()->Item(i));
    if (!note->Deleted && HtmlToPlainLines(note->Content).find('\n') != std::string::npos &&
        NoteCreationUnixTime(*note) != 0 && NoteModificationUnixTime(*note) != 0)
      row = i;
  }
  ASSERT_GE(row, 0);
  const TNotesObject& note = *NoteOf(page_->lv->Items()->Item(row));
  const std::string lines = HtmlToPlainLines(note.Content);
  const std::string first = lines.substr(0, lines.find('\n'));
  const std::string second = lines.substr(lines.find('\n') + 1);
  ASSERT_FALSE(first.empty());
  CheckAllItems(page_->lv, false);
  SetItemChecked(page_->lv->Items()->Item(row), true);
  TAMoblieDevice* device = device_.Plug("14.2");
  ASSERT_NE(device, nullptr);
  const std::int64_t before = std::time(nullptr);
  EXPECT_EQ(Restore(device), 0);
  const std::string written = device_.Written();
  // The lines stay lines (not "N000586ideas").
  EXPECT_NE(written.find(UnescapedPart(first) + "\n" + UnescapedPart(second)), std::string::npos) << written;
  // The dates are the note's, not the time of writing.
  const std::int64_t created = NoteCreationUnixTime(note);
  const std::int64_t modified = NoteModificationUnixTime(note);
  ASSERT_LT(modified, before);
  EXPECT_EQ(DateAfterKey(written, "dateCreated"), PlistDate(created)) << written;
  EXPECT_EQ(DateAfterKey(written, "dateModified"), PlistDate(modified)) << written;
}

TEST_F(NoteDeviceTest, ANoteTheDeviceCannotTakeCountsAsFailed) {
  Load(Backup());
  CheckAllItems(page_->lv, false);
  for (int i : {0, 1, 2}) SetItemChecked(page_->lv->Items()->Item(i), true);
  TAMoblieDevice* device = device_.Plug("14.2");
  ASSERT_NE(device, nullptr);
  device_.Refuse();
  EXPECT_EQ(Restore(device), 3);
  // Without a device there is no UDID to write to: nothing reaches whichever device is there.
  EXPECT_EQ(Restore(nullptr), 3);
}

}  // namespace
