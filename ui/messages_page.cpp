#include "ui/messages_page.h"

#include <algorithm>
#include <unordered_map>

#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "controls/skin_pictures.h"
#include "device/backup_folder.h"
#include "foundation/flags.h"
#include "foundation/language.h"
#include "foundation/log.h"
#include "foundation/target_folder.h"
#include "foundation/thread_pool.h"
#include "platform/base/errors.h"
#include "foundation/gui/picture_decode.h"
#include "foundation/gui/picture_scaling.h"
#include "listview/items_bracket.h"
#include "listview/list_groups.h"
#include "listview/list_view_helpers.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/streams.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/base/utf.h"
#include "platform/vcl/bitmap.h"
#include "platform/win/screen.h"
#include "recovery/category_job.h"
#include "recovery/database_damage.h"
#include "recovery/parser_helpers.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_thread.h"
#include "recovery/unread_reason.h"
#include "ui/category_records.h"
#include "ui/chat_bubble.h"
#include "ui/video_still.h"

namespace {

constexpr char kSkin[] = "FrameSMS/";
constexpr char kUnknownConversation[] = "unknown";
constexpr int kListWidth = 404;
// The pane's design width, which its contents take as they are built; each record lays them out
// for the pane's own width.
constexpr int kPaneWidth = 255;
// The bubble's left edge in the pane, and the room it leaves at the pane's right.
constexpr int kBubbleLeft = 10;
constexpr int kBubbleRoom = 12;
constexpr TColor kPaneColor = static_cast<TColor>(0x28231E);
// Picture attachments larger than this are not decoded for the pane.
constexpr std::size_t kMaxPaneImageBytes = 64u << 20;

bool IsAnonymous(const TDisplaySMSRecord& record) { return record.Name.empty() && record.Address.empty(); }

// A picture made at `scale` times the box's size as one of the box's logical size holding
// `scale` pixels across and down for each: it lands pixel for pixel on a scaled screen.
std::unique_ptr<TBitmap> AtScreenScale(TGraphic* graphic, int width, int height, int scale) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);  // opaque, as the JPEG it is made of
  bitmap->SetScale(scale);
  bitmap->SetSize(width, height);
  bitmap->Canvas()->StretchDraw(TRect{0, 0, width, height}, graphic);
  return bitmap;
}

}  // namespace

TAttachmentKind AttachmentKindOf(const std::string& name) {
  const std::string ext = AsciiLower(ExtractFileExt(name));
  if (ext == ".jpg" || ext == ".png" || ext == ".jpeg" || ext == ".heic" || ext == ".heif")
    return TAttachmentKind::Picture;
  if (ext == ".mov" || ext == ".mp4" || ext == ".m4v") return TAttachmentKind::Video;
  if (ext == ".amr" || ext == ".m4a") return TAttachmentKind::Audio;
  return TAttachmentKind::Other;
}

int MessageRecordIcon(const TDisplaySMSRecord* record) {
  if (record == nullptr) return 0;
  if (record->Deleted) return 1;
  if (record->IsText) return 0;
  switch (AttachmentKindOf(record->AttachName)) {
    case TAttachmentKind::Picture: return 2;
    case TAttachmentKind::Video: return 3;
    case TAttachmentKind::Audio: return 4;
    case TAttachmentKind::Other: return 0;
  }
  return 0;
}

int CompareMessageRows(const TDisplaySMSRecord& a, const TDisplaySMSRecord& b) {
  if (a.Deleted != b.Deleted) return a.Deleted ? 1 : -1;
  return a.Date < b.Date ? -1 : a.Date > b.Date ? 1 : 0;
}

namespace {

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Whether `needle` (upper case) lies in `text`, ASCII letters compared without case; nothing copied.
bool ContainsNoCase(std::string_view text, std::string_view needle) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return upper(a) == b; }) != text.end();
}

}  // namespace

std::string MessageRowText(const TDisplaySMSRecord& record, const std::string& unreadable) {
  if (!record.IsText) return record.AttachName;
  const std::string_view start = ChatTextStart(record.Text, kMessageRowTextBytes);
  if ((record.Unknown & kUnreadableText) != 0 && IsBlank(start)) return unreadable;
  if (IsBlank(start)) {
    // A message whose text is unknown is told by its date, as its bubble shows it.
    const bool dated = (record.Unknown & kUnknownDate) == 0 && record.Date != 0;
    return (record.Unknown & kUnknownText) != 0 && dated ? FormatAppleTime(kBubbleDateFormat, false, record.Date)
                                                         : std::string();
  }
  // The lines joined by their separator may run past the start taken: the row holds no more.
  return std::string(ChatTextStart(RemoveObjectReplacementChar(Trim(RemoveControlChars(OneLineCellText(start)))),
                                   kMessageRowTextBytes));
}

std::string MessageBubbleText(const TDisplaySMSRecord& record, const std::string& unreadable,
                              const std::string& saved_whole) {
  if ((record.Unknown & kUnreadableText) != 0 && IsBlank(ChatBubbleTextStart(record.Text))) return unreadable;
  return ChatBubbleText(record.Text, saved_whole);
}

bool MessageMatchesSearch(const TDisplaySMSRecord& record, const std::string& search_text) {
  if (search_text.empty()) return true;
  const std::string needle = AsciiUpper(search_text);
  for (const std::string* field : {&record.Name, &record.Address, &record.Text.str(), &record.AttachName}) {
    if (ContainsNoCase(*field, needle)) return true;
  }
  return false;
}

TFrameSMS::TFrameSMS(TComponent* owner)
    : TRecordPage(owner),
      records_(std::make_shared<TDisplaySMSList>()),
      cut_still_([this](const std::string& file, const std::string& format) {
        return CutVideoStill(file, format, LoadBudget.get());
      }) {
  SetName("FrameSMS");
  UseLanguagePrefix("Tovalin");
  SetFilterUsageCounters(80, 358, TFilterUsage::Combo);
  AddListColumns({{"Name", 380, 380, true}});
  for (TFont* font : {lv->GroupFont(), lv->HeaderFont()}) {
    font->SetHeight(-13);
    font->SetColor(kExistingRowColor);
  }
  lv->SetWidth(kListWidth);
  ListToFrameBottom();
  AddListTopLine(std::string(kSkin) + "Image_lv_top");
  lv->SetOpenGroupDraw(true);
  lv->OnSelectItem = [this](TObject*, TListItem* item, bool selected) { SelectRow(item, selected); };
  UseRecordIcons("FrameSMS/ImagelistIcon");
  UseEmptyListPicture("FrameSMS/ImgNoDataIco");
  ListClickRestoresSearchHint();
  UseOwnScrollBars(false, true);
  lv->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int y) { lvMouseDown(y); };
  lv->OnCompare = [](TObject*, TListItem* a, TListItem* b, std::intptr_t, int& compare) {
    if (a->Data() == nullptr || b->Data() == nullptr) return;
    compare = CompareMessageRows(*static_cast<const TDisplaySMSRecord*>(a->Data()),
                                 *static_cast<const TDisplaySMSRecord*>(b->Data()));
  };
  BuildDetailPane();
  Reset();
}

TFrameSMS::~TFrameSMS() = default;

void TFrameSMS::BuildDetailPane() {
  const std::string skin = kSkin;
  const auto place = [](TControl* control, const char* name, TWinControl* parent) {
    control->SetName(name);
    control->SetParent(parent);
  };
  Image_lv_right_line = MakeComponent<TImage>(this);
  place(Image_lv_right_line, "Image_lv_right_line", this);
  // The pane keeps its width at the frame's right edge; the list, anchored on all sides, takes what
  // a wider frame adds, and the line between them goes with the pane.
  Image_lv_right_line->SetBounds(kListWidth, 34, 2, Height() - 34);
  Image_lv_right_line->SetAnchors({akTop, akRight, akBottom});
  Image_lv_right_line->SetStretch(true);
  LoadSkinPicture(*Image_lv_right_line->Picture(), skin + "Image_lv_right_line");

  pnl2 = MakeComponent<TPanel>(this);
  place(pnl2, "pnl2", this);
  pnl2->SetBevelOuter(bvNone);
  pnl2->SetColor(kPaneColor);
  pnl2->SetBounds(kListWidth + 2, 34, Width() - kListWidth - 2, Height() - 34);
  pnl2->SetAnchors({akTop, akRight, akBottom});

  skscrlbxText = MakeComponent<TSkScrollBox>(this);
  place(skscrlbxText, "skscrlbxText", pnl2);
  skscrlbxText->SetBorderStyle(bsNone);
  skscrlbxText->SetColor(kPaneColor);
  // The whole panel: its own vertical bar takes the room at the right only while it shows.
  skscrlbxText->SetAlign(alClient);
  for (int i = 0; i < kScrollBarPictureCount; ++i) {
    LoadSkinPicture(*skscrlbxText->VScroll()->AllSkinImage()->GetPicture(i),
                    skin + "skscrlbxText.VScroll." + std::string(ScrollBarPictureName(i)));
  }

  Image_bg1 = MakeComponent<TImage>(this);
  place(Image_bg1, "Image_bg1", skscrlbxText);
  Image_bg1->SetBounds(0, 0, skscrlbxText->ClientWidth(), pnl2->Height());
  Image_bg1->SetAnchors({akLeft, akTop, akRight, akBottom});
  Image_bg1->SetStretch(true);
  LoadSkinPicture(*Image_bg1->Picture(), skin + "Image_bg1");

  Label_Date = MakeBubbleDateLabel(this, skscrlbxText, "Label_Date", 6, 20, kPaneWidth - 10, 14);
  Image_bg = MakeChatBubble(this, skscrlbxText, skin, "Image_bg", 9, 43, 243, 197);
  skbtn_bg2 = MakeChatBubble(this, skscrlbxText, skin, "skbtn_bg2", 9, 43, 243, 210);
  Label_content = MakeBubbleTextLabel(this, skscrlbxText, "Label_content", 27, 55, kPaneWidth - 30);
  // A notch of the wheel scrolls three lines of the message.
  skscrlbxText->SetTextFont(Label_content->Font());

  const auto picture = [&](TImage*& image, const char* name, int left, int size, bool visible) {
    image = MakeComponent<TImage>(this);
    place(image, name, skscrlbxText);
    image->SetBounds(left, 56, size, size);
    image->SetStretch(true);
    image->SetVisible(visible);
  };
  picture(img_1, "img_1", 51, 160, false);
  picture(img_amr, "img_amr", 81, 100, false);
  picture(img_default, "img_default", 81, 100, false);
  picture(img_defaul2, "img_defaul2", 81, 100, false);
  LoadSkinPicture(*img_amr->Picture(), skin + "img_amr");
  LoadSkinPicture(*img_defaul2->Picture(), skin + "img_defaul2");
  for (TControl* control : std::initializer_list<TControl*>{Image_bg1, Label_Date, Image_bg, skbtn_bg2, Label_content,
                                                            img_1, img_amr, img_default, img_defaul2}) {
    control->OnClick = [this](TObject*) {
      if (skscrlbxText->CanFocus()) skscrlbxText->SetFocus();
    };
  }
}

std::vector<TFrameSMS::TConversation> TFrameSMS::GroupByConversation(TDisplaySMSList& records) {
  // Each record with a row goes to its conversation's group, the one of messages without a party
  // first, then the others in the order of their first record; those without a row go last.
  constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  std::vector<std::size_t> group_of(records.size(), kNoRow);
  std::vector<TConversation> conversations;
  std::vector<std::size_t> sizes;
  std::unordered_map<std::string, std::size_t> position;  // of each conversation
  const auto join = [&](std::size_t i, std::string key) {
    const auto [found, added] = position.try_emplace(key, conversations.size());
    if (added) {
      conversations.push_back({0, 0, std::move(key)});
      sizes.push_back(0);
    }
    group_of[i] = found->second;
    ++sizes[found->second];
  };
  std::vector<bool> has_row(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    has_row[i] = !MessageRowText(records[i]).empty();
    if (has_row[i] && IsAnonymous(records[i])) join(i, kUnknownConversation);
  }
  for (std::size_t i = 0; i < records.size(); ++i)
    if (has_row[i] && !IsAnonymous(records[i])) join(i, MessageConversation(records[i]));
  std::size_t place = 0;
  for (std::size_t g = 0; g < conversations.size(); ++g) {
    conversations[g].begin = conversations[g].end = place;
    place += sizes[g];
  }
  // Moved in their order within each conversation: the messages without a party, then the others.
  TDisplaySMSList ordered(records.size());
  std::size_t last = place;
  const auto put = [&](std::size_t i) {
    std::size_t& to = group_of[i] == kNoRow ? last : conversations[group_of[i]].end;
    ordered[to++] = std::move(records[i]);
  };
  for (std::size_t i = 0; i < records.size(); ++i)
    if (has_row[i] && IsAnonymous(records[i])) put(i);
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!has_row[i] || !IsAnonymous(records[i])) put(i);
  records.swap(ordered);
  return conversations;
}

void TFrameSMS::LoadData() {
  // The rows and the pane point into the records: they go first. The last load's records are
  // freed on this thread, not the window's.
  auto records = std::make_shared<TDisplaySMSList>();
  std::vector<TConversation> conversations;
  RunOnMainThreadAndWait([&] {
    ClearRows();
    records_.swap(records);
    conversations_.swap(conversations);
    kept_conversations_ = 0;
    kept_ = 0;
  });
  records = std::make_shared<TDisplaySMSList>();
  conversations.clear();
  conversations.shrink_to_fit();
  TDisplayRecordLists lists;
  lists.Messages = records;
  TDatabaseDamage damage;
  const bool done = RunCategoryJob(
      dcMessage, BackupDir, *Manifest, lists, [this](int p) { SetProgress(p); }, nullptr, &damage, LoadBudget);
  if (!done) records->clear();
  NoteJobEnd(done, damage);
  conversations = GroupByConversation(*records);
  RunOnMainThreadAndWait([&] {
    records_ = std::move(records);
    conversations_ = std::move(conversations);
    kept_conversations_ = conversations_.size();
    kept_ = records_->size();
  });
}

void TFrameSMS::FillList() { ApplyFilter(kFilterAll, ""); }

bool TFrameSMS::FillListSlice(std::chrono::steady_clock::time_point until) {
  if (!fill_) {
    ClearRows();
    fill_.emplace();
  }
  return FillRows(until);
}

void TFrameSMS::ApplyFilter(std::uint8_t mode, const std::string& search_text) {
  KeepRowChecks();
  ClearRows();
  fill_.emplace();
  fill_->mode = mode;
  fill_->search = search_text;
  FillRows(std::chrono::steady_clock::time_point::max());
}

bool TFrameSMS::FillRows(std::chrono::steady_clock::time_point until) {
  TGroupedFill& fill = *fill_;
  TDisplaySMSList& records = *records_;
  const bool done = FillGroupedRows(
      *lv, fill, kept_conversations_, until,
      [&](std::size_t c) { return conversations_[c].end - conversations_[c].begin; },
      [&](std::size_t c, std::size_t m, const auto& group) -> TListItem* {
        TDisplaySMSRecord& record = records[conversations_[c].begin + m];
        if (!Shows(fill.mode, record) || !MessageMatchesSearch(record, fill.search)) return nullptr;
        TkListItem* item = lv->Items()->AddToGroup(group().GroupID());
        item->SetCaption(OutsideCellText(MessageRowText(record, unreadable_text_)));
        item->SetData(&record);
        ShowRecordIcon(item);
        SetItemChecked(item, record.Checked);
        return item;
      },
      [&](std::size_t c, bool expanded) {
        TkListGroup* group = lv->Groups()->Add();
        if (conversations_[c].key == kUnknownConversation) {
          unknown_group_ = group->GroupID();
          group->SetHeader(PageText("M_Unknown"));
        } else {
          group->SetHeader(conversations_[c].key);
        }
        group->SetGroupExpand(expanded);
        return group;
      });
  // The first row is chosen and shown as soon as it is there.
  if (fill.first != nullptr && !fill.first_shown) {
    fill.first_shown = true;
    current_record_ = static_cast<const TDisplaySMSRecord*>(fill.first->Data());
    ShowRecord(current_record_);
    fill.first->SetFocused(true);
    ShowDetailLabels(true);
  }
  if (!done) return false;
  if (fill.first == nullptr) ShowDetailLabels(false);
  fill_.reset();
  return true;
}

void TFrameSMS::ClearRows() {
  CancelPanePicture();
  fill_.reset();
  current_record_ = nullptr;
  InItemsBracket(lv->Items(), [&] { lv->Items()->Clear(); });
  ClearGroups();
}

void TFrameSMS::StopLoad() {
  TRestoreFrameTemplate::StopLoad();
  if (!fill_) return;
  // A fill cut short: the page holds what it lists, so that its counts, its filters and its
  // export speak of the same messages. The scan's fill lists every record with a row in the
  // order of the conversations.
  const std::size_t reached = fill_->group;
  if (reached < kept_conversations_) {
    TConversation& last = conversations_[reached];
    last.end = last.begin + std::min(fill_->member, last.end - last.begin);
    kept_conversations_ = reached + 1;
    kept_ = last.end;
  }
  WriteLog("The message list was stopped after " + std::to_string(reached) + " of " +
           std::to_string(conversations_.size()) + " conversations");
  fill_.reset();
}

void TFrameSMS::CheckAll(bool checked) {
  // During a fill the rows still to come take the same check mark.
  if (fill_)
    for (std::size_t i = 0; i < kept_; ++i) (*records_)[i].Checked = checked;
  TRestoreFrameTemplate::CheckAll(checked);
}

void TFrameSMS::SetLanguage(const std::string& language_name) {
  if (!IsMainThread()) {
    RunOnMainThreadAndWait([this, language_name] { SetLanguage(language_name); });
    return;
  }
  TRestoreFrameTemplate::SetLanguage(language_name);
  unreadable_text_ = PageText("M_TextUnreadable");
  saved_whole_text_ = PageText("M_TextSavedWhole");
  for (int i = 0; i < lv->Groups()->Count(); ++i) {
    TkListGroup* group = lv->Groups()->Items(i);
    if (group->GroupID() == unknown_group_) group->SetHeader(PageText("M_Unknown"));
  }
}

void TFrameSMS::ClearGroups() {
  unknown_group_ = -1;
  // Clearing groups needs the view's window, which a page that never had groups may not have yet.
  if (lv->Groups()->Count() > 0) lv->Groups()->Clear();
}

void TFrameSMS::SelectRow(TListItem* item, bool selected) {
  lvSelectItem(item, selected);
  if (!selected || item == nullptr || item->Data() == nullptr) return;
  if (static_cast<TkListItem*>(item)->GroupItem) return;
  current_record_ = static_cast<const TDisplaySMSRecord*>(item->Data());
  ShowRecord(current_record_);
  ShowDetailLabels(true);
}

std::string TFrameSMS::GetSearchHint() { return PageText("SearchMessage"); }

std::string TFrameSMS::GetNoDataText() { return PageText("NO_Message"); }

bool TFrameSMS::IsDeleted(const TDisplaySMSRecord& record) const { return record.Deleted; }

int TFrameSMS::RecordIcon(const TDisplaySMSRecord& record) const { return MessageRecordIcon(&record); }

void TFrameSMS::lvMouseDown(int y) {
  TListItem* item = lv->GetItemAt(10, y);
  if (item != nullptr && IsGroupItem(item)) item->SetImageIndex(GetItemChecked(item) ? 1 : 0);
}

int TFrameSMS::CountDeleted() {
  const std::span<const TDisplaySMSRecord> records = Records();
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [](const TDisplaySMSRecord& r) {
                                          return r.Deleted && (!IsBlank(r.Text) || (r.Unknown & kUnreadableText) != 0);
                                        }));
}

void TFrameSMS::Reset() {
  TRestoreFrameTemplate::Reset();
  if (Label_content == nullptr) return;  // the template's own Reset while it is built
  // The rows go a slice at a time (the template's emptying); the load clears the groups after.
  fill_.reset();
  current_record_ = nullptr;
  CancelPanePicture();
  Label_content->SetCaption("");
  Label_Date->SetCaption("");
  ShowDetailLabels(false);
}

// ---- The detail pane -------------------------------------------------------------------------------

void TFrameSMS::ShowDetailLabels(bool visible) {
  Label_content->SetVisible(visible);
  Label_Date->SetVisible(visible);
  if (visible) return;
  for (TControl* control : std::initializer_list<TControl*>{Image_bg, skbtn_bg2, img_1, img_amr, img_default, img_defaul2})
    control->SetVisible(false);
}

int TFrameSMS::PaneWidth() const {
  return std::max(kBubbleLeft + kBubbleRoom, pnl2->ClientWidth() - skscrlbxText->VScroll()->Width());
}

int TFrameSMS::BubbleTop() const { return Label_Date->Top() + Label_Date->Height() + 10; }

void TFrameSMS::LayoutCaption(const std::string& text, bool from_me, TImage* picture) {
  const int bubble_width = PaneWidth() - kBubbleRoom;
  int caption_top = BubbleContentTop(BubbleTop());
  if (picture != nullptr) {
    picture->SetTop(caption_top);
    caption_top = picture->Top() + picture->Height() + 10;
  }
  Label_content->SetTop(caption_top);
  SetBubbleText(Label_content, BubbleTextArea(kBubbleLeft, bubble_width, from_me), text, taCenter);
  PlaceChatBubble(Image_bg, kBubbleLeft, BubbleTop(), bubble_width, Label_content->Top() + Label_content->Height());
}

void TFrameSMS::CancelPanePicture() {
  picture_wanted_->store(0);
  picture_pending_ = false;
  picture_landed_ = nullptr;
}

void TFrameSMS::ShowRecord(const TDisplaySMSRecord* record) {
  if (record == nullptr) return;
  CancelPanePicture();
  // Laid out afresh for the pane's width, less the room of its scroll bar, which shows when a
  // long message needs it: the bubble stays whole and its text keeps its place either way.
  const int pane = PaneWidth();
  const int bubble_width = pane - kBubbleRoom;
  const bool from_me = record->IsFromMe != 0;
  Label_content->SetCaption("");
  Label_Date->SetWidth(pane - 10);
  for (TImage* image : {img_1, img_amr, img_default, img_defaul2})
    image->SetLeft(kBubbleLeft + (bubble_width - image->Width()) / 2);
  Label_Date->SetCaption(FormatRecordDate(kBubbleDateFormat, false, record->Date, (record->Unknown & kUnknownDate) != 0));
  if (record->IsText) {
    Label_content->SetTop(BubbleContentTop(BubbleTop()));
    std::string text;
    if (record->IsGroup && record->IsFromMe == 0) {
      std::string sender;
      LookupContactName(this, record->Address, sender);
      text = (sender.empty() ? record->Address : sender) + ":\r";
    }
    SetBubbleText(Label_content, BubbleTextArea(kBubbleLeft, bubble_width, from_me),
                  text + MessageBubbleText(*record, unreadable_text_, saved_whole_text_));
    PlaceChatBubble(Image_bg, kBubbleLeft, BubbleTop(), bubble_width, Label_content->Top() + Label_content->Height());
    for (TImage* image : {img_1, img_default, img_amr, img_defaul2}) image->SetVisible(false);
  } else {
    ShowAttachment(*record);
  }
  ShowChatBubble(Image_bg, skbtn_bg2, from_me);
}

void TFrameSMS::ShowAttachment(const TDisplaySMSRecord& record) {
  switch (AttachmentKindOf(record.AttachName)) {
    case TAttachmentKind::Picture: {
      if (record.AttachFile.empty() || !FileExists(record.AttachFile)) {
        // A missing picture: its name in the bubble, no picture.
        LayoutCaption(record.AttachName, record.IsFromMe != 0, nullptr);
        for (TImage* image : {img_1, img_default, img_amr, img_defaul2}) image->SetVisible(false);
        return;
      }
      // Blank until the picture thread has made it.
      img_1->Picture()->Assign(nullptr);
      QueuePanePicture(record.AttachFile, std::string(), img_1, img_amr);
      LayoutCaption(record.AttachName, record.IsFromMe != 0, img_1);
      for (TImage* image : {img_default, img_amr, img_defaul2}) image->SetVisible(false);
      img_1->SetVisible(true);
      return;
    }
    case TAttachmentKind::Video: {
      // The default video picture until the still is cut (and where none can be).
      img_default->Picture()->Assign(img_defaul2->Picture());
      if (!record.AttachFile.empty())
        QueuePanePicture(record.AttachFile, AsciiLower(ExtractFileExt(record.AttachName)).substr(1), img_default,
                         img_defaul2);
      LayoutCaption(record.AttachName, record.IsFromMe != 0, img_default);
      for (TImage* image : {img_1, img_amr, img_defaul2}) image->SetVisible(false);
      img_default->SetVisible(true);
      return;
    }
    case TAttachmentKind::Audio:
    case TAttachmentKind::Other:
      LayoutCaption(record.AttachName, record.IsFromMe != 0, img_amr);
      for (TImage* image : {img_1, img_default, img_defaul2}) image->SetVisible(false);
      img_amr->SetVisible(true);
      return;
  }
}

namespace {

// A request for the pane's picture, made on the window's thread from copies of what it needs.
class TPanePictureWork : public TWorkDataObj {
 public:
  std::uint64_t Serial = 0;
  std::string File;
  std::string VideoFormat;  // "" for a picture
  TVideoStillCutter CutStill;
  std::shared_ptr<TBudgetAccount> Budget;
  TPictureRequest Request;
};

// The picture of the request at its box's size; null when it cannot be shown (none, a damaged
// one, one past what decoding it may cost, or past what the scan's budget can give for the bytes
// and the decoder's copy).
TGPImage MakePanePicture(const TPanePictureWork& work, bool& interrupted) {
  try {
    std::string bytes;
    if (!work.VideoFormat.empty()) {
      bytes = work.CutStill(work.File, work.VideoFormat);
    } else if (ReadFileBounded(work.File, kMaxPaneImageBytes, bytes) != TFileReadResult::kOk) {
      WriteLog("An attachment's picture cannot be read");
      return nullptr;
    }
    if (bytes.empty()) return nullptr;
    TBudgetCharge charge;
    if (work.Budget != nullptr) charge = work.Budget->Charge(3 * bytes.size(), "the picture of a message");
    const TDecodedPicture picture =
        DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, work.Request);
    interrupted = picture.Outcome == TPictureOutcome::Interrupted;
    if (picture.Outcome != TPictureOutcome::Shown) {
      if (!interrupted) WriteLog("An attachment's picture cannot be shown: " + picture.Why);
      return nullptr;
    }
    return picture.Image;
  } catch (const std::exception& e) {
    WriteLog("Showing an attachment failed: " + std::string(e.what()));
    return nullptr;
  }
}

}  // namespace

void TFrameSMS::EnsurePicturePool() {
  if (picture_pool_) return;
  auto pool = std::make_unique<TQuickThreadPool>();
  pool->SetWorkEnv([this, alive = std::weak_ptr<TToken>(picture_alive_), wanted = picture_wanted_,
                    decoding = picture_decoding_](TQuickThreadPool*, TWorkDataObj* data, TPoolThread*) {
    const std::lock_guard running(*decoding);
    auto* work = dynamic_cast<TPanePictureWork*>(data);
    if (work == nullptr) return;
    const std::uint64_t serial = work->Serial;
    const auto gone = [alive, wanted, serial] { return alive.expired() || wanted->load() != serial; };
    // A record left meanwhile (the keyboard runs down the list) needs no picture any more.
    if (gone()) return;
    work->Request.Interrupted = gone;
    bool interrupted = false;
    TGPImage picture = MakePanePicture(*work, interrupted);
    if (interrupted || gone()) return;
    QueueOnMainThread(
        [this, alive, wanted, serial, picture] {
          if (alive.expired() || wanted->load() != serial || !picture_pending_) return;
          picture_pending_ = false;
          picture_landed_(picture);
        },
        this);
  });
  pool->SetThreadCount(1);
  picture_pool_ = std::move(pool);
}

void TFrameSMS::QueuePanePicture(const std::string& file, const std::string& video_format, TImage* box,
                                 TImage* fallback) {
  EnsurePicturePool();
  auto work = std::make_unique<TPanePictureWork>();
  work->Serial = ++picture_serial_;
  work->File = file;
  work->VideoFormat = video_format;
  work->CutStill = cut_still_ ? cut_still_ : [budget = LoadBudget](const std::string& f, const std::string& format) {
    return CutVideoStill(f, format, budget.get());
  };
  work->Budget = LoadBudget;
  // At the screen's resolution: on a scaled screen the picture is made that many times larger and
  // shown at the box's size, sharp instead of doubled. Decoded at the smallest scale that fills
  // the box, and given up past its budget.
  work->Request.Width = box->Width();
  work->Request.Height = box->Height();
  work->Request.Scale = ScreenDeviceScale();
  const int scale = work->Request.Scale;
  picture_wanted_->store(work->Serial);
  picture_pending_ = true;
  picture_landed_ = [box, fallback, scale](const TGPImage& picture) {
    if (picture == nullptr) {
      box->Picture()->Assign(fallback->Picture());
    } else {
      box->Picture()->SetGraphic(AtScreenScale(picture.get(), box->Width(), box->Height(), scale));
    }
  };
  try {
    picture_pool_->AddWork(std::move(work));
  } catch (const std::exception& e) {
    WriteLog("An attachment's picture request was refused: " + std::string(e.what()));
    picture_pending_ = false;
    box->Picture()->Assign(fallback->Picture());
  }
}

void TFrameSMS::BeforeDestruction() {
  TRecordPage::BeforeDestruction();
  picture_alive_.reset();
  RemoveQueuedCalls(this);
  picture_pool_.reset();
  const std::lock_guard finished(*picture_decoding_);
}

// ---- Export -------------------------------------------------------------------------------------------

void TFrameSMS::CreateExporter() {
  export_rows_.clear();
  export_video_ = false;
  export_audio_ = false;
}

int TFrameSMS::ExportItem(TDisplaySMSRecord& record) {
  const TDisplaySMSRecord* row = &record;
  export_rows_.push_back(row);
  if (!row->IsText) {
    const TAttachmentKind kind = AttachmentKindOf(row->AttachName);
    export_video_ = export_video_ || kind == TAttachmentKind::Video;
    export_audio_ = export_audio_ || kind == TAttachmentKind::Audio;
  }
  return 0;
}

int TFrameSMS::SaveExporter() {
  std::string device_name;
  ReadBackupSummary(BackupDir, device_name, nullptr, nullptr, nullptr);
  // The export's own icons for video and audio attachments, as the window's thread has them.
  std::vector<std::pair<std::string, std::string>> icons;
  RunOnMainThreadAndWait([&] {
    try {
      const auto add = [&icons](const char* name, TPicture* picture) {
        TMemoryStream stream;
        picture->SaveToStream(stream);
        icons.emplace_back(name, stream.Data());
      };
      if (export_video_) add("video.png", img_defaul2->Picture());
      if (export_audio_) add("amr.png", img_amr->Picture());
    } catch (const std::exception& e) {
      WriteLog("Saving the attachment icons failed: " + std::string(e.what()));
    }
  });
  const int failed = SaveMessagesHtml(ExportFolder, device_name, export_rows_, [&icons](const TTargetFolder& folder) {
    // An icon not written is noted with its reason as not saved (the page shows it missing).
    int missing = 0;
    for (const auto& icon : icons) {
      try {
        folder.SaveNewFile(icon.first, [&icon](int fd) {
          if (const int error = WriteAllToDescriptor(fd, icon.second.data(), icon.second.size()); error != 0) {
            throw EOSError("Cannot write " + icon.first + ". " + SysErrorMessage(error), error);
          }
        });
      } catch (const std::exception& e) {
        WriteLog("Saving the attachment icons failed: " + std::string(e.what()));
        ++missing;
      }
    }
    return missing;
  }, [this](std::size_t done, std::size_t count) { ExporterProgress(done, count); });
  export_rows_.clear();
  return failed;
}

void TFrameSMS::DropExporter() { export_rows_.clear(); }
