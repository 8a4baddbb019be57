#include "ui/note_page.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <utility>

#include "controls/form_translators.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "device/mobile_device.h"
#include "export/export_language.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "foundation/text_helpers.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/datetime.h"
#include "platform/base/main_queue.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "recovery/data_category.h"
#include "recovery/note_text.h"
#include "recovery/notes_source.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_budget.h"
#include "ui/record_rows.h"

namespace {

constexpr char kMessages[] = "Velmora_FormNoteFrame_M";

constexpr int kContentColumn = 2;

bool Matches(const std::string& needle, const TNotesObject& note, const TNoteObjectWords& words) {
  return HoldsText(AsciiLower(NoteShownTitle(note, words)), needle) ||
         HoldsText(AsciiLower(NoteShownText(note, words)), needle);
}

// A note of the note store as the HTML of systems before 9.0: each line a div, escaped.
std::string AsNoteHtml(const std::string& lines) {
  std::string html;
  for (const std::string& line : SplitString(lines, "\n")) html += "<div>" + XmlEscape(line) + "</div>";
  return html;
}

}  // namespace

TFormNoteFrame::TFormNoteFrame(TComponent* owner)
    : TRecordPage(owner), source_(std::make_unique<TNotesParase>()) {
  SetName("FormNoteFrame");
  SetFilterUsageCounters(86, 364);
  lv->SetWidth(406);
  // Title and Content share the room as the text columns of the other pages do, in the
  // proportion of their widths in the window as it opens (150 and 119 beside Date's 120 and the
  // list's own scroll bar).
  AddListColumns({{"Title", 150, 80, true}, {"Date", 120, 80}, {"Content", 119, 80, true}});
  UseRecordIcons(Name() + "/ImgListIco", true);
  UseOwnScrollBars(true, false);
  UseEmptyListPicture(Name() + "/ImgNoDataIco");
  editSearch->SetShowHint(true);
  const TPaneSeparator separator = AddPaneSeparator(this, "FormNoteFrame");
  Image2 = separator.Image2;
  Image3 = separator.Image3;
  SkSB = MakeComponent<TSkScrollBox>(this);
  SkSB->SetName("SkSB");
  SkSB->SetParent(this);
  SkSB->SetBorderStyle(bsNone);
  SkSB->SetColor(kDetailPaneColor);
  SkSB->SetBounds(408, lv->Top(), Width() - 408 - 17, lv->Height());
  SkSB->SetAnchors({akTop, akRight, akBottom});
  SkSB->HorzScrollBar()->SetVisible(false);
  ScrollByDetailLines(*SkSB);
  if (TSkScrollBar* bar = SkSB->VScroll(); bar != nullptr && lv->AllSkinVertScroll() != nullptr)
    bar->SetAllSkinImage(lv->AllSkinVertScroll());
  lblBottom = MakeComponent<TSkLabel>(this);
  lblBottom->SetName("lblBottom");
  lblBottom->SetParent(SkSB);
  lblBottom->SetAutoSize(false);
  lblBottom->SetCaption("");
  lblBottom->SetBounds(0, 0, 1, 0);
  lv->OnCellTipText = [this](TListItem* item, int column, std::string& text) {
    if (column == kContentColumn && item != nullptr && item->Data() != nullptr)
      text = ContentTip(*static_cast<const TNotesObject*>(item->Data()), object_words_);
  };
  lv->OnClick = [this](TObject* sender) { lvClick(sender); };
  lv->OnSelectItem = [this](TObject* sender, TListItem* item, bool selected) {
    lvSelectItem(item, selected);
    if (selected) lvClick(sender);
  };
  Reset();
  SetLanguage("");
}

TFormNoteFrame::~TFormNoteFrame() = default;

std::string TFormNoteFrame::ListTitle(const TNotesObject& note, const TNoteObjectWords& words) {
  return OneLineCellText(NoteShownTitle(note, words));
}

std::string TFormNoteFrame::ListContent(const TNotesObject& note, const TNoteObjectWords& words) {
  return OneLineCellText(NoteShownText(note, words));
}

std::string TFormNoteFrame::ContentTip(const TNotesObject& note, const TNoteObjectWords& words) {
  if (!note.PlainText) return {};
  const std::string text = NoteShownText(note, words);
  // The lines up to the bounds, cut at a character's start.
  std::size_t lines = 1, characters = 0, at = 0;
  for (; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;
    if (characters == kTipCharacters || (text[at] == '\n' && lines == kTipLines)) break;
    ++characters;
    if (text[at] == '\n') ++lines;
  }
  return at < text.size() ? TrimRight(text.substr(0, at)) + "\xE2\x80\xA6" : text;
}

std::string TFormNoteFrame::ListDate(const TNotesObject& note) {
  // A carved note without a date of its own shows none rather than the time of the scan.
  return note.DateUnknown ? "" : FormatDateTime("yyyy-m-d hh:nn", note.LocalModificationDate);
}

void TFormNoteFrame::LoadData() {
  SetProgress(10);
  // The rows point into the notes: they go before the notes are read again.
  RunOnMainThreadAndWait([this] {
    HideDetail();
    lv->Items()->Clear();
  });
  auto source = std::make_unique<TNotesParase>();
  // Each database where the backup keeps it, whether or not the other one is there.
  const std::string notes = BackupFileOfId(BackupDir, SourceOf(dcNotes).FileId);
  const std::string store = BackupFileOfId(BackupDir, SourceOf(dcNotes).CompanionFileId);
  {
    // Both note databases are read in while the notes are read.
    const TBudgetCharge notes_read_in = ChargeFileTo(LoadBudget.get(), notes, "reading in the notes");
    const TBudgetCharge store_read_in = ChargeFileTo(LoadBudget.get(), store, "reading in the note store");
    source->LoadFromFile(notes, store);
  }
  NoteReadDamage(source->Damage());
  // The last load's records go with the local, on this thread, not the window's.
  RunOnMainThreadAndWait([&] { source_.swap(source); });
  SetProgress(30);
}

void TFormNoteFrame::ShowTexts(TListItem& item, const TNotesObject& note) const {
  item.SetCaption(ListTitle(note, object_words_));
  item.SubItems()->Add(ListDate(note));
  item.SubItems()->Add(ListContent(note, object_words_));
}

void TFormNoteFrame::FillList() {
  // Every note is checked after a load.
  ListLoadedRecords();
}

void TFormNoteFrame::SelectFirst() {
  if (lv->Items()->Count() == 0) return;
  lv->SetSelected(lv->Items()->Item(0));
  lvClick(lv);
}

void TFormNoteFrame::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  HideDetail();
  SelectedItem = nullptr;
  const std::string needle = AsciiLower(search_text);
  std::vector<TNotesObject*> shown =
      KeepChecksAndFilter(source_->Notes(), mode, search_text, [&](const TNotesObject& note) { return Matches(needle, note, object_words_); });
  // Notes recovered without a date show none: a Date column of such notes alone is as narrow as
  // its heading (the list tells the template), and widens with the first dated note's row.
  ShowRows(
      std::move(shown), [this](TListItem& item, const TNotesObject& note) { ShowTexts(item, note); },
      [this] { SelectFirst(); });
}

std::string TFormNoteFrame::GetSearchHint() { return PageMessage(kMessages, "Searchedit"); }

std::string TFormNoteFrame::GetNoDataText() { return PageMessage(kMessages, "No_Note"); }

bool TFormNoteFrame::IsDeleted(const TNotesObject& record) const { return record.Deleted; }

int TFormNoteFrame::CountDeleted() {
  return CountKeptDeleted(source_->Notes());
}

void TFormNoteFrame::Reset() {
  TRestoreFrameTemplate::Reset();
  HideDetail();
}

void TFormNoteFrame::lvClick(TObject*) {
  TListItem* now = ClickedRow(detail_note_ != nullptr ? SelectedItem : nullptr);
  if (now != nullptr && static_cast<const TNotesObject*>(now->Data()) != detail_note_) ShowDetail();
}

void TFormNoteFrame::HideDetail() {
  if (SkSB != nullptr) SkSB->Hide();
  detail_note_ = nullptr;
}

void TFormNoteFrame::AddDetail(const std::string& value, const std::string& caption, int& top) {
  auto item = std::make_unique<TContactDetailItem>(SkSB);
  item->SetValues(value, top, caption, 55, 10, 175, 5);
  top = item->GetBottom() + 5;
  detail_items_.push_back(std::move(item));
}

void TFormNoteFrame::ShowDetail() {
  detail_items_.clear();
  SkSB->Show();
  lblBottom->SetCaption("");
  lblBottom->SetHeight(0);
  SkSB->VertScrollBar()->SetPosition(0);
  TListItem* item = lv->Selected();
  if (item == nullptr || item->Data() == nullptr) return;
  const auto* note = static_cast<const TNotesObject*>(item->Data());
  int top = 25;
  AddDetail(Trim(NoteShownTitle(*note, object_words_)), title_caption_, top);
  top += 5;
  AddDetail(Trim(NoteShownText(*note, object_words_)), content_caption_, top);
  lblBottom->SetHeight(top + 35);
  detail_note_ = note;
  detail_shown_ = true;
}

void TFormNoteFrame::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  TRestoreFrameTemplate::SetLanguage(language_name);
  TLanguage language("Velmora");
  language.LoadLanguage(language_name.empty() ? GetUILanguage() : language_name);
  title_caption_ = language.ReadString("Velmora_FormNoteFrame", "lv.Columns[0].Caption", "Title");
  content_caption_ = language.ReadString("Velmora_FormNoteFrame", "lv.Columns[2].Caption", "Content");
  object_words_ = ReadNoteObjectWords(language);
  if (detail_shown_ && detail_note_ != nullptr) {
    try {
      detail_note_ = nullptr;
      ShowDetail();
    } catch (...) {
      // The pane stays as it was.
    }
  }
}

int TFormNoteFrame::RestoreToDevice(TAMoblieDevice* device) {
  target_.Take(device);
  return TRestoreFrameTemplate::RestoreToDevice(device);
}

int TFormNoteFrame::RestoreItem(TNotesObject& note) {
  if (!target_.Known()) return CDX_MOBILESYNC_NO_DEVICE;
  // Systems before 9.0 keep a note's body as HTML; later ones take plain text.
  const bool html = CompareVersionParts(target_.ProductVersion, "9.0", 2) < 0;
  const std::string id = NewGuidString(false);
  // The body keeps its lines; a note of the note store is plain text, its objects resolved.
  std::string title, body;
  if (note.PlainText) {
    title = Trim(NoteShownTitle(note, object_words_));
    body = NoteShownText(note, object_words_);
    if (html) body = AsNoteHtml(body);
  } else {
    title = html ? note.Title : Trim(HtmlToPlainText(note.Title));
    body = html ? note.Content : HtmlToPlainLines(note.Content);
  }
  // The note keeps the dates it was found with; the time of writing stands in only for one
  // that is not known (a note is not created after it was last changed).
  const std::int64_t now = std::time(nullptr);
  std::int64_t modified = NoteModificationUnixTime(note);
  std::int64_t created = NoteCreationUnixTime(note);
  if (modified == 0) modified = created != 0 ? created : now;
  if (created == 0) created = std::min(modified, now);
  const auto device_time = [](std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max()));
  };
  const NoteInfo info{id.c_str(),
                      html ? "text/html" : "text/plain",
                      title.c_str(),
                      body.c_str(),
                      device_time(created),
                      device_time(modified),
                      note.Author.c_str()};
  const NoteInfo* ref = &info;
  return cdx_mobilesync_add_note(target_.Udid.c_str(), &ref);
}

void TFormNoteFrame::CreateExporter() {
  export_language_ = LoadExportLanguage();
  doc_.exporter = std::make_unique<TNoteExport>(*export_language_);
  doc_.folder = ExportFolder;
}

int TFormNoteFrame::ExportItem(TNotesObject& note) {
  doc_.exporter->AddNote(note);
  ++doc_.added;
  return 0;
}

int TFormNoteFrame::SaveExporter() { return doc_.End("Notes.html"); }

void TFormNoteFrame::DropExporter() { doc_.Drop(); }
